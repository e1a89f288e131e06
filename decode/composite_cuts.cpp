#include "decode/composite_cuts.h"

#include <algorithm>
#include <cstring>

void DrawCompositeCut(ByteView data, const PartRecord& part, std::uint8_t* pixels) {
    const std::uint32_t width = part.header.width;
    const std::uint32_t height = part.header.height;
    const std::size_t rowBytes = std::size_t{width} * 4;
    for (const BlockRecord& block : part.blocks) {
        const BlockHeader& b = block.header;
        if (b.x >= width || b.y >= height) continue;
        // What lies outside the part is left out of its cut.
        std::uint32_t columns = std::min<std::uint32_t>(b.width, width - b.x);
        std::uint32_t rows = std::min<std::uint32_t>(b.height, height - b.y);
        const std::uint8_t* from = data.data + block.offset + kBlockHeaderSize;
        for (std::uint32_t row = 0; row < rows; ++row) {
            std::size_t bufferRow = height - 1 - (b.y + row);
            std::memcpy(pixels + bufferRow * rowBytes + std::size_t{b.x} * 4, from + std::size_t{row} * b.width * 4,
                        std::size_t{columns} * 4);
        }
    }
}

void DrawPixelOver(std::uint8_t* bottom, const std::uint8_t* top) {
    const std::uint32_t a = top[3];
    const std::uint32_t b = bottom[3];
    if (a == 255 || b == 0) {
        std::memcpy(bottom, top, 4);
        return;
    }
    if (a == 0) return;
    // Everything scaled by 255 to stay in integers: alpha255 is the result's
    // alpha times 255 (never 0 here, as a > 0).
    const std::uint32_t under = b * (255 - a);
    const std::uint32_t alpha255 = a * 255 + under;
    for (int c = 0; c < 3; ++c) {
        std::uint32_t sum = top[c] * a * 255 + bottom[c] * under;
        bottom[c] = static_cast<std::uint8_t>((sum + alpha255 / 2) / alpha255);
    }
    bottom[3] = static_cast<std::uint8_t>((alpha255 + 127) / 255);
}

void DrawCutOver(std::uint8_t* canvas, std::uint32_t canvasWidth, std::uint32_t canvasHeight, const std::uint8_t* cut,
                 std::uint32_t cutWidth, std::uint32_t cutHeight, std::int64_t x, std::int64_t y) {
    // The cut's columns and rows that land on the canvas.
    std::int64_t left = std::max<std::int64_t>(0, -x);
    std::int64_t right = std::min<std::int64_t>(cutWidth, std::int64_t{canvasWidth} - x);
    std::int64_t top = std::max<std::int64_t>(0, -y);
    std::int64_t bottom = std::min<std::int64_t>(cutHeight, std::int64_t{canvasHeight} - y);
    // No row address is formed for a cut that lands wholly beside the canvas.
    if (left >= right) return;
    for (std::int64_t row = top; row < bottom; ++row) {
        const std::uint8_t* from = cut + (std::size_t(cutHeight - 1 - row) * cutWidth + std::size_t(left)) * 4;
        std::uint8_t* to =
            canvas + (std::size_t(canvasHeight - 1 - (y + row)) * canvasWidth + std::size_t(x + left)) * 4;
        for (std::int64_t column = left; column < right; ++column, from += 4, to += 4) DrawPixelOver(to, from);
    }
}
