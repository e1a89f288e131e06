// The command line against the desktop tool itself: the same sources through
// the desktop tool's run (WinMain, the Convert command, the scripted display
// picking the files) and through `g00kit convert` give the same files.
#include <gtest/gtest.h>

#include <cstdlib>

#include "tests/app/desktop_fixture.h"
#include "tests/cli/cli_fixtures.h"
#include "tests/cli/cli_process.h"

namespace {

struct ParityCase {
    const char* name;
    bool png;  // the desktop tool's radio button, the command line's -f
};

void PrintTo(const ParityCase& parity, std::ostream* out) { *out << parity.name; }

class DesktopParity : public DesktopTest, public ::testing::WithParamInterface<ParityCase> {};

TEST_P(DesktopParity, TheCommandLineWritesWhatTheDesktopRunWrites) {
    const ParityCase& parity = GetParam();
    std::vector<std::string> names;
    for (std::uint32_t seed = 0; seed < 6; ++seed) {
        names.push_back("source" + std::to_string(seed) + ".g00");
        WriteBytes(sources.File(names.back()), AnyFixture(seed));
    }
    if (parity.png) display.WhenIdle(HeadlessDisplay::Click(IDC_OUTPUT_PNG));
    display.WhenIdle(HeadlessDisplay::Click(IDC_CONVERT));
    display.ChooseFiles(sources.Path(), names);
    display.WhenIdle(HeadlessDisplay::Close());
    ASSERT_EQ(RunTool(), 0);
    ASSERT_TRUE(display.MessageBoxes().empty());

    TempDir cli;
    // The desktop tool's PNG files are the command line's profile "compat".
    CliResult run = RunCli({"convert", "-q", "-j", "3", "-f", parity.png ? "png" : "bmp", "--png", "compat", "-o",
                            cli.Path(), sources.Path()});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(FilesBelow(cli.Path()).size(), names.size());
    for (const std::string& name : names) {
        std::string output = name.substr(0, name.size() - 4) + (parity.png ? ".png" : ".bmp");
        std::string why;
        EXPECT_TRUE(SameOutput(Output(output), cli.File(output), &why)) << why;
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, DesktopParity, ::testing::Values(ParityCase{"Bmp", false}, ParityCase{"Png", true}),
                         [](const auto& test) { return std::string(test.param.name); });

// With SOURCE_DATE_EPOCH both programs date their PNG files alike, so the
// files are the same to the byte, time chunks included.
TEST_F(DesktopTest, WithSourceDateEpochBothProgramsWriteTheSamePngBytes) {
    const char* saved = std::getenv("SOURCE_DATE_EPOCH");
    std::string restore = saved != nullptr ? saved : "";
    setenv("SOURCE_DATE_EPOCH", "1600000000", 1);
    std::vector<std::string> names{"a.g00", "b.g00", "c.g00"};
    for (std::uint32_t seed = 0; seed < names.size(); ++seed) WriteBytes(sources.File(names[seed]), AnyFixture(seed));
    display.WhenIdle(HeadlessDisplay::Click(IDC_OUTPUT_PNG));
    display.WhenIdle(HeadlessDisplay::Click(IDC_CONVERT));
    display.ChooseFiles(sources.Path(), names);
    display.WhenIdle(HeadlessDisplay::Close());
    int status = RunTool();
    if (saved != nullptr) {
        setenv("SOURCE_DATE_EPOCH", restore.c_str(), 1);
    } else {
        unsetenv("SOURCE_DATE_EPOCH");
    }
    ASSERT_EQ(status, 0);

    TempDir cli;
    CliOptions options;
    options.environment = {"SOURCE_DATE_EPOCH=1600000000"};
    // The desktop tool's PNG files are the command line's profile "compat".
    CliResult run = RunCli({"convert", "-q", "--png", "compat", "-o", cli.Path(), sources.Path()}, options);
    EXPECT_EQ(run.status, 0) << run.err;
    for (const std::string& name : names) {
        std::string output = name.substr(0, 1) + ".png";
        Bytes desktop = ReadBytes(Output(output));
        EXPECT_FALSE(desktop.empty()) << output;
        EXPECT_TRUE(desktop == ReadBytes(cli.File(output))) << output;
    }
}

}  // namespace
