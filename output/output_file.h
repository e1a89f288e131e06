// Safe output files. An output is never written in place: it goes to a new
// temporary file beside its final name, and only a complete, flushed file is
// moved over that name, in one step. Whatever happens before (a failed or
// short write, a library error, a stop request, the process being killed)
// the file that stood at the final name before stays byte for byte, and no
// cut-off file ever carries the final name.
//
//   OutputFile file;
//   if (!OpenOutputFile(path, &file)) return false;        // nothing created
//   ... WriteOutputBytes(file.handle, ...) ...
//   return ok && CommitOutputFile(&file);                  // else discarded
//
// The record owns its temporary file: one that goes out of scope
// uncommitted discards it (DiscardOutputFile), on every path.
//
// The temporary file is named ".NAME.PID-N.tmp" in the final file's folder
// (NAME the final file name): hidden, plainly temporary, never taken for a
// source, and on the same file system as the final name, so that the move
// is a rename. A process killed outright may leave one behind; nothing else
// does.
#pragma once

#include <cstddef>
#include <cstdint>

#include "core/failure_reason.h"
#include "platform/win32.h"

struct OutputFile {
    OutputFile() = default;
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;
    ~OutputFile();

    HANDLE handle = INVALID_HANDLE_VALUE;  // the temporary file, open for writing; owned
    char finalPath[MAX_PATH] = {};
    char temporaryPath[MAX_PATH] = {};
};

// Creates the temporary file for `finalPath` (discarding whatever `file`
// held). False, with nothing created, the reason in GetLastError() and the
// failure noted in `reason` (a missing argument excepted), when the path or the temporary name does not
// fit in MAX_PATH bytes (ERROR_FILENAME_EXCED_RANGE), when a folder, pipe or
// device stands at the final path (ERROR_ACCESS_DENIED: it is refused at
// once, nothing waits on it), when the file there is held open without
// sharing its removal (ERROR_SHARING_VIOLATION: a source being read), or
// when the temporary file cannot be created.
bool OpenOutputFile(const char* finalPath, OutputFile* file, FailureReason* reason = nullptr);

// Flushes and closes the temporary file and moves it over the final name (a
// link there is replaced itself, never written through). False when any of
// that fails, with the failure noted in `reason`: the temporary file is then
// removed and the final name keeps what it had. The record holds nothing
// afterwards, either way.
bool CommitOutputFile(OutputFile* file, FailureReason* reason = nullptr);

// Writes the `size` bytes at `data` to `file` (an output file's handle), in
// as many calls as a DWORD's count needs. False when a write fails, with the
// system's reason in GetLastError(), or moves fewer bytes than asked: the disk
// is full (ERROR_HANDLE_DISK_FULL).
bool WriteOutputBytes(HANDLE file, const void* data, std::size_t size);

// WriteOutputBytes into the output file `file`, with a failure noted in
// `reason` under the file's final name.
bool WriteOutputData(OutputFile* file, const void* data, std::size_t size, FailureReason* reason);

// A whole file of the `size` bytes at `data` written at `path` through a
// temporary file as above. False when it cannot be opened, written or
// committed, with the system's reason in GetLastError() and the failure
// noted in `reason`; `path` then keeps what it had.
bool WriteOutputFile(const char* path, const void* data, std::size_t size, FailureReason* reason = nullptr);

// Closes and removes the temporary file, keeping GetLastError() as it was.
// Does nothing for a record that holds nothing.
void DiscardOutputFile(OutputFile* file);

// What an output file came to as written: its size in bytes and its CRC-32
// (zlib's), for a record that lets a reader tell it from a changed file.
struct WrittenFile {
    std::uint64_t size = 0;
    std::uint32_t crc = 0;
};
