// Copies one block of a composite source into a bottom-up 32-bit image.
#pragma once

#include <cstdint>

// `blockPixels` holds blockHeight rows of blockWidth × 4 bytes, top row
// first; (x, y) is the block's top-left pixel, y counted from the top of the
// picture. Picture row r is buffer row imageHeight - 1 - r, so each block row
// goes one buffer row further towards the start. The caller has checked that
// the block lies inside the image: x + blockWidth <= imageWidth and
// y + blockHeight <= imageHeight. No clipping and no check of its own.
void BlitBlock(std::uint8_t* pixels, std::uint32_t x, std::uint32_t y, std::uint32_t imageWidth,
               std::uint32_t imageHeight, const std::uint8_t* blockPixels, std::uint32_t blockWidth,
               std::uint32_t blockHeight);
