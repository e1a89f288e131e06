#include "output/output_file.h"

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "core/path.h"

namespace {

// Tells apart the temporary files of one process; the process id tells apart
// those of two processes writing into one folder. CREATE_NEW settles any
// remaining clash (a name left behind by a killed run): the next number is
// tried.
std::atomic<unsigned> temporarySerial{0};
constexpr int kNameAttempts = 64;

const char kTooLong[] = "The path is longer than the 260-byte limit";

bool FailWith(DWORD error) {
    SetLastError(error);
    return false;
}

// Fails with `error`, noting it in `reason` with `path` and, where the
// system's text would not say it plainly, our own words.
bool Refuse(FailureReason* reason, DWORD error, const char* path, const char* detail = nullptr) {
    NoteFailure(reason, error, path, detail);
    return FailWith(error);
}

// ".NAME.PID-N.tmp" beside the final file; when that is too long for
// MAX_PATH, the shorter ".PID-N.tmp". False when neither fits.
bool FormTemporaryPath(const char* finalPath, unsigned serial, char* out) {
    const int lastSeparator = FindLastChar(finalPath, kPathSeparator);
    const std::size_t folderLength = lastSeparator < 0 ? 0 : static_cast<std::size_t>(lastSeparator) + 1;
    const char* name = finalPath + folderLength;
    const unsigned long process = GetCurrentProcessId();
    int length = std::snprintf(out, MAX_PATH, "%.*s.%s.%lu-%u.tmp", static_cast<int>(folderLength), finalPath, name,
                               process, serial);
    if (length > 0 && length < MAX_PATH) return true;
    length =
        std::snprintf(out, MAX_PATH, "%.*s.%lu-%u.tmp", static_cast<int>(folderLength), finalPath, process, serial);
    return length > 0 && length < MAX_PATH;
}

// What stands at the final path now. Only a regular file (or a link, which
// the move replaces itself) may be replaced. A folder is never replaced, and
// a pipe or device never written to, and both are refused before any work is
// done. A file held open without sharing its removal (the very source being
// converted, when it has the output's name) cannot be replaced either: that
// is found now, not after the whole picture was compressed.
bool FinalPathTakesAFile(const char* finalPath, FailureReason* reason) {
    DWORD attributes = GetFileAttributesA(finalPath);
    if (attributes == INVALID_FILE_ATTRIBUTES) return true;  // nothing there (or nothing we can see)
    if ((attributes & FILE_ATTRIBUTE_DIRECTORY) != 0)
        return Refuse(reason, ERROR_ACCESS_DENIED, finalPath, "Is a folder");
    if ((attributes & FILE_ATTRIBUTE_DEVICE) != 0) {
        return Refuse(reason, ERROR_ACCESS_DENIED, finalPath, "Is a pipe or device, not a file");
    }
    if ((attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) return true;
    HANDLE held = CreateFileA(finalPath, DELETE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                              OPEN_EXISTING, 0, nullptr);
    if (held != INVALID_HANDLE_VALUE) {
        CloseHandle(held);
        return true;
    }
    // Any other reason to fail here is met again, and reported, by the move.
    if (GetLastError() != ERROR_SHARING_VIOLATION) return true;
    return Refuse(reason, ERROR_SHARING_VIOLATION, finalPath, "Is open as a source being read");
}

void Clear(OutputFile* file) {
    file->handle = INVALID_HANDLE_VALUE;
    file->finalPath[0] = '\0';
    file->temporaryPath[0] = '\0';
}

}  // namespace

OutputFile::~OutputFile() { DiscardOutputFile(this); }

bool OpenOutputFile(const char* finalPath, OutputFile* file, FailureReason* reason) {
    if (file == nullptr) return FailWith(ERROR_INVALID_PARAMETER);
    DiscardOutputFile(file);
    if (finalPath == nullptr) return FailWith(ERROR_INVALID_PARAMETER);
    const std::size_t length = std::strlen(finalPath);
    if (length >= MAX_PATH) return Refuse(reason, ERROR_FILENAME_EXCED_RANGE, finalPath, kTooLong);
    if (length == 0 || finalPath[length - 1] == kPathSeparator)
        return Refuse(reason, ERROR_INVALID_PARAMETER, finalPath);
    if (!FinalPathTakesAFile(finalPath, reason)) return false;

    for (int attempt = 0; attempt < kNameAttempts; ++attempt) {
        char temporaryPath[MAX_PATH];
        if (!FormTemporaryPath(finalPath, temporarySerial.fetch_add(1), temporaryPath)) {
            return Refuse(reason, ERROR_FILENAME_EXCED_RANGE, finalPath, kTooLong);
        }
        HANDLE handle = CreateFileA(temporaryPath, GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_NEW,
                                    FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
        if (handle != INVALID_HANDLE_VALUE) {
            file->handle = handle;
            std::memcpy(file->finalPath, finalPath, length + 1);
            std::memcpy(file->temporaryPath, temporaryPath, std::strlen(temporaryPath) + 1);
            return true;
        }
        DWORD error = GetLastError();
        // The folder's own error (missing, read-only, full) is the output's.
        if (error != ERROR_ALREADY_EXISTS && error != ERROR_FILE_EXISTS) return Refuse(reason, error, finalPath);
    }
    return Refuse(reason, ERROR_ALREADY_EXISTS, finalPath);
}

bool CommitOutputFile(OutputFile* file, FailureReason* reason) {
    if (file == nullptr || file->handle == INVALID_HANDLE_VALUE) return FailWith(ERROR_INVALID_HANDLE);
    // Flushed before the move, so that the final name never stands for data
    // still on its way to the disk.
    bool done = FlushFileBuffers(file->handle) != FALSE;
    DWORD error = GetLastError();
    if (!CloseHandle(file->handle) && done) {
        done = false;
        error = GetLastError();
    }
    file->handle = INVALID_HANDLE_VALUE;
    if (done) {
        done = MoveFileExA(file->temporaryPath, file->finalPath, MOVEFILE_REPLACE_EXISTING) != FALSE;
        error = GetLastError();
    }
    if (!done) {
        NoteFailure(reason, error, file->finalPath);
        DeleteFileA(file->temporaryPath);
    }
    Clear(file);
    SetLastError(done ? ERROR_SUCCESS : error);
    return done;
}

void DiscardOutputFile(OutputFile* file) {
    if (file == nullptr) return;
    DWORD error = GetLastError();
    if (file->handle != INVALID_HANDLE_VALUE) CloseHandle(file->handle);
    if (file->temporaryPath[0] != '\0') DeleteFileA(file->temporaryPath);
    Clear(file);
    SetLastError(error);
}

bool WriteOutputFile(const char* path, const void* data, std::size_t size, FailureReason* reason) {
    OutputFile file;
    return OpenOutputFile(path, &file, reason) && WriteOutputData(&file, data, size, reason) &&
           CommitOutputFile(&file, reason);
}

bool WriteOutputData(OutputFile* file, const void* data, std::size_t size, FailureReason* reason) {
    if (WriteOutputBytes(file->handle, data, size)) return true;
    DWORD error = GetLastError();
    NoteFailure(reason, error != ERROR_SUCCESS ? error : ERROR_HANDLE_DISK_FULL, file->finalPath);
    return false;
}

bool WriteOutputBytes(HANDLE file, const void* data, std::size_t size) {
    const auto* bytes = static_cast<const std::uint8_t*>(data);
    while (size > 0) {
        const DWORD piece = size > 0x40000000u ? 0x40000000u : static_cast<DWORD>(size);
        DWORD written = 0;
        if (!WriteFile(file, bytes, piece, &written, nullptr)) return false;
        if (written != piece) {
            SetLastError(ERROR_HANDLE_DISK_FULL);
            return false;
        }
        bytes += piece;
        size -= piece;
    }
    return true;
}
