/*
 * Finds the pixels of a part that no block covers yet, cuts them into new blocks and splices these
 * into the unpacked data. A PartCover starts out all false, and CoverRectangle marks the area of
 * each existing block in it. AddCoveringBlocks then scans it tile by tile, collects the new blocks
 * in a separate buffer, and walks the part's block headers to find where they go. The data is
 * changed only after the last check has passed, so a false return leaves it as it was.
 */
#include "encode/added_blocks.h"

#include <algorithm>
#include <cstring>

#include "decode/composite_layout.h"
#include "encode/source_writer.h"

namespace {

constexpr std::uint32_t kTile = 8;

// Little-endian, without a bounds check: the caller must know that four bytes lie at `offset`.
std::uint32_t U32At(const Bytes& data, std::size_t offset) {
    std::uint32_t value = 0;
    for (unsigned i = 0; i < 4; ++i) value |= std::uint32_t{data[offset + i]} << (8 * i);
    return value;
}

bool NeedsBlock(const PartCover& cover, const std::uint8_t* pixels, std::uint32_t x, std::uint32_t y) {
    std::size_t at = std::size_t{y} * cover.width + x;
    if (cover.covered[at]) return false;
    const std::uint8_t* p = pixels + at * 4;
    return (p[0] | p[1] | p[2] | p[3]) != 0;
}

// One needy pixel is enough to take the whole tile, so a new block may repeat pixels that are
// already covered. Tiles at the right and bottom edges are cut to the part.
bool TileNeedsBlock(const PartCover& cover, const std::uint8_t* pixels, std::uint32_t x0, std::uint32_t y0) {
    for (std::uint32_t y = y0; y < std::min(y0 + kTile, cover.height); ++y) {
        for (std::uint32_t x = x0; x < std::min(x0 + kTile, cover.width); ++x) {
            if (NeedsBlock(cover, pixels, x, y)) return true;
        }
    }
    return false;
}

}  // namespace

PartCover CoverOfPart(std::uint32_t width, std::uint32_t height) {
    PartCover cover;
    cover.width = width;
    cover.height = height;
    cover.covered.assign(std::size_t{width} * height, false);
    return cover;
}

void CoverRectangle(PartCover* cover, std::uint32_t x, std::uint32_t y, std::uint32_t width, std::uint32_t height) {
    // The sums are made in 64 bits so that `x + width` cannot wrap. A rectangle that starts
    // outside the part gives empty loops.
    std::uint64_t right = std::min<std::uint64_t>(std::uint64_t{x} + width, cover->width);
    std::uint64_t bottom = std::min<std::uint64_t>(std::uint64_t{y} + height, cover->height);
    for (std::uint64_t row = y; row < bottom; ++row) {
        for (std::uint64_t column = x; column < right; ++column) cover->covered[row * cover->width + column] = true;
    }
}

bool AddCoveringBlocks(Bytes* data, std::size_t entry, const PartCover& cover, const std::uint8_t* pixels,
                       std::size_t* added, std::string* error) {
    *added = 0;
    Bytes blocks;
    std::size_t stride = std::size_t{cover.width} * 4;
    for (std::uint32_t y = 0; y < cover.height; y += kTile) {
        std::uint32_t rows = std::min(kTile, cover.height - y);
        std::uint32_t runStart = 0;
        std::uint32_t runWidth = 0;
        // One step past the last tile ends the last run.
        for (std::uint32_t x = 0; x < cover.width + kTile; x += kTile) {
            if (x < cover.width && TileNeedsBlock(cover, pixels, x, y)) {
                if (runWidth == 0) runStart = x;
                // The last tile may be narrow: with a part 20 wide and all three tiles needed, the
                // run grows 8, 16, 20.
                runWidth += std::min(kTile, cover.width - x);
                continue;
            }
            if (runWidth == 0) continue;
            AppendBlock(pixels, stride, runStart, y, runWidth, rows, &blocks);
            ++*added;
            runWidth = 0;
        }
    }
    // Nothing to add returns before `entry` is looked at, so this success says nothing about the
    // entry.
    if (*added == 0) return true;

    StackedPart part;
    if (!ReadCompositePart(ByteView{data->data(), data->size()}, entry, &part) || !part.used) {
        *error = "entry " + std::to_string(entry) + " has no part to add blocks to";
        return false;
    }
    if (part.blockCount + *added > 0xFFFF) {
        *error = "part " + std::to_string(entry) + " would need more than 65535 blocks";
        return false;
    }
    // Behind the last block of the part.
    std::size_t end = part.firstBlock;
    // Blocks have no stored length, so the end is found by stepping over each one: an 8 x 8 block
    // takes its header plus 256 bytes.
    for (std::uint32_t k = 0; k < part.blockCount; ++k) {
        std::uint16_t width = 0;
        std::uint16_t height = 0;
        ByteView view{data->data(), data->size()};
        if (!ReadU16(view, end + 6, &width) || !ReadU16(view, end + 8, &height)) {
            *error = "part " + std::to_string(entry) + " has a block past the data";
            return false;
        }
        end += kCompositeBlockHeaderSize + std::size_t{width} * height * 4;
    }
    // The loop reads only headers; the last block's pixels could still run past the data.
    if (end > data->size()) {
        *error = "part " + std::to_string(entry) + " has a block past the data";
        return false;
    }
    // Offsets and sizes in the index are 32-bit fields.
    if (data->size() + blocks.size() > 0xFFFFFFFFu) {
        *error = "the data would pass 4 GiB";
        return false;
    }
    std::size_t partOffset = U32At(*data, 4 + 8 * entry);
    // The part's header must lie before the insertion point, or `partOffset` would no longer point
    // at it after the insert.
    if (partOffset + kCompositePartHeaderSize > end) {
        *error = "part " + std::to_string(entry) + " lies past its blocks";
        return false;
    }
    auto grow = static_cast<std::uint32_t>(blocks.size());
    data->insert(data->begin() + static_cast<std::ptrdiff_t>(end), blocks.begin(), blocks.end());
    PutU16(data, partOffset + 2, static_cast<std::uint16_t>(part.blockCount + *added));
    for (std::size_t other = 0; other < (*data)[0]; ++other) {
        std::size_t at = 4 + 8 * other;
        // (The decoder has judged the index whole; this only keeps every
        // read inside the data whatever it was given.)
        if (at + 8 > data->size()) break;
        std::uint32_t offset = U32At(*data, at);
        std::uint32_t size = U32At(*data, at + 4);
        if (offset == 0 || size == 0) continue;
        // Entries sharing the part's offset grow, and those at or behind the old end move. With a
        // part at 100, its end at 400 and 300 new bytes, an entry at 400 moves to 700.
        if (offset == partOffset) {
            PutU32(data, at + 4, size + grow);
        } else if (offset >= end) {
            PutU32(data, at, offset + grow);
        }
    }
    return true;
}
