// The Windows semantics that the conversion relies on, as our POSIX layer
// gives them.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <string>

#include "platform/win32.h"
#include "tests/support/platform_faults.h"
#include "tests/support/test_files.h"

namespace {

// Sharing only reading matters to later tests: while this handle is open, an open for writing, a
// delete or a replacing move of the same file fails with a sharing violation.
HANDLE OpenForReading(const std::string& path) {
    return CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN,
                       nullptr);
}

// CREATE_ALWAYS succeeds for both a new and an existing name, so only the last error tells the two
// apart. The handle has no read access, so tests close it and check the contents with ReadBytes.
HANDLE CreateForWriting(const std::string& path) {
    return CreateFileA(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_ALWAYS, FILE_FLAG_SEQUENTIAL_SCAN,
                       nullptr);
}

TEST(Files, CreateAlwaysReplacesAnExistingFile) {
    TempDir dir;
    std::string path = dir.File("out.bin");
    WriteBytes(path, Bytes(100, 7));

    HANDLE file = CreateForWriting(path);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    // The last error carries information after a success here, so it has to be read before another
    // call can change it.
    EXPECT_EQ(GetLastError(), ERROR_ALREADY_EXISTS);
    // Starting from 99 shows that the call stores the count itself.
    DWORD written = 99;
    const char text[] = "abc";
    EXPECT_TRUE(WriteFile(file, text, 3, &written, nullptr));
    EXPECT_EQ(written, 3u);
    EXPECT_TRUE(CloseHandle(file));
    // The file held 100 bytes before. Exactly three remaining shows that the open emptied it and
    // did not just write over its front.
    EXPECT_EQ(ReadBytes(path), (Bytes{'a', 'b', 'c'}));

    HANDLE fresh = CreateForWriting(dir.File("new.bin"));
    ASSERT_NE(fresh, INVALID_HANDLE_VALUE);
    // A new file has to set the last error to zero, otherwise a code left by an earlier call would
    // read as "the file was there before".
    EXPECT_EQ(GetLastError(), ERROR_SUCCESS);
    EXPECT_TRUE(CloseHandle(fresh));
}

TEST(Files, OpenFailuresGiveTheInvalidHandleAndAWindowsError) {
    TempDir dir;
    // Cleared first, so that the code checked below must come from the failed open.
    SetLastError(0);
    EXPECT_EQ(OpenForReading(dir.File("missing")), INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
    // A folder does not open as a file.
    EXPECT_EQ(OpenForReading(dir.Path()), INVALID_HANDLE_VALUE);
    // CREATE_ALWAYS makes the file but not the folders above it.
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
    // The first read took 1, 2, 3 and left the position at 3, so the second finds 4 and 5 and
    // stores them from the front of the buffer.
    EXPECT_EQ(buffer[0], 4);
    EXPECT_TRUE(ReadFile(file, buffer, 8, &got, nullptr));  // at the end: TRUE with 0
    // A read loop therefore has to stop on a count of zero; the return value does not tell it that
    // the file has ended.
    EXPECT_EQ(got, 0u);
    // A file opened for reading cannot be written or flushed.
    DWORD written = 99;
    EXPECT_FALSE(WriteFile(file, buffer, 1, &written, nullptr));
    // The count is set to zero on failure too, so a caller adding up counts does not pick up the
    // stale 99.
    EXPECT_EQ(written, 0u);
    EXPECT_FALSE(FlushFileBuffers(file));
    EXPECT_TRUE(CloseHandle(file));
    EXPECT_FALSE(CloseHandle(INVALID_HANDLE_VALUE));
}

TEST(Files, SetFilePointerMovesWhereTheNextReadStarts) {
    TempDir dir;
    std::string path = dir.File("in.bin");
    WriteBytes(path, Bytes{1, 2, 3, 4, 5});
    HANDLE file = OpenForReading(path);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    std::uint8_t buffer[8] = {};
    DWORD got = 0;
    // Reading to the end first leaves the position at 5, so the seek below has something to undo.
    ASSERT_TRUE(ReadFile(file, buffer, 8, &got, nullptr));
    ASSERT_EQ(got, 5u);

    // Back to the start: the whole file again.
    EXPECT_EQ(SetFilePointer(file, 0, nullptr, FILE_BEGIN), 0u);
    EXPECT_TRUE(ReadFile(file, buffer, 8, &got, nullptr));
    EXPECT_EQ(got, 5u);
    EXPECT_EQ(buffer[0], 1);
    // From the end and from the current place, with the high half.
    EXPECT_EQ(SetFilePointer(file, -2, nullptr, FILE_END), 3u);
    // With a high half the distance is one signed 64-bit number: high -1 and low -1 together mean
    // -1, so position 3 becomes 2. A high half of 0 would instead mean 4294967295 bytes forward.
    // On return the variable holds the high half of the new position, here 0.
    LONG high = -1;
    EXPECT_EQ(SetFilePointer(file, -1, &high, FILE_CURRENT), 2u);
    EXPECT_EQ(high, 0);
    EXPECT_TRUE(ReadFile(file, buffer, 1, &got, nullptr));
    // Position 2 holds the byte 3, and reading it moves the position on to 3, where the refused
    // seek below must leave it.
    EXPECT_EQ(buffer[0], 3);
    // Before the start: refused, the place kept.
    EXPECT_EQ(SetFilePointer(file, -10, nullptr, FILE_BEGIN), INVALID_SET_FILE_POINTER);
    // INVALID_SET_FILE_POINTER can also be the low half of a valid large position, so the last
    // error is what confirms a failure.
    EXPECT_EQ(GetLastError(), ERROR_NEGATIVE_SEEK);
    EXPECT_TRUE(ReadFile(file, buffer, 1, &got, nullptr));
    EXPECT_EQ(buffer[0], 4);
    EXPECT_TRUE(CloseHandle(file));
    EXPECT_EQ(SetFilePointer(INVALID_HANDLE_VALUE, 0, nullptr, FILE_BEGIN), INVALID_SET_FILE_POINTER);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
}

// One WriteFile in a child process and one ReadFile in the parent carry 1 MiB through a small
// pipe. Two processes are needed because a single one would block in the write as soon as the pipe
// was full, with nobody left to read.
TEST(Files, ReadAndWriteLoopOverShortTransfers) {
    // A pipe moves at most its capacity per call; the layer keeps going until
    // everything asked for has moved.
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    // F_SETPIPE_SZ returns the capacity really set, which the kernel may round up. At 4096 bytes
    // the data needs 256 fillings of the pipe, so neither side can finish in one transfer.
    ASSERT_GT(fcntl(fds[1], F_SETPIPE_SZ, 4096), 0);
    // The handle is built by hand as the descriptor plus one, which keeps descriptor 0 from
    // looking like a null handle. This must change together with the layer's own encoding. Since
    // no CreateFileA made the handle, the descriptor is closed with close().
    HANDLE reader = reinterpret_cast<HANDLE>(static_cast<LONG_PTR>(fds[0]) + 1);
    Bytes data(1 << 20);
    // The values run 0, 7, 14 up to 252, then 3, because 259 is cut to a byte. As 7 is odd, all
    // 256 values appear before the pattern repeats.
    for (std::size_t i = 0; i < data.size(); ++i) data[i] = static_cast<std::uint8_t>(i * 7);
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // Without its own copy of the read end, the child's write fails if the parent goes away,
        // where it would otherwise wait on a pipe that nobody empties.
        close(fds[0]);
        HANDLE writer = reinterpret_cast<HANDLE>(static_cast<LONG_PTR>(fds[1]) + 1);
        DWORD written = 0;
        bool ok = WriteFile(writer, data.data(), static_cast<DWORD>(data.size()), &written, nullptr);
        // The child is a copy of the whole test runner, so it leaves through _exit: no later
        // tests, destructors or exit handlers run twice. Its verdict reaches the parent as the
        // exit status, since a failed expectation in the child would not be counted in the parent.
        _exit(ok && written == data.size() ? 0 : 1);
    }
    // The pipe reports its end only when every write end is closed. If the parent kept this one, a
    // child that stopped early would leave ReadFile waiting forever.
    close(fds[1]);
    Bytes received(data.size());
    DWORD got = 0;
    EXPECT_TRUE(ReadFile(reader, received.data(), static_cast<DWORD>(received.size()), &got, nullptr));
    EXPECT_EQ(got, data.size());
    EXPECT_EQ(received, data);
    close(fds[0]);
    int status = 0;
    // Collects the child, so that no zombie stays behind, and its exit status, which says whether
    // the write moved all the bytes.
    waitpid(child, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

TEST(Files, GetFileSizeGivesTheLowPartAndTheHighPartThroughItsPointer) {
    TempDir dir;
    std::string path = dir.File("big.bin");
    // A sparse file of 4 GiB + 5 bytes takes no disk space.
    int fd = open(path.c_str(), O_CREAT | O_WRONLY, 0644);
    ASSERT_GE(fd, 0);
    // ftruncate sets the length without writing data. The size 4294967301 is 1 * 2^32 + 5, which
    // gives a high part of 1 and a low part of 5.
    ASSERT_EQ(ftruncate(fd, (off_t{1} << 32) + 5), 0);
    close(fd);

    HANDLE file = OpenForReading(path);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    DWORD high = 0;
    EXPECT_EQ(GetFileSize(file, &high), 5u);
    EXPECT_EQ(high, 1u);
    // Without the pointer the high part is lost: this file gives the same answer as one of 5
    // bytes.
    EXPECT_EQ(GetFileSize(file, nullptr), 5u);
    CloseHandle(file);
}

TEST(Folders, FindFirstFileSeesEntriesButNotPathsEndingInTheSeparator) {
    TempDir dir;
    WIN32_FIND_DATAA data;
    HANDLE found = FindFirstFileA(dir.Path().c_str(), &data);
    ASSERT_NE(found, INVALID_HANDLE_VALUE);
    // A path without wildcards finds the entry itself, so for a folder the data describes that
    // folder and not its contents.
    EXPECT_NE(data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY, 0u);
    EXPECT_TRUE(FindClose(found));

    // A caller that uses this search to ask whether a folder exists has to take the separator off
    // first.
    EXPECT_EQ(FindFirstFileA(dir.Folder().c_str(), &data), INVALID_HANDLE_VALUE);
    EXPECT_EQ(FindFirstFileA(dir.File("missing").c_str(), &data), INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);

    WriteBytes(dir.File("plain"), Bytes(3));
    found = FindFirstFileA(dir.File("plain").c_str(), &data);
    ASSERT_NE(found, INVALID_HANDLE_VALUE);
    EXPECT_EQ(data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY, 0u);
    EXPECT_EQ(data.nFileSizeLow, 3u);
    // cFileName holds only the last part of the path, so a caller must join it to the folder
    // again.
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
    // Only the last level is created. As "a" does not exist, "a/b" fails, and with another code
    // than an existing folder, so a caller can accept the one and report the other.
    EXPECT_FALSE(CreateDirectoryA(dir.File("a/b").c_str(), nullptr));
    EXPECT_EQ(GetLastError(), ERROR_PATH_NOT_FOUND);
}

TEST(Heap, BlocksOfZeroBytesAreRealAndZeroedBlocksAreZero) {
    HANDLE heap = GetProcessHeap();
    ASSERT_NE(heap, nullptr);
    // The checks compare with this starting count, so blocks that are already live elsewhere in
    // the process do not matter.
    long before = PlatformLiveHeapBlocks();
    // An empty request gives a real pointer, so null can only mean failure. The block counts as
    // live and has to be freed like any other.
    void* empty = HeapAlloc(heap, 0, 0);
    ASSERT_NE(empty, nullptr);
    auto* zeroed = static_cast<std::uint8_t*>(HeapAlloc(heap, HEAP_ZERO_MEMORY, 64));
    ASSERT_NE(zeroed, nullptr);
    for (int i = 0; i < 64; ++i) EXPECT_EQ(zeroed[i], 0);
    EXPECT_EQ(PlatformLiveHeapBlocks(), before + 2);
    EXPECT_TRUE(HeapFree(heap, 0, empty));
    EXPECT_TRUE(HeapFree(heap, 0, zeroed));
    // Freeing null succeeds and leaves the count alone, which lets clean-up code free without
    // testing first.
    EXPECT_TRUE(HeapFree(heap, 0, nullptr));
    EXPECT_EQ(PlatformLiveHeapBlocks(), before);
}

// Blocks of 1 MiB and more take another road (aligned for huge pages): they
// are as usable, zeroed when asked, counted and given back like the others.
TEST(Heap, LargeBlocksStartOnA2MiBBoundaryAndBehaveLikeSmallOnes) {
    HANDLE heap = GetProcessHeap();
    long before = PlatformLiveHeapBlocks();
    // The sizes are one byte below the limit, exactly on it, and 16 MiB + 3, which is no multiple
    // of the 2 MiB boundary.
    for (std::size_t bytes : {(std::size_t{1} << 20) - 1, std::size_t{1} << 20, (std::size_t{16} << 20) + 3}) {
        // The plain block comes first and leaves 1 and 2 at its ends. If the zeroed request gets
        // the same memory again, it has to clear them.
        for (DWORD flags : {DWORD{0}, DWORD{HEAP_ZERO_MEMORY}}) {
            SCOPED_TRACE(std::to_string(bytes) + (flags != 0 ? " zeroed" : ""));
            auto* block = static_cast<std::uint8_t*>(HeapAlloc(heap, flags, bytes));
            ASSERT_NE(block, nullptr);
            // The block one byte below the limit is left out, because the 2 MiB alignment is
            // expected only from the large ones.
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
    // The returned length does not count the terminating zero.
    EXPECT_EQ(std::strlen(path), length);
    EXPECT_NE(std::string(path).find("platform_tests"), std::string::npos);

    // Five bytes hold four characters and the terminator. A cut name returns the buffer size, 5,
    // and not the characters stored, so a result equal to the size is the sign of truncation.
    char small[5];
    EXPECT_EQ(GetModuleFileNameA(nullptr, small, sizeof small), sizeof small);
    EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);
    EXPECT_EQ(std::strlen(small), 4u);
    EXPECT_EQ(std::string(small), std::string(path, 4));

    PlatformSetModuleFileName("/opt/tool/g00kit-gui");
    // The handle for a null name stands for the running program, as a null handle does. The set
    // name is 20 characters long: 10 for "/opt/tool/" and 10 for the rest.
    EXPECT_EQ(GetModuleFileNameA(GetModuleHandleA(nullptr), path, sizeof path), 20u);
    EXPECT_STREQ(path, "/opt/tool/g00kit-gui");
    // Null withdraws the set name, which would otherwise stay in force for tests run later in this
    // process.
    PlatformSetModuleFileName(nullptr);
    EXPECT_EQ(GetModuleHandleA("other.dll"), nullptr);
}

// The access check as a program makes it: the descriptor, an impersonation
// token, the rights mapped; returns whether they are granted, or -1 when the
// check could not be made.
int CheckAccess(const std::string& path, DWORD wanted, bool impersonate = true) {
    DWORD needed = 0;
    // On Windows a descriptor given to AccessCheck needs its owner and group as well as the access
    // list, so all three are asked for.
    const SECURITY_INFORMATION asked =
        OWNER_SECURITY_INFORMATION | GROUP_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION;
    // The first call only asks for the size. With no buffer it is expected to fail with
    // ERROR_INSUFFICIENT_BUFFER and fill in needed; any other outcome, such as a missing path,
    // ends the check with -1.
    if (GetFileSecurityA(path.c_str(), asked, nullptr, 0, &needed) || GetLastError() != ERROR_INSUFFICIENT_BUFFER) {
        return -1;
    }
    std::string descriptor(needed, '\0');
    if (!GetFileSecurityA(path.c_str(), asked, descriptor.data(), needed, &needed)) return -1;
    HANDLE process = nullptr;
    HANDLE token = nullptr;
    // TOKEN_DUPLICATE is the right that DuplicateToken needs on the process token.
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY | TOKEN_DUPLICATE, &process)) return -1;
    if (impersonate && !DuplicateToken(process, SecurityImpersonation, &token)) return -1;
    GENERIC_MAPPING mapping{FILE_GENERIC_READ, FILE_GENERIC_WRITE, FILE_GENERIC_EXECUTE, FILE_ALL_ACCESS};
    // Replaces generic bits in wanted with the file rights they stand for and leaves specific
    // rights as they are. It must come before AccessCheck, which refuses generic bits. wanted is a
    // copy, so the caller's value stays unchanged.
    MapGenericMask(&wanted, &mapping);
    PRIVILEGE_SET privileges{};
    DWORD length = sizeof privileges;
    DWORD granted = 0;
    BOOL status = FALSE;
    // There are two answers: the return value says whether the check could be made, and status
    // says whether access is granted. Reading only the first would take a refusal for a yes.
    BOOL checked = AccessCheck(descriptor.data(), impersonate ? token : process, wanted, &mapping, &privileges, &length,
                               &granted, &status);
    if (token != nullptr) {
        EXPECT_TRUE(CloseHandle(token));
    }
    EXPECT_TRUE(CloseHandle(process));
    if (!checked) return -1;
    // Access is all or nothing here: granted is the whole mapped mask or zero, never the part that
    // would have been allowed.
    EXPECT_EQ(granted, status ? wanted : 0u);
    return status ? 1 : 0;
}

TEST(Security, TheAccessCheckGrantsWhatTheUserMayDoAndClosesItsTokens) {
    TempDir dir;
    std::string file = dir.File("f");
    WriteBytes(file, Bytes{1});
    struct Case {
        std::string path;
        DWORD wanted;
        // When set, the test folder is made to refuse writing for this row, whichever path the row
        // asks about.
        bool denyWriting;
        int expected;
    };
    // The denial is set for the path without a separator, yet must also hold for the same path
    // ending in "/". GENERIC_WRITE is refused with it because it maps to rights that include
    // adding files and subfolders.
    const Case cases[] = {
        {dir.Path(), FILE_ADD_FILE | FILE_ADD_SUBDIRECTORY, false, 1},
        {dir.Path(), GENERIC_READ | GENERIC_WRITE, false, 1},
        {file, FILE_GENERIC_READ | FILE_WRITE_DATA, false, 1},
        // A folder of root's, for an ordinary user: listing yes, adding no.
        {dir.Path(), FILE_ADD_FILE, true, 0},
        {dir.Path() + "/", FILE_ADD_SUBDIRECTORY, true, 0},
        {dir.Path(), FILE_LIST_DIRECTORY | FILE_TRAVERSE, true, 1},
        {dir.Path(), GENERIC_WRITE, true, 0},
        {dir.File("missing"), FILE_ADD_FILE, false, -1},
    };
    for (const Case& c : cases) {
        PlatformDenyWriting(c.denyWriting ? dir.Path().c_str() : nullptr);
        EXPECT_EQ(CheckAccess(c.path, c.wanted), c.expected) << c.path << " wanted 0x" << std::hex << c.wanted;
    }
    // The last row already lifts the denial; this keeps it from outliving the test if rows are
    // reordered or added.
    PlatformDenyWriting(nullptr);
    EXPECT_EQ(PlatformOpenHandles(), 0) << "every token was closed";
}

TEST(Security, TheCheckWantsAnImpersonationTokenAndMappedRights) {
    TempDir dir;
    // With impersonate false the process's own primary token goes to AccessCheck, which accepts
    // only impersonation tokens, so the check is not made at all.
    EXPECT_EQ(CheckAccess(dir.Path(), FILE_ADD_FILE, false), -1);
    // The code has to survive the CloseHandle that CheckAccess makes after the failed check.
    EXPECT_EQ(GetLastError(), 1309u);  // ERROR_NO_IMPERSONATION_TOKEN

    std::string descriptor(64, '\0');
    DWORD needed = 0;
    // 64 bytes are enough for the layer's descriptor, so this test needs no call to ask for the
    // size first.
    ASSERT_TRUE(GetFileSecurityA(dir.Path().c_str(), DACL_SECURITY_INFORMATION, descriptor.data(), 64, &needed));
    HANDLE process = nullptr;
    HANDLE token = nullptr;
    ASSERT_TRUE(OpenProcessToken(GetCurrentProcess(), TOKEN_DUPLICATE, &process));
    ASSERT_TRUE(DuplicateToken(process, SecurityImpersonation, &token));
    // The process token and its duplicate are separate handles, and each needs its own
    // CloseHandle.
    EXPECT_EQ(PlatformOpenHandles(), 2);
    GENERIC_MAPPING mapping{FILE_GENERIC_READ, FILE_GENERIC_WRITE, FILE_GENERIC_EXECUTE, FILE_ALL_ACCESS};
    PRIVILEGE_SET privileges{};
    DWORD length = sizeof privileges;
    DWORD granted = 0;
    BOOL status = FALSE;
    // Passing the mapping does not make AccessCheck apply it to the wanted rights; MapGenericMask
    // must have done that before.
    EXPECT_FALSE(
        AccessCheck(descriptor.data(), token, GENERIC_WRITE, &mapping, &privileges, &length, &granted, &status));
    EXPECT_EQ(GetLastError(), ERROR_GENERIC_NOT_MAPPED);
    std::string other(64, '\0');  // not a descriptor the layer wrote
    EXPECT_FALSE(AccessCheck(other.data(), token, FILE_ADD_FILE, &mapping, &privileges, &length, &granted, &status));
    EXPECT_TRUE(CloseHandle(token));
    EXPECT_TRUE(CloseHandle(process));
    EXPECT_FALSE(CloseHandle(token)) << "a token closes once";
    EXPECT_EQ(PlatformOpenHandles(), 0);
}

TEST(Security, AFolderWithoutTheWriteBitRefusesAnOrdinaryUser) {
    if (geteuid() == 0) GTEST_SKIP() << "root may write anywhere; the denial for root is the test platform's";
    TempDir dir;
    std::string folder = dir.File("ro");
    // Mode 0555 leaves reading and searching but takes the write bit from the owner too, so adding
    // is refused while listing is granted.
    ASSERT_EQ(mkdir(folder.c_str(), 0555), 0);
    EXPECT_EQ(CheckAccess(folder, FILE_ADD_FILE), 0);
    EXPECT_EQ(CheckAccess(folder, FILE_LIST_DIRECTORY), 1);
    chmod(folder.c_str(), 0755);
}

TEST(Strings, NullPointersGiveZeroOrNullNeverACrash) {
    EXPECT_EQ(lstrlenA(nullptr), 0);
    EXPECT_EQ(lstrlenA("abc"), 3);
    char buffer[16] = "ab";
    // This compares pointers: success returns the destination itself, so a null result can stand
    // for failure. The text is checked separately.
    EXPECT_EQ(lstrcatA(buffer, "cd"), buffer);
    EXPECT_STREQ(buffer, "abcd");
    EXPECT_EQ(lstrcpyA(buffer, "x"), buffer);
    EXPECT_STREQ(buffer, "x");
    EXPECT_EQ(lstrcpyA(nullptr, "x"), nullptr);
    EXPECT_EQ(lstrcatA(buffer, nullptr), nullptr);
}

TEST(Faults, InjectedFailuresHitTheCallAfterThePassesAndOnlyOnce) {
    // The number is how many calls pass before the failure. With 1, the first allocation succeeds,
    // the second gives null and the third succeeds again, as the fault is used up.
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
    // Of 25 bytes, 10 fit under the limit. WriteFile then fails but still reports those 10, and
    // they stay in the file, so a failed write can leave a partial file behind.
    PlatformLimitWriteBytes(10);
    Bytes data(25, 1);
    DWORD written = 0;
    EXPECT_FALSE(WriteFile(file, data.data(), 25, &written, nullptr));
    EXPECT_EQ(written, 10u);
    // Lifts the limit so that it does not reach writes made by later tests.
    PlatformClearFaults();
    CloseHandle(file);
    EXPECT_EQ(ReadBytes(dir.File("limited")).size(), 10u);
}

}  // namespace

namespace {

// Share modes, within the process: an open fails when another open of the
// same file does not share its access, or it does not share the other's.
TEST(Files, OpensThatDoNotShareEachOthersAccessFailWithASharingViolation) {
    struct Case {
        const char* what;
        // The first pair is the open that is already held, the second pair the one tried beside
        // it.
        DWORD heldAccess, heldShare, access, share;
        bool opens;
    };
    const DWORD R = GENERIC_READ, W = GENERIC_WRITE, SR = FILE_SHARE_READ, SW = FILE_SHARE_WRITE;
    // Both directions must agree. In the fourth row the held writer shares reading, which suits
    // the reader, but the reader does not share writing, which the holder is doing, so the open
    // fails. DELETE as the access needs FILE_SHARE_DELETE from the holder in the same way.
    const Case cases[] = {
        {"two readers sharing reading", R, SR, R, SR, true},
        {"a writer beside a reader that shares only reading", R, SR, W, SR | SW, false},
        {"a writer beside a reader that shares writing", R, SR | SW, W, SR, true},
        {"a reader beside a writer that shares reading, not sharing writing itself", W, SR, R, SR, false},
        {"a reader beside a writer, both sharing everything", W, SR | SW, R, SR | SW, true},
        {"a remover beside a reader that does not share removal", R, SR, DELETE, SR | SW | FILE_SHARE_DELETE, false},
        {"a remover beside a reader that shares removal", R, SR | FILE_SHARE_DELETE, DELETE,
         SR | SW | FILE_SHARE_DELETE, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        std::string path = dir.File("shared.bin");
        WriteBytes(path, Bytes(10, 1));
        HANDLE held = CreateFileA(path.c_str(), c.heldAccess, c.heldShare, nullptr, OPEN_EXISTING, 0, nullptr);
        ASSERT_NE(held, INVALID_HANDLE_VALUE);
        HANDLE second = CreateFileA(path.c_str(), c.access, c.share, nullptr, OPEN_EXISTING, 0, nullptr);
        if (c.opens) {
            EXPECT_NE(second, INVALID_HANDLE_VALUE);
            CloseHandle(second);
        } else {
            EXPECT_EQ(second, INVALID_HANDLE_VALUE);
            EXPECT_EQ(GetLastError(), ERROR_SHARING_VIOLATION);
        }
        // Closing must also drop the record of what this open shared, or the retry below would
        // still be refused.
        CloseHandle(held);
        // Once the first is closed, the second open is free to happen.
        second = CreateFileA(path.c_str(), c.access, c.share, nullptr, OPEN_EXISTING, 0, nullptr);
        EXPECT_NE(second, INVALID_HANDLE_VALUE);
        CloseHandle(second);
        EXPECT_EQ(PlatformOpenHandles(), 0);
    }
}

TEST(Files, CreateAlwaysOnAFileHeldForReadingFailsWithoutEmptyingIt) {
    TempDir dir;
    std::string path = dir.File("source.g00");
    WriteBytes(path, Bytes(10, 1));
    HANDLE source = OpenForReading(path);
    ASSERT_NE(source, INVALID_HANDLE_VALUE);
    // A POSIX open with O_TRUNC empties the file at once, so the layer has to settle the sharing
    // question before it truncates. The ten bytes read back below show that order.
    EXPECT_EQ(CreateForWriting(path), INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), ERROR_SHARING_VIOLATION);
    EXPECT_EQ(ReadBytes(path), Bytes(10, 1));
    CloseHandle(source);
}

TEST(Files, MoveAndDeleteRefuseFilesHeldOpenWithoutSharingRemoval) {
    TempDir dir;
    std::string from = dir.File("new.tmp"), to = dir.File("old.bin");
    WriteBytes(from, Bytes(3, 3));
    WriteBytes(to, Bytes(5, 5));
    HANDLE held = OpenForReading(to);
    ASSERT_NE(held, INVALID_HANDLE_VALUE);
    // Replacing removes the old target, so a reader holding the target blocks the move although
    // the source is free. POSIX rename and unlink would not refuse by themselves; the layer has to
    // check.
    EXPECT_FALSE(MoveFileExA(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING));
    EXPECT_EQ(GetLastError(), ERROR_SHARING_VIOLATION);
    EXPECT_FALSE(DeleteFileA(to.c_str()));
    EXPECT_EQ(GetLastError(), ERROR_SHARING_VIOLATION);
    CloseHandle(held);

    // Without the replace flag an existing name is kept; with it, replaced.
    EXPECT_FALSE(MoveFileExA(from.c_str(), to.c_str(), 0));
    EXPECT_EQ(GetLastError(), ERROR_ALREADY_EXISTS);
    EXPECT_TRUE(MoveFileExA(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING));
    EXPECT_EQ(ReadBytes(to), Bytes(3, 3));
    EXPECT_FALSE(FileExists(from));
    EXPECT_TRUE(DeleteFileA(to.c_str()));
    EXPECT_FALSE(DeleteFileA(to.c_str()));
    EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
}

TEST(Files, AttributesDescribeTheEntryItselfWithoutFollowingLinks) {
    TempDir dir;
    WriteBytes(dir.File("file"), Bytes(1, 1));
    // Following this link would give the device attribute of /dev/null, so the expected reparse
    // point shows that the link itself was examined.
    ASSERT_EQ(symlink("/dev/null", dir.File("link").c_str()), 0);
    ASSERT_EQ(mkfifo(dir.File("pipe").c_str(), 0600), 0);
    struct {
        std::string path;
        DWORD attributes;
    } const cases[] = {
        {dir.File("file"), FILE_ATTRIBUTE_NORMAL}, {dir.File("link"), FILE_ATTRIBUTE_REPARSE_POINT},
        {dir.File("pipe"), FILE_ATTRIBUTE_DEVICE}, {"/dev/null", FILE_ATTRIBUTE_DEVICE},
        {dir.Path(), FILE_ATTRIBUTE_DIRECTORY},
    };
    // The values are compared whole and not bit by bit, so an extra attribute also fails the test.
    for (const auto& c : cases) EXPECT_EQ(GetFileAttributesA(c.path.c_str()), c.attributes) << c.path;
    // INVALID_FILE_ATTRIBUTES has every bit set, so a caller must compare with it before testing a
    // single attribute such as the directory bit.
    EXPECT_EQ(GetFileAttributesA(dir.File("none").c_str()), INVALID_FILE_ATTRIBUTES);
    EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
}

TEST(Files, OpeningAPipeNeverWaits) {
    TempDir dir;
    std::string pipe = dir.File("pipe");
    // A plain POSIX open of a FIFO for writing waits until a reader comes. Here none ever does, so
    // a blocking open would hang the test run.
    ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
    // No reader: a writer's open fails at once instead of blocking.
    EXPECT_EQ(CreateFileA(pipe.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr),
              INVALID_HANDLE_VALUE);
    EXPECT_EQ(PlatformOpenHandles(), 0);
}

TEST(Errors, FormatMessageGivesTheSystemsTextEndingInALineBreak) {
    char text[200];
    // The wording is the C library's text for the matching POSIX error, with the Windows line
    // break added, so it depends on the system and its language.
    const std::pair<DWORD, const char*> cases[] = {
        {ERROR_FILE_NOT_FOUND, "No such file or directory\r\n"},
        {ERROR_ACCESS_DENIED, "Permission denied\r\n"},
        {ERROR_DISK_FULL, "No space left on device\r\n"},
        {ERROR_WRITE_PROTECT, "Read-only file system\r\n"},
    };
    for (auto [code, expected] : cases) {
        DWORD length = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, code, 0,
                                      text, sizeof text, nullptr);
        // Building the string from the returned length also checks that the length covers the line
        // break but not the terminator.
        EXPECT_EQ(std::string(text, length), expected) << code;
    }
    // A text that does not fit gives 0 and an error, unlike GetModuleFileNameA, which hands back a
    // cut name.
    EXPECT_EQ(FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM, nullptr, ERROR_DISK_FULL, 0, text, 5, nullptr), 0u);
    EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);
}

}  // namespace
