// The Convert command end to end: the open-file dialog, the display during a
// run, failures, Abort and close requests, the output mode and the output
// folder, always through the real WinMain and with the files checked.

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <utility>

#include "core/convert_result.h"
#include "tests/app/desktop_fixture.h"
#include "tests/support/lz_encoder.h"

namespace {

using ConversionRun = DesktopTest;

// Held as std::string so that comparisons with texts read from the display go by content, alone as
// well as inside the lists of expected texts.
const std::string kPrompt8 = kPrompt;
const std::string kConverting8 = kConverting;

// The whole state a run may change, read through the real calls.
struct State {
    // The first three texts and both paths come from controls of the dialog; `running` is the
    // tool's own flag, which can already be 0 while the controls still show a run.
    std::string status, imageCounter, fileCounter, sourcePath, destPath;
    bool convertEnabled, abortEnabled;
    int running;
    // The defaulted comparison takes in each member, so a field added above becomes part of the
    // "nothing changed" checks without further work.
    bool operator==(const State&) const = default;
};

// Tests built on this class have three stages: queue the script on `display`, let RunTool() play
// it against the tool, then check what was recorded. A step queued after RunTool() has returned
// would come too late for that run, so values needed from the middle of a run are captured by
// scripted Call steps.
class Run : public ConversionRun {
protected:
    // Reads the live controls, so it belongs inside a scripted Call, while the dialog exists. The
    // checks after RunTool() use Text, Shown and Bar instead, which still answer once the window
    // is gone.
    State Now() {
        return State{LiveText(IDC_STATUS),
                     LiveText(IDC_IMAGE_COUNTER),
                     LiveText(IDC_FILE_COUNTER),
                     LiveText(IDC_SOURCE_PATH),
                     LiveText(IDC_DEST_PATH),
                     IsWindowEnabled(Item(IDC_CONVERT)) != 0,
                     IsWindowEnabled(Item(IDC_ABORT)) != 0,
                     runningFlag};
    }
    // One Convert command that picks `names` in the sources folder.
    void Convert(const std::vector<std::string>& names) {
        // Nothing happens yet; both steps wait for RunTool(). The click and the answer belong
        // together: each click that opens the dialog needs one queued answer, in the same order.
        display.WhenIdle(HeadlessDisplay::Click(IDC_CONVERT));
        display.ChooseFiles(sources.Path(), names);
    }
    // The close request must be the last idle step queued, since idle steps are taken in order and
    // the tool ends with it. The call returns after the tool has exited, so what follows it in a
    // test looks at final results and histories.
    void CloseAndRun(int expectedExit = 0) {
        display.WhenIdle(HeadlessDisplay::Close());
        EXPECT_EQ(RunTool(), expectedExit);
    }
    // Comparing the whole list checks the number of boxes, their order and their wording at once;
    // an unexpected extra box fails the test too.
    std::vector<std::string> BoxTexts() {
        std::vector<std::string> texts;
        for (const auto& box : display.MessageBoxes()) texts.push_back(box.text);
        return texts;
    }
    // Every box of a run: no owner, "エラー", OK only.
    void ExpectPlainErrorBoxes() {
        // The loop passes when there were no boxes, so tests pair it with a check of BoxTexts().
        for (const auto& box : display.MessageBoxes()) {
            EXPECT_EQ(box.owner, nullptr);
            EXPECT_EQ(box.caption, "エラー");
            EXPECT_EQ(box.type, MB_OK);
        }
    }
    // True for a file as well as for a folder, which is why it serves both for single images and
    // for the output folder.
    bool Exists(const std::string& path) { return std::filesystem::exists(path); }
};

TEST_F(Run, OpenFileDialogIsAskedForAsTheToolAlwaysAsks) {
    // Snapshots are taken on both sides of the cancelled command, and both from inside the running
    // tool, so they see the same dialog before and after.
    State before{}, after{};
    display.WhenIdle(HeadlessDisplay::Call([&] { before = Now(); }));
    display.WhenIdle(HeadlessDisplay::Click(IDC_CONVERT));
    display.CancelOpenFile();
    display.WhenIdle(HeadlessDisplay::Call([&] { after = Now(); }));
    CloseAndRun();

    // An assertion rather than an expectation, because the next line indexes the list and must not
    // run when it is empty.
    ASSERT_EQ(display.OpenFileRequests().size(), 1u);
    const HeadlessDisplay::OpenFileSeen& seen = display.OpenFileRequests()[0];
    EXPECT_EQ(seen.structSize, 76u);
    EXPECT_EQ(seen.owner, display.Dialog());
    EXPECT_EQ(seen.instance, GetModuleHandleA(nullptr));
    // The strings alternate between the label shown to the user and the pattern behind it, so
    // these four make two filters.
    EXPECT_EQ(seen.filter, (std::vector<std::string>{"g00 Files(*.g00)", "*.G00", "All Files(*.*)", "*.*"}));
    EXPECT_TRUE(seen.customFilterNull);
    EXPECT_EQ(seen.filterIndex, 0u);
    EXPECT_EQ(seen.maxFile, 32767u);
    EXPECT_TRUE(seen.fileZeroed);
    // Two checks, because a null pointer and an empty string are different requests: the tool
    // passes a pointer, and the string behind it is empty.
    EXPECT_FALSE(seen.initialDirNull);
    EXPECT_EQ(seen.initialDir, "");
    EXPECT_EQ(seen.title, "ファイルを選択してください");
    EXPECT_EQ(seen.flags, 0x00081A00u);
    EXPECT_TRUE(seen.fileTitleNull && seen.defExtNull && seen.hookNull && seen.templateNull);
    EXPECT_FALSE(seen.ownerEnabled) << "the dialog owns the open-file dialog and is disabled under it";

    // Cancelling changes nothing and says nothing.
    EXPECT_TRUE(after == before);
    // Equality with the first snapshot would also hold if both were wrong, so the idle state is
    // pinned down by its actual values as well.
    EXPECT_EQ(after.status, kPrompt8);
    EXPECT_TRUE(after.convertEnabled);
    EXPECT_FALSE(after.abortEnabled);
    EXPECT_TRUE(display.MessageBoxes().empty());
    EXPECT_FALSE(Exists(OutputFolder())) << "no run, no output folder";
}

TEST_F(Run, FailingOpenFileDialogIsReportedAndChangesNothing) {
    // A failure the dialog reports, and a selection too large for the buffer.
    std::vector<std::string> manyNames(2000, std::string(20, 'n'));
    State before{}, afterFailure{}, afterOverflow{};
    display.WhenIdle(HeadlessDisplay::Call([&] { before = Now(); }));
    // Two commands follow in one session, so the second also shows that the first failure left the
    // Convert button usable.
    display.WhenIdle(HeadlessDisplay::Click(IDC_CONVERT));
    display.FailOpenFile(CDERR_DIALOGFAILURE);
    display.WhenIdle(HeadlessDisplay::Call([&] { afterFailure = Now(); }));
    display.WhenIdle(HeadlessDisplay::Click(IDC_CONVERT));
    // 2000 names of 20 characters, each with a terminator, need 42000 bytes, more than the 32767
    // the tool offers as its buffer size.
    display.ChooseFiles(sources.Path(), manyNames);
    display.WhenIdle(HeadlessDisplay::Call([&] { afterOverflow = Now(); }));
    CloseAndRun();

    // The count constructor gives two equal texts: the reported failure and the overflow lead to
    // the same message.
    EXPECT_EQ(BoxTexts(), (std::vector<std::string>(2, "ダイアログがエラーを起こしました。")));
    ExpectPlainErrorBoxes();
    EXPECT_TRUE(afterFailure == before);
    EXPECT_TRUE(afterOverflow == before);
    EXPECT_FALSE(Exists(OutputFolder()));
}

TEST_F(Run, NoNamesBufferMeansNoCommandAndNoChange) {
    State before{}, after{};
    // The fault is set from inside the running tool, after the dialog has come up, so that it
    // meets the Convert command and not the start-up. The snapshot is taken first, to record the
    // state before the fault is in place.
    display.WhenIdle(HeadlessDisplay::Call([&] {
        before = Now();
        PlatformInjectFault(FaultPoint::HeapAlloc, 0);
    }));
    display.WhenIdle(HeadlessDisplay::Click(IDC_CONVERT));
    display.WhenIdle(HeadlessDisplay::Call([&] { after = Now(); }));
    CloseAndRun();
    // No request was recorded at all, so the command ended before it asked for the dialog; a
    // cancelled or failed dialog would have left one entry here.
    EXPECT_TRUE(display.OpenFileRequests().empty());
    EXPECT_TRUE(display.MessageBoxes().empty());
    EXPECT_TRUE(after == before);
}

TEST_F(Run, OneFileShowsEveryRowOfTheDisplay) {
    // WriteSource returns the full path of the file, the same text the source row must show later.
    std::string source = WriteSource("one.g00", 16, 12);
    std::string output = Output("one.bmp");
    State during{};
    Convert({"one.g00"});
    // The first poll of the run: the output path has just been announced.
    display.AfterChoosing(1, HeadlessDisplay::Call([&] { during = Now(); }));
    CloseAndRun();

    // These values were captured in mid-run. The lists further down hold the history of each
    // control, so together they show both the order of the changes and what was visible at one
    // moment.
    EXPECT_EQ(during.status, kConverting8);
    EXPECT_EQ(during.fileCounter, "0/1");
    EXPECT_EQ(during.imageCounter, "0/1");
    EXPECT_EQ(during.sourcePath, source);
    EXPECT_EQ(during.destPath, output);
    EXPECT_FALSE(during.convertEnabled);
    EXPECT_TRUE(during.abortEnabled);
    EXPECT_EQ(during.running, 1);

    // The first prompt comes from start-up, the second from the end of the run; a run that failed
    // to restore the text would leave a list of two.
    EXPECT_EQ(Texts(IDC_STATUS), (std::vector<std::string>{kPrompt8, kConverting8, kPrompt8}));
    EXPECT_EQ(Texts(IDC_FILE_COUNTER), (std::vector<std::string>{"0/1", "1/1"}));
    EXPECT_EQ(Texts(IDC_IMAGE_COUNTER), (std::vector<std::string>{"0/1", "1/1"}));
    EXPECT_EQ(Texts(IDC_SOURCE_PATH), (std::vector<std::string>{source}));
    EXPECT_EQ(Texts(IDC_DEST_PATH), (std::vector<std::string>{output}));
    // Each entry reads lower end, upper end, position: the bar is set up as 0 of 1 and then moves
    // to 1 of 1.
    EXPECT_EQ(BarHistory(IDC_FILE_PROGRESS), (std::vector<std::vector<int>>{{0, 1, 0}, {0, 1, 1}}));
    EXPECT_EQ(BarHistory(IDC_IMAGE_PROGRESS), (std::vector<std::vector<int>>{{0, 1, 0}, {0, 1, 1}}));
    EXPECT_TRUE(Shown(IDC_CONVERT).enabled);
    EXPECT_FALSE(Shown(IDC_ABORT).enabled);
    EXPECT_TRUE(display.MessageBoxes().empty());
    ExpectBmpFile(output, 16, 12);
}

TEST_F(Run, SeveralFilesCountFilesAndImagesAcrossTheRun) {
    std::vector<std::string> names{"a.g00", "b.g00", "c.g00"};
    // The last argument varies the picture, so every file has its own content and the check at the
    // end would notice two outputs being mixed up.
    for (std::uint32_t i = 0; i < 3; ++i) WriteSource(names[i], 8, 6, i + 1);
    Convert(names);
    CloseAndRun();

    // The counter is written when a file starts and again when it is finished. "1/3" therefore
    // appears twice: once as a.g00 ends and once as b.g00 begins.
    EXPECT_EQ(Texts(IDC_FILE_COUNTER), (std::vector<std::string>{"0/3", "1/3", "1/3", "2/3", "2/3", "3/3"}));
    // The total here grows with the run, because a file's images are added when the run reaches
    // that file. After a.g00 the text is "1/1", b.g00 turns it into "1/2", and finishing it gives
    // "2/2".
    EXPECT_EQ(Texts(IDC_IMAGE_COUNTER), (std::vector<std::string>{"0/1", "1/1", "1/2", "2/2", "2/3", "3/3"}));
    EXPECT_EQ(Texts(IDC_SOURCE_PATH),
              (std::vector<std::string>{sources.File("a.g00"), sources.File("b.g00"), sources.File("c.g00")}));
    EXPECT_EQ(Texts(IDC_DEST_PATH), (std::vector<std::string>{Output("a.bmp"), Output("b.bmp"), Output("c.bmp")}));
    // Unlike the file counter, the file bar has no repeated entry: one entry for the start and one
    // for each finished file.
    EXPECT_EQ(BarHistory(IDC_FILE_PROGRESS),
              (std::vector<std::vector<int>>{{0, 3, 0}, {0, 3, 1}, {0, 3, 2}, {0, 3, 3}}));
    // The growing total shows in the bar as well: {0, 1, 1} becomes {0, 2, 1} when b.g00 is added,
    // so the range widens first and the position stays until the image is done.
    EXPECT_EQ(BarHistory(IDC_IMAGE_PROGRESS),
              (std::vector<std::vector<int>>{{0, 1, 0}, {0, 1, 1}, {0, 2, 1}, {0, 2, 2}, {0, 3, 2}, {0, 3, 3}}));
    EXPECT_EQ(Text(IDC_STATUS), kPrompt8);
    EXPECT_TRUE(display.MessageBoxes().empty());
    // Rebuilds the names a.bmp, b.bmp and c.bmp from the index and expects the same picture
    // variant that was written for that index above.
    for (std::uint32_t i = 0; i < 3; ++i) ExpectBmpFile(Output(std::string(1, char('a' + i)) + ".bmp"), 8, 6, i + 1);
}

TEST_F(Run, UnsupportedSecondOfThreeIsReportedWithItsPathAndSkipped) {
    WriteSource("a.g00");
    std::string bad = WriteUnsupported("b.g00");
    // Variant 3 differs from the default variant of a.g00, so the check of c.bmp cannot be met by
    // a second copy of the first image.
    WriteSource("c.g00", 8, 6, 3);
    Convert({"a.g00", "b.g00", "c.g00"});
    CloseAndRun();

    EXPECT_EQ(BoxTexts(), (std::vector<std::string>{Message("サポートしていないファイルです。", bad)}));
    ExpectPlainErrorBoxes();
    // The refused file counts as a finished file but adds no image, which is why three files end
    // at "3/3" while the image row ends at "2/2".
    EXPECT_EQ(Text(IDC_FILE_COUNTER), "3/3");
    EXPECT_EQ(Text(IDC_IMAGE_COUNTER), "2/2");
    EXPECT_EQ(Bar(IDC_FILE_PROGRESS), (std::vector<int>{0, 3, 3}));
    EXPECT_EQ(Bar(IDC_IMAGE_PROGRESS), (std::vector<int>{0, 2, 2}));
    ExpectBmpFile(Output("a.bmp"), 8, 6, 1);
    ExpectBmpFile(Output("c.bmp"), 8, 6, 3);
    // The refusal comes before any output, so there is not even an empty b.bmp.
    EXPECT_FALSE(Exists(Output("b.bmp")));
}

TEST_F(Run, EveryProbeFailingLeavesTheImageDisplayOfThePreviousRun) {
    WriteSource("first.g00");
    std::string bad = WriteUnsupported("bad.g00");
    // This path is only named and no file is written for it, so the second run meets two different
    // failures: one file of an unsupported kind and one that cannot be read.
    std::string missing = sources.File("missing.g00");
    Convert({"first.g00"});
    display.WhenIdle(HeadlessDisplay::Click(IDC_CONVERT));
    display.ChooseFiles(sources.Path(), {"bad.g00", "missing.g00"});
    CloseAndRun();

    EXPECT_EQ(BoxTexts(), (std::vector<std::string>{Message("サポートしていないファイルです。", bad),
                                                    Message("ファイルから読み込めませんでした。", missing)}));
    // The file row belongs to the second run and counts both failures as finished files.
    EXPECT_EQ(Text(IDC_FILE_COUNTER), "2/2");
    EXPECT_EQ(Bar(IDC_FILE_PROGRESS), (std::vector<int>{0, 2, 2}));
    // The image row is set up only for a file whose probe succeeds. With none in the second run,
    // counter and bar still show the one image of first.g00.
    EXPECT_EQ(Text(IDC_IMAGE_COUNTER), "1/1");
    EXPECT_EQ(Bar(IDC_IMAGE_PROGRESS), (std::vector<int>{0, 1, 1}));
    // The source row is written before the probe and so names the last failed file, whereas the
    // output row needs an image and keeps the path of the first run.
    EXPECT_EQ(Text(IDC_SOURCE_PATH), missing);
    EXPECT_EQ(Text(IDC_DEST_PATH), Output("first.bmp"));
    EXPECT_EQ(Text(IDC_STATUS), kPrompt8);
    ExpectBmpFile(Output("first.bmp"), 8, 6);
}

TEST_F(Run, AbortDuringDecodingStopsTheRunWithoutAMessage) {
    WriteSource("big.g00", 64, 64);
    // The second file is there to show that Abort ends the whole run and not just the image being
    // decoded.
    WriteSource("later.g00");
    Convert({"big.g00", "later.g00"});
    // Poll 1 announces the output path, polls 2 and 3 come before tokens.
    display.AfterChoosing(3, HeadlessDisplay::Click(IDC_ABORT));
    CloseAndRun();

    EXPECT_TRUE(display.MessageBoxes().empty());
    // Both bars go back to 0 after Abort but keep their range, while the counters below keep the
    // texts they had reached.
    EXPECT_EQ(Bar(IDC_IMAGE_PROGRESS), (std::vector<int>{0, 1, 0}));
    EXPECT_EQ(Bar(IDC_FILE_PROGRESS), (std::vector<int>{0, 2, 0}));
    EXPECT_EQ(Text(IDC_FILE_COUNTER), "0/2") << "the file counter is not advanced";
    EXPECT_EQ(Text(IDC_IMAGE_COUNTER), "1/1") << "the stopped image counts as done";
    // The history has a single entry, so later.g00 was not even announced.
    EXPECT_EQ(Texts(IDC_SOURCE_PATH), (std::vector<std::string>{sources.File("big.g00")}));
    EXPECT_EQ(Text(IDC_STATUS), kPrompt8);
    EXPECT_TRUE(Shown(IDC_CONVERT).enabled);
    EXPECT_FALSE(Shown(IDC_ABORT).enabled);
    // A flag left at 1 would make the tool look busy although its buttons are back in the idle
    // state.
    EXPECT_EQ(runningFlag, 0);
    EXPECT_FALSE(Exists(Output("big.bmp")));
    EXPECT_FALSE(Exists(Output("later.bmp")));
}

TEST_F(Run, CloseDuringARunStopsItAndClosesAfterwards) {
    WriteSource("big.g00", 64, 64);
    Convert({"big.g00"});
    // This close request arrives in the middle of the run and is the only one in the script, so
    // RunTool() is called directly and CloseAndRun() is not used.
    display.AfterChoosing(3, HeadlessDisplay::Close());
    EXPECT_EQ(RunTool(), 0);

    // The display keeps its record of the dialog after the window is destroyed, which is also what
    // lets the checks below read the final texts and bars.
    EXPECT_TRUE(display.Find(display.Dialog())->destroyed);
    EXPECT_TRUE(display.MessageBoxes().empty());
    // The run unwound as after Abort before the window went.
    EXPECT_EQ(Text(IDC_STATUS), kPrompt8);
    EXPECT_EQ(Bar(IDC_IMAGE_PROGRESS), (std::vector<int>{0, 1, 0}));
    EXPECT_EQ(Bar(IDC_FILE_PROGRESS), (std::vector<int>{0, 1, 0}));
    EXPECT_TRUE(Shown(IDC_CONVERT).enabled);
    EXPECT_FALSE(Shown(IDC_ABORT).enabled);
    EXPECT_FALSE(Exists(Output("big.bmp")));
}

TEST_F(Run, AbortWhileAFailureBoxIsOpenStopsAtTheNextImage) {
    std::string bad1 = WriteUnsupported("bad1.g00");
    std::string bad2 = WriteUnsupported("bad2.g00");
    WriteSource("good.g00", 32, 32);
    // Filled while the second box is open, at a point where Abort has been clicked but the run has
    // not yet unwound.
    State stopping{};
    Convert({"bad1.g00", "bad2.g00", "good.g00"});
    // The box has no owner, so the dialog stays enabled beneath it and its Abort button can be
    // clicked.
    display.InMessageBox(1, HeadlessDisplay::Click(IDC_ABORT));
    display.InMessageBox(2, HeadlessDisplay::Call([&] { stopping = Now(); }));
    CloseAndRun();

    // The run went on: the next probe failure was still reported.
    EXPECT_EQ(BoxTexts(), (std::vector<std::string>{Message("サポートしていないファイルです。", bad1),
                                                    Message("サポートしていないファイルです。", bad2)}));
    // Abort clears the flag and nothing else at first. Status text and buttons change back only
    // when the run itself comes to its end, so here they still show a run.
    EXPECT_EQ(stopping.running, 0);
    EXPECT_EQ(stopping.status, kConverting8);
    EXPECT_FALSE(stopping.convertEnabled);
    EXPECT_TRUE(stopping.abortEnabled);
    // ... and stopped at the first token of the next image.
    EXPECT_EQ(Text(IDC_SOURCE_PATH), sources.File("good.g00"));
    // The stopped image leaves the bars at 0. In the counters, the two refused files give "2/3"
    // and the image that was given up counts as "1/1".
    EXPECT_EQ(Bar(IDC_IMAGE_PROGRESS), (std::vector<int>{0, 1, 0}));
    EXPECT_EQ(Bar(IDC_FILE_PROGRESS), (std::vector<int>{0, 3, 0}));
    EXPECT_EQ(Text(IDC_FILE_COUNTER), "2/3");
    EXPECT_EQ(Text(IDC_IMAGE_COUNTER), "1/1");
    EXPECT_EQ(Text(IDC_STATUS), kPrompt8);
    EXPECT_FALSE(Exists(Output("good.bmp")));
}

// The cleared flag takes effect when an image is decoded. Both files fail before that, so nothing
// acts on the Abort and the run reaches its ordinary end.
TEST_F(Run, AbortWhileAFailureBoxIsOpenWithNoImageLeftEndsNormally) {
    WriteUnsupported("bad1.g00");
    WriteUnsupported("bad2.g00");
    Convert({"bad1.g00", "bad2.g00"});
    display.InMessageBox(1, HeadlessDisplay::Click(IDC_ABORT));
    CloseAndRun();
    EXPECT_EQ(display.MessageBoxes().size(), 2u);
    // A stopped run would read {0, 2, 0} here.
    EXPECT_EQ(Bar(IDC_FILE_PROGRESS), (std::vector<int>{0, 2, 2})) << "the bars are not put back";
    EXPECT_EQ(Text(IDC_FILE_COUNTER), "2/2");
    EXPECT_EQ(Text(IDC_STATUS), kPrompt8);
    EXPECT_EQ(runningFlag, 0);
}

// The box's own loop delivers the close request while the run is still on
// the stack: the dialog must outlive the run, and close once it is over.
// The run ends before the next file, so the damaged files behind the first
// show no further box.
TEST_F(Run, CloseWhileAFailureBoxIsOpenEndsTheRunBeforeTheNextFile) {
    // Only the path of the first file is kept, because it is the only one that may appear in a
    // message.
    std::string bad = WriteUnsupported("bad.g00");
    WriteUnsupported("bad2.g00");
    WriteUnsupported("bad3.g00");
    WriteSource("good.g00", 32, 32);
    bool aliveAfterBox = false;
    Convert({"bad.g00", "bad2.g00", "bad3.g00", "good.g00"});
    display.InMessageBox(1, HeadlessDisplay::Close());
    // Looks at the live window during the run. The `destroyed` mark checked at the end could not
    // tell whether the window went too early, since it is set in either case.
    display.AfterPolls(1, HeadlessDisplay::Call([&] { aliveAfterBox = IsWindow(Dialog()) != 0; }));
    EXPECT_EQ(RunTool(), 0);

    EXPECT_TRUE(aliveAfterBox);
    EXPECT_EQ(BoxTexts(), (std::vector<std::string>{Message("サポートしていないファイルです。", bad)}));
    // No later file was probed, and the run stopped as after Abort, before
    // the window was destroyed.
    EXPECT_EQ(Text(IDC_SOURCE_PATH), bad);
    // The bar is back at 0, as after Abort, while the counter below reads "1/4": the file whose
    // box was open still counts as finished.
    EXPECT_EQ(Bar(IDC_FILE_PROGRESS), (std::vector<int>{0, 4, 0}));
    EXPECT_EQ(Text(IDC_FILE_COUNTER), "1/4");
    EXPECT_EQ(Text(IDC_STATUS), kPrompt8);
    EXPECT_TRUE(Shown(IDC_CONVERT).enabled);
    EXPECT_TRUE(display.Find(display.Dialog())->destroyed);
    EXPECT_FALSE(Exists(Output("good.bmp")));
    // Neither the dialog nor any of its controls may be left behind when the tool returns.
    EXPECT_EQ(PlatformLiveWindows(), 0);
}

TEST_F(Run, SwitchingToPngDuringARunAppliesFromTheNextImage) {
    std::vector<std::string> names{"a.g00", "b.g00", "c.g00"};
    for (std::uint32_t i = 0; i < 3; ++i) WriteSource(names[i], 32, 32, i + 1);
    Convert(names);
    // Poll 1 announces the output path of a.g00, so by poll 2 that image is already settled as a
    // BMP. The click reaches b.g00 first, which gives a.bmp, b.png and c.png.
    display.AfterChoosing(2, HeadlessDisplay::Click(IDC_OUTPUT_PNG));
    CloseAndRun();

    EXPECT_TRUE(display.MessageBoxes().empty());
    EXPECT_EQ(Shown(IDC_OUTPUT_PNG).checkState, BST_CHECKED);
    EXPECT_EQ(Shown(IDC_OUTPUT_BMP).checkState, BST_UNCHECKED);
    ExpectBmpFile(Output("a.bmp"), 32, 32, 1);
    ExpectPngFile(Output("b.png"), 32, 32);
    ExpectPngFile(Output("c.png"), 32, 32);
    // Each image is written in one format only: the first has no PNG beside it and the second no
    // BMP.
    EXPECT_FALSE(Exists(Output("a.png")));
    EXPECT_FALSE(Exists(Output("b.bmp")));
    EXPECT_EQ(Text(IDC_DEST_PATH), Output("c.png"));
}

TEST_F(Run, SecondRunCountsFromZero) {
    WriteSource("first.g00");
    WriteSource("second.g00", 8, 6, 2);
    // Both commands run in one session of the tool. Counts carried over from the first run would
    // show up as totals of 2 in the lists below.
    Convert({"first.g00"});
    Convert({"second.g00"});
    CloseAndRun();
    EXPECT_EQ(Texts(IDC_IMAGE_COUNTER), (std::vector<std::string>{"0/1", "1/1", "0/1", "1/1"}));
    EXPECT_EQ(Texts(IDC_FILE_COUNTER), (std::vector<std::string>{"0/1", "1/1", "0/1", "1/1"}));
    // The new range keeps the old position until the run sets it to 0.
    EXPECT_EQ(BarHistory(IDC_IMAGE_PROGRESS),
              (std::vector<std::vector<int>>{{0, 1, 0}, {0, 1, 1}, {0, 1, 1}, {0, 1, 0}, {0, 1, 1}}));
    ExpectBmpFile(Output("first.bmp"), 8, 6, 1);
    ExpectBmpFile(Output("second.bmp"), 8, 6, 2);
}

TEST_F(Run, OutputFolderIsCreatedWhenMissingAndLeftAloneWhenPresent) {
    WriteSource("a.g00");
    // The folder must be missing at the start, or the first run would prove nothing about creating
    // it.
    ASSERT_FALSE(Exists(OutputFolder()));
    Convert({"a.g00"});
    // This step runs between the two commands: it confirms that the first run made the folder and
    // puts a foreign file in it, which would be lost if the second run created the folder afresh.
    display.WhenIdle(HeadlessDisplay::Call([&] {
        EXPECT_TRUE(std::filesystem::is_directory(OutputFolder()));
        WriteBytes(Output("keep.txt"), Bytes{1, 2, 3});
    }));
    // Converting the same file again also covers an output that already exists: a.bmp is written
    // over without a message.
    Convert({"a.g00"});
    CloseAndRun();
    EXPECT_EQ(ReadBytes(Output("keep.txt")), (Bytes{1, 2, 3}));
    ExpectBmpFile(Output("a.bmp"), 8, 6);
    EXPECT_TRUE(display.MessageBoxes().empty());
}

TEST_F(Run, AFileWhereTheOutputFolderShouldBeMakesEveryImageFailToWrite) {
    std::string a = WriteSource("a.g00");
    std::string b = WriteSource("b.g00");
    // A plain file takes the name the output folder needs, so the folder cannot be made and no
    // image can be stored below it.
    WriteBytes(exeDir.File("conv"), Bytes{7});
    Convert({"a.g00", "b.g00"});
    CloseAndRun();
    // The messages name the sources and not the outputs, one box for each image, because a failed
    // write does not end the run.
    EXPECT_EQ(BoxTexts(), (std::vector<std::string>{Message("ファイルに書き込めませんでした。", a),
                                                    Message("ファイルに書き込めませんでした。", b)}));
    EXPECT_EQ(ReadBytes(exeDir.File("conv")), (Bytes{7}));
    // An image that could not be written still counts as done.
    EXPECT_EQ(Text(IDC_IMAGE_COUNTER), "2/2");
}

TEST_F(Run, AFolderEndingInTheSeparatorGetsNoSecondOne) {
    WriteSource("a.g00");
    WriteSource("b.g00", 8, 6, 2);
    display.WhenIdle(HeadlessDisplay::Click(IDC_CONVERT));
    // Two names are picked so that the folder and each name arrive separately and the tool has to
    // join them itself; an added second separator would show in the source row.
    display.ChooseFiles(sources.Path() + "/", {"a.g00", "b.g00"});
    CloseAndRun();
    EXPECT_EQ(Texts(IDC_SOURCE_PATH), (std::vector<std::string>{sources.File("a.g00"), sources.File("b.g00")}));
    ExpectBmpFile(Output("a.bmp"), 8, 6, 1);
    ExpectBmpFile(Output("b.bmp"), 8, 6, 2);
}

TEST_F(Run, AFolderEndingInADoubleByteCharacterGetsItsSeparator) {
    // In Shift-JIS the second byte of 表 is 0x5C, the same value as a backslash. A check of the
    // last byte alone would take the folder as already ending in a separator and join "表" directly
    // to "a.g00".
    std::string folder = sources.Path() + "/表";
    std::filesystem::create_directory(folder);
    // The sources go into the subfolder as variants 1 and 2, so the checks of the two outputs also
    // show which file was read for which name.
    WriteBytes(folder + "/a.g00", FullColourSource(8, 6, NaturalPicture(8, 6, 1)));
    WriteBytes(folder + "/b.g00", FullColourSource(8, 6, NaturalPicture(8, 6, 2)));
    display.WhenIdle(HeadlessDisplay::Click(IDC_CONVERT));
    display.ChooseFiles(folder, {"a.g00", "b.g00"});
    CloseAndRun();
    EXPECT_EQ(Texts(IDC_SOURCE_PATH), (std::vector<std::string>{folder + "/a.g00", folder + "/b.g00"}));
    ExpectBmpFile(Output("a.bmp"), 8, 6, 1);
    ExpectBmpFile(Output("b.bmp"), 8, 6, 2);
}

TEST_F(Run, APathWithoutSeparatorConvertsNothing) {
    display.WhenIdle(HeadlessDisplay::Click(IDC_CONVERT));
    // The length is given because the literal contains null characters: 8 for the name and 2
    // terminators make 10. Without it the string would stop at the first null.
    display.ChooseRaw(std::string("name.g00\0\0", 10), 0);
    CloseAndRun();
    EXPECT_TRUE(display.MessageBoxes().empty());
    EXPECT_EQ(Texts(IDC_STATUS), (std::vector<std::string>{kPrompt8, kConverting8, kPrompt8}));
    // The run does begin, as the status history shows, and its file bar is set up for one file. No
    // file is started, however, so the counter is not written and the bar stays at 0.
    EXPECT_TRUE(Texts(IDC_FILE_COUNTER).empty());
    EXPECT_EQ(Bar(IDC_FILE_PROGRESS), (std::vector<int>{0, 1, 0}));
    EXPECT_TRUE(Shown(IDC_CONVERT).enabled);
}

TEST_F(Run, SourcePathsThatDoNotFitAreRefusedByName) {
    // One file in a folder too deep to hold; then, of two names, the first
    // too long and the second fine.
    std::string deepFolder = sources.Path() + "/" + std::string(240, 'd');
    // With its extension the name has 254 characters, so the folder in front of it brings the
    // whole path over the limit although the name alone would fit.
    std::string longName = std::string(250, 'n') + ".g00";
    WriteSource("fine.g00");
    display.WhenIdle(HeadlessDisplay::Click(IDC_CONVERT));
    // The deep folder is not created on disk. The message is about the length, not about reading,
    // so the path is refused before the file is opened.
    display.ChooseFiles(deepFolder, {"a.g00"});
    display.WhenIdle(HeadlessDisplay::Click(IDC_CONVERT));
    display.ChooseFiles(sources.Path(), {longName, "fine.g00"});
    CloseAndRun();

    EXPECT_EQ(BoxTexts(), (std::vector<std::string>{Message("パスが長すぎます。", deepFolder + "/a.g00"),
                                                    Message("パスが長すぎます。", sources.File(longName))}));
    EXPECT_EQ(Text(IDC_FILE_COUNTER), "2/2") << "a refused file counts as finished";
    // A refused path is not shown in the source row; the only entry comes from the file that did
    // fit.
    EXPECT_EQ(Texts(IDC_SOURCE_PATH), (std::vector<std::string>{sources.File("fine.g00")}));
    ExpectBmpFile(Output("fine.bmp"), 8, 6);
}

TEST_F(Run, AnOutputPathThatDoesNotFitIsRefusedForThatImage) {
    // The executable's folder is long enough that "conv/" fits behind it
    // but the output file's name does not.
    std::string folder = exeDir.Path() + "/" + std::string(200, 'e');
    std::filesystem::create_directory(folder);
    std::string exe = folder + "/g00kit-gui";
    // From here on the tool takes this path as its own location, so its output folder is the
    // "conv" below the long folder and not the usual one.
    PlatformSetModuleFileName(exe.c_str());
    // The 200 characters of the folder and the 60 of this name already make 260, before the rest
    // of the path is counted. The short "s.bmp" still fits, which shows that the refusal is for
    // one image and not for the folder.
    std::string longName = std::string(60, 'x') + ".g00";
    std::string source = WriteSource(longName);
    WriteSource("s.g00");
    Convert({longName, "s.g00"});
    CloseAndRun();
    EXPECT_EQ(BoxTexts(), (std::vector<std::string>{Message("パスが長すぎます。", source)}));
    // The refused image counts as done, so both images are in the total.
    EXPECT_EQ(Text(IDC_IMAGE_COUNTER), "2/2");
    ExpectBmpFile(folder + "/conv/s.bmp", 8, 6);
}

TEST_F(Run, AnExecutableFolderWithoutRoomForConvEndsTheRunWithAMessage) {
    std::string folder = exeDir.Path() + "/";
    // Pads the folder to exactly 255 bytes. The executable path then has 257 and fits, while the
    // folder followed by "/conv/" would need 261.
    folder += std::string(255 - folder.size(), 'a');
    std::string exe = folder + "/g";  // fits in 260 bytes; folder, "conv" and separator do not
    ASSERT_LT(exe.size(), 260u);
    PlatformSetModuleFileName(exe.c_str());
    WriteSource("a.g00");
    Convert({"a.g00"});
    CloseAndRun();
    // No output path could be built, so the message names the executable, and there is one box for
    // the run instead of one for each source.
    EXPECT_EQ(BoxTexts(), (std::vector<std::string>{Message("パスが長すぎます。", exe)}));
    // The converting text is missing between the two prompts: the run ended before it was
    // announced, yet the idle display was set again.
    EXPECT_EQ(Texts(IDC_STATUS), (std::vector<std::string>{kPrompt8, kPrompt8}));
    EXPECT_TRUE(Shown(IDC_CONVERT).enabled);
    EXPECT_FALSE(Shown(IDC_ABORT).enabled);
    EXPECT_EQ(runningFlag, 0);
}

TEST_F(Run, NoExecutablePathEndsTheRunWithAMessageAndNoOutput) {
    WriteSource("a.g00");
    // Set once the tool is idle, ahead of the Convert command, so the fault falls on the question
    // for the output location.
    display.WhenIdle(HeadlessDisplay::Call([] { PlatformInjectFault(FaultPoint::ModuleFileName, 0); }));
    Convert({"a.g00"});
    CloseAndRun();
    ASSERT_EQ(display.MessageBoxes().size(), 1u);
    EXPECT_EQ(display.MessageBoxes()[0].text, "実行ファイルの場所が分かりませんでした。");
    EXPECT_TRUE(Texts(IDC_FILE_COUNTER).empty());
    // No folder may appear in either place, beside the program or beside the sources, when the
    // location is unknown.
    EXPECT_FALSE(Exists(OutputFolder()));
    EXPECT_FALSE(Exists(sources.File("conv")));
    EXPECT_TRUE(Shown(IDC_CONVERT).enabled);
}

TEST_F(Run, AQuitMessageDuringARunStopsItAndEndsTheTool) {
    WriteSource("big.g00", 64, 64);
    Convert({"big.g00"});
    // The quit message is taken up while the run is still working. Its code must survive the
    // unwinding of the run and reach the outer loop, so 5 is expected as the exit code. The script
    // contains no close request.
    display.AfterChoosing(3, HeadlessDisplay::Call([] { PostQuitMessage(5); }));
    EXPECT_EQ(RunTool(), 5);
    EXPECT_EQ(Bar(IDC_IMAGE_PROGRESS), (std::vector<int>{0, 1, 0}));
    EXPECT_FALSE(Exists(Output("big.bmp")));
}

}  // namespace

namespace {

// A full-colour source of 16 × 64 pixels in one colour: one literal, then
// 63 back-references of 16 pixels, so its decode makes exactly 64 polls.
Bytes SixtyFourTokenSource() {
    LzTokenWriter stream;
    stream.Literal({10, 20, 30});
    // The count passed is one less than the pixels copied: 14 stands for 15, which with the
    // literal fills the first row of 16.
    stream.Reference(1, 14);  // 15 more pixels: the first row
    // A distance of 16 points to the pixel directly above, so each reference repeats the previous
    // row. The pixels add up to 1 + 15 + 63 × 16 = 1024, the full 16 × 64.
    for (int row = 1; row < 64; ++row) stream.Reference(16, 15);
    return SourceWithStream(0, 16, 64, 16 * 64 * 4, stream.Bytes());
}

// The PNG write calls the run's callback after every row: the window is
// served while the picture is compressed, and Abort ends the write with
// nothing written, the earlier file kept and no temporary file left.
TEST_F(Run, AbortDuringAPngWriteKeepsTheEarlierFile) {
    // The poll number used for Abort below depends on the tokens of this source; a different size
    // or stream would move the click to another stage of the work.
    WriteBytes(sources.File("long.g00"), SixtyFourTokenSource());
    // The tool would create the folder itself, but the earlier file has to be in place before it
    // starts.
    ASSERT_TRUE(CreateDirectoryA(OutputFolder().c_str(), nullptr));
    // The content is plainly not a PNG, so any write to the file, even a partial one, would change
    // the bytes compared at the end.
    const Bytes earlier = {'e', 'a', 'r', 'l', 'i', 'e', 'r'};
    WriteBytes(Output("long.png"), earlier);
    // The output mode has to be chosen before the command; in BMP mode the file would be long.bmp
    // and the earlier file would not be touched at all.
    display.WhenIdle(HeadlessDisplay::Click(IDC_OUTPUT_PNG));
    Convert({"long.g00"});
    // Poll 1 announces the path, 2 to 65 come before the tokens, 66 is the
    // output stage's announcement, and the rows follow: Abort at row 10.
    display.AfterChoosing(66 + 10, HeadlessDisplay::Click(IDC_ABORT));
    CloseAndRun();

    EXPECT_TRUE(display.MessageBoxes().empty());
    EXPECT_EQ(Bar(IDC_IMAGE_PROGRESS), (std::vector<int>{0, 1, 0}));
    EXPECT_EQ(Bar(IDC_FILE_PROGRESS), (std::vector<int>{0, 1, 0}));
    EXPECT_EQ(ReadBytes(Output("long.png")), earlier);
    // Listing the whole folder catches a leftover under any name, which a check for one particular
    // file could not.
    EXPECT_EQ(EntryNames(OutputFolder()), std::vector<std::string>{"long.png"});
}

// A source that has its own output's name (a g00 file called pic.bmp in the
// output folder) is held open while it is converted, so its output cannot
// replace it: the image fails to write and the source stays.
TEST_F(Run, ASourceWithItsOwnOutputsNameIsNeverOverwritten) {
    ASSERT_TRUE(CreateDirectoryA(OutputFolder().c_str(), nullptr));
    const Bytes source = FullColourSource(8, 6, NaturalPicture(8, 6, 1));
    // The tool replaces the extension with .bmp and writes to this same folder, so the output path
    // for pic.bmp is pic.bmp itself.
    WriteBytes(Output("pic.bmp"), source);
    display.WhenIdle(HeadlessDisplay::Click(IDC_CONVERT));
    display.ChooseFiles(OutputFolder(), {"pic.bmp"});
    CloseAndRun();

    // The path in the message is the source's; here it happens to be the output's as well.
    EXPECT_EQ(BoxTexts(), (std::vector<std::string>{Message("ファイルに書き込めませんでした。", Output("pic.bmp"))}));
    EXPECT_EQ(ReadBytes(Output("pic.bmp")), source);
    EXPECT_EQ(EntryNames(OutputFolder()), std::vector<std::string>{"pic.bmp"});
}

}  // namespace

namespace {

// SIGTERM and SIGHUP close the desktop tool as its close box does: a run in
// progress stops as after Abort (its image given up, the earlier file kept,
// no temporary file), and the window closes.
class SignalRun : public Run {
protected:
    // Shared body for both signals. It sets up the same source, earlier file and PNG mode as the
    // Abort test, so that the signal arrives at the same point of the write.
    void StopsTheRunAndCloses(int signal) {
        WriteBytes(sources.File("long.g00"), SixtyFourTokenSource());
        ASSERT_TRUE(CreateDirectoryA(OutputFolder().c_str(), nullptr));
        const Bytes earlier = {'e', 'a', 'r', 'l', 'i', 'e', 'r'};
        WriteBytes(Output("long.png"), earlier);
        // The handlers must be in place before the run, since a signal with its default action
        // would end the whole test process.
        PlatformCloseOnSignals();
        display.WhenIdle(HeadlessDisplay::Click(IDC_OUTPUT_PNG));
        Convert({"long.g00"});
        // During the PNG write, as in the Abort test above.
        display.AfterChoosing(66 + 10, HeadlessDisplay::Call([signal] { raise(signal); }));
        EXPECT_EQ(RunTool(), 0);  // closed by the signal: the script has no close
        // Signal handling belongs to the process and not to the fixture, so the default action is
        // put back before other tests run.
        std::signal(signal, SIG_DFL);

        EXPECT_TRUE(display.MessageBoxes().empty());
        EXPECT_EQ(Bar(IDC_FILE_PROGRESS), (std::vector<int>{0, 1, 0}));
        EXPECT_EQ(ReadBytes(Output("long.png")), earlier);
        EXPECT_EQ(EntryNames(OutputFolder()), std::vector<std::string>{"long.png"});
        EXPECT_TRUE(display.Find(display.Dialog())->destroyed);
    }
};

TEST_F(SignalRun, TermStopsTheRunAndCloses) { StopsTheRunAndCloses(SIGTERM); }
TEST_F(SignalRun, HangUpStopsTheRunAndCloses) { StopsTheRunAndCloses(SIGHUP); }

}  // namespace

// Where the images go when the program's folder is not the user's to write
// to: a folder of its own in the user's pictures folder.
class ProgramFolderOfRoot : public Run {
protected:
    // The base fixture comes first because exeDir, used in the last step, is part of it.
    void SetUp() override {
        Run::SetUp();
        // The environment is shared by all tests in the process. An optional keeps an unset
        // variable apart from one set to an empty text, so that each can be restored as it was.
        for (const char* name : {"HOME", "XDG_CONFIG_HOME"}) {
            const char* value = std::getenv(name);
            saved.emplace_back(name, value != nullptr ? std::optional<std::string>(value) : std::nullopt);
        }
        setenv("HOME", home.Path().c_str(), 1);
        // With this variable unset, the user's settings are looked up in .config below the
        // temporary home folder, where the tests put them.
        unsetenv("XDG_CONFIG_HOME");
        // This makes the program's folder count as not writable for the tool, which sends the
        // images to the pictures folder.
        PlatformDenyWriting(exeDir.Path().c_str());
    }
    void TearDown() override {
        // Variables that were unset before are removed again; setting them to an empty text would
        // not be the same state.
        for (const auto& [name, value] : saved) {
            if (value) {
                setenv(name.c_str(), value->c_str(), 1);
            } else {
                unsetenv(name.c_str());
            }
        }
        Run::TearDown();
    }
    // Ends in a separator, so a file name can be appended directly.
    std::string Pictures() { return home.File("Pictures/g00kit/"); }

    // A member of the fixture, so the folder outlives TearDown() and HOME no longer points to it
    // when it is removed.
    TempDir home;
    std::vector<std::pair<std::string, std::optional<std::string>>> saved;
};

TEST_F(ProgramFolderOfRoot, ImagesGoToTheUsersPicturesFolderWhichIsMadeWhenMissing) {
    std::string a = WriteSource("a.g00");
    // A "conv" the user may write does not count: the program's own folder
    // decides, once, before the first file.
    ASSERT_TRUE(CreateDirectoryA(OutputFolder().c_str(), nullptr));
    // The parent folder is missing as well, so the run has to make both Pictures and g00kit.
    ASSERT_FALSE(Exists(home.File("Pictures")));
    Convert({"a.g00"});
    // The second command uses PNG mode, so both writers are seen to use the same folder.
    display.WhenIdle(HeadlessDisplay::Click(IDC_OUTPUT_PNG));
    Convert({"a.g00"});
    CloseAndRun();
    EXPECT_TRUE(display.MessageBoxes().empty());
    ExpectBmpFile(Pictures() + "a.bmp", 8, 6);
    ExpectPngFile(Pictures() + "a.png", 8, 6);
    // The PNG writer announces its file a second time, just before it writes.
    EXPECT_EQ(Texts(IDC_DEST_PATH),
              (std::vector<std::string>{Pictures() + "a.bmp", Pictures() + "a.png", Pictures() + "a.png"}));
    // The folder was made by the test itself above, so it is expected to exist and to be empty.
    EXPECT_TRUE(EntryNames(OutputFolder()).empty()) << "nothing beside the program";
}

TEST_F(ProgramFolderOfRoot, ThePicturesFolderIsTheOneTheUserDirectoriesName) {
    std::filesystem::create_directories(home.File(".config"));
    // The other entry comes first, so the tool has to pick the line by its key, and "$HOME" has to
    // be replaced by the real folder.
    const std::string dirs = "XDG_DESKTOP_DIR=\"$HOME/Schreibtisch\"\nXDG_PICTURES_DIR=\"$HOME/Bilder\"\n";
    WriteBytes(home.File(".config/user-dirs.dirs"), Bytes(dirs.begin(), dirs.end()));
    WriteSource("a.g00");
    Convert({"a.g00"});
    CloseAndRun();
    ExpectBmpFile(home.File("Bilder/g00kit/a.bmp"), 8, 6);
    // The configured folder takes the place of the default one, which must not be created in
    // addition.
    EXPECT_FALSE(Exists(home.File("Pictures")));
}

TEST_F(ProgramFolderOfRoot, AFileWhereTheFolderShouldBeFailsEachImageNamingItsSource) {
    std::string a = WriteSource("a.g00");
    std::string b = WriteSource("b.g00");
    std::filesystem::create_directories(home.File("Pictures"));
    // A plain file takes the name of the output folder, while Pictures itself is fine, so the
    // failure lies in the last part of the path.
    WriteBytes(home.File("Pictures/g00kit"), Bytes{7});
    Convert({"a.g00", "b.g00"});
    CloseAndRun();
    EXPECT_EQ(BoxTexts(), (std::vector<std::string>{Message("ファイルに書き込めませんでした。", a),
                                                    Message("ファイルに書き込めませんでした。", b)}));
    EXPECT_EQ(ReadBytes(home.File("Pictures/g00kit")), (Bytes{7}));
    // A failure in the pictures folder does not make the tool fall back to the folder beside the
    // program.
    EXPECT_FALSE(Exists(Output("a.bmp")));
}

TEST_F(ProgramFolderOfRoot, APicturesFolderWithoutRoomForTheOutputFolderEndsTheRunWithAMessage) {
    std::string pictures = home.Path() + "/";
    // The path is padded to exactly 255 bytes; with the 8 of "/g00kit/" it would need 263.
    pictures += std::string(255 - pictures.size(), 'p');  // fits; with "/g00kit/" it does not
    const std::string dirs = "XDG_PICTURES_DIR=\"" + pictures + "\"\n";
    std::filesystem::create_directories(home.File(".config"));
    WriteBytes(home.File(".config/user-dirs.dirs"), Bytes(dirs.begin(), dirs.end()));
    WriteSource("a.g00");
    Convert({"a.g00"});
    CloseAndRun();
    // The message names the configured folder, since that is what does not fit, and appears once
    // for the run.
    EXPECT_EQ(BoxTexts(), (std::vector<std::string>{Message("パスが長すぎます。", pictures)}));
    // The file counter was not written, so the run ended before its first file.
    EXPECT_TRUE(Texts(IDC_FILE_COUNTER).empty());
    EXPECT_TRUE(Shown(IDC_CONVERT).enabled);
}

TEST_F(ProgramFolderOfRoot, AFolderTheUserMayWriteKeepsConvBesideTheProgram) {
    // Lifts the refusal that SetUp() put in place. HOME still points to the temporary folder, so
    // the only difference from the other tests here is that the program's folder is writable.
    PlatformDenyWriting(nullptr);
    WriteSource("a.g00");
    Convert({"a.g00"});
    CloseAndRun();
    ExpectBmpFile(Output("a.bmp"), 8, 6);
    // The pictures folder must not be created when it is not needed.
    EXPECT_FALSE(Exists(home.File("Pictures")));
}
