// `g00kit convert` end to end: the real binary on sources made by our own
// encoder, its files compared with what ImageList::ConvertEntry writes for
// the same sources (the calls the desktop tool's run makes).
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <set>

#include "tests/cli/cli_fixtures.h"
#include "tests/cli/cli_process.h"
#include "tests/support/test_files.h"

namespace fs = std::filesystem;

namespace {

// Missing parents are made too and an existing folder is no error, so a test may ask for the same
// folder again, as the loop over f0 to f2 further down does.
void MakeFolder(const std::string& path) { fs::create_directories(path); }

// Every file that the run wrote below `outputFolder` is what ConvertEntry
// writes for its source, and no other file is there.
void ExpectSameAsConvertEntry(const std::vector<std::pair<std::string, std::string>>& sourceAndOutput,
                              const std::string& outputFolder, OutputMode mode, const TempDir& scratch) {
    // Names are kept in a set, so two sources that map to one output would count as one. Callers
    // therefore list each output once, with the source that must have won.
    std::set<std::string> expectedFiles;
    int k = 0;
    for (const auto& [source, output] : sourceAndOutput) {
        // Each source gets a numbered folder of its own (reference0/, reference1/, ...), because
        // sources of the same name would otherwise overwrite each other's reference. `scratch` may
        // be the folder the run used, as long as the references do not land below `outputFolder`,
        // where they would count as written files.
        std::string reference = ConvertDirectly(source, scratch.File("reference" + std::to_string(k++) + "/"), mode);
        // An ASSERT leaves this helper but not the calling test, so statements behind the call
        // still run after a failure here.
        ASSERT_FALSE(reference.empty()) << source;
        std::string why;
        EXPECT_TRUE(SameOutput(reference, outputFolder + kPathSeparator + output, &why)) << why;
        // Tests spell subfolders with '/', as in "one/x.bmp"; NativePath is applied before the
        // name is compared with those FilesBelow returns.
        expectedFiles.insert(NativePath(output));
    }
    std::set<std::string> written;
    for (const auto& [name, bytes] : FilesBelow(outputFolder)) written.insert(name);
    // Comparing whole sets catches both a missing file and one too many, which the loop over the
    // sources alone would not show.
    EXPECT_EQ(written, expectedFiles);
}

// One spelling of the format options and what it must lead to: `mode` goes to ConvertDirectly for
// the reference, and `extension`, dot included, is appended to the source's stem.
struct FormatCase {
    // Becomes the last part of the test's name, so it must be unique in the suite and made of
    // letters and digits.
    const char* name;
    std::vector<std::string> formatArguments;
    OutputMode mode;
    const char* extension;
};

// GoogleTest finds this by argument-dependent lookup; without it a failing case would be shown as
// the raw bytes of the struct.
void PrintTo(const FormatCase& format, std::ostream* out) { *out << format.name; }

class ConvertFormats : public ::testing::TestWithParam<FormatCase> {};

TEST_P(ConvertFormats, EveryTypeComesOutAsConvertEntryWritesIt) {
    const FormatCase& format = GetParam();
    TempDir dir;
    MakeFolder(dir.File("in"));
    std::vector<std::pair<std::string, std::string>> expected;
    const char* names[] = {"full.g00", "paletted.g00", "composite.g00"};
    for (std::uint32_t type = 0; type < 3; ++type) {
        std::string path = dir.File("in/") + names[type];
        WriteBytes(path, AnyFixture(type));
        // Cuts the four characters of ".g00": "paletted.g00" has 12, so 8 remain, and with ".bmp"
        // the expected name is "paletted.bmp".
        std::string stem = std::string(names[type]).substr(0, std::string(names[type]).size() - 4);
        expected.emplace_back(path, stem + format.extension);
    }
    std::vector<std::string> arguments{"convert"};
    // The options under test go in front of -o and the source. An empty list, as in PngByDefault,
    // leaves the choice of format and profile to the tool.
    arguments.insert(arguments.end(), format.formatArguments.begin(), format.formatArguments.end());
    arguments.insert(arguments.end(), {"-o", dir.File("out"), dir.File("in")});

    CliResult run = RunCli(arguments);
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, "");
    // The whole text is compared, so a stray warning fails the test as well as a wrong count. The
    // summary belongs on standard error; standard output stays empty.
    EXPECT_EQ(run.err, "g00kit: 3 of 3 sources converted, 0 failed\n");
    ExpectSameAsConvertEntry(expected, dir.File("out"), format.mode, dir);
}

// The cases fix these rules: PNG is the default format and "fast" its default profile, values are
// read in any case, --png may stand before -f, and a PNG profile given with BMP has no effect.
INSTANTIATE_TEST_SUITE_P(
    Cases, ConvertFormats,
    ::testing::Values(FormatCase{"Bmp", {"-f", "bmp"}, OutputBmp, ".bmp"},
                      FormatCase{"Png", {"-f", "png"}, OutputPngFast, ".png"},
                      FormatCase{"PngByDefault", {}, OutputPngFast, ".png"},
                      FormatCase{"PngCompat", {"--png", "compat"}, OutputPng, ".png"},
                      FormatCase{"PngFast", {"-f", "png", "--png=fast"}, OutputPngFast, ".png"},
                      FormatCase{"PngSmallBeforeTheFormat", {"--png", "small", "-fpng"}, OutputPngSmall, ".png"},
                      FormatCase{"PngProfileInAnyCase", {"--png=Compat"}, OutputPng, ".png"},
                      FormatCase{"BmpWhateverThePngProfile", {"--png", "small", "-f", "bmp"}, OutputBmp, ".bmp"},
                      FormatCase{"BmpInOneArgument", {"-fbmp"}, OutputBmp, ".bmp"},
                      FormatCase{"LongWithEquals", {"--format=bmp"}, OutputBmp, ".bmp"},
                      FormatCase{"LongWithValueBehind", {"--format", "png"}, OutputPngFast, ".png"},
                      FormatCase{"UpperCase", {"-f", "BMP"}, OutputBmp, ".bmp"},
                      FormatCase{"MixedCaseLong", {"--format=Png"}, OutputPngFast, ".png"}),
    [](const auto& test) { return std::string(test.param.name); });

TEST(Convert, TheDefaultOutputFolderIsConvInTheCurrentFolder) {
    TempDir dir;
    WriteBytes(dir.File("a.g00"), FullColourFixture(1));
    CliOptions options;
    // The run starts in the temporary folder, so both the relative source "a.g00" and the unnamed
    // output folder are looked for there.
    options.workingFolder = dir.Path();
    CliResult run = RunCli({"convert", "-q", "a.g00"}, options);
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err, "");
    ExpectSameAsConvertEntry({{dir.File("a.g00"), "a.png"}}, dir.File("conv"), OutputPngFast, dir);
}

TEST(Convert, AMissingOutputFolderIsCreatedWithItsParents) {
    TempDir dir;
    WriteBytes(dir.File("a.g00"), PalettedFixture(2));
    std::string output = dir.File("x/y/z");
    // The slash behind the output folder must make no difference; the check below uses the path
    // without it.
    CliResult run = RunCli({"convert", "-f", "bmp", "-o", output + "/", dir.File("a.g00")});
    EXPECT_EQ(run.status, 0) << run.err;
    ExpectSameAsConvertEntry({{dir.File("a.g00"), "a.bmp"}}, output, OutputBmp, dir);
}

TEST(Convert, AFolderGivesItsG00FilesInAnyCaseButNotItsSubfolders) {
    TempDir dir;
    MakeFolder(dir.File("in/sub"));
    WriteBytes(dir.File("in/a.g00"), FullColourFixture(1));
    // Only the extension is replaced: the stem keeps its case, so the output is B.bmp.
    WriteBytes(dir.File("in/B.G00"), FullColourFixture(2));
    // A near miss: the last character is the letter o, not a zero, so the file must be passed
    // over.
    WriteBytes(dir.File("in/c.G0o"), FullColourFixture(3));
    WriteBytes(dir.File("in/d.g00.txt"), FullColourFixture(4));
    WriteBytes(dir.File("in/sub/e.g00"), FullColourFixture(5));
    MakeFolder(dir.File("in/folder.g00"));  // a folder, not a source
    // A file named on the command line is taken whatever its name.
    WriteBytes(dir.File("named.bin"), FullColourFixture(6));

    CliResult run = RunCli({"convert", "-f", "bmp", "-o", dir.File("out"), dir.File("in"), dir.File("named.bin")});
    EXPECT_EQ(run.status, 0) << run.err;
    // Three outputs are listed, so any file made from c.G0o, d.g00.txt, sub/e.g00 or folder.g00
    // would turn up as one too many.
    ExpectSameAsConvertEntry(
        {{dir.File("in/a.g00"), "a.bmp"}, {dir.File("in/B.G00"), "B.bmp"}, {dir.File("named.bin"), "named.bmp"}},
        dir.File("out"), OutputBmp, dir);
}

// Sources of one name in three folders: with -r each keeps its own subfolder
// below the output folder.
TEST(Convert, RecursionRecreatesSubfoldersSoSameNamedSourcesAllSurvive) {
    TempDir dir;
    MakeFolder(dir.File("in/one/deeper"));
    MakeFolder(dir.File("in/two"));
    MakeFolder(dir.File("in/empty"));
    WriteBytes(dir.File("in/x.g00"), FullColourFixture(1));
    WriteBytes(dir.File("in/one/x.g00"), PalettedFixture(2));
    // The upper-case extension shows that files found in subfolders are matched in any case too.
    WriteBytes(dir.File("in/one/deeper/x.G00"), CompositeFixture(3));
    WriteBytes(dir.File("in/two/x.g00"), FullColourFixture(4));

    CliResult run = RunCli({"convert", "-r", "-j", "3", "-f", "bmp", "-o", dir.File("out"), dir.File("in")});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err, "g00kit: 4 of 4 sources converted, 0 failed\n");
    ExpectSameAsConvertEntry({{dir.File("in/x.g00"), "x.bmp"},
                              {dir.File("in/one/x.g00"), "one/x.bmp"},
                              {dir.File("in/one/deeper/x.G00"), "one/deeper/x.bmp"},
                              {dir.File("in/two/x.g00"), "two/x.bmp"}},
                             dir.File("out"), OutputBmp, dir);
    // Needs a check of its own: the comparison above works on files, so an empty folder would go
    // unnoticed there.
    EXPECT_FALSE(FileExists(dir.File("out/empty"))) << "a folder without sources is not recreated";
}

// Without -r, same-named sources share one output file: the one named last
// wins, as with one job, however many jobs run.
TEST(Convert, SameNamedSourcesWithoutRecursionLeaveTheLastOneNamed) {
    TempDir dir;
    std::vector<std::string> arguments{"convert", "-j", "8", "-f", "bmp", "-o", dir.File("out")};
    std::vector<std::pair<std::string, std::string>> expected;
    for (int name = 0; name < 4; ++name) {
        std::string file = "s" + std::to_string(name) + ".g00";
        // The three files that share an output follow each other on the command line, so with 8
        // jobs several of them can be in work at once.
        for (int folder = 0; folder < 3; ++folder) {
            std::string path = dir.File("f" + std::to_string(folder) + "/" + file);
            MakeFolder(dir.File("f" + std::to_string(folder)));
            // The number differs for every file, 10 * 2 + 1 = 21 for s2 in f1, so that an output
            // left by the wrong folder can be told from the right one.
            WriteBytes(path, FullColourFixture(static_cast<std::uint32_t>(10 * name + folder), 96, 64));
            arguments.push_back(path);
        }
        // f2 is pushed last for each name, so its file is the one that must remain: 12 sources, 4
        // outputs.
        expected.emplace_back(dir.File("f2/" + file), "s" + std::to_string(name) + ".bmp");
    }
    CliResult run = RunCli(arguments);
    EXPECT_EQ(run.status, 0) << run.err;
    ExpectSameAsConvertEntry(expected, dir.File("out"), OutputBmp, dir);
}

// A mixed batch with failures among the sources gives the same files, the
// same failure lines and the same status with many jobs as with one.
TEST(Convert, ManyJobsGiveTheSameFilesAsOneJob) {
    TempDir dir;
    MakeFolder(dir.File("in/sub"));
    for (std::uint32_t k = 0; k < 30; ++k) {
        // Every fourth source, 0, 4, ... 28, goes to the subfolder, so the run covers two levels.
        std::string folder = k % 4 == 0 ? "in/sub/" : "in/";
        Bytes source = AnyFixture(k);
        // Cuts sources 3, 10, 17 and 24 in half, four of the 30. Number 24 is also a multiple of
        // 4, so one of the failures lies in the subfolder.
        if (k % 7 == 3) source = Truncated(source, source.size() / 2);
        WriteBytes(dir.File(folder + "src" + std::to_string(k) + ".g00"), source);
    }
    std::map<std::string, std::map<std::string, Bytes>> outputs;
    // A multiset, because the order of the failure lines may change with the number of jobs, while
    // a line that comes twice must still count twice.
    std::map<std::string, std::multiset<std::string>> errors;
    for (const char* jobs : {"1", "8", "30"}) {
        // Each run writes to a folder of its own beside "in", not below it, so that the next
        // recursive run does not meet earlier results.
        std::string out = dir.File(std::string("out") + jobs);
        CliResult run = RunCli({"convert", "-r", "-q", "-f", "bmp", "-j", jobs, "-o", out, dir.File("in")});
        // One failed source is enough for status 1, though the others are still converted.
        EXPECT_EQ(run.status, 1) << jobs;
        outputs[jobs] = FilesBelow(out);
        std::vector<std::string> lines = Lines(run.err);
        errors[jobs] = std::multiset<std::string>(lines.begin(), lines.end());
    }
    // Fixes the numbers for one job, 26 files and 4 failure lines; without this the comparisons
    // below would also pass if no run wrote anything.
    EXPECT_EQ(outputs["1"].size(), 30u - 4u);
    EXPECT_EQ(errors["1"].size(), 4u);
    for (const char* jobs : {"8", "30"}) {
        // Compared inside EXPECT_TRUE, since EXPECT_EQ would print image bytes when the maps
        // differ.
        EXPECT_TRUE(outputs[jobs] == outputs["1"]) << "-j " << jobs << " wrote other files";
        EXPECT_EQ(errors[jobs], errors["1"]) << "-j " << jobs;
    }
}

// The long options and -j 0 (one job per processor) do what the short ones
// do: the same files, and with --quiet nothing on standard error.
TEST(Convert, LongOptionsDoWhatTheShortOnesDo) {
    TempDir dir;
    MakeFolder(dir.File("in/sub"));
    WriteBytes(dir.File("in/a.g00"), FullColourFixture(1));
    WriteBytes(dir.File("in/sub/b.g00"), CompositeFixture(2));
    // The output folder must be the last argument of each spelling, because the loop reads it from
    // there. In "-rqj0" the flags r and q share an argument with j and its value 0.
    const std::vector<std::vector<std::string>> spellings{
        {"-r", "-q", "-j", "0", "-f", "bmp", "-o", dir.File("short")},
        {"-rqj0", "-fbmp", "-o" + dir.File("cluster")},
        {"--recursive", "--quiet", "--jobs=0", "--format=bmp", "--output=" + dir.File("long")},
        {"--recursive", "--quiet", "--jobs", "2", "--format", "bmp", "--output", dir.File("longsplit")},
    };
    for (const std::vector<std::string>& spelling : spellings) {
        // The source comes before the options here, so the test also needs options to be accepted
        // behind it.
        std::vector<std::string> arguments{"convert", dir.File("in")};
        arguments.insert(arguments.end(), spelling.begin(), spelling.end());
        std::string output = spelling.back();
        // Takes the folder out of the joined forms: 2 characters for "-o", 9 for "--output=". A
        // folder given as its own argument matches neither prefix and stays as it is.
        if (output.rfind("-o", 0) == 0) output = output.substr(2);
        if (output.rfind("--output=", 0) == 0) output = output.substr(9);
        CliResult run = RunCli(arguments);
        EXPECT_EQ(run.status, 0) << output << run.err;
        EXPECT_EQ(run.err, "") << output;
        ExpectSameAsConvertEntry({{dir.File("in/a.g00"), "a.bmp"}, {dir.File("in/sub/b.g00"), "sub/b.bmp"}}, output,
                                 OutputBmp, dir);
    }
}

TEST(Convert, ADoubleDashEndsTheOptions) {
    TempDir dir;
    // The name begins with a dash, so without "--" it would be read as options starting with -q.
    WriteBytes(dir.File("-q.g00"), FullColourFixture(1));
    CliOptions options;
    // The source has to be given by its bare name, since a full path would not begin with a dash;
    // hence the run inside the folder.
    options.workingFolder = dir.Path();
    CliResult run = RunCli({"convert", "-o", "out", "--", "-q.g00"}, options);
    EXPECT_EQ(run.status, 0) << run.err;
    // The summary doubles as proof that "-q.g00" was not taken for --quiet, which would have
    // suppressed this line.
    EXPECT_EQ(run.err, "g00kit: 1 of 1 sources converted, 0 failed\n");
    EXPECT_TRUE(FileExists(dir.File("out/-q.png")));
}

}  // namespace
