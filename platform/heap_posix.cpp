// The process heap's allocator: the C allocator. HeapAlloc and HeapFree
// stand on it in the programs (process_heap_posix.cpp) and in the test build.
#include <sys/mman.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>

#include "platform/kernel_seams.h"

namespace {

// Blocks of 1 MiB and more (a picture, a whole source) start on a 2 MiB
// boundary and are offered huge pages: a fresh picture of 16 MiB then costs 8
// page faults instead of 4096, which is a fifth of the time of a whole BMP
// conversion. They are ordinary allocator blocks, given back with free().
constexpr std::size_t kHugeBlockBytes = std::size_t{1} << 20;
constexpr std::size_t kHugePageBytes = std::size_t{2} << 20;

void* TakeHugeBlock(std::size_t size, bool zero) {
    void* block = nullptr;
    if (posix_memalign(&block, kHugePageBytes, size) != 0) return nullptr;
    // Only whole pages of the block itself are advised; advice is a hint,
    // and a kernel without huge pages ignores it.
    const long pageBytes = sysconf(_SC_PAGESIZE);
    std::size_t advised =
        pageBytes > 0 ? size / static_cast<std::size_t>(pageBytes) * static_cast<std::size_t>(pageBytes) : 0;
    if (advised > 0) madvise(block, advised, MADV_HUGEPAGE);
    if (zero) std::memset(block, 0, size);
    return block;
}

}  // namespace

HANDLE GetProcessHeap() {
    static int processHeap;
    return &processHeap;
}

void* PosixHeapTake(DWORD flags, std::size_t bytes) {
    std::size_t size = bytes == 0 ? 1 : bytes;
    const bool zero = (flags & HEAP_ZERO_MEMORY) != 0;
    if (size >= kHugeBlockBytes) return TakeHugeBlock(size, zero);
    return zero ? std::calloc(1, size) : std::malloc(size);
}

void PosixHeapGive(void* block) { std::free(block); }
