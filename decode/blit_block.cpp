#include "decode/blit_block.h"

#include <cstddef>
#include <cstring>

void BlitBlock(std::uint8_t* pixels, std::uint32_t x, std::uint32_t y, std::uint32_t imageWidth,
               std::uint32_t imageHeight, const std::uint8_t* blockPixels, std::uint32_t blockWidth,
               std::uint32_t blockHeight) {
    // With no rows, y may equal imageHeight: there is no first row to address.
    if (blockHeight == 0) return;
    std::size_t rowStep = std::size_t{imageWidth} * 4;
    std::size_t rowBytes = std::size_t{blockWidth} * 4;
    std::uint8_t* to = pixels + std::size_t{imageHeight - 1 - y} * rowStep + std::size_t{x} * 4;
    for (std::uint32_t row = 0;; ++row) {
        std::memcpy(to, blockPixels, rowBytes);
        if (row + 1 == blockHeight) break;
        blockPixels += rowBytes;
        to -= rowStep;  // not after the last row, which may be buffer row 0
    }
}
