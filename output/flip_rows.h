// The decoded image every decoder ends with: a BITMAPINFOHEADER (biSize 40,
// positive biHeight = rows bottom-up, 1 plane, 32 bits, uncompressed,
// biSizeImage = width × height × 4) and a pixel buffer of rows of
// width × 4 bytes without gaps, bottom row first, each pixel blue, green,
// red, alpha. The decoder owns both; everything here borrows them.
#pragma once

#include <cstdint>

#include "platform/win32.h"

// Fills `header` for a 32-bit bottom-up image of the given size. The caller
// has checked that width × height is below 2^26.
void FillImageHeader(BITMAPINFOHEADER* header, std::uint32_t width, std::uint32_t height);

// Reverses the order of `rows` rows of width × 4 bytes, with one scratch row
// from the process heap. False, with the buffer untouched, for a null buffer,
// zero rows or no scratch row.
bool FlipRows(std::uint8_t* pixels, std::uint32_t width, std::uint32_t rows);
