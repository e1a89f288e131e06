#include "convert/source_file.h"

HANDLE OpenSourceFile(const char* path) {
    return CreateFileA(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
}

ConvertResult ReadWholeSource(HANDLE file, WholeSource* source) {
    *source = WholeSource{};
    DWORD sizeHigh = 0;
    SetLastError(ERROR_SUCCESS);
    DWORD size = GetFileSize(file, &sizeHigh);
    if ((size == INVALID_FILE_SIZE && GetLastError() != ERROR_SUCCESS) || sizeHigh != 0) return ReadFailed;
    HeapBlock block(size);
    if (block.Get() == nullptr) return NoMemory;
    DWORD got = 0;
    if (!ReadFile(file, block.Get(), size, &got, nullptr) || got != size) return InternalError;
    source->block = std::move(block);
    source->size = size;
    return Ok;
}
