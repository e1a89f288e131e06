// The kernel's seams: the few places where a test build steps into the
// kernel's calls, to make one fail on purpose, to end a write early as a full
// disk would, to count open handles, to stand in for the executable's path
// and to deny writing to a folder; and the allocator under HeapAlloc.
//
// Every program links exactly one unit that defines the seams and HeapAlloc
// with HeapFree: the programs link g00kit_platform_product (the seams do
// nothing, HeapAlloc only allocates), the tests link the test platform
// (tests/support/test_platform_posix.cpp), which fails and counts on request.
#pragma once

#include <cstddef>
#include <string>

#include "platform/win32.h"

// The kinds of call a test build can make fail.
enum class FaultPoint { HeapAlloc, CreateFile, ReadFile, WriteFile, ModuleFileName, Count };

// True when this call of that kind is to fail.
bool KernelCallFails(FaultPoint point);

// How many of `bytes` bytes a WriteFile call may move before it fails as on a
// full disk (`bytes` when there is no limit), and what it then moved.
DWORD KernelWriteAllowance(DWORD bytes);
void KernelWritten(DWORD moved);

// A file or search handle was opened or closed.
void KernelHandleOpened();
void KernelHandleClosed();

// True, with the path, when the executable's path is to be reported as
// `path` instead of the real one.
bool KernelModuleFileOverride(std::string* path);

// True when the access check is to deny writing to `path` whatever access(2)
// says (which grants everything to root).
bool KernelWriteDenied(const char* path);

// The allocator under HeapAlloc: a block of at least one byte (a request of 0
// bytes still gives a real block that must be freed), zeroed when `flags`
// holds HEAP_ZERO_MEMORY; null when none can be had. PosixHeapGive takes
// null.
void* PosixHeapTake(DWORD flags, std::size_t bytes);
void PosixHeapGive(void* block);
