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
