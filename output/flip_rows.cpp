/*
 * Turns the picture over in place by swapping rows pairwise from both ends inwards, so one spare
 * row is enough for any height.
 */
#include "output/flip_rows.h"

#include <cstring>

bool FlipRows(std::uint8_t* pixels, std::uint32_t width, std::uint32_t rows) {
    std::size_t rowBytes = std::size_t{width} * 4;
    HANDLE heap = GetProcessHeap();
    auto* scratch = static_cast<std::uint8_t*>(HeapAlloc(heap, 0, rowBytes));
    if (pixels == nullptr || scratch == nullptr || rows == 0) {
        HeapFree(heap, 0, scratch);
        return false;
    }
    // An odd middle row stays put: with 5 rows, 0 swaps with 4, 1 with 3.
    for (std::uint32_t i = 0; i < rows / 2; ++i) {
        std::uint8_t* top = pixels + i * rowBytes;
        std::uint8_t* bottom = pixels + (rows - 1 - i) * rowBytes;
        std::memcpy(scratch, top, rowBytes);
        std::memcpy(top, bottom, rowBytes);
        std::memcpy(bottom, scratch, rowBytes);
    }
    HeapFree(heap, 0, scratch);
    return true;
}
