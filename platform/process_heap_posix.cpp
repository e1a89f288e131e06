// HeapAlloc and HeapFree as the programs have them: the allocator and nothing
// else (the test build's own pair also fails and counts on request).
#include "platform/kernel_seams.h"

LPVOID HeapAlloc(HANDLE heap, DWORD flags, std::size_t bytes) {
    if (heap == nullptr) return nullptr;
    void* block = PosixHeapTake(flags, bytes);
    if (block == nullptr) SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return block;
}

BOOL HeapFree(HANDLE heap, DWORD /*flags*/, LPVOID memory) {
    if (heap == nullptr) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    PosixHeapGive(memory);
    return TRUE;
}
