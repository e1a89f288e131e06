// Uncompressed BMP output: the 14-byte file header, the 40-byte info header
// and the pixel rows in buffer order, written with exactly three writes.
#pragma once

#include <cstdint>

#include "platform/win32.h"

// Creates (or replaces) `path` and writes the image. False when an argument
// is missing, the size cannot be described in 31 bits, or the file cannot be
// created or fully written; a file created before the failure stays.
bool WriteBmpFile(const char* path, const BITMAPINFOHEADER* header, const std::uint8_t* pixels);
