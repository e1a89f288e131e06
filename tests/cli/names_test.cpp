// File names that could forge a line or reach the terminal as escape
// sequences are shown quoted in every line the tool prints for people.
#include <gtest/gtest.h>

#include <string>

#include "tests/cli/cli_fixtures.h"
#include "tests/cli/cli_process.h"
#include "tests/support/test_files.h"

namespace {

struct NameCase {
    const char* what;
    std::string name;   // the source's file name
    std::string shown;  // how the tool shows it
};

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

}  // namespace
