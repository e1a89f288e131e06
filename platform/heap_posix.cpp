// The process heap's allocator: the C allocator. HeapAlloc and HeapFree
// stand on it in the programs (process_heap_posix.cpp) and in the test build.
#include <cstdlib>

#include "platform/kernel_seams.h"

HANDLE GetProcessHeap() {
    static int processHeap;
    return &processHeap;
}

void* PosixHeapTake(DWORD flags, std::size_t bytes) {
    std::size_t size = bytes == 0 ? 1 : bytes;
    return (flags & HEAP_ZERO_MEMORY) != 0 ? std::calloc(1, size) : std::malloc(size);
}

void PosixHeapGive(void* block) { std::free(block); }
