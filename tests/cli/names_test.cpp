// File names that could forge a line or reach the terminal as escape
// sequences are shown quoted in every line the tool prints for people; the
// names of the 8-bit code page are shown as they are (on Windows those of
// code page 932, whose second bytes may be '\\').
#include <gtest/gtest.h>

#include <string>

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

#endif

}  // namespace
