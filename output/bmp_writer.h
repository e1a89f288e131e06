// Uncompressed BMP output: the 14-byte file header, the 40-byte info header
// and the pixel rows in buffer order, written with exactly three writes.
#pragma once

#include <cstdint>

#include "output/output_file.h"
#include "platform/win32.h"

// Writes the image to `path`, replacing the file there only once the new one
// is complete (see output_file.h). False when an argument is missing, the
// size cannot be described in 31 bits, or the file cannot be created or
// fully written (noted in `reason`, with the file and the system's reason);
// whatever stood at `path` then stays as it was. `written`, when given,
// receives the file's size and CRC-32.
bool WriteBmpFile(const char* path, const BITMAPINFOHEADER* header, const std::uint8_t* pixels,
                  WrittenFile* written = nullptr, FailureReason* reason = nullptr);
