/*
 * Opens source files and copies them whole into a heap block, giving each failed open or read a
 * result code and a noted cause. The readers that take a path run one chain: open, hand the handle
 * to a HeldFile, then read. The read begins wherever the file pointer stands, so a handle that has
 * already been read from must be rewound first. Writing goes straight to the output code.
 */
#include "convert/source_file.h"

#include "output/output_file.h"

HANDLE OpenSourceFile(const char* path, FailureReason* reason) {
    HANDLE file =
        CreateFileA(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
    if (file == INVALID_HANDLE_VALUE) NoteFailure(reason, GetLastError(), path);
    return file;
}

bool RewindSourceFile(HANDLE file, const char* path, FailureReason* reason) {
    if (SetFilePointer(file, 0, nullptr, FILE_BEGIN) != INVALID_SET_FILE_POINTER) return true;
    NoteFailure(reason, GetLastError(), path);
    return false;
}

ConvertResult ReadWholeSource(HANDLE file, WholeSource* source, FailureReason* reason) {
    *source = WholeSource{};
    DWORD sizeHigh = 0;
    // INVALID_FILE_SIZE (0xFFFFFFFF) is also a possible low half of a real size, so only the last
    // error tells the two apart. It is cleared first so that an older error is not taken for this
    // call's.
    SetLastError(ERROR_SUCCESS);
    DWORD size = GetFileSize(file, &sizeHigh);
    if (size == INVALID_FILE_SIZE && GetLastError() != ERROR_SUCCESS) {
        NoteFailure(reason, GetLastError(), nullptr);
        return ConvertResult::ReadFailed;
    }
    if (sizeHigh != 0) {
        NoteFailure(reason, ERROR_SUCCESS, nullptr, "The file is 4 GiB or larger");
        return ConvertResult::ReadFailed;
    }
    HeapBlock block(size);
    if (block.Get() == nullptr) return ConvertResult::NoMemory;
    DWORD got = 0;
    if (!ReadFile(file, block.Get(), size, &got, nullptr)) {
        NoteFailure(reason, GetLastError(), nullptr);
        return ConvertResult::InternalError;
    }
    if (got != size) {
        NoteFailure(reason, ERROR_SUCCESS, nullptr, "The file became shorter while it was read");
        return ConvertResult::InternalError;
    }
    // Handed over only after a complete read, so each failure above leaves `source` empty, as it
    // was reset on entry.
    source->block = std::move(block);
    source->size = size;
    return ConvertResult::Ok;
}

ConvertResult ReadSourceFile(const char* path, WholeSource* source, FailureReason* reason) {
    HeldFile held;  // closed again on return
    return ReadHeldSource(path, source, &held, reason);
}

bool WriteSourceFile(const char* path, const void* data, std::size_t size, FailureReason* reason) {
    return WriteOutputFile(path, data, size, reason);
}

ConvertResult ReadHeldSource(const char* path, WholeSource* source, HeldFile* held, FailureReason* reason) {
    *source = WholeSource{};
    *held = HeldFile(OpenSourceFile(path, reason));
    if (held->Get() == INVALID_HANDLE_VALUE) return ConvertResult::ReadFailed;
    return ReadWholeSource(held->Get(), source, reason);
}
