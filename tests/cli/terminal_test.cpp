// What the tool does on a terminal: the progress line redrawn in place on
// standard error, and Ctrl-C stopping a decode part-way.
#include <gtest/gtest.h>

#include <csignal>

#include "tests/cli/cli_fixtures.h"
#include "tests/cli/cli_process.h"
#include "tests/support/test_files.h"

namespace {

const std::string kRedraw = "\r\033[K";

TEST(ProgressLine, IsRedrawnInPlaceAroundFailureLinesAndGoneAtTheEnd) {
    TempDir dir;
    WriteBytes(dir.File("a.g00"), FullColourFixture(1));
    WriteBytes(dir.File("b.g00"), Truncated(FullColourFixture(2), 20));
    WriteBytes(dir.File("c.g00"), CompositeFixture(3));
    CliOptions options;
    options.workingFolder = dir.Path();
    options.terminal = true;
    CliResult run = RunCli({"convert", "-j", "1", "a.g00", "b.g00", "c.g00"}, options);
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, kRedraw + "g00kit: 0/3 done, 0 failed: a.g00" +      //
                           kRedraw + "g00kit: 1/3 done, 0 failed: a.g00" +  //
                           kRedraw + "g00kit: 1/3 done, 0 failed: b.g00" +  //
                           kRedraw + "g00kit: b.g00: the data is damaged (Corrupt)\n" + kRedraw +
                           "g00kit: 2/3 done, 1 failed: b.g00" +            //
                           kRedraw + "g00kit: 2/3 done, 1 failed: c.g00" +  //
                           kRedraw + "g00kit: 3/3 done, 1 failed: c.g00" +  //
                           kRedraw + "g00kit: 2 of 3 sources converted, 1 failed\n");
}

// A line that the terminal wrapped could not be redrawn in place: the path
// gives way from its start, the file name stays.
TEST(ProgressLine, NeverFillsTheTerminalsWidth) {
    TempDir dir;
    std::string name = "a-rather-long-name-for-a-source-file.g00";
    WriteBytes(dir.File(name), FullColourFixture(1));
    CliOptions options;
    options.terminal = true;
    options.columns = 60;
    CliResult run = RunCli({"convert", "-o", dir.File("out"), dir.File(name)}, options);
    EXPECT_EQ(run.status, 0);
    std::size_t lines = 0;
    for (std::size_t at = run.err.find(kRedraw); at != std::string::npos; at = run.err.find(kRedraw, at + 1)) {
        std::size_t end = std::min(run.err.find(kRedraw, at + 1), run.err.find('\n', at));
        std::string line = run.err.substr(at + kRedraw.size(), end - at - kRedraw.size());
        if (line.empty() || line.find("sources converted") != std::string::npos) continue;
        ++lines;
        EXPECT_EQ(line.size(), 59u) << line;
        EXPECT_NE(line.find(" failed: ..."), std::string::npos) << line;
        EXPECT_EQ(line.substr(line.size() - 20), name.substr(name.size() - 20)) << line;
    }
    EXPECT_EQ(lines, 2u);
}

TEST(ProgressLine, QuietLeavesOnlyTheFailureLines) {
    TempDir dir;
    WriteBytes(dir.File("a.g00"), FullColourFixture(1));
    WriteBytes(dir.File("b.g00"), Bytes{4});
    CliOptions options;
    options.workingFolder = dir.Path();
    options.terminal = true;
    CliResult run = RunCli({"convert", "-q", "a.g00", "b.g00"}, options);
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, "g00kit: b.g00: the file is not supported (Unsupported)\n");
}

// Ctrl-C once the tool shows that it has started on the long source: the
// decode stops at its next token, nothing is written for that image, the
// source behind it is not started, and the status is 130. The progress line
// naming the source comes after the tool took over SIGINT; should the decode
// still have finished before the signal came (its file is there), the test
// tries again with larger sources. A decode of 2^26 pixels that outruns the
// signal means that the tool does not stop at the next token.
TEST(Interrupt, CtrlCDuringADecodeWritesNothingForThatImageAndExits130) {
    for (std::uint16_t side : {std::uint16_t{4096}, std::uint16_t{6144}, std::uint16_t{8191}}) {
        TempDir dir;
        WriteBytes(dir.File("long.g00"), LongDecodeSource(side));
        WriteBytes(dir.File("next.g00"), FullColourFixture(1));
        CliOptions options;
        options.workingFolder = dir.Path();
        options.terminal = true;
        CliProcess tool({"convert", "-j", "1", "-f", "bmp", "-o", "out", "long.g00", "next.g00"}, options);
        ASSERT_TRUE(tool.WaitForError("0/2 done, 0 failed: long.g00"));
        tool.Signal(SIGINT);
        CliResult run = tool.Finish();
        if (FileExists(dir.File("out/long.bmp"))) continue;  // the decode won the race

        EXPECT_EQ(run.signal, 0);
        EXPECT_EQ(run.status, 130);
        EXPECT_FALSE(FileExists(dir.File("out/next.bmp")));
        EXPECT_TRUE(FilesBelow(dir.File("out")).empty());
        EXPECT_EQ(run.err.substr(run.err.rfind(kRedraw)),
                  kRedraw + "g00kit: 0 of 2 sources converted, 0 failed, interrupted\n");
        return;
    }
    ADD_FAILURE() << "even the largest source was converted whole after Ctrl-C";
}

}  // namespace
