// The command line itself: help, version and usage errors (status 2 with a
// hint to --help, nothing done).
#include <gtest/gtest.h>

#include "platform/win32.h"
#include "tests/cli/cli_fixtures.h"
#include "tests/cli/cli_process.h"
#include "tests/support/test_files.h"

namespace {

TEST(Usage, HelpShowsTheInterfaceAndVersionTheRelease) {
    CliResult help = RunCli({"--help"});
    EXPECT_EQ(help.status, 0);
    // Only the synopsis lines are searched for, so the rest of the help text can change without
    // breaking this test.
    EXPECT_NE(help.out.find("g00kit convert [OPTION]... [--] PATH..."), std::string::npos);
    EXPECT_NE(help.out.find("g00kit info [OPTION]... [--] PATH..."), std::string::npos);
    EXPECT_EQ(help.err, "");
    CliResult version = RunCli({"--version"});
    EXPECT_EQ(version.status, 0);
    // The version macro must expand to a string literal, since it is joined to its neighbours at
    // compile time.
    EXPECT_EQ(version.out, "g00kit " G00KIT_CLI_VERSION "\n");
}

// Each command's help after it, in either spelling and wherever it stands
// among the other arguments: that command's synopsis and options, every
// option in both its forms, within 80 columns, nothing converted.
struct CommandHelpCase {
    // What to run and what its help must and must not contain. The synopsis is the text after
    // "Usage: " on the first line.
    const char* name;
    std::vector<std::string> arguments;
    const char* synopsis;
    std::vector<std::string> options;  // as each option's help line starts
    const char* otherSynopsis;         // another command's, not shown
};

void PrintTo(const CommandHelpCase& help, std::ostream* out) { *out << help.name; }

class CommandHelp : public ::testing::TestWithParam<CommandHelpCase> {};

// Options without a short form start with four spaces, which lines their long names up with the
// others. These spaces are part of the expected text, so a change of the layout has to be repeated
// here.
const std::vector<std::string> kConvertOptions{
    "-f, --format=png|bmp", "    --png=PROFILE", "-o, --output=DIR",      "-j, --jobs=N", "-r, --recursive",
    "-q, --quiet",          "    --no-clobber",  "    --files-from=FILE", "-0, --null",   "-h, --help"};

TEST_P(CommandHelp, ShowsThatCommandAlone) {
    const CommandHelpCase& help = GetParam();
    TempDir dir;
    // A source that exists gives the tool something to convert if it overlooked the request for
    // help; the check for the folder conv at the end would then show it.
    WriteBytes(dir.File("a.g00"), Bytes{0});
    CliOptions options;
    options.workingFolder = dir.Path();
    CliResult run = RunCli(help.arguments, options);
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.err, "");
    // Searching backwards from position 0 can match only at the very start, so this tests that the
    // output begins with the usage line.
    EXPECT_EQ(run.out.rfind(std::string("Usage: ") + help.synopsis + "\n", 0), 0u) << run.out;
    EXPECT_EQ(run.out.find(help.otherSynopsis), std::string::npos);
    for (const std::string& option : help.options) {
        // The newline and two spaces tie the option to the start of a help line, so a mention in
        // running text does not count. The space behind it rejects a longer spelling, such as
        // --jobs=NUM where --jobs=N is expected.
        EXPECT_NE(run.out.find("\n  " + option + " "), std::string::npos) << option;
    }
    for (const std::string& line : Lines(run.out)) EXPECT_LE(line.size(), 80u) << line;
    EXPECT_FALSE(FileExists(dir.File("conv")));
}

// ConvertShortAmongPaths puts -x behind -h. By itself -x is a usage error, as UsageErrors shows,
// yet here help wins and the status stays 0. ConvertInACluster finds -h as the second letter of
// -qh.
INSTANTIATE_TEST_SUITE_P(Cases, CommandHelp,
                         ::testing::Values(CommandHelpCase{"ConvertLong",
                                                           {"convert", "--help"},
                                                           "g00kit convert [OPTION]... [--] PATH...",
                                                           kConvertOptions,
                                                           "g00kit info"},
                                           CommandHelpCase{"ConvertShortAmongPaths",
                                                           {"convert", "-q", "a.g00", "-h", "-x"},
                                                           "g00kit convert [OPTION]... [--] PATH...",
                                                           kConvertOptions,
                                                           "g00kit info"},
                                           CommandHelpCase{"ConvertInACluster",
                                                           {"convert", "-qh"},
                                                           "g00kit convert [OPTION]... [--] PATH...",
                                                           kConvertOptions,
                                                           "g00kit info"},
                                           CommandHelpCase{"Info",
                                                           {"info", "-h"},
                                                           "g00kit info [OPTION]... [--] PATH...",
                                                           {"-r, --recursive", "    --files-from=FILE", "-0, --null",
                                                            "    --json", "-h, --help"},
                                                           "g00kit convert"}),
                         [](const auto& test) { return std::string(test.param.name); });

// Each command's help tells of that command: encode's options speak of its
// own inputs, outputs and default folder.
TEST(Usage, EncodesHelpDescribesEncode) {
    CliResult help = RunCli({"encode", "--help"});
    EXPECT_EQ(help.status, 0);
    for (const char* said : {"(default encoded)", "encode up to N images", "images and sidecars of subfolders",
                             "--changed", "--like=FILE|DIR"}) {
        EXPECT_NE(help.out.find(said), std::string::npos) << said << "\n" << help.out;
    }
    // These phrases belong to converting .g00 files; any of them here would mean that encode's
    // help describes the wrong command.
    for (const char* unsaid : {"default conv)", ".g00 files", "convert up to", "sources at once"}) {
        EXPECT_EQ(help.out.find(unsaid), std::string::npos) << unsaid << "\n" << help.out;
    }
}

// Every PNG profile is listed under --png, with what it costs and gives.
TEST(Usage, ConvertsHelpListsThePngProfiles) {
    CliResult help = RunCli({"convert", "--help"});
    EXPECT_EQ(help.status, 0);
    for (const char* profile : {"compat", "fast", "small"}) {
        // Two spaces on either side match a name set in a column of its own. Words such as "fast"
        // or "small" between single spaces in a sentence are not enough.
        EXPECT_NE(help.out.find(std::string("  ") + profile + "  "), std::string::npos) << profile;
    }
}

// A command line and the complaint it must cause, without the "g00kit: " in front and the hint
// that follows.
struct UsageCase {
    const char* name;
    std::vector<std::string> arguments;
    const char* problem;
};

void PrintTo(const UsageCase& usage, std::ostream* out) { *out << usage.name; }

class UsageErrors : public ::testing::TestWithParam<UsageCase> {};

TEST_P(UsageErrors, EndWithStatusTwoAndAHint) {
    TempDir dir;
    // The file that many cases name really exists, so a missing source cannot be the reason for
    // the failure, and a tool that went on would have something to convert.
    WriteBytes(dir.File("a.g00"), Bytes{0});
    CliOptions options;
    options.workingFolder = dir.Path();
    CliResult run = RunCli(GetParam().arguments, options);
    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(run.out, "");
    // Comparing the whole text also proves that just one problem is reported, followed by the hint
    // once.
    EXPECT_EQ(run.err, std::string("g00kit: ") + GetParam().problem + "\nTry 'g00kit --help' for more information.\n");
    EXPECT_FALSE(FileExists(dir.File("conv"))) << "a usage error converts nothing";
}

// An empty value differs from a missing one: --png= is judged as the profile '', while --png at
// the end needs a value. In NoPath, bmp is taken as the value of -f and leaves no path. In
// LongJobsNotANumber, -1 is taken as the value of --jobs and not as an option. 99999999999 does
// not fit in 32 bits, so the range check must also hold for numbers that overflow. Unlike
// getopt_long, the tool refuses --form as a short way to write --format.
INSTANTIATE_TEST_SUITE_P(
    Cases, UsageErrors,
    ::testing::Values(
        UsageCase{"NoCommand", {}, "no command given"},
        UsageCase{"UnknownCommand", {"export", "a.g00"}, "unknown command 'export'"},
        UsageCase{"UnknownPngProfile",
                  {"convert", "--png", "tiny", "a.g00"},
                  "unknown PNG profile 'tiny' (compat, fast or small)"},
        UsageCase{"EmptyPngProfile", {"convert", "--png=", "a.g00"}, "unknown PNG profile '' (compat, fast or small)"},
        UsageCase{"MissingPngProfile", {"convert", "a.g00", "--png"}, "option --png needs a value"},
        UsageCase{"InfoTakesNoPngProfile", {"info", "--png", "fast", "a.g00"}, "unknown option --png"},
        UsageCase{"NoPath", {"convert", "-f", "bmp"}, "no PATH given"},
        UsageCase{"UnknownOption", {"convert", "-x", "a.g00"}, "unknown option -x"},
        UsageCase{"UnknownLongOption", {"convert", "--json", "a.g00"}, "unknown option --json"},
        UsageCase{"InfoTakesNoConvertOption", {"info", "-f", "bmp", "a.g00"}, "unknown option -f"},
        UsageCase{"InfoTakesNoConvertLongOption", {"info", "--output=x", "a.g00"}, "unknown option --output"},
        UsageCase{"LongNamesAreNotAbbreviated", {"convert", "--form", "bmp", "a.g00"}, "unknown option --form"},
        UsageCase{"FlagWithAValue", {"convert", "--quiet=yes", "a.g00"}, "option --quiet takes no value"},
        UsageCase{"LongMissingValue", {"convert", "a.g00", "--jobs"}, "option --jobs needs a value"},
        UsageCase{"LongEmptyFolder", {"convert", "--output=", "a.g00"}, "option --output needs a folder"},
        UsageCase{
            "LongUnknownFormat", {"convert", "--format=tiff", "a.g00"}, "unknown output format 'tiff' (png or bmp)"},
        UsageCase{"LongJobsNotANumber",
                  {"convert", "--jobs", "-1", "a.g00"},
                  "option --jobs needs a count from 0 to 1024, not '-1'"},
        UsageCase{"HelpAtTheTopTakesNoArguments", {"-h", "convert"}, "-h takes no arguments"},
        UsageCase{"UnknownFormat", {"convert", "-f", "gif", "a.g00"}, "unknown output format 'gif' (png or bmp)"},
        UsageCase{"MissingValue", {"convert", "a.g00", "-o"}, "option -o needs a value"},
        UsageCase{"EmptyFolder", {"convert", "-o", "", "a.g00"}, "option -o needs a folder"},
        UsageCase{"JobsNotANumber", {"convert", "-j4x", "a.g00"}, "option -j needs a count from 0 to 1024, not '4x'"},
        UsageCase{"TooManyJobs",
                  {"convert", "-j", "99999999999", "a.g00"},
                  "option -j needs a count from 0 to 1024, not '99999999999'"},
        UsageCase{"VersionWithArguments", {"--version", "x"}, "--version takes no arguments"}),
    [](const auto& test) { return std::string(test.param.name); });

// Options may stand before, between or behind the paths, and short ones may
// be clustered.
TEST(Usage, OptionsMayBeClusteredAndStandAmongThePaths) {
    TempDir dir;
    std::vector<std::uint8_t> bytes{0};
    CliOptions options;
    options.workingFolder = dir.Path();
    // -qj2 is -q followed by -j with the value 2; -fbmp and -oout carry their values attached. An
    // option that takes a value therefore ends its cluster, because the rest of the argument
    // belongs to it.
    CliResult run = RunCli({"convert", "missing.g00", "-qj2", "-fbmp", "-oout"}, options);
    // Status 1 and not 2: the command line was accepted, and only the missing source failed.
    EXPECT_EQ(run.status, 1);
    // The failure line is the whole of standard error, since -q silences the summary but not the
    // failures.
    EXPECT_EQ(run.err, "g00kit: missing.g00: the file could not be read (ReadFailed): " +
                           SystemMessage(ERROR_FILE_NOT_FOUND) + "\n");
    // The output folder is made although its only source fails, which shows that -oout was read as
    // the folder out.
    EXPECT_TRUE(FileExists(dir.File("out")));
}

}  // namespace
