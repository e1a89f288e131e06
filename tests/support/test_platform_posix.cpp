// The test build's side of the kernel's seams (platform/kernel_seams.h) and
// its HeapAlloc and HeapFree: calls fail on request, writes stop at a limit,
// and heap blocks and handles are counted, for the hooks of
// platform_faults.h. Linked into every test program in place of the
// programs' g00kit_platform_product.
#include <malloc.h>

#include <array>
#include <atomic>
#include <cstring>
#include <mutex>
#include <string>

#include "platform/kernel_seams.h"
#include "tests/support/platform_faults.h"

namespace {

// One fault point's countdown. With callsToPass at 2, two calls pass and the third fails; at 0 the
// next call fails. A sticky fault stays at 0 and goes on failing, any other disarms itself after
// one failure.
struct Fault {
    std::atomic<long> callsToPass{-1};  // negative: disarmed
    std::atomic<bool> sticky{false};
};
std::array<Fault, static_cast<std::size_t>(FaultPoint::Count)> faults;
// Bytes that may still be written, counted down as writes succeed; negative means no limit.
std::atomic<long long> writeByteLimit{-1};
std::atomic<long> liveHeapBlocks{0};
std::atomic<long> openHandles{0};
std::atomic<unsigned long long> heldHeapBytes{0};
std::atomic<unsigned long long> peakHeapBytes{0};
std::atomic<int> newHeapBlockFill{-1};

// Guards the two strings below, which unlike the counters cannot be atomic.
std::mutex moduleMutex;
std::string moduleFileOverride;  // empty: the real executable
std::string writeDeniedPath;     // empty: access(2) decides alone

// A path without its trailing separators, so "dir/" and "dir" are one.
std::string WithoutTrailingSeparators(std::string path) {
    while (path.size() > 1 && path.back() == '/') path.pop_back();
    return path;
}

// Counts the allocator's usable size, which may exceed the size asked for. The block must still be
// allocated, because its size is read from the allocator both when it is taken and when it is
// given back.
void CountHeapBytes(void* block, bool taken) {
    unsigned long long bytes = malloc_usable_size(block);
    if (!taken) {
        heldHeapBytes.fetch_sub(bytes, std::memory_order_relaxed);
        return;
    }
    unsigned long long held = heldHeapBytes.fetch_add(bytes, std::memory_order_relaxed) + bytes;
    unsigned long long peak = peakHeapBytes.load(std::memory_order_relaxed);
    // A failed exchange reloads `peak` with the current value, so the loop ends once this thread
    // has raised the peak or another has stored one at least as high.
    while (held > peak && !peakHeapBytes.compare_exchange_weak(peak, held, std::memory_order_relaxed)) {}
}

}  // namespace

// ---------------------------------------------------------------------------
// The seams.

bool KernelCallFails(FaultPoint point) {
    Fault& fault = faults[static_cast<std::size_t>(point)];
    long remaining = fault.callsToPass.load(std::memory_order_relaxed);
    if (remaining < 0) return false;
    if (remaining > 0) {
        fault.callsToPass.fetch_sub(1, std::memory_order_relaxed);
        return false;
    }
    if (!fault.sticky.load(std::memory_order_relaxed)) fault.callsToPass.store(-1);
    return true;
}

// Tells the write how many of `bytes` it may move; KernelWritten then takes off what was moved.
// With a limit of 10, a write of 25 is allowed 10, and after KernelWritten(10) the next write is
// allowed 0.
DWORD KernelWriteAllowance(DWORD bytes) {
    long long limit = writeByteLimit.load();
    if (limit >= 0 && static_cast<unsigned long long>(limit) < bytes) return static_cast<DWORD>(limit);
    return bytes;
}

void KernelWritten(DWORD moved) {
    long long limit = writeByteLimit.load();
    if (limit >= 0) writeByteLimit.store(limit - static_cast<long long>(moved));
}

void KernelHandleOpened() { openHandles.fetch_add(1); }
void KernelHandleClosed() { openHandles.fetch_sub(1); }

bool KernelModuleFileOverride(std::string* path) {
    std::lock_guard<std::mutex> lock(moduleMutex);
    if (moduleFileOverride.empty()) return false;
    *path = moduleFileOverride;
    return true;
}

// Both sides are compared without trailing separators, but otherwise as plain text, so another
// spelling of the same folder does not match.
bool KernelWriteDenied(const char* path) {
    std::lock_guard<std::mutex> lock(moduleMutex);
    return !writeDeniedPath.empty() && path != nullptr && WithoutTrailingSeparators(path) == writeDeniedPath;
}

// ---------------------------------------------------------------------------
// The process heap, counted.

LPVOID HeapAlloc(HANDLE heap, DWORD flags, std::size_t bytes) {
    // Tested before the fault, so a call without a heap does not use up the countdown.
    if (heap == nullptr) return nullptr;
    if (KernelCallFails(FaultPoint::HeapAlloc)) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    void* block = PosixHeapTake(flags, bytes);
    if (block == nullptr) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    int fill = newHeapBlockFill.load(std::memory_order_relaxed);
    // Makes code that relies on fresh memory being zero show itself. Blocks requested with
    // HEAP_ZERO_MEMORY keep their promised zeros.
    if (fill >= 0 && (flags & HEAP_ZERO_MEMORY) == 0) std::memset(block, fill, bytes == 0 ? 1 : bytes);
    liveHeapBlocks.fetch_add(1, std::memory_order_relaxed);
    CountHeapBytes(block, true);
    return block;
}

BOOL HeapFree(HANDLE heap, DWORD /*flags*/, LPVOID memory) {
    if (heap == nullptr) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    if (memory == nullptr) return TRUE;
    // Has to come before PosixHeapGive, as the size of a freed block can no longer be asked for.
    CountHeapBytes(memory, false);
    PosixHeapGive(memory);
    liveHeapBlocks.fetch_sub(1, std::memory_order_relaxed);
    return TRUE;
}

// ---------------------------------------------------------------------------
// The hooks.

void PlatformInjectFault(FaultPoint point, long callsToPass, bool sticky) {
    Fault& fault = faults[static_cast<std::size_t>(point)];
    fault.sticky.store(sticky);
    // Stored last, so that the fault is armed only once its stickiness is set.
    fault.callsToPass.store(callsToPass < 0 ? -1 : callsToPass);
}

// Ends the faults, the write limit and the denied path. The heap fill, the module file override
// and the counters stay as they are.
void PlatformClearFaults() {
    for (Fault& fault : faults) {
        fault.callsToPass.store(-1);
        fault.sticky.store(false);
    }
    writeByteLimit.store(-1);
    PlatformDenyWriting(nullptr);
}

void PlatformLimitWriteBytes(long long bytesBeforeFailure) {
    writeByteLimit.store(bytesBeforeFailure < 0 ? -1 : bytesBeforeFailure);
}

long PlatformLiveHeapBlocks() { return liveHeapBlocks.load(); }
long PlatformOpenHandles() { return openHandles.load(); }
unsigned long long PlatformPeakHeapBytes() { return peakHeapBytes.load(); }
// The new peak starts from what is held now, not from zero, so a later peak still includes blocks
// that were already live.
void PlatformResetPeakHeapBytes() { peakHeapBytes.store(heldHeapBytes.load()); }
void PlatformFillNewHeapBlocks(int value) { newHeapBlockFill.store(value < 0 ? -1 : value & 0xFF); }

void PlatformSetModuleFileName(const char* path) {
    std::lock_guard<std::mutex> lock(moduleMutex);
    moduleFileOverride = path != nullptr ? path : "";
}

void PlatformDenyWriting(const char* path) {
    std::lock_guard<std::mutex> lock(moduleMutex);
    writeDeniedPath = path != nullptr && *path != '\0' ? WithoutTrailingSeparators(path) : "";
}
