// PNG output through libpng: 8-bit RGBA, not interlaced, with the chunks
// IHDR, tIME, tEXt ("Created Time"), IDAT and IEND.
#pragma once

#include <cstdint>

#include "core/convert_result.h"
#include "platform/win32.h"

// Turns the decoded image into top-down RGBA rows (applying the alpha rule:
// an image whose every alpha is 0 is written opaque) and writes them with
// WritePngFile. True when the file was written.
bool BuildPngRows(const char* path, const BITMAPINFOHEADER* header, const std::uint8_t* pixels);

// Writes `height` rows of `width` RGBA pixels, top row first. Ok, NoMemory
// (a library structure could not be had) or WriteFailed.
ConvertResult WritePngFile(const char* path, std::uint8_t** rows, std::uint32_t width, std::uint32_t height);
