// Reading a source file: the one way ConvertEntry and `g00kit info` open a
// source and take it whole into memory, so both answer a missing, unreadable
// or oversized file alike; and writing one, as `g00kit encode` makes it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <utility>

#include "core/bytes.h"
#include "core/convert_result.h"
#include "core/failure_reason.h"
#include "core/heap_block.h"
#include "platform/win32.h"

// Opens `path` for reading, shared for reading, with the sequential-scan
// hint; INVALID_HANDLE_VALUE, with the failure noted in `reason`, when it
// cannot be opened.
HANDLE OpenSourceFile(const char* path, FailureReason* reason = nullptr);

// The whole source in a block of the process heap that the holder owns.
struct WholeSource {
    HeapBlock block;
    std::uint32_t size = 0;

    ByteView View() const { return ByteView{block.Get(), size}; }
};

// Moves the open source `file` (named `path`) back to its start, so that one
// open can serve the memory prediction, the probe and the whole read. False,
// with the failure noted in `reason`, when it cannot be moved.
bool RewindSourceFile(HANDLE file, const char* path, FailureReason* reason = nullptr);

// An input file kept open, shared for reading only, while what is made from
// it is written: as long as it is held no output can replace that file under
// any of its names (the output's check finds it held, output/output_file.h),
// so no command ever writes over a file it reads. Closed when the holder
// goes; it can be moved to a new holder.
class HeldFile {
public:
    HeldFile() = default;
    explicit HeldFile(HANDLE file) : file_(file) {}
    ~HeldFile() { Close(); }
    HeldFile(const HeldFile&) = delete;
    HeldFile& operator=(const HeldFile&) = delete;
    HeldFile(HeldFile&& other) noexcept : file_(std::exchange(other.file_, INVALID_HANDLE_VALUE)) {}
    HeldFile& operator=(HeldFile&& other) noexcept {
        if (this != &other) {
            Close();
            file_ = std::exchange(other.file_, INVALID_HANDLE_VALUE);
        }
        return *this;
    }

    HANDLE Get() const { return file_; }

private:
    void Close() {
        if (file_ != INVALID_HANDLE_VALUE) CloseHandle(file_);
        file_ = INVALID_HANDLE_VALUE;
    }

    HANDLE file_ = INVALID_HANDLE_VALUE;
};

// Reads all of the open `file` with one ReadFile call. ReadFailed when its
// size cannot be had or is 4 GiB or more (it cannot be read whole), NoMemory
// when no block can be had, InternalError when the read fails or is short.
// The file stays open: the caller closes it. A failure's cause is noted in
// `reason`, without a path (the caller knows the file).
ConvertResult ReadWholeSource(HANDLE file, WholeSource* source, FailureReason* reason = nullptr);

// Opens `path`, reads it whole and closes it: ReadFailed when it cannot be
// opened, else as ReadWholeSource. For a reader that needs the file no
// longer; a conversion holds its source open until the decoder returns.
ConvertResult ReadSourceFile(const char* path, WholeSource* source, FailureReason* reason = nullptr);

// Writes the `size` bytes at `data` as the file `path`, through a temporary
// file beside it that is renamed over it once complete and flushed, so that
// `path` holds either its old contents or all of the new ones. False, with
// the system's reason in GetLastError() and noted in `reason`, when that
// fails.
bool WriteSourceFile(const char* path, const void* data, std::size_t size, FailureReason* reason = nullptr);

// ReadSourceFile that keeps the file open in `held` (also after a failed
// read of an opened file), for a command that writes while it holds it.
ConvertResult ReadHeldSource(const char* path, WholeSource* source, HeldFile* held, FailureReason* reason = nullptr);
