// Files a user downloads from others, through the real tool: images and cut
// sidecars made to cost memory or to slip damage past the readers. Each is
// refused with its reason, and the peak of the whole run at four jobs (the
// kernel's count of the child's resident size) stays at a few megabytes
// over the program itself, where a lenient reader would take gigabytes.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/cli/cli_fixtures.h"
#include "tests/cli/cli_process.h"
#include "tests/support/hostile_images.h"
#include "tests/support/test_files.h"

namespace {

TEST(HostileInputs, AreRefusedWithTheirReasons) {
    TempDir dir;
    std::vector<std::string> arguments{"encode", "-j", "4", "-o", dir.File("out")};
    std::vector<HostileImage> images = HostileImages();
    for (const HostileImage& image : images) {
        WriteBytes(dir.File(image.name), image.file);
        arguments.push_back(dir.File(image.name));
    }
    CliResult run = RunCli(arguments);
    EXPECT_EQ(run.status, 1);
    for (const HostileImage& image : images) {
        EXPECT_NE(run.err.find(image.name + ": "), std::string::npos) << image.name << "\n" << run.err;
        EXPECT_NE(run.err.find(image.reasonPart), std::string::npos) << image.name << "\n" << run.err;
    }
    EXPECT_TRUE(FilesBelow(dir.File("out")).empty());
}

#if !defined(_WIN32)
TEST(HostileInputs, TakeNoMemoryForWhatTheyOnlyDeclare) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "a sanitizer's shadow memory and quarantine are no measure of the tool's";
#endif
    constexpr long long kMiB = 1024 * 1024;
    TempDir dir;
    for (const HostileImage& image : HostileImages()) {
        SCOPED_TRACE(image.name);
        WriteBytes(dir.File(image.name), image.file);
        int status = -1;
        long long peak =
            PeakResidentOfRun({"encode", "-q", "-j", "4", "-o", dir.File("out"), dir.File(image.name)}, &status);
        EXPECT_EQ(status, 1);
        // The program, its libraries and its job threads' stacks, and a
        // little more: each of these files declares hundreds of megabytes.
        EXPECT_LE(peak, 32 * kMiB) << "peak " << peak / kMiB << " MiB";
    }

    // A sidecar of two megabytes of small values: a tree of them would cost
    // some 70 times the text; the reader stops at its budget of 32 times
    // (the lists' growth takes up to half as much again while it copies).
    std::string zeros = "[0";
    while (zeros.size() < (std::size_t{2} << 20)) zeros += ",0";
    zeros += "]";
    WriteBytes(dir.File("zeros.cuts.json"), Bytes(zeros.begin(), zeros.end()));
    int status = -1;
    long long peak = PeakResidentOfRun({"encode", "-q", "-o", dir.File("out"), dir.File("zeros.cuts.json")}, &status);
    EXPECT_EQ(status, 1);
    EXPECT_LE(peak, 56 * static_cast<long long>(zeros.size()) + 16 * kMiB) << "peak " << peak / kMiB << " MiB";
}
#endif

}  // namespace
