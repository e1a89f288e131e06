// The Windows semantics that the conversion relies on, as our POSIX layer
// gives them.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <string>

#include "platform/faults.h"
#include "platform/win32.h"
#include "tests/support/test_files.h"

namespace {

HANDLE OpenForReading(const std::string& path) {
    return CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                       FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
}

HANDLE CreateForWriting(const std::string& path) {
    return CreateFileA(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_ALWAYS,
                       FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
}

TEST(Files, CreateAlwaysReplacesAnExistingFile) {
    TempDir dir;
    std::string path = dir.File("out.bin");
    WriteBytes(path, Bytes(100, 7));

    HANDLE file = CreateForWriting(path);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), ERROR_ALREADY_EXISTS);
    DWORD written = 99;
    const char text[] = "abc";
    EXPECT_TRUE(WriteFile(file, text, 3, &written, nullptr));
    EXPECT_EQ(written, 3u);
    EXPECT_TRUE(CloseHandle(file));
    EXPECT_EQ(ReadBytes(path), (Bytes{'a', 'b', 'c'}));

    HANDLE fresh = CreateForWriting(dir.File("new.bin"));
    ASSERT_NE(fresh, INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), ERROR_SUCCESS);
    EXPECT_TRUE(CloseHandle(fresh));
}

TEST(Files, OpenFailuresGiveTheInvalidHandleAndAWindowsError) {
    TempDir dir;
    SetLastError(0);
    EXPECT_EQ(OpenForReading(dir.File("missing")), INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
    // A folder does not open as a file.
    EXPECT_EQ(OpenForReading(dir.Path()), INVALID_HANDLE_VALUE);
    EXPECT_EQ(CreateForWriting(dir.File("no/such/folder")), INVALID_HANDLE_VALUE);
    EXPECT_EQ(PlatformOpenHandles(), 0);
}

TEST(Files, ReadFileReportsWhatItMovedAndZeroAtTheEnd) {
    TempDir dir;
    std::string path = dir.File("in.bin");
    WriteBytes(path, Bytes{1, 2, 3, 4, 5});
    HANDLE file = OpenForReading(path);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);

    std::uint8_t buffer[8] = {};
    DWORD got = 99;
    EXPECT_TRUE(ReadFile(file, buffer, 3, &got, nullptr));
    EXPECT_EQ(got, 3u);
    EXPECT_TRUE(ReadFile(file, buffer, 8, &got, nullptr));  // crosses the end: fewer bytes
    EXPECT_EQ(got, 2u);
    EXPECT_EQ(buffer[0], 4);
    EXPECT_TRUE(ReadFile(file, buffer, 8, &got, nullptr));  // at the end: TRUE with 0
    EXPECT_EQ(got, 0u);
    // A file opened for reading cannot be written or flushed.
    DWORD written = 99;
    EXPECT_FALSE(WriteFile(file, buffer, 1, &written, nullptr));
    EXPECT_EQ(written, 0u);
    EXPECT_FALSE(FlushFileBuffers(file));
    EXPECT_TRUE(CloseHandle(file));
    EXPECT_FALSE(CloseHandle(INVALID_HANDLE_VALUE));
}

TEST(Files, ReadAndWriteLoopOverShortTransfers) {
    // A pipe moves at most its capacity per call; the layer keeps going until
    // everything asked for has moved.
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    ASSERT_GT(fcntl(fds[1], F_SETPIPE_SZ, 4096), 0);
    HANDLE reader = reinterpret_cast<HANDLE>(static_cast<LONG_PTR>(fds[0]) + 1);
    Bytes data(1 << 20);
    for (std::size_t i = 0; i < data.size(); ++i) data[i] = static_cast<std::uint8_t>(i * 7);
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        close(fds[0]);
        HANDLE writer = reinterpret_cast<HANDLE>(static_cast<LONG_PTR>(fds[1]) + 1);
        DWORD written = 0;
        bool ok = WriteFile(writer, data.data(), static_cast<DWORD>(data.size()), &written, nullptr);
        _exit(ok && written == data.size() ? 0 : 1);
    }
    close(fds[1]);
    Bytes received(data.size());
    DWORD got = 0;
    EXPECT_TRUE(ReadFile(reader, received.data(), static_cast<DWORD>(received.size()), &got, nullptr));
    EXPECT_EQ(got, data.size());
    EXPECT_EQ(received, data);
    close(fds[0]);
    int status = 0;
    waitpid(child, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

TEST(Files, GetFileSizeGivesTheLowPartAndTheHighPartThroughItsPointer) {
    TempDir dir;
    std::string path = dir.File("big.bin");
    // A sparse file of 4 GiB + 5 bytes takes no disk space.
    int fd = open(path.c_str(), O_CREAT | O_WRONLY, 0644);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(ftruncate(fd, (off_t{1} << 32) + 5), 0);
    close(fd);

    HANDLE file = OpenForReading(path);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    DWORD high = 0;
    EXPECT_EQ(GetFileSize(file, &high), 5u);
    EXPECT_EQ(high, 1u);
    EXPECT_EQ(GetFileSize(file, nullptr), 5u);
    CloseHandle(file);
}

TEST(Folders, FindFirstFileSeesEntriesButNotPathsEndingInTheSeparator) {
    TempDir dir;
    WIN32_FIND_DATAA data;
    HANDLE found = FindFirstFileA(dir.Path().c_str(), &data);
    ASSERT_NE(found, INVALID_HANDLE_VALUE);
    EXPECT_NE(data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY, 0u);
    EXPECT_TRUE(FindClose(found));

    EXPECT_EQ(FindFirstFileA(dir.Folder().c_str(), &data), INVALID_HANDLE_VALUE);
    EXPECT_EQ(FindFirstFileA(dir.File("missing").c_str(), &data), INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);

    WriteBytes(dir.File("plain"), Bytes(3));
    found = FindFirstFileA(dir.File("plain").c_str(), &data);
    ASSERT_NE(found, INVALID_HANDLE_VALUE);
    EXPECT_EQ(data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY, 0u);
    EXPECT_EQ(data.nFileSizeLow, 3u);
    EXPECT_STREQ(data.cFileName, "plain");
    EXPECT_TRUE(FindClose(found));
    EXPECT_EQ(PlatformOpenHandles(), 0);
}

TEST(Folders, CreateDirectoryReportsExistingFoldersAndMissingParents) {
    TempDir dir;
    std::string folder = dir.File("conv/");  // the form the tool passes, with the separator
    EXPECT_TRUE(CreateDirectoryA(folder.c_str(), nullptr));
    EXPECT_FALSE(CreateDirectoryA(folder.c_str(), nullptr));
    EXPECT_EQ(GetLastError(), ERROR_ALREADY_EXISTS);
    EXPECT_FALSE(CreateDirectoryA(dir.File("a/b").c_str(), nullptr));
    EXPECT_EQ(GetLastError(), ERROR_PATH_NOT_FOUND);
}

TEST(Heap, BlocksOfZeroBytesAreRealAndZeroedBlocksAreZero) {
    HANDLE heap = GetProcessHeap();
    ASSERT_NE(heap, nullptr);
    long before = PlatformLiveHeapBlocks();
    void* empty = HeapAlloc(heap, 0, 0);
    ASSERT_NE(empty, nullptr);
    auto* zeroed = static_cast<std::uint8_t*>(HeapAlloc(heap, HEAP_ZERO_MEMORY, 64));
    ASSERT_NE(zeroed, nullptr);
    for (int i = 0; i < 64; ++i) EXPECT_EQ(zeroed[i], 0);
    EXPECT_EQ(PlatformLiveHeapBlocks(), before + 2);
    EXPECT_TRUE(HeapFree(heap, 0, empty));
    EXPECT_TRUE(HeapFree(heap, 0, zeroed));
    EXPECT_TRUE(HeapFree(heap, 0, nullptr));
    EXPECT_EQ(PlatformLiveHeapBlocks(), before);
}

// Blocks of 1 MiB and more take another road (aligned for huge pages): they
// are as usable, zeroed when asked, counted and given back like the others.
TEST(Heap, LargeBlocksStartOnA2MiBBoundaryAndBehaveLikeSmallOnes) {
    HANDLE heap = GetProcessHeap();
    long before = PlatformLiveHeapBlocks();
    for (std::size_t bytes : {(std::size_t{1} << 20) - 1, std::size_t{1} << 20, (std::size_t{16} << 20) + 3}) {
        for (DWORD flags : {DWORD{0}, DWORD{HEAP_ZERO_MEMORY}}) {
            SCOPED_TRACE(std::to_string(bytes) + (flags != 0 ? " zeroed" : ""));
            auto* block = static_cast<std::uint8_t*>(HeapAlloc(heap, flags, bytes));
            ASSERT_NE(block, nullptr);
            if (bytes >= (std::size_t{1} << 20)) {
                EXPECT_EQ(reinterpret_cast<std::uintptr_t>(block) % (std::uintptr_t{2} << 20), 0u);
            }
            if (flags != 0) {
                EXPECT_EQ(block[0], 0);
                EXPECT_EQ(block[bytes / 2], 0);
                EXPECT_EQ(block[bytes - 1], 0);
            }
            block[0] = 1;
            block[bytes - 1] = 2;  // the whole block is ours
            EXPECT_EQ(PlatformLiveHeapBlocks(), before + 1);
            EXPECT_TRUE(HeapFree(heap, 0, block));
            EXPECT_EQ(PlatformLiveHeapBlocks(), before);
        }
    }
}

TEST(Module, GetModuleFileNameGivesTheExecutableAndTruncatesLikeWindows) {
    char path[MAX_PATH];
    DWORD length = GetModuleFileNameA(nullptr, path, sizeof path);
    ASSERT_GT(length, 0u);
    EXPECT_EQ(std::strlen(path), length);
    EXPECT_NE(std::string(path).find("platform_tests"), std::string::npos);

    char small[5];
    EXPECT_EQ(GetModuleFileNameA(nullptr, small, sizeof small), sizeof small);
    EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);
    EXPECT_EQ(std::strlen(small), 4u);
    EXPECT_EQ(std::string(small), std::string(path, 4));

    PlatformSetModuleFileName("/opt/tool/g00kit-gui");
    EXPECT_EQ(GetModuleFileNameA(GetModuleHandleA(nullptr), path, sizeof path), 20u);
    EXPECT_STREQ(path, "/opt/tool/g00kit-gui");
    PlatformSetModuleFileName(nullptr);
    EXPECT_EQ(GetModuleHandleA("other.dll"), nullptr);
}

TEST(Strings, NullPointersGiveZeroOrNullNeverACrash) {
    EXPECT_EQ(lstrlenA(nullptr), 0);
    EXPECT_EQ(lstrlenA("abc"), 3);
    char buffer[16] = "ab";
    EXPECT_EQ(lstrcatA(buffer, "cd"), buffer);
    EXPECT_STREQ(buffer, "abcd");
    EXPECT_EQ(lstrcpyA(buffer, "x"), buffer);
    EXPECT_STREQ(buffer, "x");
    EXPECT_EQ(lstrcpyA(nullptr, "x"), nullptr);
    EXPECT_EQ(lstrcatA(buffer, nullptr), nullptr);
}

TEST(Faults, InjectedFailuresHitTheCallAfterThePassesAndOnlyOnce) {
    PlatformInjectFault(FaultPoint::HeapAlloc, 1);
    void* first = HeapAlloc(GetProcessHeap(), 0, 8);
    void* second = HeapAlloc(GetProcessHeap(), 0, 8);
    void* third = HeapAlloc(GetProcessHeap(), 0, 8);
    EXPECT_NE(first, nullptr);
    EXPECT_EQ(second, nullptr);
    EXPECT_NE(third, nullptr);
    HeapFree(GetProcessHeap(), 0, first);
    HeapFree(GetProcessHeap(), 0, third);

    TempDir dir;
    HANDLE file = CreateForWriting(dir.File("limited"));
    PlatformLimitWriteBytes(10);
    Bytes data(25, 1);
    DWORD written = 0;
    EXPECT_FALSE(WriteFile(file, data.data(), 25, &written, nullptr));
    EXPECT_EQ(written, 10u);
    PlatformClearFaults();
    CloseHandle(file);
    EXPECT_EQ(ReadBytes(dir.File("limited")).size(), 10u);
}

}  // namespace
