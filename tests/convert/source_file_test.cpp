// The whole-source read shared by ConvertEntry and `g00kit info`: the file's
// bytes exactly, or the stated failure with nothing left held.
#include "convert/source_file.h"

#include <gtest/gtest.h>

#include "tests/support/platform_faults.h"
#include "tests/support/source_builder.h"
#include "tests/support/test_files.h"

namespace {

TEST(WholeSource, ReadsTheFileExactly) {
    TempDir dir;
    // The empty file and the lone zero byte are the edges: a length of 0 must still give Ok, and a
    // zero byte must count as data, not as an end.
    const Bytes contents[] = {{}, {0}, NaturalPicture(31, 7, 9)};
    for (const Bytes& content : contents) {
        std::string path = dir.File("source.g00");
        WriteBytes(path, content);
        HANDLE file = OpenSourceFile(path.c_str());
        ASSERT_NE(file, INVALID_HANDLE_VALUE);
        WholeSource source;
        ASSERT_EQ(ReadWholeSource(file, &source), ConvertResult::Ok);
        CloseHandle(file);
        ASSERT_EQ(source.size, content.size());
        // Holds for the empty file too: a successful read gives a non-null pointer even at size 0,
        // while a failed one leaves null.
        ASSERT_NE(source.View().data, nullptr);
        EXPECT_EQ(Bytes(source.View().data, source.View().data + source.size), content);
    }
}

TEST(WholeSource, FailuresGiveTheirResultAndHoldNothing) {
    TempDir dir;
    std::string path = dir.File("source.g00");
    WriteBytes(path, NaturalPicture(8, 8, 1));
    EXPECT_EQ(OpenSourceFile(dir.File("missing.g00").c_str()), INVALID_HANDLE_VALUE);
    struct Case {
        const char* name;
        FaultPoint fault;
        ConvertResult expected;
    };
    const Case cases[] = {
        {"no block", FaultPoint::HeapAlloc, ConvertResult::NoMemory},
        {"the read fails", FaultPoint::ReadFile, ConvertResult::InternalError},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Counted before the open and compared after the close, while source is still in scope, so
        // a block that source kept would show.
        long before = PlatformLiveHeapBlocks();
        HANDLE file = OpenSourceFile(path.c_str());
        ASSERT_NE(file, INVALID_HANDLE_VALUE);
        WholeSource source;
        // Set only once the file is open, so the fault meets the read and not OpenSourceFile, and
        // cleared before the handle is closed.
        PlatformInjectFault(c.fault, 0);
        EXPECT_EQ(ReadWholeSource(file, &source), c.expected);
        PlatformClearFaults();
        CloseHandle(file);
        EXPECT_EQ(source.View().data, nullptr);
        EXPECT_EQ(source.size, 0u);
        EXPECT_EQ(PlatformLiveHeapBlocks(), before);
        EXPECT_EQ(PlatformOpenHandles(), 0);
    }
}

}  // namespace
