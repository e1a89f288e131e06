// A batch killed outright (SIGKILL, no chance to clean up) at random moments:
// every final output is always either the earlier good file or a complete
// new one, never a cut-off image. Only hidden temporary files may be left.
#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <random>
#include <string>
#include <unistd.h>

#include "tests/cli/cli_fixtures.h"
#include "tests/cli/cli_process.h"
#include "tests/support/test_files.h"

namespace {

TEST(KillNine, EveryOutputIsTheEarlierFileOrACompleteNewOne) {
    constexpr int kSources = 8;
    TempDir dir;
    std::filesystem::create_directories(dir.File("old"));
    std::filesystem::create_directories(dir.File("new"));
    // Earlier outputs from other pictures of the same names, and what the
    // new sources give, each made once.
    // Pictures large enough that a kill often lands inside a write.
    auto source = [](std::uint32_t seed) {
        return seed % 2 == 0 ? FullColourFixture(seed, 400, 300) : PalettedFixture(seed, 400, 300);
    };
    for (int i = 0; i < kSources; ++i) {
        WriteBytes(dir.File("old/s" + std::to_string(i) + ".g00"), source(100 + i));
        WriteBytes(dir.File("new/s" + std::to_string(i) + ".g00"), source(200 + i));
    }
    std::mt19937 random(12345);  // the moments are random, the same each run
    for (const char* format : {"png", "bmp"}) {
        const OutputMode mode = format[0] == 'p' ? OutputPng : OutputBmp;
        std::string earlierFolder = dir.File(std::string("earlier-") + format) + "/";
        std::string expectedFolder = dir.File(std::string("expected-") + format) + "/";
        for (int i = 0; i < kSources; ++i) {
            ASSERT_NE(ConvertDirectly(dir.File("old/s" + std::to_string(i) + ".g00"), earlierFolder, mode), "");
            ASSERT_NE(ConvertDirectly(dir.File("new/s" + std::to_string(i) + ".g00"), expectedFolder, mode), "");
        }
        for (int round = 0; round < 12; ++round) {
            SCOPED_TRACE(std::string(format) + " round " + std::to_string(round));
            std::string out = dir.File("out");
            std::filesystem::remove_all(out);
            std::filesystem::copy(earlierFolder, out);
            std::vector<std::string> arguments{"convert", "-q", "-j", "3", "-f", format, "--png", "compat", "-o", out};
            for (int i = 0; i < kSources; ++i) arguments.push_back(dir.File("new/s" + std::to_string(i) + ".g00"));
            CliProcess tool(arguments);
            usleep(std::uniform_int_distribution<unsigned>(0, 150000)(random));
            tool.Signal(SIGKILL);
            tool.Finish();

            for (int i = 0; i < kSources; ++i) {
                std::string name = "s" + std::to_string(i) + "." + format;
                std::string why;
                bool earlier = ReadBytes(out + "/" + name) == ReadBytes(earlierFolder + name);
                bool complete = SameOutput(expectedFolder + name, out + "/" + name, &why);
                EXPECT_TRUE(earlier || complete)
                    << name << ": neither the earlier file nor the new one (" << why << ")";
            }
            for (const std::string& name : EntryNames(out)) {
                bool output = name.size() > 4 && name.substr(name.size() - 4) == std::string(".") + format;
                bool temporary = name[0] == '.' && name.substr(name.size() - 4) == ".tmp";
                EXPECT_TRUE(output || temporary) << name;
            }
        }
    }
}

}  // namespace
