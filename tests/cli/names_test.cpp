// File names that could forge a line or reach the terminal as escape
// sequences are shown quoted in every line the tool prints for people; the
// names of the 8-bit code page are shown as they are (on Windows those of
// code page 932, whose second bytes may be '\\').
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "platform/win32.h"
#include "tests/cli/cli_fixtures.h"
#include "tests/cli/cli_process.h"
#include "tests/support/test_files.h"

namespace {

struct NameCase {
    const char* what;
    std::string name;   // the source's file name
    std::string shown;  // how the tool shows it
};

#if defined(_WIN32)
// Windows allows no control character in a name.
const NameCase kNames[] = {
    {"a plain name", "plain.g00", "plain.g00"},
    {"spaces and Japanese text", "\x89\xE6\x91\x9C 1.g00", "\x89\xE6\x91\x9C 1.g00"},
    {"a second byte that is the separator", "\x95\x5C\x8E\xA6.g00", "\x95\x5C\x8E\xA6.g00"},
    {"half-width katakana", "\xB1\xB2.g00", "\xB1\xB2.g00"},
    {"a quote and a space", "it's 1.g00", "it's 1.g00"},
};
#else
const NameCase kNames[] = {
    {"a plain name", "plain.g00", "plain.g00"},
    {"spaces and Japanese text", "\xE7\x94\xBB\xE5\x83\x8F 1.g00", "\xE7\x94\xBB\xE5\x83\x8F 1.g00"},
    {"a line break", "bad\nname.g00", "'bad'$'\\n''name.g00'"},
    {"a forged failure line", "x\ng00kit: y.g00: the data is damaged (Corrupt).g00",
     "'x'$'\\n''g00kit: y.g00: the data is damaged (Corrupt).g00'"},
    {"an escape sequence", "\x1B[31mred.g00", "$'\\E''[31mred.g00'"},
    {"a byte that is not UTF-8", "\xFF.g00", "$'\\377''.g00'"},
    {"a quote beside a tab", "it's\t.g00", "'it'\\''s'$'\\t''.g00'"},
    {"a C1 control",
     "a\xC2\x9B"
     "b.g00",
     "'a'$'\\302\\233''b.g00'"},
};
#endif

TEST(Names, FailureLinesShowEveryNameOnOneLine) {
    for (const NameCase& c : kNames) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        WriteBytes(dir.File(c.name), WithByte(FullColourFixture(1), 0, 9));  // an unknown type
        CliOptions options;
        options.workingFolder = dir.Path();
        CliResult run = RunCli({"convert", "-o", "out", c.name}, options);
        EXPECT_EQ(run.status, 1);
        EXPECT_EQ(run.err, "g00kit: " + c.shown + ": the file is not supported (Unsupported)\n" +
                               "g00kit: 0 of 1 sources converted, 1 failed\n");
    }
}

#if defined(_WIN32)
// A name of code page 932 whose second byte is '\\' (0x5C) is one name, not a
// folder and a name: its output keeps it whole, and JSON gives it in UTF-8.
TEST(Names, ShiftJisNamesAreWholeNamesAndJsonGivesThemInUtf8) {
    TempDir dir;
    const std::string name = "\x95\x5C\x8E\xA6.g00";  // two characters, the first 95 5C
    WriteBytes(dir.File(name), FullColourFixture(1));
    CliOptions options;
    options.workingFolder = dir.Path();
    CliResult run = RunCli({"convert", "-q", "-f", "bmp", "-o", "out", name}, options);
    EXPECT_EQ(run.status, 0) << run.err;
    // Through the A functions, in the code page; the C++ library's paths
    // would not take these bytes as code page 932.
    std::string output = dir.File("out\\\x95\x5C\x8E\xA6.bmp");
    EXPECT_NE(GetFileAttributesA(output.c_str()), INVALID_FILE_ATTRIBUTES);
    std::string why;
    EXPECT_TRUE(SameOutput(ConvertDirectly(dir.File(name), dir.File("reference\\"), OutputBmp), output, &why)) << why;

    CliResult json = RunCli({"info", "--json", name}, options);
    EXPECT_EQ(json.status, 0) << json.err;
    EXPECT_EQ(json.out,
              "{\"path\":\"\xE8\xA1\xA8\xE7\xA4\xBA.g00\",\"result\":\"Ok\",\"type\":0,"
              "\"width\":48,\"height\":32,\"unpackedSize\":6144}\n");
}

// A folder whose name ends in such a character is a folder to list, not a
// path that ends in the separator already.
TEST(Names, AFolderNameEndingInASecondByteOf0x5CIsListed) {
    TempDir dir;
    const std::string folder = "\x83\x5C\x95\x5C";  // two characters, each ending in 5C
    ASSERT_TRUE(CreateDirectoryA(dir.File(folder).c_str(), nullptr));
    WriteBytes(dir.File(folder + "\\a.g00"), FullColourFixture(1));
    CliOptions options;
    options.workingFolder = dir.Path();
    CliResult run = RunCli({"convert", "-f", "bmp", "-o", "out", folder}, options);
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err, "g00kit: 1 of 1 sources converted, 0 failed\n");
    EXPECT_TRUE(FileExists(dir.File("out\\a.bmp")));
}
#else
TEST(Names, OutputPathsInFailureLinesAreShownTheSameWay) {
    TempDir dir;
    const std::string name = "bad\nname.g00";
    WriteBytes(dir.File(name), FullColourFixture(1));
    WriteBytes(dir.File("out"), Bytes{1});  // the output folder is a file
    CliOptions options;
    options.workingFolder = dir.Path();
    CliResult run = RunCli({"convert", "-q", "-f", "bmp", "-o", "out", name}, options);
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err,
              "g00kit: 'bad'$'\\n''name.g00': the file could not be written (WriteFailed): "
              "'out/bad'$'\\n''name.bmp': No such file or directory\n");
}

TEST(Names, InfoShowsTheNameQuotedAndJsonKeepsItExact) {
    TempDir dir;
    const std::string name = "two\nlines.g00";
    WriteBytes(dir.File(name), FullColourFixture(1, 2, 2));
    CliOptions options;
    options.workingFolder = dir.Path();
    CliResult text = RunCli({"info", name}, options);
    EXPECT_EQ(text.status, 0);
    EXPECT_EQ(text.out, "'two'$'\\n''lines.g00': type 0 full-colour, 2 x 2, unpacked 16 bytes\n");
    CliResult json = RunCli({"info", "--json", name}, options);
    EXPECT_EQ(json.status, 0);
    EXPECT_EQ(Lines(json.out).size(), 1u);
    EXPECT_NE(json.out.find("\"path\":\"two\\u000alines.g00\""), std::string::npos) << json.out;
}

// Names that are hostile to a terminal, as a translation team may be sent
// them: each must reach standard error through the one quoting rule, in
// every message that names a file, not only as the leading path.
struct HostileName {
    const char* what;
    std::string name;
    std::string escaped;  // the part of the quoted form that shows its bytes
};

const HostileName kHostileNames[] = {
    {"a title and a screen clear", "\x1B]0;owned\x07\x1B[2J", "$'\\E'']0;owned'$'\\a\\E''[2J"},
    {"a line break", "two\nlines", "$'\\n'"},
    {"bytes that are not UTF-8", "\xFF\xFE", "$'\\377\\376'"},
    {"a C1 control",
     "a\xC2\x9B"
     "b",
     "$'\\302\\233'"},
};

// The first byte of `text` that a terminal would take for a control or that
// is no UTF-8, other than the line breaks ending its lines; npos when none.
std::size_t UnsafeByte(const std::string& text) {
    for (std::size_t i = 0; i < text.size();) {
        auto byte = static_cast<unsigned char>(text[i]);
        if (byte == '\n') {
            ++i;
            continue;
        }
        if (byte < 0x20 || byte == 0x7F) return i;
        std::size_t length = byte < 0x80             ? 1
                             : (byte & 0xE0) == 0xC0 ? 2
                             : (byte & 0xF0) == 0xE0 ? 3
                             : (byte & 0xF8) == 0xF0 ? 4
                                                     : 0;
        if (length == 0 || (length == 2 && byte < 0xC2) || i + length > text.size()) return i;
        for (std::size_t k = 1; k < length; ++k) {
            if ((static_cast<unsigned char>(text[i + k]) & 0xC0) != 0x80) return i;
        }
        if (byte == 0xC2 && static_cast<unsigned char>(text[i + 1]) < 0xA0) return i;  // C1
        i += length;
    }
    return std::string::npos;
}

std::size_t Occurrences(const std::string& text, const std::string& part) {
    std::size_t count = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size())) ++count;
    return count;
}

// `text` as a JSON string's contents: the controls escaped, the rest as it is.
std::string InJson(const std::string& text) {
    std::string json;
    for (char c : text) {
        char escape[8];
        std::snprintf(escape, sizeof escape, "\\u%04x", static_cast<unsigned char>(c));
        json += static_cast<unsigned char>(c) < 0x20 ? std::string(escape) : std::string(1, c);
    }
    return json;
}

struct NamedMessage {
    const char* what;
    // Lays out the files in `dir` around the hostile `name`; the arguments.
    std::function<std::vector<std::string>(const TempDir& dir, const std::string& name)> arguments;
    std::size_t names;   // how many times the name is shown quoted, at least
    const char* phrase;  // the message's own words, to be sure it is the one meant
};

// `dir`/NAME.bmp: the picture of a full-colour source (48 x 32).
void ImageNamed(const TempDir& dir, const std::string& name) {
    WriteBytes(dir.File("first.g00"), FullColourFixture(1));
    ASSERT_EQ(RunCli({"convert", "-q", "-f", "bmp", "-o", dir.Path(), dir.File("first.g00")}).status, 0);
    std::filesystem::rename(dir.File("first.bmp"), dir.File(name + ".bmp"));
}

const NamedMessage kNamedMessages[] = {
    {"encode --like FOLDER without the original",
     [](const TempDir& d, const std::string& name) {
         ImageNamed(d, name);
         std::filesystem::create_directory(d.File("like " + name));
         return std::vector<std::string>{
             "encode", "-q", "--like", d.File("like " + name), "-o", d.File("out"), d.File(name + ".bmp")};
     },
     3, "no original named "},
    {"encode --like FILE named unlike the image",
     [](const TempDir& d, const std::string& name) {
         ImageNamed(d, name);
         WriteBytes(d.File("other " + name + ".g00"), FullColourFixture(2));
         return std::vector<std::string>{"encode", "--like",      d.File("other " + name + ".g00"),
                                         "-o",     d.File("out"), d.File(name + ".bmp")};
     },
     2, "is named unlike the image"},
    {"encode --like FILE that is missing",
     [](const TempDir& d, const std::string& name) {
         ImageNamed(d, name);
         return std::vector<std::string>{
             "encode", "-q", "--like", d.File("gone " + name + ".g00"), "-o", d.File("out"), d.File(name + ".bmp")};
     },
     2, "cannot be read"},
    {"encode --like FILE of another size",
     [](const TempDir& d, const std::string& name) {
         ImageNamed(d, name);
         WriteBytes(d.File(name + ".g00"), CompositeFixture(1));
         return std::vector<std::string>{
             "encode", "-q", "--like", d.File(name + ".g00"), "-o", d.File("out"), d.File(name + ".bmp")};
     },
     2, "the original 40 x 32"},
    {"encode into a folder that is a file",
     [](const TempDir& d, const std::string& name) {
         ImageNamed(d, name);
         WriteBytes(d.File("out " + name), Bytes{1});
         return std::vector<std::string>{"encode", "-q", "-o", d.File("out " + name), d.File(name + ".bmp")};
     },
     3, "could not be written"},
    {"thumbnail into a folder that is a file",
     [](const TempDir& d, const std::string& name) {
         WriteBytes(d.File(name + ".g00"), FullColourFixture(1));
         WriteBytes(d.File("out " + name), Bytes{1});
         return std::vector<std::string>{"thumbnail", d.File(name + ".g00"), d.File("out " + name + "/t.png")};
     },
     2, "could not be written"},
    {"a warning of convert --canvas",
     [](const TempDir& d, const std::string& name) {
         WriteBytes(d.File(name + ".g00"), CompositeFixture(1));
         return std::vector<std::string>{"convert",     "--canvas",           "--cut", "99", "-o",
                                         d.File("out"), d.File(name + ".g00")};
     },
     1, ": warning: region 99"},
    {"a sidecar that gives a name twice",
     [](const TempDir& d, const std::string& name) {
         WriteBytes(d.File("s.cuts.json"), Bytes{});
         std::string json = "{\"" + InJson(name) + "\": 1, \"" + InJson(name) + "\": 2}";
         WriteBytes(d.File("s.cuts.json"), Bytes(json.begin(), json.end()));
         return std::vector<std::string>{"encode", "-q", "-o", d.File("out"), d.File("s.cuts.json")};
     },
     0, "the sidecar cannot be used"},
    {"an unknown option",
     [](const TempDir&, const std::string& name) {
         return std::vector<std::string>{"thumbnail", "--" + name, "a.g00", "b.png"};
     },
     1, "unknown option"},
    {"an unknown output format",
     [](const TempDir&, const std::string& name) {
         return std::vector<std::string>{"convert", "-f", name, "a.g00"};
     },
     1, "unknown output format"},
};

TEST(Names, EveryMessageShowsEveryNameQuoted) {
    for (const NamedMessage& message : kNamedMessages) {
        for (const HostileName& hostile : kHostileNames) {
            SCOPED_TRACE(std::string(message.what) + ", " + hostile.what);
            TempDir dir;
            CliResult run = RunCli(message.arguments(dir, hostile.name));
            EXPECT_NE(run.err.find(message.phrase), std::string::npos) << run.err;
            const std::size_t unsafe = UnsafeByte(run.err);
            EXPECT_EQ(unsafe, std::string::npos) << "byte " << unsafe << " of " << run.err;
            EXPECT_GE(Occurrences(run.err, hostile.escaped), message.names) << run.err;
            // No name forged a line of its own.
            for (const std::string& line : Lines(run.err)) {
                EXPECT_TRUE(line.rfind("g00kit: ", 0) == 0 || line.rfind("Try 'g00kit --help'", 0) == 0) << line;
            }
        }
    }
}

#endif

}  // namespace
