// Edits that reach past a composite part's blocks: text in a translated
// picture often covers more than the original's blocks did. The original's
// blocks stay as they are, headers and all; blocks for the newly covered
// pixels are added behind the part's last block, as tiles on the part's
// 8-pixel grid (the tile size real files use) joined into runs along each
// band, and every offset and size of the unpacked data follows.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "encode/picture.h"

// Which pixels of a `width` × `height` part its blocks cover: per pixel,
// top row first, true where a block lies. What a block has outside the part
// is left out.
struct PartCover {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::vector<bool> covered;
};
PartCover CoverOfPart(std::uint32_t width, std::uint32_t height);
void CoverRectangle(PartCover* cover, std::uint32_t x, std::uint32_t y, std::uint32_t width, std::uint32_t height);

// Adds to the part of index entry `entry` of the composite unpacked data
// `data` the blocks that cover every pixel of `pixels` (the part's picture,
// top-down rows of 4-byte pixels, `cover`'s size) that `cover` leaves
// uncovered and that is not transparent black (all four bytes 0, which an
// uncovered pixel shows anyway). The part's block count, the size of every
// entry at its offset (itself and its aliases) and the offset of every entry
// behind the new blocks follow; the unpacked size is the data's new size.
// `added` receives the number of blocks added (0: nothing to do). False,
// with the reason, when the part's block count or the data's size would
// pass what their fields hold.
bool AddCoveringBlocks(Bytes* data, std::size_t entry, const PartCover& cover, const std::uint8_t* pixels,
                       std::size_t* added, std::string* error);
