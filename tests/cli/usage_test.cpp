// The command line itself: help, version and usage errors (status 2 with a
// hint to --help, nothing done).
#include <gtest/gtest.h>

#include "tests/cli/cli_process.h"
#include "tests/support/test_files.h"

namespace {

TEST(Usage, HelpShowsTheInterfaceAndVersionTheRelease) {
    for (std::vector<std::string> arguments : {std::vector<std::string>{"--help"}, {"convert", "--help"}}) {
        CliResult help = RunCli(arguments);
        EXPECT_EQ(help.status, 0);
        EXPECT_NE(help.out.find("g00kit convert [-f png|bmp] [--png PROFILE] [-o DIR] [-j N] [-r] [-q] [--] PATH..."),
                  std::string::npos);
        EXPECT_NE(help.out.find("g00kit info [--json] [--] PATH..."), std::string::npos);
        for (const char* profile : {"compat", "fast", "small"}) {
            EXPECT_NE(help.out.find(std::string("  ") + profile + " "), std::string::npos) << profile;
        }
        EXPECT_EQ(help.err, "");
    }
    CliResult version = RunCli({"--version"});
    EXPECT_EQ(version.status, 0);
    EXPECT_EQ(version.out, "g00kit " G00KIT_CLI_VERSION "\n");
}

struct UsageCase {
    const char* name;
    std::vector<std::string> arguments;
    const char* problem;
};

void PrintTo(const UsageCase& usage, std::ostream* out) { *out << usage.name; }

class UsageErrors : public ::testing::TestWithParam<UsageCase> {};

TEST_P(UsageErrors, EndWithStatusTwoAndAHint) {
    TempDir dir;
    WriteBytes(dir.File("a.g00"), Bytes{0});
    CliOptions options;
    options.workingFolder = dir.Path();
    CliResult run = RunCli(GetParam().arguments, options);
    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, std::string("g00kit: ") + GetParam().problem + "\nTry 'g00kit --help' for more information.\n");
    EXPECT_FALSE(FileExists(dir.File("conv"))) << "a usage error converts nothing";
}

INSTANTIATE_TEST_SUITE_P(
    Cases, UsageErrors,
    ::testing::Values(UsageCase{"NoCommand", {}, "no command given"},
                      UsageCase{"UnknownCommand", {"export", "a.g00"}, "unknown command 'export'"},
                      UsageCase{"NoPath", {"convert", "-f", "bmp"}, "no PATH given"},
                      UsageCase{"UnknownOption", {"convert", "-x", "a.g00"}, "unknown option -x"},
                      UsageCase{"UnknownLongOption", {"convert", "--json", "a.g00"}, "unknown option --json"},
                      UsageCase{"InfoTakesNoConvertOption", {"info", "-r", "a.g00"}, "unknown option -r"},
                      UsageCase{"UnknownFormat", {"convert", "-f", "gif", "a.g00"},
                                "unknown output format 'gif' (png or bmp)"},
                      UsageCase{"MissingValue", {"convert", "a.g00", "-o"}, "option -o needs a value"},
                      UsageCase{"UnknownPngProfile", {"convert", "--png", "tiny", "a.g00"},
                                "unknown PNG profile 'tiny' (compat, fast or small)"},
                      UsageCase{"EmptyPngProfile", {"convert", "--png=", "a.g00"},
                                "unknown PNG profile '' (compat, fast or small)"},
                      UsageCase{"MissingPngProfile", {"convert", "a.g00", "--png"},
                                "option --png needs a profile (compat, fast or small)"},
                      UsageCase{"InfoTakesNoPngProfile", {"info", "--png", "fast", "a.g00"}, "unknown option --png"},
                      UsageCase{"EmptyFolder", {"convert", "-o", "", "a.g00"}, "option -o needs a folder"},
                      UsageCase{"ZeroJobs", {"convert", "-j", "0", "a.g00"},
                                "option -j needs a count from 1 to 1024, not '0'"},
                      UsageCase{"JobsNotANumber", {"convert", "-j4x", "a.g00"},
                                "option -j needs a count from 1 to 1024, not '4x'"},
                      UsageCase{"TooManyJobs", {"convert", "-j", "99999999999", "a.g00"},
                                "option -j needs a count from 1 to 1024, not '99999999999'"},
                      UsageCase{"VersionWithArguments", {"--version", "x"}, "--version takes no arguments"}),
    [](const auto& info) { return std::string(info.param.name); });

// Options may stand before, between or behind the paths, and short ones may
// be clustered.
TEST(Usage, OptionsMayBeClusteredAndStandAmongThePaths) {
    TempDir dir;
    std::vector<std::uint8_t> bytes{0};
    CliOptions options;
    options.workingFolder = dir.Path();
    CliResult run = RunCli({"convert", "missing.g00", "-qj2", "-fbmp", "-oout"}, options);
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, "g00kit: missing.g00: the file could not be read (ReadFailed)\n");
    EXPECT_TRUE(FileExists(dir.File("out")));
}

}  // namespace
