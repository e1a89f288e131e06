// The batch memory budget through the real tool: many large pictures at a
// high -j stay within --memory, because a source starts only once its
// predicted peak fits beside those of the running ones. The peak is the
// kernel's count for a POSIX child (wait4); the option's own checks run on
// Windows too.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "tests/cli/cli_fixtures.h"
#include "tests/cli/cli_process.h"
#include "tests/support/lz_encoder.h"
#include "tests/support/test_files.h"

namespace {

// A full-colour source of side × side pixels in one colour: a picture of
// side² × 4 bytes from a source of an eighth of that.
Bytes LargePicture(std::uint16_t side, std::uint8_t shade) {
    LzTokenWriter stream;
    stream.Literal({shade, 20, 30});
    std::size_t pixels = std::size_t{side} * side;
    stream.Reference(1, 14);
    for (std::size_t made = 16; made < pixels; made += 16) stream.Reference(16, 15);
    return SourceWithStream(0, side, side, static_cast<std::uint32_t>(pixels * 4), stream.Bytes());
}

#if !defined(_WIN32)
TEST(MemoryBudget, SixteenLargePicturesAtSixteenJobsStayWithinTheBudget) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "a sanitizer's shadow memory and quarantine are no measure of the tool's";
#endif
    constexpr std::uint16_t kSide = 2048;  // 16 MiB a picture
    constexpr long long kMiB = 1024 * 1024;
    TempDir dir;
    std::vector<std::string> arguments{"convert", "-q",       "-f",  "bmp", "-j",
                                       "16",      "--memory", "40M", "-o",  dir.File("out")};
    for (int i = 0; i < 16; ++i) {
        std::string path = dir.File("large" + std::to_string(i) + ".g00");
        WriteBytes(path, LargePicture(kSide, static_cast<std::uint8_t>(i)));
        arguments.push_back(path);
    }
    int status = -1;
    long long peak = PeakResidentOfRun(arguments, &status);
    ASSERT_EQ(status, 0);
    // The budget, and the program itself (its code, libraries and thread
    // stacks) beside it. Sixteen pictures at once would take 256 MiB.
    EXPECT_LE(peak, 40 * kMiB + 24 * kMiB) << "peak " << peak / kMiB << " MiB";
    EXPECT_EQ(FilesBelow(dir.File("out")).size(), 16u);

    // A source larger than the whole budget still converts: alone.
    int alone = -1;
    PeakResidentOfRun({"convert", "-q", "-f", "bmp", "--memory", "1M", "-o", dir.File("alone"), dir.File("large0.g00")},
                      &alone);
    EXPECT_EQ(alone, 0);
    EXPECT_EQ(FilesBelow(dir.File("alone")).size(), 1u);
}

#endif

TEST(MemoryBudget, SizesThatAreNotSizesAreUsageErrors) {
    for (const char* size : {"", "0", "12Q", "-5M", "M", "99999999999999999999"}) {
        CliResult run = RunCli({"convert", "--memory", size, "x.g00"});
        EXPECT_EQ(run.status, 2) << size;
    }
    TempDir dir;
    WriteBytes(dir.File("a.g00"), LargePicture(16, 1));
    for (const char* size : {"1", "64k", "512M", "2GiB", "1t"}) {
        CliResult run = RunCli({"convert", "-q", "--memory", size, "-o", dir.File("out"), dir.File("a.g00")});
        EXPECT_EQ(run.status, 0) << size << ": " << run.err;
    }
}

}  // namespace
