// Failures end to end: one line per failed source on standard error, the run
// going on with the next source, and the exit statuses.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <sys/stat.h>  // chmod
#include <vector>

#include "platform/win32.h"

#include "tests/cli/cli_fixtures.h"
#include "tests/cli/cli_process.h"
#include "tests/support/composite_builder.h"
#include "tests/support/paletted_builder.h"
#include "tests/support/test_files.h"

namespace fs = std::filesystem;

namespace {

// The tool run as "nobody" must reach its own binary; where it cannot, the
// permission cases cannot be shown.
bool CanRunUnprivileged() {
    // A run with --version needs no source or output, so a status other than 0 here points at
    // starting the tool as the other user, not at the work it does. Tests ask this only when they
    // run as root.
    CliOptions options;
    options.unprivileged = true;
    return RunCli({"--version"}, options).status == 0;
}

// A composite source whose only block reaches past its part's picture width.
Bytes CompositeWithBlockOutside() {
    std::vector<CompositePart> parts(1);
    parts[0].width = 8;
    parts[0].height = 8;
    // The block starts at x 4 and is 8 wide, so it ends at 12 in a part only 8 wide. Its rows, 0
    // to 8, fit the height, so the width alone is at fault.
    parts[0].blocks = {SolidBlock(4, 0, 8, 8, 0xFF00FF00u)};
    return CompositeSource(CompositeData(parts).data);
}

// A paletted source whose data end inside the index bytes.
Bytes PalettedTooShort() {
    PalettedPicture picture = QuantizedPicture(NaturalPicture(8, 8, 1));
    Bytes data = PalettedData(picture);
    // The cut is made before the data are wrapped into a source. The picture is still declared as
    // 8 by 8, which calls for 64 indexes, so the last 10 bytes are missed only when the indexes
    // are read.
    data.resize(data.size() - 10);
    return PalettedSourceFromData(8, 8, data);
}

// One way for a source to fail. The work sits in a function because the cases are built before any
// test body runs, when the TempDir that the source goes into does not exist yet.
struct FailureCase {
    const char* name;
    // Makes the failing source (or whatever makes the run fail) in `dir` and
    // returns the PATH to name on the command line.
    std::function<std::string(const TempDir& dir)> make;
    // Compared exactly, as all the text between "<path>: " and the end of the line, including any
    // system words behind the code's message.
    std::string message;
    // Set for cases that rest on permission bits, which do not hold root back. The default lets
    // the other cases leave the last initializer out.
    bool unprivileged = false;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// FailureCase. Without it a failing case would be printed as the raw bytes of the struct.
void PrintTo(const FailureCase& failure, std::ostream* out) { *out << failure.name; }

class SourceFailures : public ::testing::TestWithParam<FailureCase> {};

// The failing source comes first: the run reports it and still converts the
// good one behind it.
TEST_P(SourceFailures, AreReportedOneLineEachAndTheRunGoesOn) {
    const FailureCase& failure = GetParam();
    // The case is skipped only when the tests run as root and cannot start the tool as another
    // user. An ordinary user is already bound by the permission bits, so no probe is needed then.
    if (failure.unprivileged && RunningAsRoot() && !CanRunUnprivileged()) GTEST_SKIP() << "cannot run as nobody";
    TempDir dir;
    // The folder belongs to the user running the tests. Opening it to everyone lets an
    // unprivileged run create "out" in it; otherwise the run would fail on its output and not on
    // the source under test.
    chmod(dir.Path().c_str(), 0777);
    std::string bad = failure.make(dir);
    WriteBytes(dir.File("good.g00"), FullColourFixture(9));
    CliOptions options;
    options.unprivileged = failure.unprivileged;

    CliResult run =
        RunCli({"convert", "-j", "1", "-f", "bmp", "-o", dir.File("out"), bad, dir.File("good.g00")}, options);
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.out, "");
    // The whole of standard error is compared, so an extra line, a repeated line or a different
    // order fails the test as much as a wrong message does.
    EXPECT_EQ(run.err,
              "g00kit: " + bad + ": " + failure.message + "\n" + "g00kit: 1 of 2 sources converted, 1 failed\n");
    EXPECT_TRUE(FileExists(dir.File("out/good.bmp")));
    // Nothing half-made is left for the failed source.
    EXPECT_EQ(FilesBelow(dir.File("out")).size(), 1u);
}

// Returns the path it wrote to, so that a case's lambda can make its source and name it in one
// expression.
std::string Write(const TempDir& dir, const std::string& name, const Bytes& bytes) {
    WriteBytes(dir.File(name), bytes);
    return dir.File(name);
}

std::vector<FailureCase> SourceFailureCases() {
    std::vector<FailureCase> cases = {
        FailureCase{"TruncatedFullColour",
                    [](const TempDir& d) {
                        Bytes source = FullColourFixture(1);
                        return Write(d, "bad.g00", Truncated(source, source.size() - 20));
                    },
                    "the data is damaged (Corrupt)"},
        FailureCase{"PalettedDataTooShort", [](const TempDir& d) { return Write(d, "bad.g00", PalettedTooShort()); },
                    "the data is damaged (Corrupt)"},
        FailureCase{"CompositeBlockOutsideThePicture",
                    [](const TempDir& d) { return Write(d, "bad.g00", CompositeWithBlockOutside()); },
                    "the data is damaged (Corrupt)"},
        FailureCase{"UnknownType",
                    [](const TempDir& d) { return Write(d, "bad.g00", WithByte(FullColourFixture(1), 0, 3)); },
                    "the file is not supported (Unsupported)"},
        FailureCase{"TooManyPixels",
                    [](const TempDir& d) {
                        // 8192 by 8192 is 67,108,864 pixels, while the stream holds just 13 bytes.
                        // The expected answer is Unsupported and not Corrupt, so the declared size
                        // has to be refused before the short stream counts as damage.
                        return Write(
                            d, "bad.g00",
                            SourceWithStream(0, 8192, 8192, 16, Bytes{0x0F, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}));
                    },
                    "the file is not supported (Unsupported)"},
        FailureCase{"Missing", [](const TempDir& d) { return d.File("missing.g00"); },
                    "the file could not be read (ReadFailed): " + SystemMessage(ERROR_FILE_NOT_FOUND)},
        FailureCase{"Empty", [](const TempDir& d) { return Write(d, "empty.g00", Bytes{}); },
                    "the file could not be read (ReadFailed): The file is empty"},
    };
#if defined(_WIN32)
    // The device name is the same in any folder, so the TempDir goes unused and nothing has to be
    // made.
    cases.push_back(FailureCase{"NotAFileOrFolder", [](const TempDir&) { return std::string("NUL"); },
                                "the file could not be read (ReadFailed): Is a pipe or device, not a file"});
#else
    // Permissions as POSIX has them, and its null device.
    cases.push_back(FailureCase{"Unreadable",
                                [](const TempDir& d) {
                                    std::string path = Write(d, "locked.g00", FullColourFixture(1));
                                    // The mode is taken away only after the bytes are written.
                                    // Mode 0 shuts out the owner too, so the case also holds when
                                    // the tests run as an ordinary user.
                                    chmod(path.c_str(), 0);
                                    return path;
                                },
                                "the file could not be read (ReadFailed): Permission denied", true});
    cases.push_back(FailureCase{"FolderThatCannotBeListed",
                                [](const TempDir& d) {
                                    fs::create_directories(d.File("locked"));
                                    WriteBytes(d.File("locked/a.g00"), FullColourFixture(1));
                                    // The folder must be filled before it is closed, since mode 0
                                    // also stops its owner from creating entries in it. The folder
                                    // itself is the path named on the command line, so the failure
                                    // is reported for it and counts as one source, not for the
                                    // file inside.
                                    chmod(d.File("locked").c_str(), 0);
                                    return d.File("locked");
                                },
                                "the file could not be read (ReadFailed): Permission denied", true});
    cases.push_back(FailureCase{"NotAFileOrFolder", [](const TempDir&) { return std::string("/dev/null"); },
                                "the file could not be read (ReadFailed): Is a pipe or device, not a file"});
#endif
    return cases;
}

// The case name becomes part of the test name, so it has to be unique in the list and made of
// letters, digits and underscores only.
INSTANTIATE_TEST_SUITE_P(Cases, SourceFailures, ::testing::ValuesIn(SourceFailureCases()),
                         [](const auto& test) { return std::string(test.param.name); });

// One way for the output folder to be unusable. Unlike a FailureCase it spoils every source of the
// run, as the sources themselves are good.
struct OutputCase {
    const char* name;
    // Makes the output folder the run cannot write to; returns its path.
    std::function<std::string(const TempDir& dir)> make;
    bool unprivileged;
    std::string cause;  // the system's words, behind the output file's path
};

void PrintTo(const OutputCase& failure, std::ostream* out) { *out << failure.name; }

class OutputFailures : public ::testing::TestWithParam<OutputCase> {};

TEST_P(OutputFailures, FailEverySourceWithWriteFailed) {
    const OutputCase& failure = GetParam();
    if (failure.unprivileged && RunningAsRoot() && !CanRunUnprivileged()) GTEST_SKIP() << "cannot run as nobody";
    TempDir dir;
    chmod(dir.Path().c_str(), 0777);
    std::string output = failure.make(dir);
    WriteBytes(dir.File("a.g00"), FullColourFixture(1));
    WriteBytes(dir.File("b.g00"), PalettedFixture(2));
    CliOptions options;
    options.unprivileged = failure.unprivileged;
    // Both formats go through the same broken folder, so the message is checked for each of them.
    // Nothing is written, so the second pass starts from the same state as the first.
    for (const char* format : {"bmp", "png"}) {
        CliResult run =
            RunCli({"convert", "-j", "1", "-f", format, "-o", output, dir.File("a.g00"), dir.File("b.g00")}, options);
        EXPECT_EQ(run.status, 1) << format;
        // Builds the expected line for one source. For "a" and "bmp" it names a.g00 as the source,
        // then the output path ending in a.bmp, then the cause. Run order matters too: a's line is
        // expected ahead of b's.
        auto line = [&](const char* name) {
            return "g00kit: " + dir.File(std::string(name) + ".g00") +
                   ": the file could not be written (WriteFailed): " + output + kPathSeparator + name + "." + format +
                   ": " + failure.cause + "\n";
        };
        EXPECT_EQ(run.err, line("a") + line("b") + "g00kit: 0 of 2 sources converted, 2 failed\n") << format;
    }
}

// encode and thumbnail say the same as convert: the output's path and the
// system's words behind the code's message.
TEST_P(OutputFailures, EncodeAndThumbnailNameTheOutputAndTheReasonAsConvertDoes) {
    const OutputCase& failure = GetParam();
    if (failure.unprivileged && RunningAsRoot() && !CanRunUnprivileged()) GTEST_SKIP() << "cannot run as nobody";
    TempDir dir;
    chmod(dir.Path().c_str(), 0777);
    std::string output = failure.make(dir);
    WriteBytes(dir.File("a.g00"), FullColourFixture(1));
    // Makes the a.bmp that encode reads below. It runs with default options and into the open
    // folder, so the case's obstacle cannot touch it, and it is an ASSERT because encode would
    // otherwise fail for want of its input.
    ASSERT_EQ(RunCli({"convert", "-q", "-f", "bmp", "-o", dir.Path(), dir.File("a.g00")}).status, 0);
    CliOptions options;
    options.unprivileged = failure.unprivileged;
    const std::string sep(1, kPathSeparator);

    // encode is given a folder and derives a.g00 from a.bmp, whereas thumbnail below is given the
    // full path of its output file. Both must still report the complete output path.
    CliResult encode = RunCli({"encode", "-q", "-o", output, dir.File("a.bmp")}, options);
    EXPECT_EQ(encode.status, 1);
    EXPECT_EQ(encode.err, "g00kit: " + dir.File("a.bmp") + ": the file could not be written (WriteFailed): " + output +
                              sep + "a.g00: " + failure.cause + "\n");

    CliResult thumbnail = RunCli({"thumbnail", dir.File("a.g00"), output + sep + "t.png"}, options);
    EXPECT_EQ(thumbnail.status, 1);
    EXPECT_EQ(thumbnail.err, "g00kit: " + dir.File("a.g00") + ": the file could not be written (WriteFailed): " +
                                 output + sep + "t.png: " + failure.cause + "\n");
    EXPECT_FALSE(FileExists(output + sep + "a.g00"));
    EXPECT_FALSE(FileExists(output + sep + "t.png"));
}

std::vector<OutputCase> OutputFailureCases() {
    std::vector<OutputCase> cases = {
        OutputCase{"AFileInTheWay",
                   [](const TempDir& d) {
                       // A plain file stands where the output folder should be, so a path such as
                       // taken/a.bmp leads through something that is not a folder.
                       WriteBytes(d.File("taken"), Bytes{1, 2, 3});
                       return d.File("taken");
                   },
                   false, SystemMessage(ERROR_PATH_NOT_FOUND)},
        OutputCase{"BelowAFile",
                   [](const TempDir& d) {
                       WriteBytes(d.File("taken"), Bytes{1, 2, 3});
                       // Here the output folder does not exist and cannot be created, because its
                       // parent is a file.
                       return d.File("taken/out");
                   },
                   false, SystemMessage(ERROR_PATH_NOT_FOUND)},
    };
#if !defined(_WIN32)
    // A folder that POSIX permissions close.
    cases.push_back(OutputCase{"ReadOnlyFolder",
                               [](const TempDir& d) {
                                   fs::create_directories(d.File("sealed"));
                                   // Mode 0555 leaves reading and searching allowed and takes away
                                   // writing, so the folder can be entered and only creating a
                                   // file in it fails. Root would pass this check, hence the
                                   // unprivileged run.
                                   chmod(d.File("sealed").c_str(), 0555);
                                   return d.File("sealed");
                               },
                               true, "Permission denied"});
#endif
    return cases;
}

INSTANTIATE_TEST_SUITE_P(Cases, OutputFailures, ::testing::ValuesIn(OutputFailureCases()),
                         [](const auto& test) { return std::string(test.param.name); });

#if defined(_WIN32)
// A source that another program holds open without sharing cannot be read
// on Windows: the line ends in the system's words for it, and the run goes on.
TEST(Convert, ASourceHeldOpenWithoutSharingFailsWithTheSystemsWords) {
    TempDir dir;
    WriteBytes(dir.File("held.g00"), FullColourFixture(1));
    WriteBytes(dir.File("good.g00"), FullColourFixture(2));
    // The share mode of 0 refuses every other open of the file for as long as this handle lives,
    // so the handle has to stay open across the whole run.
    HANDLE held = CreateFileA(dir.File("held.g00").c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(held, INVALID_HANDLE_VALUE);
    CliResult run =
        RunCli({"convert", "-j", "1", "-f", "bmp", "-o", dir.File("out"), dir.File("held.g00"), dir.File("good.g00")});
    // Closed before the checks and before the TempDir goes away, since Windows does not delete a
    // file that is held open this way.
    CloseHandle(held);
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, "g00kit: " + dir.File("held.g00") +
                           ": the file could not be read (ReadFailed): " + SystemMessage(ERROR_SHARING_VIOLATION) +
                           "\n" + "g00kit: 1 of 2 sources converted, 1 failed\n");
    EXPECT_EQ(EntryNames(dir.File("out")), std::vector<std::string>{"good.bmp"});
}
#endif

TEST(Convert, QuietPrintsTheFailureLinesAndNothingElse) {
    TempDir dir;
    WriteBytes(dir.File("good.g00"), FullColourFixture(1));
    WriteBytes(dir.File("bad.g00"), WithByte(FullColourFixture(1), 0, 7));
    // The good source comes first here and the bad one last. With -q the closing "1 of 2" summary
    // is gone, but the failure line and status 1 remain.
    CliResult quiet = RunCli({"convert", "-q", "-o", dir.File("out"), dir.File("good.g00"), dir.File("bad.g00")});
    EXPECT_EQ(quiet.status, 1);
    EXPECT_EQ(quiet.out, "");
    EXPECT_EQ(quiet.err, "g00kit: " + dir.File("bad.g00") + ": the file is not supported (Unsupported)\n");

    // Converts the good source again into the same folder, this time without a failure: status 0
    // and an empty standard error are expected.
    CliResult clean = RunCli({"convert", "-q", "-o", dir.File("out"), dir.File("good.g00")});
    EXPECT_EQ(clean.status, 0);
    EXPECT_EQ(clean.err, "");
}

}  // namespace

namespace {

// Output paths are held in 260 bytes, as in the desktop tool: the core
// refuses a longer one as a file that cannot be written, and says why.
TEST(Convert, AnOutputPathPastTheLimitFailsThatSourceOnly) {
    TempDir dir;
    WriteBytes(dir.File("a.g00"), FullColourFixture(1));
    // The folder name of 250 bytes, a separator and "a.g00" already make 256, and the TempDir's
    // own path in front takes the total past 260. The name by itself stays below the 255 bytes
    // that common file systems allow, so it is the tool's limit that is met.
    std::string deep = dir.File(std::string(250, 'd'));
    CliResult run = RunCli({"convert", "-q", "-o", deep, dir.File("a.g00")});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, "g00kit: " + dir.File("a.g00") + ": the file could not be written (WriteFailed): " + deep +
                           kPathSeparator + "a.g00: The path is longer than the 260-byte limit\n");
    // Holds whether or not the folder was created, as only files below it are counted.
    EXPECT_TRUE(FilesBelow(deep).empty());
}

}  // namespace
