// The command line's conventions, through the real binary: names read from a
// list (--files-from, -0), info -r, --no-clobber, collisions, the run that
// finds nothing, and reproducible PNG files with SOURCE_DATE_EPOCH.
#include <gtest/gtest.h>

#include <filesystem>

#include "tests/cli/cli_fixtures.h"
#include "tests/cli/cli_process.h"
#include "tests/support/test_files.h"

namespace fs = std::filesystem;
using namespace std::string_literals;

namespace {

void MakeFolder(const std::string& path) { fs::create_directories(path); }

std::string Text(const Bytes& bytes) { return std::string(bytes.begin(), bytes.end()); }

// The data of the PNG chunk `type` in `file`, walked chunk by chunk.
std::string ChunkData(const Bytes& file, const std::string& type) {
    std::size_t at = 8;
    while (at + 12 <= file.size()) {
        std::size_t length = (std::size_t{file[at]} << 24) | (std::size_t{file[at + 1]} << 16) |
                             (std::size_t{file[at + 2]} << 8) | file[at + 3];
        std::string name(file.begin() + static_cast<std::ptrdiff_t>(at + 4),
                         file.begin() + static_cast<std::ptrdiff_t>(at + 8));
        if (at + 12 + length > file.size()) break;
        if (name == type) {
            return std::string(file.begin() + static_cast<std::ptrdiff_t>(at + 8),
                               file.begin() + static_cast<std::ptrdiff_t>(at + 8 + length));
        }
        at += 12 + length;
    }
    return "(no " + type + ")";
}

// --files-from: the names come from a file or standard input, separated by
// line breaks or (with -0) NUL bytes, behind the operands. Names with spaces
// and, NUL-separated, line breaks come through whole.
struct ListCase {
    const char* name;
    std::string list;                  // the list's bytes; {} stands for the scratch folder
    std::vector<std::string> options;  // besides the list's own
    bool standardInput;
    std::vector<std::string> operands;
    std::vector<std::string> outputs;  // expected in the output folder
};

void PrintTo(const ListCase& list, std::ostream* out) { *out << list.name; }

// A folder whose name needs the NUL-separated list: a line break, which
// Windows allows in no name; there a name with other characters that a list
// of lines must keep.
#if defined(_WIN32)
const std::string kOddFolder = "semi;colon,comma";
#else
const std::string kOddFolder = "line\nbreak";
#endif

class FilesFrom : public ::testing::TestWithParam<ListCase> {};

TEST_P(FilesFrom, TakesEveryNameWhole) {
    const ListCase& param = GetParam();
    TempDir dir;
    MakeFolder(dir.File("in/folder with space"));
    MakeFolder(dir.File("in/" + kOddFolder));
    WriteBytes(dir.File("in/plain.g00"), FullColourFixture(1));
    WriteBytes(dir.File("in/with space.g00"), PalettedFixture(2));
    WriteBytes(dir.File("in/" + kOddFolder + "/inner.g00"), CompositeFixture(3));
    WriteBytes(dir.File("in/folder with space/a.g00"), FullColourFixture(4));
    WriteBytes(dir.File("list"), Bytes(param.list.begin(), param.list.end()));

    std::vector<std::string> arguments{"convert", "-f", "bmp", "-o", "out"};
    arguments.insert(arguments.end(), param.options.begin(), param.options.end());
    arguments.insert(arguments.end(), {"--files-from", param.standardInput ? "-" : "list"});
    arguments.insert(arguments.end(), param.operands.begin(), param.operands.end());
    CliOptions options;
    options.workingFolder = dir.Path();
    if (param.standardInput) options.inputFile = dir.File("list");
    CliResult run = RunCli(arguments, options);
    EXPECT_EQ(run.status, 0) << run.err;
    std::string count = std::to_string(param.outputs.size());
    EXPECT_EQ(run.err, "g00kit: " + count + " of " + count + " sources converted, 0 failed\n");
    std::vector<std::string> written;
    for (const auto& [name, bytes] : FilesBelow(dir.File("out"))) written.push_back(name);
    std::vector<std::string> expected;
    for (const std::string& output : param.outputs) expected.push_back(NativePath(output));
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(written, expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, FilesFrom,
    ::testing::Values(
        ListCase{"LinesFromAFile", "in/plain.g00\nin/with space.g00\n", {}, false, {}, {"plain.bmp", "with space.bmp"}},
        ListCase{"LastLineWithoutItsBreakAndEmptyLines",
                 "\n\nin/with space.g00\n\nin/folder with space",
                 {},
                 false,
                 {},
                 {"with space.bmp", "a.bmp"}},
        ListCase{"NulSeparatedFromStandardInput",
                 "in/" + kOddFolder + "/inner.g00\0in/with space.g00\0"s,
                 {"-0"},
                 true,
                 {},
                 {"inner.bmp", "with space.bmp"}},
        ListCase{"NulSeparatedFoldersRecursed",
                 "in\0"s,
                 {"--null", "-r"},
                 false,
                 {},
                 {"plain.bmp", "with space.bmp", kOddFolder + "/inner.bmp", "folder with space/a.bmp"}},
        ListCase{
            "BehindTheOperands", "in/with space.g00\n", {}, true, {"in/plain.g00"}, {"plain.bmp", "with space.bmp"}}),
    [](const auto& test) { return std::string(test.param.name); });

TEST(FilesFrom, AListThatCannotBeReadFailsTheRunBeforeItStarts) {
    TempDir dir;
    WriteBytes(dir.File("a.g00"), FullColourFixture(1));
    CliOptions options;
    options.workingFolder = dir.Path();
    CliResult run = RunCli({"convert", "--files-from", "missing-list", "a.g00"}, options);
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, "g00kit: missing-list: the file could not be read (ReadFailed)\n");
    EXPECT_FALSE(FileExists(dir.File("conv")));
}

// A run that finds no source says so, with a hint to -r only where it would
// help, and fails; an empty list counts as finding nothing.
struct EmptyCase {
    const char* name;
    std::vector<std::string> arguments;
    const char* err;
};

void PrintTo(const EmptyCase& empty, std::ostream* out) { *out << empty.name; }

class EmptyRun : public ::testing::TestWithParam<EmptyCase> {};

TEST_P(EmptyRun, SaysSoAndEndsWithStatusOne) {
    TempDir dir;
    MakeFolder(dir.File("empty/deeper"));
    MakeFolder(dir.File("nested/sub"));
    WriteBytes(dir.File("nested/sub/a.g00"), FullColourFixture(1));
    WriteBytes(dir.File("nested/notes.txt"), Bytes{1, 2, 3});
    WriteBytes(dir.File("emptylist"), Bytes{'\n'});
    CliOptions options;
    options.workingFolder = dir.Path();
    CliResult run = RunCli(GetParam().arguments, options);
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, GetParam().err);
    EXPECT_FALSE(FileExists(dir.File("conv")));
}

const char kNothing[] = "g00kit: no source found\n";
const char kNothingButBelow[] = "g00kit: no source found\ng00kit: subfolders hold sources; -r takes them as well\n";

INSTANTIATE_TEST_SUITE_P(
    Cases, EmptyRun,
    ::testing::Values(EmptyCase{"EmptyTree", {"convert", "empty"}, kNothing},
                      EmptyCase{"EmptyTreeRecursed", {"convert", "-r", "empty"}, kNothing},
                      EmptyCase{"QuietStillSaysSo", {"convert", "-q", "empty"}, kNothing},
                      EmptyCase{"SourcesBelow", {"convert", "nested"}, kNothingButBelow},
                      EmptyCase{"SourcesBelowOneOfTwo", {"convert", "empty", "nested"}, kNothingButBelow},
                      EmptyCase{"InfoSourcesBelow", {"info", "nested"}, kNothingButBelow},
                      EmptyCase{"InfoEmptyTreeRecursed", {"info", "-r", "empty"}, kNothing},
                      EmptyCase{"EmptyList", {"convert", "--files-from", "emptylist"}, kNothing}),
    [](const auto& test) { return std::string(test.param.name); });

TEST(InfoRecursion, ListsTheSourcesOfSubfoldersInNameOrder) {
    TempDir dir;
    MakeFolder(dir.File("in/b"));
    MakeFolder(dir.File("in/a"));
    WriteBytes(dir.File("in/b/x.g00"), PalettedFixture(1));
    WriteBytes(dir.File("in/a/y.g00"), FullColourFixture(2, 48, 32));
    WriteBytes(dir.File("in/top.g00"), FullColourFixture(3, 16, 8));
    CliOptions options;
    options.workingFolder = dir.Path();
    CliResult run = RunCli({"info", "--recursive", "in"}, options);
    EXPECT_EQ(run.status, 0) << run.err;
    std::vector<std::string> lines = Lines(run.out);
    ASSERT_EQ(lines.size(), 3u) << run.out;
    EXPECT_EQ(lines[0].rfind(NativePath("in/a/y.g00: type 0 full-colour, 48 x 32"), 0), 0u) << lines[0];
    EXPECT_EQ(lines[1].rfind(NativePath("in/b/x.g00: type 1 paletted, 40 x 24"), 0), 0u) << lines[1];
    EXPECT_EQ(lines[2].rfind(NativePath("in/top.g00: type 0 full-colour, 16 x 8"), 0), 0u) << lines[2];
}

// --no-clobber keeps whatever holds an output's name and counts its source
// as skipped; the others are converted, and the default replaces.
TEST(NoClobber, KeepsExistingOutputsAndCountsTheirSourcesSkipped) {
    TempDir dir;
    MakeFolder(dir.File("out"));
    WriteBytes(dir.File("a.g00"), FullColourFixture(1));
    WriteBytes(dir.File("b.g00"), PalettedFixture(2));
    WriteBytes(dir.File("c.g00"), CompositeFixture(3));
    WriteBytes(dir.File("out/a.bmp"), Bytes{'o', 'l', 'd'});
#if defined(_WIN32)
    MakeFolder(dir.File("out/c.bmp"));
#else
    fs::create_symlink("nowhere", dir.File("out/c.bmp"));  // a link to nothing
#endif
    CliOptions options;
    options.workingFolder = dir.Path();

    CliResult kept = RunCli({"convert", "--no-clobber", "-f", "bmp", "-o", "out", "a.g00", "b.g00", "c.g00"}, options);
    EXPECT_EQ(kept.status, 0) << kept.err;
    EXPECT_EQ(kept.err, "g00kit: 1 of 3 sources converted, 0 failed, 2 skipped\n");
    EXPECT_EQ(Text(ReadBytes(dir.File("out/a.bmp"))), "old");
#if defined(_WIN32)
    EXPECT_TRUE(fs::is_directory(dir.File("out/c.bmp")));
#else
    EXPECT_TRUE(fs::is_symlink(dir.File("out/c.bmp")));
#endif
    std::string why;
    EXPECT_TRUE(
        SameOutput(ConvertDirectly(dir.File("b.g00"), dir.File("reference/"), OutputBmp), dir.File("out/b.bmp"), &why))
        << why;

    CliResult replaced = RunCli({"convert", "-f", "bmp", "-o", "out", "a.g00"}, options);
    EXPECT_EQ(replaced.status, 0) << replaced.err;
    EXPECT_EQ(replaced.err, "g00kit: 1 of 1 sources converted, 0 failed\n");
    EXPECT_TRUE(
        SameOutput(ConvertDirectly(dir.File("a.g00"), dir.File("reference/"), OutputBmp), dir.File("out/a.bmp"), &why))
        << why;
}

// Sources that write one output file: one warning line per collision naming
// the source before it and itself, counted in the summary (also under -q,
// where the summary is not shown), whatever the number of jobs. With -r the
// same names in different folders do not collide.
TEST(Collisions, EachIsWarnedAboutAndCounted) {
    TempDir dir;
    for (const char* folder : {"one", "two", "three"}) {
        MakeFolder(dir.File(folder));
        WriteBytes(dir.File(std::string(folder) + "/x.g00"), FullColourFixture(1));
    }
    WriteBytes(dir.File("one/y.g00"), FullColourFixture(2));
    WriteBytes(dir.File("two/Y.g00"), FullColourFixture(3));  // another name on a case-keeping system
    CliOptions options;
    options.workingFolder = dir.Path();
    // Windows' names ignore case: y.g00 and Y.g00 write one file there
    // (two's Y.g00 is listed before its x.g00, in byte order).
#if defined(_WIN32)
    const std::string warnings = NativePath(
        "g00kit: warning: one/y.g00 and two/Y.g00 both write conv/Y.png\n"
        "g00kit: warning: one/x.g00 and two/x.g00 both write conv/x.png\n"
        "g00kit: warning: two/x.g00 and three/x.g00 both write conv/x.png\n");
    const std::string collisions = "3 collisions";
#else
    const std::string warnings = NativePath(
        "g00kit: warning: one/x.g00 and two/x.g00 both write conv/x.png\n"
        "g00kit: warning: two/x.g00 and three/x.g00 both write conv/x.png\n");
    const std::string collisions = "2 collisions";
#endif

    for (const char* jobs : {"1", "4"}) {
        CliResult run = RunCli({"convert", "-j", jobs, "one", "two", "three"}, options);
        EXPECT_EQ(run.status, 0) << run.err;
        EXPECT_EQ(run.err, warnings + "g00kit: 5 of 5 sources converted, 0 failed, " + collisions + "\n") << jobs;
    }
    CliResult quiet = RunCli({"convert", "-q", "one", "two", "three"}, options);
    EXPECT_EQ(quiet.err, warnings);

    CliResult once = RunCli({"convert", "one/x.g00", "two/x.g00"}, options);
    EXPECT_EQ(once.err, NativePath("g00kit: warning: one/x.g00 and two/x.g00 both write conv/x.png\n") +
                            "g00kit: 2 of 2 sources converted, 0 failed, 1 collision\n");

    CliResult recursive = RunCli({"convert", "-r", "-o", "tree", "."}, options);
    EXPECT_EQ(recursive.status, 0) << recursive.err;
    EXPECT_EQ(recursive.err.find("warning"), std::string::npos) << recursive.err;
}

// With SOURCE_DATE_EPOCH both time chunks hold its moment, so two runs give
// the same bytes; a value that is not a count of seconds is refused.
TEST(SourceDateEpoch, DatesThePngFilesSoThatRunsGiveTheSameBytes) {
    TempDir dir;
    WriteBytes(dir.File("a.g00"), CompositeFixture(1));
    WriteBytes(dir.File("b.g00"), PalettedFixture(2));
    CliOptions options;
    options.workingFolder = dir.Path();
    options.environment = {"SOURCE_DATE_EPOCH=1000000000"};
    CliResult first = RunCli({"convert", "-o", "first", "a.g00", "b.g00"}, options);
    CliResult second = RunCli({"convert", "-j", "1", "-o", "second", "a.g00", "b.g00"}, options);
    ASSERT_EQ(first.status, 0) << first.err;
    ASSERT_EQ(second.status, 0) << second.err;
    for (const char* name : {"a.png", "b.png"}) {
        Bytes bytes = ReadBytes(dir.File(std::string("first/") + name));
        EXPECT_TRUE(bytes == ReadBytes(dir.File(std::string("second/") + name))) << name;
        // 2001-09-09 01:46:40 UTC
        EXPECT_EQ(ChunkData(bytes, "tIME"), "\x07\xD1\x09\x09\x01\x2E\x28"s) << name;
        EXPECT_EQ(ChunkData(bytes, "tEXt"),
                  "Created Time\0"
                  "9 Sep 2001 01:46:40 +0000"s)
            << name;
    }
}

TEST(SourceDateEpoch, AValueThatIsNoCountOfSecondsIsRefused) {
    for (const char* value : {"soon", "-1", "1e9", "253402300800"}) {
        TempDir dir;
        WriteBytes(dir.File("a.g00"), FullColourFixture(1));
        CliOptions options;
        options.workingFolder = dir.Path();
        options.environment = {std::string("SOURCE_DATE_EPOCH=") + value};
        CliResult run = RunCli({"convert", "a.g00"}, options);
        EXPECT_EQ(run.status, 2) << value;
        EXPECT_EQ(run.err, std::string("g00kit: SOURCE_DATE_EPOCH must be a count of seconds from 0 to "
                                       "253402300799, not '") +
                               value + "'\n");
        EXPECT_FALSE(FileExists(dir.File("conv"))) << value;
    }
}

}  // namespace
