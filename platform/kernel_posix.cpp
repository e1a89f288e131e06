// The kernel half of our Win32 subset over POSIX: files, the executable's
// path, folder look-ups, the access check and the 8-bit string functions, with the Windows
// semantics that the code above relies on (see the notes per call). The
// process heap is in heap_posix.cpp; the seams a test build steps into are
// in kernel_seams.h.
#include "platform/win32.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <new>
#include <set>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "platform/kernel_seams.h"
#include "platform/path_separator.h"

namespace {

thread_local DWORD lastError = ERROR_SUCCESS;

// ---------------------------------------------------------------------------
// Errors.

DWORD ErrorFromErrno(int error) {
    switch (error) {
        case 0: return ERROR_SUCCESS;
        case ENOENT: return ERROR_FILE_NOT_FOUND;
        case ENOTDIR: return ERROR_PATH_NOT_FOUND;
        case EACCES:
        case EPERM:
        case EISDIR: return ERROR_ACCESS_DENIED;
        case EROFS: return ERROR_WRITE_PROTECT;
        case EEXIST: return ERROR_ALREADY_EXISTS;
        case EMFILE:
        case ENFILE: return ERROR_TOO_MANY_OPEN_FILES;
        case ENOMEM: return ERROR_NOT_ENOUGH_MEMORY;
        case ENOSPC:
        case EDQUOT: return ERROR_DISK_FULL;
        case ENAMETOOLONG: return ERROR_FILENAME_EXCED_RANGE;
        case EBADF: return ERROR_INVALID_HANDLE;
        case EINVAL: return ERROR_INVALID_PARAMETER;
        default: return ERROR_ACCESS_DENIED;
    }
}

bool FailWith(DWORD error) {
    lastError = error;
    return false;
}

// The system's words for the codes this layer reports: the C library's
// text for the matching errno where there is one.
int ErrnoFor(DWORD error) {
    switch (error) {
        case ERROR_FILE_NOT_FOUND:
        case ERROR_PATH_NOT_FOUND: return ENOENT;
        case ERROR_TOO_MANY_OPEN_FILES: return EMFILE;
        case ERROR_ACCESS_DENIED: return EACCES;
        case ERROR_INVALID_HANDLE: return EBADF;
        case ERROR_NOT_ENOUGH_MEMORY: return ENOMEM;
        case ERROR_WRITE_PROTECT: return EROFS;
        case ERROR_WRITE_FAULT:
        case ERROR_READ_FAULT: return EIO;
        case ERROR_HANDLE_DISK_FULL:
        case ERROR_DISK_FULL: return ENOSPC;
        case ERROR_INVALID_PARAMETER: return EINVAL;
        case ERROR_ALREADY_EXISTS: return EEXIST;
        case ERROR_FILENAME_EXCED_RANGE: return ENAMETOOLONG;
        default: return 0;
    }
}

// ---------------------------------------------------------------------------
// Share modes. POSIX lets any number of opens share a file; Windows refuses
// an open whose access another open does not share, or that does not share
// the access another open holds, and refuses to replace or delete a file
// held open without FILE_SHARE_DELETE. Within this process we keep that
// promise: every open file is noted with its identity (device and inode, so
// links and other names of the same file are caught) and its access and
// share mode. Other processes are not seen.

struct OpenFile {
    int fd;
    dev_t device;
    ino_t inode;
    DWORD access;
    DWORD share;
};

std::mutex shareLock;
std::vector<OpenFile> openFiles;  // guarded by shareLock

bool Conflicts(const OpenFile& held, DWORD access, DWORD share) {
    auto uses = [](DWORD mask, DWORD bit) { return (mask & bit) != 0; };
    return (uses(access, GENERIC_READ) && !uses(held.share, FILE_SHARE_READ)) ||
           (uses(access, GENERIC_WRITE) && !uses(held.share, FILE_SHARE_WRITE)) ||
           (uses(access, DELETE) && !uses(held.share, FILE_SHARE_DELETE)) ||
           (uses(held.access, GENERIC_READ) && !uses(share, FILE_SHARE_READ)) ||
           (uses(held.access, GENERIC_WRITE) && !uses(share, FILE_SHARE_WRITE)) ||
           (uses(held.access, DELETE) && !uses(share, FILE_SHARE_DELETE));
}

// Caller holds shareLock.
bool SharesWith(const struct stat& status, DWORD access, DWORD share) {
    for (const OpenFile& held : openFiles) {
        if (held.device == status.st_dev && held.inode == status.st_ino && Conflicts(held, access, share)) {
            return false;
        }
    }
    return true;
}

// Whether the entry at `path` (itself, not a link's target) may be removed
// from its folder: a regular file held open without FILE_SHARE_DELETE may
// not. Caller holds shareLock.
bool MayRemove(const struct stat& status) {
    return !S_ISREG(status.st_mode) ||
           SharesWith(status, DELETE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE);
}

// ---------------------------------------------------------------------------
// File handles carry their descriptor: value = descriptor + 1, so that no open
// file is ever NULL or INVALID_HANDLE_VALUE.

HANDLE HandleFromFd(int fd) { return reinterpret_cast<HANDLE>(static_cast<LONG_PTR>(fd) + 1); }

int FdFromHandle(HANDLE handle) {
    LONG_PTR value = reinterpret_cast<LONG_PTR>(handle);
    if (value <= 0 || value > INT_MAX) return -1;
    return static_cast<int>(value - 1);
}

// Search handles are records of their own, so that CloseHandle never takes
// one for a file.
struct FindHandle {
    static constexpr std::uint32_t kMagic = 0x46494E44;  // "FIND"
    std::uint32_t magic = kMagic;
};

// Tokens are records of their own as well, known by their address: a
// handle that is not in this set is never read as one.
struct TokenHandle {
    bool impersonation;
};
std::mutex tokenLock;
std::set<const void*> liveTokens;

bool IsLiveToken(HANDLE handle, bool* impersonation) {
    std::lock_guard<std::mutex> hold(tokenLock);
    if (liveTokens.count(handle) == 0) return false;
    if (impersonation != nullptr) *impersonation = static_cast<const TokenHandle*>(handle)->impersonation;
    return true;
}

HANDLE NewToken(bool impersonation) {
    auto* token = new (std::nothrow) TokenHandle{impersonation};
    if (token == nullptr) return nullptr;
    std::lock_guard<std::mutex> hold(tokenLock);
    liveTokens.insert(token);
    return token;
}

bool CloseToken(HANDLE handle) {
    {
        std::lock_guard<std::mutex> hold(tokenLock);
        if (liveTokens.erase(handle) == 0) return false;
    }
    delete static_cast<TokenHandle*>(handle);
    return true;
}

// A security descriptor: the rights that access(2) granted this process's
// user on the path when it was read. The record is the caller's buffer, so
// its magic is all that tells it from other bytes.
struct PosixSecurityDescriptor {
    static constexpr std::uint32_t kMagic = 0x53454344;  // "SECD"
    std::uint32_t magic;
    ACCESS_MASK allowed;
};

// The rights a folder or file grants without asking, then those that come
// with reading, writing and executing.
constexpr ACCESS_MASK kAlwaysAllowed = READ_CONTROL | SYNCHRONIZE | FILE_READ_ATTRIBUTES;
constexpr ACCESS_MASK kReadRights = FILE_READ_DATA | FILE_READ_EA;
constexpr ACCESS_MASK kWriteRights =
    FILE_WRITE_DATA | FILE_APPEND_DATA | FILE_WRITE_EA | FILE_WRITE_ATTRIBUTES | FILE_DELETE_CHILD;
constexpr ACCESS_MASK kExecuteRights = FILE_EXECUTE;
constexpr DWORD kErrorNoImpersonationToken = 1309;
constexpr DWORD kErrorInvalidSecurityDescriptor = 1338;

// FILETIME counts 100 ns steps since 1601-01-01.
FILETIME FileTimeFrom(const struct timespec& time) {
    constexpr std::uint64_t kSecondsFrom1601To1970 = 11644473600ull;
    std::uint64_t ticks = (static_cast<std::uint64_t>(time.tv_sec) + kSecondsFrom1601To1970) * 10000000ull +
                          static_cast<std::uint64_t>(time.tv_nsec) / 100u;
    return FILETIME{static_cast<DWORD>(ticks), static_cast<DWORD>(ticks >> 32)};
}

}  // namespace

// ---------------------------------------------------------------------------
// Errors.

DWORD GetLastError() { return lastError; }
void SetLastError(DWORD error) { lastError = error; }

// ---------------------------------------------------------------------------
// Files.

HANDLE CreateFileA(LPCSTR fileName, DWORD desiredAccess, DWORD shareMode, LPSECURITY_ATTRIBUTES /*securityAttributes*/,
                   DWORD creationDisposition, DWORD flagsAndAttributes, HANDLE /*templateFile*/) {
    if (fileName == nullptr) {
        FailWith(ERROR_INVALID_PARAMETER);
        return INVALID_HANDLE_VALUE;
    }
    if (KernelCallFails(FaultPoint::CreateFile)) {
        FailWith(ERROR_ACCESS_DENIED);
        return INVALID_HANDLE_VALUE;
    }
    bool reading = (desiredAccess & GENERIC_READ) != 0;
    bool writing = (desiredAccess & GENERIC_WRITE) != 0;
    // Never wait in open: a pipe at the path would block a writer until a
    // reader comes (and a reader until a writer does). Devices and pipes
    // keep the non-blocking mode, so that no later read or write waits
    // either; regular files lose it again below.
    int flags = O_CLOEXEC | O_NONBLOCK;
    if (reading || writing) {
        flags |= reading && writing ? O_RDWR : (writing ? O_WRONLY : O_RDONLY);
    } else {
        flags |= O_PATH;  // neither read nor write: an open that only names the file
    }

    bool truncate = false;
    switch (creationDisposition) {
        case CREATE_NEW: flags |= O_CREAT | O_EXCL; break;
        case CREATE_ALWAYS:
            flags |= O_CREAT;
            truncate = true;
            break;
        case OPEN_EXISTING: break;
        case OPEN_ALWAYS: flags |= O_CREAT; break;
        case TRUNCATE_EXISTING: truncate = true; break;
        default: FailWith(ERROR_INVALID_PARAMETER); return INVALID_HANDLE_VALUE;
    }
    if (truncate && !writing) {
        FailWith(ERROR_INVALID_PARAMETER);
        return INVALID_HANDLE_VALUE;
    }

    // The open, the share check and the truncation happen under one lock, so
    // that no other open of this process comes between them, and a file is
    // emptied only once it is known that it may be.
    std::lock_guard<std::mutex> hold(shareLock);
    bool existed = false;
    if (creationDisposition == CREATE_ALWAYS || creationDisposition == OPEN_ALWAYS) {
        struct stat status;
        existed = stat(fileName, &status) == 0;
    }
    int fd;
    do {
        fd = open(fileName, flags, 0666);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) {
        FailWith(ErrorFromErrno(errno));
        return INVALID_HANDLE_VALUE;
    }
    // Windows does not open a folder as a file (that takes a backup flag).
    struct stat status;
    if (fstat(fd, &status) != 0 || S_ISDIR(status.st_mode)) {
        close(fd);
        FailWith(ERROR_ACCESS_DENIED);
        return INVALID_HANDLE_VALUE;
    }
    if (!SharesWith(status, desiredAccess, shareMode)) {
        close(fd);
        FailWith(ERROR_SHARING_VIOLATION);
        return INVALID_HANDLE_VALUE;
    }
    if (S_ISREG(status.st_mode) && (flags & O_PATH) == 0) fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    if (truncate && S_ISREG(status.st_mode) && ftruncate(fd, 0) != 0) {
        int error = errno;
        close(fd);
        FailWith(ErrorFromErrno(error));
        return INVALID_HANDLE_VALUE;
    }
    if ((flagsAndAttributes & FILE_FLAG_SEQUENTIAL_SCAN) != 0 && (flags & O_PATH) == 0) {
        posix_fadvise(fd, 0, 0, POSIX_FADV_SEQUENTIAL);
    }
    try {
        openFiles.push_back(OpenFile{fd, status.st_dev, status.st_ino, desiredAccess, shareMode});
    } catch (const std::bad_alloc&) {
        close(fd);
        FailWith(ERROR_NOT_ENOUGH_MEMORY);
        return INVALID_HANDLE_VALUE;
    }
    KernelHandleOpened();
    // Replacing or reopening an existing file succeeds with this note.
    lastError = existed ? ERROR_ALREADY_EXISTS : ERROR_SUCCESS;
    return HandleFromFd(fd);
}

BOOL ReadFile(HANDLE file, LPVOID buffer, DWORD bytesToRead, LPDWORD bytesRead, LPOVERLAPPED /*overlapped*/) {
    if (bytesRead != nullptr) *bytesRead = 0;
    int fd = FdFromHandle(file);
    if (fd < 0) return FailWith(ERROR_INVALID_HANDLE);
    if (buffer == nullptr && bytesToRead > 0) return FailWith(ERROR_INVALID_PARAMETER);
    if (KernelCallFails(FaultPoint::ReadFile)) return FailWith(ERROR_READ_FAULT);

    // A synchronous read returns when the count is read or the file ends.
    auto* out = static_cast<unsigned char*>(buffer);
    DWORD moved = 0;
    while (moved < bytesToRead) {
        ssize_t got = read(fd, out + moved, bytesToRead - moved);
        if (got < 0) {
            if (errno == EINTR) continue;
            if (bytesRead != nullptr) *bytesRead = moved;
            return FailWith(ErrorFromErrno(errno));
        }
        if (got == 0) break;
        moved += static_cast<DWORD>(got);
    }
    if (bytesRead != nullptr) *bytesRead = moved;
    return TRUE;
}

BOOL WriteFile(HANDLE file, LPCVOID buffer, DWORD bytesToWrite, LPDWORD bytesWritten, LPOVERLAPPED /*overlapped*/) {
    if (bytesWritten != nullptr) *bytesWritten = 0;
    int fd = FdFromHandle(file);
    if (fd < 0) return FailWith(ERROR_INVALID_HANDLE);
    if (buffer == nullptr && bytesToWrite > 0) return FailWith(ERROR_INVALID_PARAMETER);
    if (KernelCallFails(FaultPoint::WriteFile)) return FailWith(ERROR_WRITE_FAULT);

    // A test may make the disk "full" after a number of bytes.
    DWORD allowed = KernelWriteAllowance(bytesToWrite);
    bool limited = allowed < bytesToWrite;

    const auto* in = static_cast<const unsigned char*>(buffer);
    DWORD moved = 0;
    while (moved < allowed) {
        ssize_t put = write(fd, in + moved, allowed - moved);
        if (put < 0) {
            if (errno == EINTR) continue;
            if (bytesWritten != nullptr) *bytesWritten = moved;
            return FailWith(ErrorFromErrno(errno));
        }
        moved += static_cast<DWORD>(put);
    }
    KernelWritten(moved);
    if (bytesWritten != nullptr) *bytesWritten = moved;
    if (limited) return FailWith(ERROR_DISK_FULL);
    return TRUE;
}

DWORD GetFileSize(HANDLE file, LPDWORD fileSizeHigh) {
    int fd = FdFromHandle(file);
    struct stat status;
    if (fd < 0 || fstat(fd, &status) != 0) {
        lastError = fd < 0 ? ERROR_INVALID_HANDLE : ErrorFromErrno(errno);
        return INVALID_FILE_SIZE;
    }
    auto size = static_cast<std::uint64_t>(status.st_size);
    if (fileSizeHigh != nullptr) *fileSizeHigh = static_cast<DWORD>(size >> 32);
    // INVALID_FILE_SIZE is also a valid low part: callers tell by the error.
    lastError = ERROR_SUCCESS;
    return static_cast<DWORD>(size);
}

DWORD SetFilePointer(HANDLE file, LONG distance, LONG* distanceHigh, DWORD moveMethod) {
    int fd = FdFromHandle(file);
    if (fd < 0 || moveMethod > FILE_END) {
        lastError = fd < 0 ? ERROR_INVALID_HANDLE : ERROR_INVALID_PARAMETER;
        return INVALID_SET_FILE_POINTER;
    }
    // Without a high half the distance is a signed 32-bit count.
    std::int64_t move = distanceHigh != nullptr
                            ? static_cast<std::int64_t>((std::uint64_t{static_cast<DWORD>(*distanceHigh)} << 32) |
                                                        static_cast<DWORD>(distance))
                            : std::int64_t{distance};
    int whence = moveMethod == FILE_BEGIN ? SEEK_SET : moveMethod == FILE_CURRENT ? SEEK_CUR : SEEK_END;
    off_t at = lseek(fd, static_cast<off_t>(move), whence);
    if (at < 0) {
        lastError = errno == EINVAL ? ERROR_NEGATIVE_SEEK : ErrorFromErrno(errno);
        return INVALID_SET_FILE_POINTER;
    }
    auto position = static_cast<std::uint64_t>(at);
    if (distanceHigh != nullptr) *distanceHigh = static_cast<LONG>(position >> 32);
    lastError = ERROR_SUCCESS;
    return static_cast<DWORD>(position);
}

BOOL FlushFileBuffers(HANDLE file) {
    int fd = FdFromHandle(file);
    if (fd < 0) return FailWith(ERROR_INVALID_HANDLE);
    int mode = fcntl(fd, F_GETFL);
    if (mode < 0) return FailWith(ErrorFromErrno(errno));
    if ((mode & O_ACCMODE) == O_RDONLY) return FailWith(ERROR_ACCESS_DENIED);
    if (fsync(fd) != 0) return FailWith(ErrorFromErrno(errno));
    return TRUE;
}

BOOL CloseHandle(HANDLE object) {
    if (CloseToken(object)) {
        KernelHandleClosed();
        return TRUE;
    }
    int fd = FdFromHandle(object);
    if (fd < 0) return FailWith(ERROR_INVALID_HANDLE);
    {
        // The descriptor leaves the share table before it is closed, so that
        // a new open given the same number is never mistaken for this one.
        std::lock_guard<std::mutex> hold(shareLock);
        for (auto it = openFiles.begin(); it != openFiles.end(); ++it) {
            if (it->fd == fd) {
                openFiles.erase(it);
                break;
            }
        }
    }
    // close() releases the descriptor even when it reports EINTR; never retry.
    if (close(fd) != 0 && errno == EBADF) return FailWith(ERROR_INVALID_HANDLE);
    KernelHandleClosed();
    return TRUE;
}

DWORD GetFileAttributesA(LPCSTR fileName) {
    struct stat status;
    if (fileName == nullptr) {
        FailWith(ERROR_INVALID_PARAMETER);
        return INVALID_FILE_ATTRIBUTES;
    }
    if (lstat(fileName, &status) != 0) {
        FailWith(errno == ENOENT || errno == ENOTDIR ? ERROR_FILE_NOT_FOUND : ErrorFromErrno(errno));
        return INVALID_FILE_ATTRIBUTES;
    }
    DWORD attributes;
    if (S_ISDIR(status.st_mode)) {
        attributes = FILE_ATTRIBUTE_DIRECTORY;
    } else if (S_ISLNK(status.st_mode)) {
        attributes = FILE_ATTRIBUTE_REPARSE_POINT;
    } else if (S_ISREG(status.st_mode)) {
        attributes = FILE_ATTRIBUTE_NORMAL;
    } else {
        attributes = FILE_ATTRIBUTE_DEVICE;  // a pipe, socket or device
    }
    if (!S_ISLNK(status.st_mode) && access(fileName, W_OK) != 0) {
        attributes = (attributes == FILE_ATTRIBUTE_NORMAL ? 0 : attributes) | FILE_ATTRIBUTE_READONLY;
    }
    lastError = ERROR_SUCCESS;
    return attributes;
}

BOOL DeleteFileA(LPCSTR fileName) {
    if (fileName == nullptr) return FailWith(ERROR_INVALID_PARAMETER);
    std::lock_guard<std::mutex> hold(shareLock);
    struct stat status;
    if (lstat(fileName, &status) != 0) {
        return FailWith(errno == ENOENT || errno == ENOTDIR ? ERROR_FILE_NOT_FOUND : ErrorFromErrno(errno));
    }
    if (S_ISDIR(status.st_mode)) return FailWith(ERROR_ACCESS_DENIED);
    if (!MayRemove(status)) return FailWith(ERROR_SHARING_VIOLATION);
    if (unlink(fileName) != 0) return FailWith(ErrorFromErrno(errno));
    lastError = ERROR_SUCCESS;
    return TRUE;
}

BOOL MoveFileExA(LPCSTR existingFileName, LPCSTR newFileName, DWORD flags) {
    if (existingFileName == nullptr || newFileName == nullptr) return FailWith(ERROR_INVALID_PARAMETER);
    std::lock_guard<std::mutex> hold(shareLock);
    struct stat from;
    if (lstat(existingFileName, &from) != 0) {
        return FailWith(errno == ENOENT || errno == ENOTDIR ? ERROR_FILE_NOT_FOUND : ErrorFromErrno(errno));
    }
    if (!MayRemove(from)) return FailWith(ERROR_SHARING_VIOLATION);
    struct stat to;
    if (lstat(newFileName, &to) == 0) {
        if ((flags & MOVEFILE_REPLACE_EXISTING) == 0) return FailWith(ERROR_ALREADY_EXISTS);
        if (S_ISDIR(to.st_mode)) return FailWith(ERROR_ACCESS_DENIED);
        // A link is replaced itself; whatever it points at is not touched.
        if (!MayRemove(to)) return FailWith(ERROR_SHARING_VIOLATION);
    }
#ifdef __EMSCRIPTEN__
    // The browser's C library has no renameat2. Its files live in the page's
    // memory, where no other process can make the name between the look
    // above and this move.
    int moved = rename(existingFileName, newFileName);
#else
    int moved = (flags & MOVEFILE_REPLACE_EXISTING) != 0
                    ? rename(existingFileName, newFileName)
                    : renameat2(AT_FDCWD, existingFileName, AT_FDCWD, newFileName, RENAME_NOREPLACE);
#endif
    if (moved != 0) return FailWith(errno == EXDEV ? 17u /* ERROR_NOT_SAME_DEVICE */ : ErrorFromErrno(errno));
    lastError = ERROR_SUCCESS;
    return TRUE;
}

DWORD GetCurrentProcessId() { return static_cast<DWORD>(getpid()); }

DWORD FormatMessageA(DWORD flags, LPCVOID /*source*/, DWORD messageId, DWORD /*languageId*/, LPSTR buffer, DWORD size,
                     void* /*arguments*/) {
    if ((flags & FORMAT_MESSAGE_FROM_SYSTEM) == 0 || buffer == nullptr || size == 0) {
        FailWith(ERROR_INVALID_PARAMETER);
        return 0;
    }
    std::string text;
    if (messageId == ERROR_SHARING_VIOLATION) {
        text = "The process cannot access the file because it is being used by another process.";
    } else if (messageId == ERROR_SUCCESS) {
        text = "The operation completed successfully.";
    } else if (int error = ErrnoFor(messageId); error != 0) {
        text = std::strerror(error);
    } else {
        FailWith(317u);  // ERROR_MR_MID_NOT_FOUND: no text for this code
        return 0;
    }
    text += "\r\n";  // system texts end in a line break, as on Windows
    if (text.size() >= size) {
        FailWith(ERROR_INSUFFICIENT_BUFFER);
        return 0;
    }
    std::memcpy(buffer, text.c_str(), text.size() + 1);
    lastError = ERROR_SUCCESS;
    return static_cast<DWORD>(text.size());
}

// Looks up exactly the path given; nothing in g00kit searches with wildcards.
HANDLE FindFirstFileA(LPCSTR fileName, LPWIN32_FIND_DATAA findData) {
    if (fileName == nullptr || findData == nullptr) {
        FailWith(ERROR_INVALID_PARAMETER);
        return INVALID_HANDLE_VALUE;
    }
    std::size_t length = std::strlen(fileName);
    // As on Windows, a path that ends in the separator names no entry.
    if (length == 0 || fileName[length - 1] == kPathSeparator) {
        FailWith(ERROR_FILE_NOT_FOUND);
        return INVALID_HANDLE_VALUE;
    }
    struct stat status;
    if (stat(fileName, &status) != 0) {
        FailWith(errno == ENOENT || errno == ENOTDIR ? ERROR_FILE_NOT_FOUND : ErrorFromErrno(errno));
        return INVALID_HANDLE_VALUE;
    }
    std::memset(findData, 0, sizeof *findData);
    findData->dwFileAttributes = S_ISDIR(status.st_mode) ? FILE_ATTRIBUTE_DIRECTORY : FILE_ATTRIBUTE_NORMAL;
    if (access(fileName, W_OK) != 0) findData->dwFileAttributes |= FILE_ATTRIBUTE_READONLY;
    auto size = static_cast<std::uint64_t>(status.st_size);
    findData->nFileSizeHigh = static_cast<DWORD>(size >> 32);
    findData->nFileSizeLow = static_cast<DWORD>(size);
    findData->ftCreationTime = FileTimeFrom(status.st_ctim);
    findData->ftLastAccessTime = FileTimeFrom(status.st_atim);
    findData->ftLastWriteTime = FileTimeFrom(status.st_mtim);
    const char* name = std::strrchr(fileName, kPathSeparator);
    name = name != nullptr ? name + 1 : fileName;
    std::strncpy(findData->cFileName, name, MAX_PATH - 1);

    auto* handle = new (std::nothrow) FindHandle;
    if (handle == nullptr) {
        FailWith(ERROR_NOT_ENOUGH_MEMORY);
        return INVALID_HANDLE_VALUE;
    }
    KernelHandleOpened();
    lastError = ERROR_SUCCESS;
    return handle;
}

BOOL FindClose(HANDLE findFile) {
    auto* handle = static_cast<FindHandle*>(findFile);
    if (handle == nullptr || findFile == INVALID_HANDLE_VALUE || handle->magic != FindHandle::kMagic) {
        return FailWith(ERROR_INVALID_HANDLE);
    }
    handle->magic = 0;
    delete handle;
    KernelHandleClosed();
    return TRUE;
}

BOOL CreateDirectoryA(LPCSTR pathName, LPSECURITY_ATTRIBUTES /*securityAttributes*/) {
    if (pathName == nullptr) return FailWith(ERROR_INVALID_PARAMETER);
    if (mkdir(pathName, 0777) != 0) {
        return FailWith(errno == ENOENT ? ERROR_PATH_NOT_FOUND : ErrorFromErrno(errno));
    }
    lastError = ERROR_SUCCESS;
    return TRUE;
}

// ---------------------------------------------------------------------------
// Security. There is one user, this process's, and one question access(2)
// answers: may it read, write, execute. A token only stands for that user;
// the check itself wants an impersonation token, as on Windows.

HANDLE GetCurrentProcess() { return reinterpret_cast<HANDLE>(static_cast<LONG_PTR>(-1)); }

BOOL OpenProcessToken(HANDLE process, DWORD /*desiredAccess*/, PHANDLE token) {
    if (token == nullptr) return FailWith(ERROR_INVALID_PARAMETER);
    if (process != GetCurrentProcess()) return FailWith(ERROR_INVALID_HANDLE);
    *token = NewToken(false);
    if (*token == nullptr) return FailWith(ERROR_NOT_ENOUGH_MEMORY);
    KernelHandleOpened();
    lastError = ERROR_SUCCESS;
    return TRUE;
}

BOOL DuplicateToken(HANDLE existingToken, SECURITY_IMPERSONATION_LEVEL level, PHANDLE duplicateToken) {
    if (duplicateToken == nullptr || level < SecurityAnonymous || level > SecurityDelegation) {
        return FailWith(ERROR_INVALID_PARAMETER);
    }
    if (!IsLiveToken(existingToken, nullptr)) return FailWith(ERROR_INVALID_HANDLE);
    *duplicateToken = NewToken(true);
    if (*duplicateToken == nullptr) return FailWith(ERROR_NOT_ENOUGH_MEMORY);
    KernelHandleOpened();
    lastError = ERROR_SUCCESS;
    return TRUE;
}

BOOL GetFileSecurityA(LPCSTR fileName, SECURITY_INFORMATION /*requested*/, PSECURITY_DESCRIPTOR descriptor,
                      DWORD length, LPDWORD lengthNeeded) {
    if (fileName == nullptr || lengthNeeded == nullptr) return FailWith(ERROR_INVALID_PARAMETER);
    struct stat status;
    if (stat(fileName, &status) != 0) {
        return FailWith(errno == ENOENT || errno == ENOTDIR ? ERROR_FILE_NOT_FOUND : ErrorFromErrno(errno));
    }
    *lengthNeeded = sizeof(PosixSecurityDescriptor);
    if (descriptor == nullptr || length < sizeof(PosixSecurityDescriptor)) return FailWith(ERROR_INSUFFICIENT_BUFFER);
    PosixSecurityDescriptor record{PosixSecurityDescriptor::kMagic, kAlwaysAllowed};
    if (access(fileName, R_OK) == 0) record.allowed |= kReadRights;
    if (access(fileName, W_OK) == 0 && !KernelWriteDenied(fileName)) record.allowed |= kWriteRights;
    if (access(fileName, X_OK) == 0) record.allowed |= kExecuteRights;
    std::memcpy(descriptor, &record, sizeof record);
    lastError = ERROR_SUCCESS;
    return TRUE;
}

void MapGenericMask(ACCESS_MASK* accessMask, PGENERIC_MAPPING mapping) {
    if (accessMask == nullptr || mapping == nullptr) return;
    ACCESS_MASK mask = *accessMask;
    if ((mask & GENERIC_READ) != 0) mask |= mapping->GenericRead;
    if ((mask & GENERIC_WRITE) != 0) mask |= mapping->GenericWrite;
    if ((mask & GENERIC_EXECUTE) != 0) mask |= mapping->GenericExecute;
    if ((mask & GENERIC_ALL) != 0) mask |= mapping->GenericAll;
    *accessMask = mask & ~(GENERIC_READ | GENERIC_WRITE | GENERIC_EXECUTE | GENERIC_ALL);
}

BOOL AccessCheck(PSECURITY_DESCRIPTOR descriptor, HANDLE clientToken, DWORD desiredAccess, PGENERIC_MAPPING mapping,
                 PPRIVILEGE_SET privilegeSet, LPDWORD privilegeSetLength, LPDWORD grantedAccess, LPBOOL accessStatus) {
    if (mapping == nullptr || privilegeSet == nullptr || privilegeSetLength == nullptr || grantedAccess == nullptr ||
        accessStatus == nullptr) {
        return FailWith(ERROR_INVALID_PARAMETER);
    }
    PosixSecurityDescriptor record{};
    if (descriptor != nullptr) std::memcpy(&record, descriptor, sizeof record);
    if (record.magic != PosixSecurityDescriptor::kMagic) return FailWith(kErrorInvalidSecurityDescriptor);
    bool impersonation = false;
    if (!IsLiveToken(clientToken, &impersonation)) return FailWith(ERROR_INVALID_HANDLE);
    if (!impersonation) return FailWith(kErrorNoImpersonationToken);
    if ((desiredAccess & (GENERIC_READ | GENERIC_WRITE | GENERIC_EXECUTE | GENERIC_ALL)) != 0) {
        return FailWith(ERROR_GENERIC_NOT_MAPPED);
    }
    if (*privilegeSetLength < sizeof(PRIVILEGE_SET)) {
        *privilegeSetLength = sizeof(PRIVILEGE_SET);
        return FailWith(ERROR_INSUFFICIENT_BUFFER);
    }
    privilegeSet->PrivilegeCount = 0;
    privilegeSet->Control = 0;
    bool granted = (desiredAccess & ~record.allowed) == 0;
    *grantedAccess = granted ? desiredAccess : 0;
    *accessStatus = granted ? TRUE : FALSE;
    lastError = granted ? ERROR_SUCCESS : ERROR_ACCESS_DENIED;
    return TRUE;
}

// ---------------------------------------------------------------------------
// The executable.

HMODULE GetModuleHandleA(LPCSTR moduleName) {
    static char module;
    if (moduleName != nullptr) {
        lastError = 126;  // ERROR_MOD_NOT_FOUND: there are no other modules
        return nullptr;
    }
    return reinterpret_cast<HMODULE>(&module);
}

DWORD GetModuleFileNameA(HMODULE module, LPSTR fileName, DWORD size) {
    if (module != nullptr && module != GetModuleHandleA(nullptr)) {
        lastError = 126;
        return 0;
    }
    if (KernelCallFails(FaultPoint::ModuleFileName)) {
        lastError = ERROR_ACCESS_DENIED;
        return 0;
    }
    std::string path;
    if (!KernelModuleFileOverride(&path)) {
        char buffer[PATH_MAX];
        ssize_t length = readlink("/proc/self/exe", buffer, sizeof buffer - 1);
        if (length <= 0) {
            lastError = ErrorFromErrno(errno);
            return 0;
        }
        path.assign(buffer, static_cast<std::size_t>(length));
    }
    if (fileName == nullptr || size == 0) {
        lastError = ERROR_INSUFFICIENT_BUFFER;
        return 0;
    }
    // Too small: as many characters as fit with the zero, and the size back.
    if (path.size() >= size) {
        std::memcpy(fileName, path.data(), size - 1);
        fileName[size - 1] = '\0';
        lastError = ERROR_INSUFFICIENT_BUFFER;
        return size;
    }
    std::memcpy(fileName, path.c_str(), path.size() + 1);
    lastError = ERROR_SUCCESS;
    return static_cast<DWORD>(path.size());
}

// ---------------------------------------------------------------------------
// 8-bit strings. A null pointer gives 0 or NULL, never a crash.

int lstrlenA(LPCSTR string) {
    if (string == nullptr) return 0;
    std::size_t length = std::strlen(string);
    return length > INT_MAX ? INT_MAX : static_cast<int>(length);
}

LPSTR lstrcpyA(LPSTR destination, LPCSTR source) {
    if (destination == nullptr || source == nullptr) return nullptr;
    std::memmove(destination, source, std::strlen(source) + 1);
    return destination;
}

LPSTR lstrcatA(LPSTR destination, LPCSTR source) {
    if (destination == nullptr || source == nullptr) return nullptr;
    std::size_t length = std::strlen(destination);
    std::memmove(destination + length, source, std::strlen(source) + 1);
    return destination;
}
