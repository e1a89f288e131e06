// What stands at an output path, through the real tool: a link is replaced
// itself, a pipe or folder is refused at once, and a source that has its own
// output's name is never overwritten by it.
#include <gtest/gtest.h>

#if !defined(_WIN32)
#include <sys/stat.h>  // mkfifo
#include <unistd.h>    // symlink
#endif

#include <filesystem>
#include <functional>
#include <map>
#include <string>

#include "platform/win32.h"
#include "tests/cli/cli_fixtures.h"
#include "tests/cli/cli_process.h"
#include "tests/support/test_files.h"

namespace fs = std::filesystem;

namespace {

struct AtOutputCase {
    const char* what;
    // Puts something at `output` (in the output folder); `outside` is a file
    // elsewhere that must never change.
    std::function<void(const std::string& output, const std::string& outside)> place;
    bool converts;  // otherwise the source fails with WriteFailed
};

TEST(ConvertOutputPath, WhatStandsThereIsReplacedItselfOrRefused) {
    std::vector<AtOutputCase> cases = {
        {"a folder", [](const std::string& output, const std::string&) { ASSERT_TRUE(fs::create_directory(output)); },
         false},
    };
#if !defined(_WIN32)
    // Links and pipes as POSIX has them.
    cases.push_back({"a link to another file",
                     [](const std::string& output, const std::string& outside) {
                         ASSERT_EQ(symlink(outside.c_str(), output.c_str()), 0);
                     },
                     true});
    cases.push_back(
        {"a link to /dev/null",
         [](const std::string& output, const std::string&) { ASSERT_EQ(symlink("/dev/null", output.c_str()), 0); },
         true});
    cases.push_back({"a pipe",
                     [](const std::string& output, const std::string&) { ASSERT_EQ(mkfifo(output.c_str(), 0600), 0); },
                     false});
#endif
    for (const AtOutputCase& c : cases) {
        for (const char* format : {"bmp", "png"}) {
            SCOPED_TRACE(std::string(c.what) + ", " + format);
            TempDir dir, elsewhere;
            WriteBytes(dir.File("a.g00"), FullColourFixture(1));
            std::string output = dir.File(std::string("out") + kPathSeparator + "a." + format);
            ASSERT_TRUE(fs::create_directory(dir.File("out")));
            std::string outside = elsewhere.File("precious");
            WriteBytes(outside, Bytes{1, 2, 3});
            c.place(output, outside);

            CliResult run = RunCli({"convert", "-q", "-f", format, "-o", dir.File("out"), dir.File("a.g00")});
            EXPECT_EQ(ReadBytes(outside), (Bytes{1, 2, 3}));
            std::error_code error;
            const fs::file_type standing = fs::symlink_status(output, error).type();
            ASSERT_FALSE(error) << error.message();
            if (c.converts) {
                EXPECT_EQ(run.status, 0) << run.err;
                EXPECT_EQ(standing, fs::file_type::regular);
                std::string expected = ConvertDirectly(dir.File("a.g00"), elsewhere.Folder(),
                                                       format[0] == 'p' ? OutputPngFast : OutputBmp);
                std::string why;
                EXPECT_TRUE(SameOutput(expected, output, &why)) << why;
            } else {
                EXPECT_EQ(run.status, 1);
                EXPECT_NE(run.err.find(dir.File("a.g00") + ": the file could not be written (WriteFailed)"),
                          std::string::npos)
                    << run.err;
                EXPECT_NE(standing, fs::file_type::regular);
            }
            EXPECT_EQ(EntryNames(dir.File("out")), std::vector<std::string>{std::string("a.") + format});
        }
    }
}

#if defined(_WIN32)
// Windows' own way of keeping a file: another program holds it open without
// sharing. The output there cannot be replaced: the source fails with
// WriteFailed, the held file keeps its bytes, and no temporary file is left.
TEST(ConvertOutputPath, AFileHeldOpenWithoutSharingIsLeftAsItIs) {
    for (const char* format : {"bmp", "png"}) {
        SCOPED_TRACE(format);
        TempDir dir;
        WriteBytes(dir.File("a.g00"), FullColourFixture(1));
        ASSERT_TRUE(fs::create_directory(dir.File("out")));
        const std::string output = dir.File(std::string("out/a.") + format);
        WriteBytes(output, Bytes{1, 2, 3});
        HANDLE held = CreateFileA(output.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
        ASSERT_NE(held, INVALID_HANDLE_VALUE);
        CliResult run = RunCli({"convert", "-q", "-f", format, "-o", dir.File("out"), dir.File("a.g00")});
        CloseHandle(held);
        EXPECT_EQ(run.status, 1);
        EXPECT_NE(run.err.find(dir.File("a.g00") + ": the file could not be written (WriteFailed)"), std::string::npos)
            << run.err;
        EXPECT_EQ(ReadBytes(output), (Bytes{1, 2, 3}));
        EXPECT_EQ(EntryNames(dir.File("out")), std::vector<std::string>{std::string("a.") + format});
    }
}
#endif

TEST(ConvertOutputPath, ASourceWithItsOwnOutputsNameIsNeverOverwritten) {
    // A full-colour source named pic.png, converted to PNG into its own
    // folder: its output would be the source itself.
    for (const char* jobs : {"1", "4"}) {
        SCOPED_TRACE(std::string("-j ") + jobs);
        TempDir dir;
        const Bytes source = FullColourFixture(3);
        WriteBytes(dir.File("pic.png"), source);
        CliResult run = RunCli({"convert", "-j", jobs, "-f", "png", "-o", dir.Path(), dir.File("pic.png")});
        EXPECT_EQ(run.status, 1);
        EXPECT_NE(run.err.find(dir.File("pic.png") + ": the file could not be written (WriteFailed)"),
                  std::string::npos)
            << run.err;
        EXPECT_EQ(ReadBytes(dir.File("pic.png")), source);
        EXPECT_EQ(EntryNames(dir.Path()), std::vector<std::string>{"pic.png"});
    }
}

}  // namespace

namespace {

// Every command keeps the files it reads open while it writes, so no output
// can be one of them: named as it is, spelled another way, or (where the
// system has them) through a hard link. Each such output is refused as it is
// for convert, and the file read keeps its bytes.
struct ReadFileAsOutputCase {
    const char* what;
    // Lays out the inputs in `dir`; returns the command's arguments.
    std::function<std::vector<std::string>(const TempDir& dir)> arguments;
    const char* kept;    // the file read that is named as an output, below `dir`
    const char* output;  // that output as the failure line names it, below `dir`; empty: the source itself
};

// `dir`/a.bmp, the picture of one full-colour source, and beside it an
// original of the same size with other pixels, so that an encoding of the
// image differs from the original's bytes.
void PictureAndOriginal(const TempDir& dir) {
    WriteBytes(dir.File("first.g00"), FullColourFixture(1));
    ASSERT_EQ(RunCli({"convert", "-q", "-f", "bmp", "-o", dir.Path(), dir.File("first.g00")}).status, 0);
    fs::rename(dir.File("first.bmp"), dir.File("a.bmp"));
    WriteBytes(dir.File("a.g00"), FullColourFixture(2));
}

#if !defined(_WIN32)
// `dir`/set: the cut set of a composite source.
void CutSet(const TempDir& dir) {
    WriteBytes(dir.File("c.g00"), CompositeFixture(3));
    ASSERT_EQ(RunCli({"convert", "-q", "--cuts", "-o", dir.File("set"), dir.File("c.g00")}).status, 0);
}
#endif

std::vector<ReadFileAsOutputCase> ReadFileAsOutputCases() {
    const std::string sep(1, kPathSeparator);
    std::vector<ReadFileAsOutputCase> cases = {
        {"thumbnail: the source as its output",
         [](const TempDir& d) {
             WriteBytes(d.File("s.g00"), CompositeFixture(1));
             return std::vector<std::string>{"thumbnail", d.File("s.g00"), d.File("s.g00")};
         },
         "s.g00", ""},
        {"thumbnail: the source spelled another way",
         [sep](const TempDir& d) {
             WriteBytes(d.File("s.g00"), CompositeFixture(1));
             fs::create_directory(d.File("sub"));
             return std::vector<std::string>{"thumbnail", d.File("s.g00"), d.File("sub" + sep + ".." + sep + "s.g00")};
         },
         "s.g00", "sub/../s.g00"},
        {"encode --like: the original as the output",
         [](const TempDir& d) {
             PictureAndOriginal(d);
             return std::vector<std::string>{"encode", "-q",     "--like",       d.File("a.g00"),
                                             "-o",     d.Path(), d.File("a.bmp")};
         },
         "a.g00", "a.g00"},
        {"encode --like FOLDER: the original found in it as the output",
         [](const TempDir& d) {
             PictureAndOriginal(d);
             return std::vector<std::string>{"encode", "-q", "--like", d.Path(), "-o", d.Path(), d.File("a.bmp")};
         },
         "a.g00", "a.g00"},
        {"convert --canvas: the canvas picture is the source",
         [](const TempDir& d) {
             WriteBytes(d.File("pic.png"), CompositeFixture(2));
             return std::vector<std::string>{"convert", "-q", "--canvas", "-o", d.Path(), d.File("pic.png")};
         },
         "pic.png", ""},
    };
#if !defined(_WIN32)
    // Hard links: one file under two names. The output is the link's name,
    // the file behind it an input.
    cases.push_back({"thumbnail: a hard link to the source",
                     [](const TempDir& d) {
                         WriteBytes(d.File("s.g00"), CompositeFixture(1));
                         fs::create_hard_link(d.File("s.g00"), d.File("t.png"));
                         return std::vector<std::string>{"thumbnail", d.File("s.g00"), d.File("t.png")};
                     },
                     "s.g00", "t.png"});
    cases.push_back({"encode: a hard link to the image",
                     [](const TempDir& d) {
                         PictureAndOriginal(d);
                         fs::create_directory(d.File("out"));
                         fs::create_hard_link(d.File("a.bmp"), d.File("out/a.g00"));
                         return std::vector<std::string>{"encode", "-q", "-o", d.File("out"), d.File("a.bmp")};
                     },
                     "a.bmp", "out/a.g00"});
    cases.push_back(
        {"encode: a hard link to a cut image of the sidecar",
         [](const TempDir& d) {
             CutSet(d);
             fs::create_directory(d.File("out"));
             fs::create_hard_link(d.File("set/c_cut000.png"), d.File("out/c.g00"));
             return std::vector<std::string>{"encode", "-q", "-o", d.File("out"), d.File("set/c.cuts.json")};
         },
         "set/c_cut000.png", "out/c.g00"});
    cases.push_back(
        {"encode: a hard link to the sidecar",
         [](const TempDir& d) {
             CutSet(d);
             fs::create_directory(d.File("out"));
             fs::create_hard_link(d.File("set/c.cuts.json"), d.File("out/c.g00"));
             return std::vector<std::string>{"encode", "-q", "-o", d.File("out"), d.File("set/c.cuts.json")};
         },
         "set/c.cuts.json", "out/c.g00"});
    cases.push_back({"convert --cuts: a cut image is a hard link to the source",
                     [](const TempDir& d) {
                         WriteBytes(d.File("c.g00"), CompositeFixture(3));
                         fs::create_directory(d.File("out"));
                         fs::create_hard_link(d.File("c.g00"), d.File("out/c_cut000.png"));
                         return std::vector<std::string>{"convert", "-q",          "--cuts",
                                                         "-o",      d.File("out"), d.File("c.g00")};
                     },
                     "c.g00", "out/c_cut000.png"});
    cases.push_back({"convert --cuts: the sidecar is a hard link to the source",
                     [](const TempDir& d) {
                         WriteBytes(d.File("c.g00"), CompositeFixture(3));
                         fs::create_directory(d.File("out"));
                         fs::create_hard_link(d.File("c.g00"), d.File("out/c.cuts.json"));
                         return std::vector<std::string>{"convert", "-q",          "--cuts",
                                                         "-o",      d.File("out"), d.File("c.g00")};
                     },
                     "c.g00", "out/c.cuts.json"});
#endif
    return cases;
}

TEST(EveryCommand, RefusesAnOutputThatIsAFileItReads) {
    for (const ReadFileAsOutputCase& c : ReadFileAsOutputCases()) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        const std::vector<std::string> arguments = c.arguments(dir);
        const Bytes kept = ReadBytes(dir.File(c.kept));
        ASSERT_FALSE(kept.empty());
        const std::map<std::string, Bytes> before = FilesBelow(dir.Path());

        CliResult run = RunCli(arguments);
        EXPECT_EQ(run.status, 1) << run.err;
        std::string output = c.output[0] == '\0' ? "" : NativePath(dir.File(c.output)) + ": ";
        EXPECT_NE(run.err.find(": the file could not be written (WriteFailed): " + output +
                               "Is open as a source being read\n"),
                  std::string::npos)
            << run.err;
        EXPECT_EQ(ReadBytes(dir.File(c.kept)), kept);
        // Nothing was replaced, and no temporary file is left; a cut set
        // may have written its images before the refused one.
        for (const auto& [name, bytes] : FilesBelow(dir.Path())) {
            auto was = before.find(name);
            if (was != before.end()) {
                EXPECT_EQ(bytes, was->second) << name;
            }
            EXPECT_EQ(name.find(".tmp"), std::string::npos) << name;
        }
    }
}

}  // namespace
