// Reading a source file: the one way ConvertEntry and `g00kit info` open a
// source and take it whole into memory, so both answer a missing, unreadable
// or oversized file alike; and writing one, as `g00kit encode` makes it.
#pragma once

#include <cstddef>
#include <cstdint>

#include "core/bytes.h"
#include "core/convert_result.h"
#include "core/heap_block.h"
#include "platform/win32.h"

// Opens `path` for reading, shared for reading, with the sequential-scan
// hint; INVALID_HANDLE_VALUE when it cannot be opened.
HANDLE OpenSourceFile(const char* path);

// The whole source in a block of the process heap that the holder owns.
struct WholeSource {
    HeapBlock block;
    std::uint32_t size = 0;

    ByteView View() const { return ByteView{block.Get(), size}; }
};

// Moves the open source `file` (named `path`) back to its start, so that one
// open can serve the memory prediction, the probe and the whole read. False,
// with the failure noted, when it cannot be moved.
bool RewindSourceFile(HANDLE file, const char* path);

// Reads all of the open `file` with one ReadFile call. ReadFailed when its
// size cannot be had or is 4 GiB or more (it cannot be read whole), NoMemory
// when no block can be had, InternalError when the read fails or is short.
// The file stays open: the caller closes it.
ConvertResult ReadWholeSource(HANDLE file, WholeSource* source);

// Opens `path`, reads it whole and closes it: ReadFailed when it cannot be
// opened, else as ReadWholeSource. For a reader that needs the file no
// longer; a conversion holds its source open until the decoder returns.
ConvertResult ReadSourceFile(const char* path, WholeSource* source);

// Writes the `size` bytes at `data` as the file `path`, through a temporary
// file beside it that is renamed over it once complete and flushed, so that
// `path` holds either its old contents or all of the new ones. False, with
// the system's reason in GetLastError(), when that fails.
bool WriteSourceFile(const char* path, const void* data, std::size_t size);
