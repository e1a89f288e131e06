// The batch memory budget through the real tool: many large pictures at a
// high -j stay within --memory, because a source starts only once its
// predicted peak fits beside those of the running ones. The peak is the
// kernel's count for a POSIX child (wait4); the option's own checks run on
// Windows too.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "encode/lz_pack.h"
#include "encode/memory_prediction.h"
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

// A 32-bit BMP of side x side pixels of noise (no colour repeats often
// enough for the packer to shorten it): the encoder's heaviest kind of
// picture. Written here byte by byte, so that this process stays small: a
// child started from it counts its size until it runs the tool.
void WriteNoisyBmp(const std::string& path, std::uint32_t side, std::uint32_t seed) {
    const std::uint32_t pixelBytes = side * side * 4;
    Bytes bmp(54 + std::size_t{pixelBytes});
    auto put = [&bmp](std::size_t at, std::uint32_t value, int bytes) {
        for (int k = 0; k < bytes; ++k) bmp[at + k] = static_cast<std::uint8_t>(value >> (8 * k));
    };
    bmp[0] = 'B';
    bmp[1] = 'M';
    put(2, 54 + pixelBytes, 4);
    put(10, 54, 4);
    put(14, 40, 4);
    put(18, side, 4);
    put(22, side, 4);
    put(26, 1, 2);
    put(28, 32, 2);
    put(34, pixelBytes, 4);
    std::uint32_t state = seed * 2654435761u + 1;
    for (std::size_t i = 54; i < bmp.size(); ++i) {
        state = state * 1664525u + 1013904223u;
        bmp[i] = static_cast<std::uint8_t>(state >> 24);
    }
    WriteBytes(path, bmp);
}

#if !defined(_WIN32)
// encode shares one budget among its jobs as convert does, and its
// predictions hold: an image's peak stays within what was predicted for it.
TEST(MemoryBudget, EncodeStaysWithinItsBudgetAndItsPredictions) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "a sanitizer's shadow memory and quarantine are no measure of the tool's";
#endif
    constexpr long long kMiB = 1024 * 1024;
    constexpr long long kProgram = 24 * kMiB;  // its code, libraries and thread stacks
    TempDir dir;
    WriteNoisyBmp(dir.File("noise0.bmp"), 1024, 1);
    const Bytes noise = ReadBytes(dir.File("noise0.bmp"));

    // One image alone, for each parse: within its prediction.
    for (LzParse parse : {LzParse::Optimal, LzParse::Greedy}) {
        const bool fast = parse == LzParse::Greedy;
        std::vector<std::string> arguments{"encode", "-q", "-j", "1", "-o", dir.File(fast ? "fast" : "optimal")};
        if (fast) arguments.push_back("--fast");
        arguments.push_back(dir.File("noise0.bmp"));
        int status = -1;
        long long peak = PeakResidentOfRun(arguments, &status);
        ASSERT_EQ(status, 0);
        const auto predicted = static_cast<long long>(PredictedImageEncodeBytes(dir.File("noise0.bmp"), parse));
        EXPECT_LE(peak, predicted + kProgram) << (fast ? "greedy" : "optimal") << ": peak " << peak / kMiB
                                              << " MiB, predicted " << predicted / kMiB << " MiB";
    }

    // Eight at eight jobs: the budget holds one at a time, where all eight
    // at once would take some 200 MiB.
    std::vector<std::string> arguments{"encode", "-q", "--fast", "-j", "8", "--memory", "48M", "-o", dir.File("out")};
    for (int i = 0; i < 8; ++i) {
        std::string path = dir.File("noise" + std::to_string(i) + ".bmp");
        if (i > 0) WriteBytes(path, noise);
        arguments.push_back(path);
    }
    int status = -1;
    long long peak = PeakResidentOfRun(arguments, &status);
    ASSERT_EQ(status, 0);
    EXPECT_LE(peak, 48 * kMiB + kProgram) << "peak " << peak / kMiB << " MiB";
    EXPECT_EQ(FilesBelow(dir.File("out")).size(), 8u);
}
#endif

// A budget below every job's prediction still encodes them all, each
// alone, whatever -j asks for.
TEST(MemoryBudget, EncodeRunsAJobLargerThanTheBudgetAlone) {
    TempDir dir;
    WriteNoisyBmp(dir.File("a.bmp"), 64, 1);
    WriteNoisyBmp(dir.File("b.bmp"), 64, 2);
    WriteBytes(dir.File("c.g00"), CompositeFixture(3));
    ASSERT_EQ(RunCli({"convert", "-q", "--cuts", "-o", dir.File("set"), dir.File("c.g00")}).status, 0);
    CliResult run = RunCli({"encode", "-q", "-j", "4", "--memory", "1K", "-o", dir.File("out"), dir.File("a.bmp"),
                            dir.File("b.bmp"), dir.File("set")});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(FilesBelow(dir.File("out")).size(), 3u);
    CliResult bad = RunCli({"encode", "--memory", "12Q", "a.png"});
    EXPECT_EQ(bad.status, 2);
}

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
