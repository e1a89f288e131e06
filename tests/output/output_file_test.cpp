// Safe output files: a new file takes its final name only once complete, and
// whatever stands at the final name is either replaced whole, in one step,
// or left exactly as it was.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <string>

#include "output/output_file.h"
#include "platform/win32.h"
#include "tests/support/platform_faults.h"
#include "tests/support/test_files.h"

namespace {

bool WriteText(HANDLE file, const std::string& text) {
    DWORD written = 0;
    return WriteFile(file, text.data(), static_cast<DWORD>(text.size()), &written, nullptr) && written == text.size();
}

Bytes BytesOf(const std::string& text) { return Bytes(text.begin(), text.end()); }

HANDLE OpenAsSource(const std::string& path) {
    return CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN,
                       nullptr);
}

TEST(OutputFile, TheTemporaryFileIsHiddenBesideTheFinalNameUntilTheCommit) {
    TempDir dir;
    std::string path = dir.File("pic.png");
    WriteBytes(path, BytesOf("earlier picture, longer than the new one"));

    OutputFile file;
    ASSERT_TRUE(OpenOutputFile(path.c_str(), &file));
    ASSERT_TRUE(WriteText(file.handle, "new"));
    // While it is written: the earlier file is untouched, and the new one
    // sits in the same folder under a hidden name that ends in ".tmp".
    EXPECT_EQ(ReadBytes(path), BytesOf("earlier picture, longer than the new one"));
    std::vector<std::string> names = EntryNames(dir.Path());
    ASSERT_EQ(names.size(), 2u);
    const std::string& temporary = names[0];
    EXPECT_EQ(temporary[0], '.');
    EXPECT_EQ(temporary.substr(0, 9), ".pic.png.");
    EXPECT_EQ(temporary.substr(temporary.size() - 4), ".tmp");
    EXPECT_EQ(dir.File(temporary), std::string(file.temporaryPath));

    ASSERT_TRUE(CommitOutputFile(&file));
    EXPECT_EQ(ReadBytes(path), BytesOf("new"));
    EXPECT_EQ(EntryNames(dir.Path()), std::vector<std::string>{"pic.png"});
    EXPECT_EQ(file.handle, INVALID_HANDLE_VALUE);
    EXPECT_EQ(PlatformOpenHandles(), 0);
}

TEST(OutputFile, DiscardRemovesTheTemporaryFileAndKeepsTheErrorAndTheEarlierFile) {
    TempDir dir;
    std::string path = dir.File("pic.bmp");
    WriteBytes(path, BytesOf("earlier"));
    OutputFile file;
    ASSERT_TRUE(OpenOutputFile(path.c_str(), &file));
    ASSERT_TRUE(WriteText(file.handle, "half a pict"));
    SetLastError(ERROR_DISK_FULL);
    DiscardOutputFile(&file);
    EXPECT_EQ(GetLastError(), ERROR_DISK_FULL);
    EXPECT_EQ(ReadBytes(path), BytesOf("earlier"));
    EXPECT_EQ(EntryNames(dir.Path()), std::vector<std::string>{"pic.bmp"});
    EXPECT_EQ(PlatformOpenHandles(), 0);
    // Discarding again, or a record that never held a file, does nothing.
    DiscardOutputFile(&file);
    OutputFile never;
    DiscardOutputFile(&never);
    EXPECT_FALSE(CommitOutputFile(&never));
}

TEST(OutputFile, WhatStandsAtTheFinalPathIsReplacedItselfOrRefusedAtOnce) {
    struct Case {
        const char* what;
        // Puts something at `path` (in `dir`); `outside` is a file elsewhere
        // that must never change.
        void (*place)(const std::string& path, const std::string& outside);
        bool replaced;  // the commit replaces it; otherwise the open refuses it
    };
    const Case cases[] = {
        {"nothing", [](const std::string&, const std::string&) {}, true},
        {"a regular file", [](const std::string& path, const std::string&) { WriteBytes(path, BytesOf("old")); }, true},
        {"a link to another file",
         [](const std::string& path, const std::string& outside) {
             ASSERT_EQ(symlink(outside.c_str(), path.c_str()), 0);
         },
         true},
        {"a link to /dev/null",
         [](const std::string& path, const std::string&) { ASSERT_EQ(symlink("/dev/null", path.c_str()), 0); }, true},
        {"a link to nothing",
         [](const std::string& path, const std::string&) { ASSERT_EQ(symlink("gone", path.c_str()), 0); }, true},
        {"a pipe", [](const std::string& path, const std::string&) { ASSERT_EQ(mkfifo(path.c_str(), 0600), 0); },
         false},
        {"a folder", [](const std::string& path, const std::string&) { ASSERT_EQ(mkdir(path.c_str(), 0700), 0); },
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir, elsewhere;
        std::string path = dir.File("out.png");
        std::string outside = elsewhere.File("precious");
        WriteBytes(outside, BytesOf("precious"));
        c.place(path, outside);
        struct stat before;
        bool existed = lstat(path.c_str(), &before) == 0;

        OutputFile file;
        if (!c.replaced) {
            // Refused before anything is created, and without waiting for a
            // reader of the pipe.
            EXPECT_FALSE(OpenOutputFile(path.c_str(), &file));
            EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
            struct stat after;
            ASSERT_EQ(lstat(path.c_str(), &after), 0);
            EXPECT_EQ(after.st_ino, before.st_ino);
            EXPECT_EQ(EntryNames(dir.Path()), std::vector<std::string>{"out.png"});
        } else {
            ASSERT_TRUE(OpenOutputFile(path.c_str(), &file));
            ASSERT_TRUE(WriteText(file.handle, "picture"));
            ASSERT_TRUE(CommitOutputFile(&file));
            struct stat after;
            ASSERT_EQ(lstat(path.c_str(), &after), 0);
            EXPECT_TRUE(S_ISREG(after.st_mode));
            if (existed) {
                EXPECT_NE(after.st_ino, before.st_ino);
            }
            EXPECT_EQ(ReadBytes(path), BytesOf("picture"));
            EXPECT_EQ(EntryNames(dir.Path()), std::vector<std::string>{"out.png"});
        }
        EXPECT_EQ(ReadBytes(outside), BytesOf("precious"));
        EXPECT_EQ(PlatformOpenHandles(), 0);
    }
}

TEST(OutputFile, ADeviceAtTheFinalPathIsRefused) {
    OutputFile file;
    EXPECT_FALSE(OpenOutputFile("/dev/null", &file));
    EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
    EXPECT_EQ(file.handle, INVALID_HANDLE_VALUE);
}

TEST(OutputFile, AFileHeldOpenAsASourceIsNeverReplaced) {
    // The source being converted is held open, shared for reading only, and
    // may have the output's name (or be another name of the same file).
    struct Case {
        const char* what;
        bool hardLink;         // the output path is a second name of the source
        bool openedAfterOpen;  // the source is opened only once the output is under way
    };
    const Case cases[] = {
        {"the same name", false, false},
        {"a second name of the same file", true, false},
        {"opened while the output is written", false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        std::string source = dir.File("pic.png");
        WriteBytes(source, BytesOf("the source"));
        std::string path = source;
        if (c.hardLink) {
            path = dir.File("other.png");
            ASSERT_EQ(link(source.c_str(), path.c_str()), 0);
        }
        HANDLE held = INVALID_HANDLE_VALUE;
        if (!c.openedAfterOpen) held = OpenAsSource(source);

        OutputFile file;
        bool opened = OpenOutputFile(path.c_str(), &file);
        if (c.openedAfterOpen) {
            ASSERT_TRUE(opened);
            held = OpenAsSource(source);
            ASSERT_TRUE(WriteText(file.handle, "picture"));
            EXPECT_FALSE(CommitOutputFile(&file));
        } else {
            EXPECT_FALSE(opened);
        }
        EXPECT_EQ(GetLastError(), ERROR_SHARING_VIOLATION);
        ASSERT_NE(held, INVALID_HANDLE_VALUE);
        CloseHandle(held);
        EXPECT_EQ(ReadBytes(source), BytesOf("the source"));
        EXPECT_EQ(ReadBytes(path), BytesOf("the source"));
        EXPECT_EQ(EntryNames(dir.Path()).size(), c.hardLink ? 2u : 1u);
        EXPECT_EQ(PlatformOpenHandles(), 0);
    }
}

TEST(OutputFile, AMoveThatFailsRemovesTheTemporaryFile) {
    TempDir dir;
    std::string path = dir.File("out.bmp");
    OutputFile file;
    ASSERT_TRUE(OpenOutputFile(path.c_str(), &file));
    ASSERT_TRUE(WriteText(file.handle, "picture"));
    // A folder appears at the final name while the file is written.
    ASSERT_EQ(mkdir(path.c_str(), 0700), 0);
    EXPECT_FALSE(CommitOutputFile(&file));
    EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
    EXPECT_EQ(EntryNames(dir.Path()), std::vector<std::string>{"out.bmp"});
    EXPECT_TRUE(std::filesystem::is_directory(path));
}

TEST(OutputFile, PathsBeyondTheLimitAreRefusedAsTooLong) {
    TempDir dir;
    OutputFile file;
    std::string tooLong = dir.Folder() + std::string(MAX_PATH, 'a');
    EXPECT_FALSE(OpenOutputFile(tooLong.c_str(), &file));
    EXPECT_EQ(GetLastError(), ERROR_FILENAME_EXCED_RANGE);

    // A final path that just fits still gets a temporary name that fits.
    std::string longest = dir.Folder() + std::string(MAX_PATH - 1 - dir.Folder().size(), 'b');
    ASSERT_EQ(longest.size(), MAX_PATH - 1u);
    ASSERT_TRUE(OpenOutputFile(longest.c_str(), &file));
    EXPECT_LT(std::strlen(file.temporaryPath), std::size_t{MAX_PATH});
    ASSERT_TRUE(CommitOutputFile(&file));
    EXPECT_TRUE(FileExists(longest));
    EXPECT_EQ(EntryNames(dir.Path()).size(), 1u);

    EXPECT_FALSE(OpenOutputFile(dir.Folder().c_str(), &file));  // names a folder, no file
    EXPECT_FALSE(OpenOutputFile(nullptr, &file));
}

}  // namespace
