// Stop requests through the real tool: SIGINT, SIGTERM and SIGHUP each give
// up the image in progress, leave the earlier output byte for byte and no
// temporary file, start no further source, and end with 128 + the signal.
#include <gtest/gtest.h>

#include <csignal>
#include <cstdint>
#include <string>
#include <unistd.h>

#include "tests/cli/cli_fixtures.h"
#include "tests/cli/cli_process.h"
#include "tests/support/lz_encoder.h"
#include "tests/support/test_files.h"

namespace {

// A full-colour source of side × side pixels that repeats a row of 4000
// varied pixels: quick to decode, slow to compress (the library's deflate
// at level 9 searches its window hard), cheap to make.
Bytes LongWriteSource(std::uint16_t side) {
    constexpr unsigned kPeriod = 4000;
    LzTokenWriter stream;
    std::uint32_t state = 12345;
    for (unsigned i = 0; i < kPeriod; ++i) {
        state = state * 1103515245u + 12345u;
        stream.Literal({std::uint8_t(state >> 8), std::uint8_t(state >> 16), std::uint8_t(state >> 24)});
    }
    std::size_t pixels = std::size_t{side} * side;
    for (std::size_t made = kPeriod; made < pixels; made += 16) stream.Reference(kPeriod, 15);
    return SourceWithStream(0, side, side, static_cast<std::uint32_t>(pixels * 4), stream.Bytes());
}

bool HoldsTemporaryFile(const std::string& folder) {
    for (const std::string& name : EntryNames(folder)) {
        if (name[0] == '.') return true;
    }
    return false;
}

struct SignalCase {
    const char* name;
    int signal;
};
// Printed as its name: its raw bytes hold pointers, which differ from run to run.
inline void PrintTo(const SignalCase& c, std::ostream* os) { *os << c.name; }

class StopDuringAPngWrite : public ::testing::TestWithParam<SignalCase> {};

// The signal comes once the tool's temporary PNG file exists, that is while
// the picture is being compressed. Should the write have finished before
// (no temporary file was ever seen), the test tries again with a larger
// picture; a picture of 2^26 pixels written whole after the signal means
// that the write does not stop.
TEST_P(StopDuringAPngWrite, KeepsTheEarlierOutputAndLeavesNoTemporaryFile) {
    const SignalCase& c = GetParam();
    for (std::uint16_t side : {std::uint16_t{4096}, std::uint16_t{6144}, std::uint16_t{8191}}) {
        TempDir dir;
        WriteBytes(dir.File("long.g00"), LongWriteSource(side));
        WriteBytes(dir.File("next.g00"), FullColourFixture(1));
        ASSERT_EQ(RunCli({"convert", "-q", "-o", dir.File("out"), dir.File("next.g00")}).status, 0);
        const Bytes earlier = {'e', 'a', 'r', 'l', 'i', 'e', 'r'};
        WriteBytes(dir.File("out/long.png"), earlier);
        std::remove(dir.File("out/next.png").c_str());

        // The desktop tool's writer, whose slow compression calls back after
        // every row all the way through.
        CliProcess tool({"convert", "-j", "1", "-q", "--png", "compat", "-o", dir.File("out"), dir.File("long.g00"),
                         dir.File("next.g00")});
        bool seen = false;
        while (!(seen = HoldsTemporaryFile(dir.File("out")))) {
            if (ReadBytes(dir.File("out/long.png")) != earlier) break;  // already written: too small
            usleep(1000);
        }
        if (!seen) {
            tool.Finish();
            continue;
        }
        tool.Signal(c.signal);
        CliResult run = tool.Finish();
        if (ReadBytes(dir.File("out/long.png")) != earlier) continue;  // the write won the race

        EXPECT_EQ(run.signal, 0);
        EXPECT_EQ(run.status, 128 + c.signal);
        EXPECT_EQ(run.err, "");
        EXPECT_EQ(EntryNames(dir.File("out")), std::vector<std::string>{"long.png"});
        return;
    }
    ADD_FAILURE() << "even the largest picture was written whole after the signal";
}

INSTANTIATE_TEST_SUITE_P(Signals, StopDuringAPngWrite,
                         ::testing::Values(SignalCase{"SIGINT", SIGINT}, SignalCase{"SIGTERM", SIGTERM},
                                           SignalCase{"SIGHUP", SIGHUP}),
                         [](const auto& test) { return std::string(test.param.name); });

}  // namespace
