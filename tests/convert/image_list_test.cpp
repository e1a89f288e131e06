/*
 * Checks how an ImageList recognises a source file and converts the entry it made for it,
 * including what happens when the platform fails underneath. Probe fills the list from the first
 * byte of a file; ConvertEntry is then given the path again with an index into that list, so it
 * needs a successful Probe first and has to cope with a file that changed in between. A recorder
 * takes the progress calls and so shows whether a failure came before or after the output path was
 * announced. Injected faults make single platform calls fail, while counts of heap blocks and open
 * handles show whether everything was given back.
 */
#include "convert/image_list.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <stdexcept>

#include "core/failure_reason.h"
#include "tests/support/platform_faults.h"
#include "tests/support/progress_recorder.h"
#include "tests/support/source_builder.h"
#include "tests/support/test_files.h"

namespace {

TEST(Probe, TellsTheTypeByTheFirstByte) {
    TempDir dir;
    struct Case {
        Bytes content;
        ConvertResult expected;
    };
    // An empty file has no first byte to judge, so it counts as unreadable and not as unsupported.
    // The bytes after the first play no part: 1, 9, 9 is accepted although nothing valid follows.
    const Case cases[] = {
        {{}, ConvertResult::ReadFailed},
        {{0}, ConvertResult::Ok},
        {{1, 9, 9}, ConvertResult::Ok},
        {{2}, ConvertResult::Ok},
        {{3}, ConvertResult::Unsupported},
        {{0x80}, ConvertResult::Unsupported},
        {{0xFF, 0, 0}, ConvertResult::Unsupported},
    };
    for (const Case& c : cases) {
        std::string path = dir.File("source.g00");
        WriteBytes(path, c.content);
        // A fresh list for each case, so the empty list expected after a failure cannot be the
        // result of an earlier round.
        ImageList list;
        EXPECT_EQ(list.Probe(path.c_str()), c.expected);
        if (c.expected == ConvertResult::Ok) {
            ASSERT_EQ(list.count, 1u);
            EXPECT_EQ(list.entries[0].type, c.content[0]);
        } else {
            EXPECT_EQ(list.count, 0u);
            EXPECT_EQ(list.entries, nullptr);
        }
    }
    ImageList list;
    EXPECT_EQ(list.Probe(dir.File("missing.g00").c_str()), ConvertResult::ReadFailed);
    EXPECT_EQ(list.Probe(dir.Path().c_str()), ConvertResult::ReadFailed);  // a folder
    // The list is still alive here, so Probe itself must have closed its files, on the failing
    // paths too.
    EXPECT_EQ(PlatformOpenHandles(), 0);
}

TEST(Probe, ANewProbeReplacesTheOldEntryAndAFailedOneEmptiesTheList) {
    TempDir dir;
    WriteBytes(dir.File("a.g00"), {2});
    WriteBytes(dir.File("b.g00"), {1});
    WriteBytes(dir.File("c.g00"), {7});
    ImageList list;
    ASSERT_EQ(list.Probe(dir.File("a.g00").c_str()), ConvertResult::Ok);
    ASSERT_EQ(list.Probe(dir.File("b.g00").c_str()), ConvertResult::Ok);
    // The second Probe replaces the entry instead of adding one.
    EXPECT_EQ(list.count, 1u);
    EXPECT_EQ(list.entries[0].type, 1u);
    // A null path leaves the list untouched.
    EXPECT_EQ(list.Probe(nullptr), ConvertResult::InternalError);
    EXPECT_EQ(list.count, 1u);
    EXPECT_EQ(list.Probe(dir.File("c.g00").c_str()), ConvertResult::Unsupported);
    EXPECT_EQ(list.count, 0u);
    EXPECT_EQ(list.entries, nullptr);
}

TEST(Probe, FailuresOfTheHeapAndOfTheReadLeaveNothingBehind) {
    TempDir dir;
    WriteBytes(dir.File("a.g00"), {0});
    // Taken before the list exists; an empty list is expected to hold no block of its own.
    long before = PlatformLiveHeapBlocks();
    ImageList list;
    // The number counts the calls of that kind to let through first, so 0 makes the very next one
    // fail.
    PlatformInjectFault(FaultPoint::HeapAlloc, 0);
    EXPECT_EQ(list.Probe(dir.File("a.g00").c_str()), ConvertResult::NoMemory);
    PlatformInjectFault(FaultPoint::ReadFile, 0);
    EXPECT_EQ(list.Probe(dir.File("a.g00").c_str()), ConvertResult::ReadFailed);
    PlatformClearFaults();
    EXPECT_EQ(list.count, 0u);
    // Compared while the list is still in scope, so its destructor cannot hide a block that a
    // failed Probe left behind.
    EXPECT_EQ(PlatformLiveHeapBlocks(), before);
    EXPECT_EQ(PlatformOpenHandles(), 0);
}

// Gives each test a 5x4 full-colour source that is already probed and an empty output folder. A
// failed assertion in SetUp keeps the test body from running, so the tests may rely on entry 0.
class ConvertEntryTest : public ::testing::Test {
protected:
    void SetUp() override {
        source = dir.File("bg01.g00");
        WriteBytes(source, FullColourSource(5, 4, NaturalPicture(5, 4)));
        ASSERT_EQ(list.Probe(source.c_str()), ConvertResult::Ok);
        // The folder must end in a separator, because the output name is put straight behind it.
        output = dir.File("conv") + kPathSeparator;
        ASSERT_TRUE(CreateDirectoryA(output.c_str(), nullptr));
    }

    ConvertResult Convert(OutputMode mode = OutputBmp, std::uint32_t index = 0) {
        return list.ConvertEntry(source.c_str(), index, output.c_str(), mode, ProgressRecorder::Callback,
                                 recorder.Context());
    }

    TempDir dir;
    std::string source;
    std::string output;
    ImageList list;
    ProgressRecorder recorder;
};

TEST_F(ConvertEntryTest, AnnouncesTheOutputPathBeforeDecoding) {
    ASSERT_EQ(Convert(), ConvertResult::Ok);
    ASSERT_FALSE(recorder.calls.empty());
    EXPECT_TRUE(recorder.calls[0].hasText);
    EXPECT_EQ(recorder.calls[0].text, output + "bg01.bmp");
    EXPECT_EQ(recorder.calls[0].position, 0);
    EXPECT_EQ(recorder.calls[0].total, 0);
    EXPECT_EQ(recorder.Texts().size(), 1u);
    // 54 bytes of BMP headers (14 and 40) and 5 * 4 pixels of four bytes each make 134.
    EXPECT_EQ(ReadBytes(output + "bg01.bmp").size(), 54u + 5 * 4 * 4);
    // The list is read, never changed.
    EXPECT_EQ(list.count, 1u);
}

TEST_F(ConvertEntryTest, APngRequestIsNamedPngFromTheStart) {
    // The result is ignored on purpose: only the name in the first progress call matters here.
    Convert(OutputPng);
    ASSERT_FALSE(recorder.calls.empty());
    EXPECT_EQ(recorder.calls[0].text, output + "bg01.png");
}

TEST_F(ConvertEntryTest, BadArgumentsAreInternalErrorsWithoutOpeningAnything) {
    // Index 1 is one past the end, as the list holds a single entry.
    EXPECT_EQ(Convert(OutputBmp, 1), ConvertResult::InternalError);
    EXPECT_EQ(list.ConvertEntry(nullptr, 0, output.c_str(), OutputBmp, IgnoreProgress, nullptr),
              ConvertResult::InternalError);
    EXPECT_EQ(list.ConvertEntry(source.c_str(), 0, nullptr, OutputBmp, IgnoreProgress, nullptr),
              ConvertResult::InternalError);
    EXPECT_EQ(list.ConvertEntry(source.c_str(), 0, output.c_str(), OutputBmp, nullptr, nullptr),
              ConvertResult::InternalError);
    EXPECT_TRUE(recorder.calls.empty());
    // An entry of a type no decoder knows.
    list.entries[0].type = 3;
    // Probe refuses a file of type 3, so this state can be reached only by changing the entry by
    // hand.
    EXPECT_EQ(Convert(), ConvertResult::InternalError);
}

TEST_F(ConvertEntryTest, ASourceRemovedAfterTheProbeCannotBeRead) {
    std::remove(source.c_str());
    // The entry keeps no file open, so the source is opened again here. That happens before the
    // output path is announced, which is why no progress call is recorded.
    EXPECT_EQ(Convert(), ConvertResult::ReadFailed);
    EXPECT_TRUE(recorder.calls.empty());
}

// Each conversion's cause goes to the record its caller passed, so two
// conversions one after the other on one thread never see each other's: a
// read that failed is not the cause of a later failed write, and a
// conversion that succeeds has no cause at all.
TEST_F(ConvertEntryTest, EachConversionNotesItsOwnCauseInItsOwnRecord) {
    // Kept so that the source can be put back after the failed read; the second conversion must
    // get as far as writing.
    const Bytes bytes = ReadBytes(source);
    std::remove(source.c_str());
    FailureReason unread;
    EXPECT_EQ(list.ConvertEntry(source.c_str(), 0, output.c_str(), OutputBmp, IgnoreProgress, nullptr, &unread),
              ConvertResult::ReadFailed);
    EXPECT_TRUE(unread.noted);
    EXPECT_EQ(unread.path, source);
    EXPECT_NE(unread.error, DWORD{ERROR_SUCCESS});

    WriteBytes(source, bytes);
    // This folder is never created, so the source reads well and only the output fails.
    const std::string missingFolder = dir.File("missing") + kPathSeparator;
    FailureReason unwritten;
    EXPECT_EQ(
        list.ConvertEntry(source.c_str(), 0, missingFolder.c_str(), OutputBmp, IgnoreProgress, nullptr, &unwritten),
        ConvertResult::WriteFailed);
    EXPECT_TRUE(unwritten.noted);
    EXPECT_EQ(unwritten.path, missingFolder + "bg01.bmp");
    EXPECT_NE(unwritten.error, DWORD{ERROR_SUCCESS});

    FailureReason none;
    EXPECT_EQ(list.ConvertEntry(source.c_str(), 0, output.c_str(), OutputBmp, IgnoreProgress, nullptr, &none),
              ConvertResult::Ok);
    EXPECT_FALSE(none.noted);
    EXPECT_EQ(FailureText(none), "");
    // The earlier records keep what they were given.
    EXPECT_EQ(unread.path, source);
    EXPECT_EQ(unwritten.path, missingFolder + "bg01.bmp");
}

// A file that cannot be written, for that reason, and refused before the
// path is announced (a path that does not fit cannot be shown whole).
TEST_F(ConvertEntryTest, AnOutputPathThatDoesNotFitIsRefusedBeforeAnnouncing) {
    // A single name of 240 characters is still allowed on the usual file systems; it is the whole
    // path, with the temporary folder in front and the file name behind, that becomes too long.
    std::string folder = dir.Folder() + std::string(240, 'd') + kPathSeparator;
#if !defined(_WIN32)
    // Windows cannot make a folder this long through its A functions; the
    // refusal comes before the folder is used either way.
    ASSERT_TRUE(CreateDirectoryA(folder.c_str(), nullptr));
#endif
    FailureReason reason;
    EXPECT_EQ(list.ConvertEntry(source.c_str(), 0, folder.c_str(), OutputBmp, ProgressRecorder::Callback,
                                recorder.Context(), &reason),
              ConvertResult::WriteFailed);
    EXPECT_TRUE(recorder.calls.empty());
    EXPECT_EQ(reason.error, ERROR_FILENAME_EXCED_RANGE);
    // The path in the record still ends in the source's own name, bg01.g00, and not in bg01.bmp.
    EXPECT_EQ(reason.path, folder + source.substr(source.rfind(kPathSeparator) + 1));
    EXPECT_TRUE(EntryNames(folder).empty());
}

TEST_F(ConvertEntryTest, ASourceOfFourGibibytesOrMoreIsRefused) {
    // A sparse file: its first byte is 0, so it probes as full-colour.
    std::string big = dir.File("big.g00");
    WriteBytes(big, {});
    // In 32 bits this size would wrap to 20, and the file would pass for a tiny one. Probe still
    // accepts it, so the size is ConvertEntry's to refuse.
    std::filesystem::resize_file(big, (std::uintmax_t{1} << 32) + 20);
    ASSERT_EQ(list.Probe(big.c_str()), ConvertResult::Ok);
    EXPECT_EQ(
        list.ConvertEntry(big.c_str(), 0, output.c_str(), OutputBmp, ProgressRecorder::Callback, recorder.Context()),
        ConvertResult::ReadFailed);
    EXPECT_TRUE(recorder.calls.empty());
    EXPECT_EQ(PlatformOpenHandles(), 0);
}

TEST_F(ConvertEntryTest, AFaultEscapingTheDecoderIsCaughtAndEverythingGivenBack) {
    long before = PlatformLiveHeapBlocks();
    // The call that announces the path carries text and is let through with 0. The first call
    // without text reports progress from within the decode, so the exception starts there, with
    // the conversion's resources in use.
    auto throwing = [](const char* text, int, int, CallbackContext*) -> int {
        if (text == nullptr) throw std::runtime_error("fault inside the decoder");
        return 0;
    };
    EXPECT_EQ(list.ConvertEntry(source.c_str(), 0, output.c_str(), OutputBmp, throwing, nullptr),
              ConvertResult::InternalError);
    EXPECT_EQ(PlatformLiveHeapBlocks(), before);
    EXPECT_EQ(PlatformOpenHandles(), 0);
    EXPECT_FALSE(FileExists(output + "bg01.bmp"));
}

TEST_F(ConvertEntryTest, FailuresOfTheWholeFileReadAndOfTheHeap) {
    long before = PlatformLiveHeapBlocks();
    PlatformInjectFault(FaultPoint::ReadFile, 0);
    // The same fault gives ReadFailed in Probe but InternalError here, where the file has already
    // been opened and its contents are being read.
    EXPECT_EQ(Convert(), ConvertResult::InternalError);
    PlatformInjectFault(FaultPoint::HeapAlloc, 0);
    EXPECT_EQ(Convert(), ConvertResult::NoMemory);
    PlatformInjectFault(FaultPoint::CreateFile, 0);
    // The first file opened is the source, hence ReadFailed and not WriteFailed.
    EXPECT_EQ(Convert(), ConvertResult::ReadFailed);
    PlatformClearFaults();
    EXPECT_TRUE(recorder.calls.empty());
    EXPECT_EQ(PlatformLiveHeapBlocks(), before);
    EXPECT_EQ(PlatformOpenHandles(), 0);
}

TEST_F(ConvertEntryTest, ADamagedSourceLeavesNoOutputFile) {
    Bytes good = ReadBytes(source);
    // Losing the last three bytes leaves the type byte intact, so the damage shows only during
    // decoding.
    WriteBytes(source, Truncated(good, good.size() - 3));
    EXPECT_EQ(Convert(), ConvertResult::Corrupt);
    EXPECT_FALSE(FileExists(output + "bg01.bmp"));
    // A cancelled one neither.
    WriteBytes(source, good);
    recorder = ProgressRecorder{};
    // Call 0 is the announcement of the output path, so the conversion is cancelled at its first
    // chance. The recorder is replaced beforehand to drop the calls of the damaged run.
    recorder.stopAtCall = 0;
    EXPECT_EQ(Convert(), ConvertResult::Cancelled);
    EXPECT_FALSE(FileExists(output + "bg01.bmp"));
}

}  // namespace
