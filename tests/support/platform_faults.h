// The test build's hold on the POSIX platform layer: make a later call fail
// on purpose, and count what is still held, so tests can walk every failure
// path and show that it gives everything back. The test platform
// (test_platform_posix.cpp) provides these through the kernel's seams, and
// on Windows test_platform_windows.cpp through the test program's import
// table; the programs link none of it.
#pragma once

#include <cstdint>

#include "platform/kernel_seams.h"

// The call of that kind after `callsToPass` successful ones fails (once, or
// from then on when `sticky`). A negative count turns the fault off.
void PlatformInjectFault(FaultPoint point, long callsToPass, bool sticky = false);
void PlatformClearFaults();

// Limits the bytes one WriteFile call may move before it reports failure,
// as a full disk would: the call writes that much and then fails.
void PlatformLimitWriteBytes(long long bytesBeforeFailure);  // negative: no limit

// Blocks taken from the process heap and not yet given back, and open file
// and search handles. Meant for single-threaded tests.
long PlatformLiveHeapBlocks();
long PlatformOpenHandles();

// The most bytes held in process-heap blocks at one time since the last
// reset (the allocator's usable size of each block), so a test can show that
// a conversion takes memory in proportion to its image.
unsigned long long PlatformPeakHeapBytes();
void PlatformResetPeakHeapBytes();  // the peak becomes what is held now

// Fills every block taken without HEAP_ZERO_MEMORY with `value` (0 to 255),
// so a test can show that no result depends on what a fresh block held. A
// negative value leaves new blocks as the allocator gives them.
void PlatformFillNewHeapBlocks(int value);

// Makes GetModuleFileNameA(NULL, ...) report this path instead of the real
// executable's, so a test can put the tool's output folder where it likes.
// A null or empty path restores the real one.
void PlatformSetModuleFileName(const char* path);

#if !defined(_WIN32)
// Makes the access check deny writing to this one path (a folder, with or
// without its trailing separator), as it would for an ordinary user on a
// folder of root's: the tests run as root on CI, where access(2) grants
// every write. A null or empty path lifts it; PlatformClearFaults does too.
void PlatformDenyWriting(const char* path);
#endif
