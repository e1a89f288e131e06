// Ctrl-C on Windows. Through the real tool: the console's break event in the
// middle of a batch gives up the image in progress, keeps what the batch
// wrote before and the earlier file at that image's output path, leaves no
// temporary file, starts no further source, and ends with status 130, as
// Ctrl-C does on POSIX. Where the system cannot send console events to a
// child's process group (Wine: GenerateConsoleCtrlEvent fails), that test is
// skipped, and the handler's own test below shows what the event does.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "cli/interrupt.h"
#include "cli/interrupt_windows.h"
#include "tests/cli/cli_fixtures.h"
#include "tests/cli/cli_process.h"
#include "tests/support/test_files.h"

namespace {

// The unsupported source's failure line shows that the batch is running, and
// so that the tool watches the console; the long source comes next. Should
// its decode still have finished before the event came (its file was
// replaced), the test tries again with larger sources; a decode of 2^26
// pixels that outruns the event means that the tool does not stop.
TEST(CtrlBreak, InTheMiddleOfABatchEndsWith130AndKeepsTheEarlierOutput) {
    const Bytes earlier = {'e', 'a', 'r', 'l', 'i', 'e', 'r'};
    for (std::uint16_t side : {std::uint16_t{4096}, std::uint16_t{6144}, std::uint16_t{8191}}) {
        TempDir dir;
        WriteBytes(dir.File("first.g00"), FullColourFixture(1));
        WriteBytes(dir.File("bad.g00"), Bytes{4});
        WriteBytes(dir.File("long.g00"), LongDecodeSource(side));
        WriteBytes(dir.File("next.g00"), FullColourFixture(2));
        std::filesystem::create_directories(dir.File("out"));
        WriteBytes(dir.File("out\\long.bmp"), earlier);
        CliOptions options;
        options.workingFolder = dir.Path();
        CliProcess tool(
            {"convert", "-j", "1", "-f", "bmp", "-o", "out", "first.g00", "bad.g00", "long.g00", "next.g00"}, options);
        ASSERT_TRUE(tool.WaitForError("g00kit: bad.g00: the file is not supported (Unsupported)\n"));
        if (!tool.Interrupt()) GTEST_SKIP() << "console events cannot be sent to the tool here";
        CliResult run = tool.Finish();
        if (ReadBytes(dir.File("out\\long.bmp")) != earlier) continue;  // the decode won the race

        EXPECT_EQ(run.status, 130);
        EXPECT_EQ(run.err,
                  "g00kit: bad.g00: the file is not supported (Unsupported)\n"
                  "g00kit: 1 of 4 sources converted, 1 failed, interrupted\n");
        EXPECT_EQ(EntryNames(dir.File("out")), (std::vector<std::string>{"first.bmp", "long.bmp"}));
        std::string why;
        EXPECT_TRUE(SameOutput(ConvertDirectly(dir.File("first.g00"), dir.File("reference\\"), OutputBmp),
                               dir.File("out\\first.bmp"), &why))
            << why;
        return;
    }
    ADD_FAILURE() << "even the largest source was converted whole after Ctrl-Break";
}

bool AnyJobRunning() {
    for (unsigned job = 0; job < kMaxJobs; ++job) {
        if (StillRunning(RunningFlag(job))) return true;
    }
    return false;
}

bool EveryJobRunning() {
    for (unsigned job = 0; job < kMaxJobs; ++job) {
        if (!StillRunning(RunningFlag(job))) return false;
    }
    return true;
}

// The handler as the system calls it, one event after another in this
// process (a stop request is kept for the process's life, as for a run).
TEST(ConsoleEvents, TheFirstBreakStopsEveryJobWith130AndLaterEventsKeepIt) {
    ASSERT_FALSE(Interrupted());
    WatchInterrupt();
    EXPECT_TRUE(EveryJobRunning());
    CallbackContext context{nullptr, RunningFlag(3)};
    EXPECT_EQ(InterruptibleProgress(nullptr, 0, 10, &context), 0);
    // No stop for what is not a console control event.
    EXPECT_FALSE(OnConsoleEvent(7));
    EXPECT_FALSE(Interrupted());
    EXPECT_TRUE(EveryJobRunning());

    EXPECT_TRUE(OnConsoleEvent(CTRL_BREAK_EVENT));
    EXPECT_TRUE(Interrupted());
    EXPECT_EQ(InterruptedStatus(), 130);
    EXPECT_FALSE(AnyJobRunning());
    EXPECT_EQ(InterruptibleProgress(nullptr, 1, 10, &context), 1);
    // An announced path is never a reason to stop.
    EXPECT_EQ(InterruptibleProgress("out\\a.bmp", 0, 0, &context), 0);

    // A second Ctrl-C goes on to the default handler, which ends the process.
    EXPECT_FALSE(OnConsoleEvent(CTRL_C_EVENT));
    EXPECT_FALSE(OnConsoleEvent(CTRL_BREAK_EVENT));
    // Closing the console still stops the jobs and waits for the run to
    // unwind, which it does once StopWatchingInterrupt comes; the first
    // stop's status stays.
    BOOL closeHandled = FALSE;
    std::thread console([&closeHandled] { closeHandled = OnConsoleEvent(CTRL_CLOSE_EVENT); });
    StopWatchingInterrupt();
    console.join();
    EXPECT_TRUE(closeHandled);
    EXPECT_EQ(InterruptedStatus(), 130);
    EXPECT_FALSE(AnyJobRunning());
}

}  // namespace
