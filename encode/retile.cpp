/*
 * Gives composite parts fresh blocks and then finds every piece of the unpacked data a new place.
 * RetilePart swaps one part's block list and count but settles no offsets, so LayOutAnew has to
 * run after the last retiled part. LayOutAnew derives each offset from the block sizes, walking
 * parts and gaps in stored order, and copies the results to aliases. BlockTotal counts stored
 * blocks, skipping aliases so that shared data counts once.
 */
#include "encode/retile.h"

#include <algorithm>
#include <map>
#include <tuple>

#include "encode/source_writer.h"

bool RetilePart(CompositeRecord* record, std::size_t entry, const std::uint8_t* pixels, std::string* error) {
    PartRecord& part = record->parts[entry];
    std::vector<TileBlock> tiles;
    // The tiling goes into a local vector, so either refusal below leaves the part as it was.
    if (!TilePart(pixels, part.header.width, part.header.height, std::size_t{part.header.width} * 4, &tiles)) {
        *error = "part " + std::to_string(entry) + " would need more than 65535 blocks";
        return false;
    }
    // A block's place and size are 16-bit: a part too wide or tall for them
    // cannot be tiled, whatever its 32-bit header says.
    for (const TileBlock& tile : tiles) {
        // For example, a part 70000 pixels wide with data in its last column yields a tile ending
        // at x = 70000, whose x or width is over 65535.
        if (std::max({tile.x, tile.y, tile.width, tile.height}) > 0xFFFF) {
            *error = "part " + std::to_string(entry) + " is too large for a block's 16-bit place and size";
            return false;
        }
    }
    // The unread fields of a block that keeps its place and size.
    using Place = std::tuple<std::uint32_t, std::uint32_t, std::uint32_t, std::uint32_t>;
    // The pointers refer to headers inside part.blocks, so that vector must stay unchanged until
    // the loop below has copied from them. Of several old blocks with the same place and size, the
    // first wins, as emplace does not overwrite.
    std::map<Place, const BlockHeader*> old;
    for (const BlockRecord& block : part.blocks) {
        const BlockHeader& h = block.header;
        old.emplace(Place{h.x, h.y, h.width, h.height}, &h);
    }
    std::vector<BlockRecord> blocks(tiles.size());
    for (std::size_t k = 0; k < tiles.size(); ++k) {
        const TileBlock& tile = tiles[k];
        BlockHeader& h = blocks[k].header;
        auto same = old.find(Place{tile.x, tile.y, tile.width, tile.height});
        if (same != old.end()) h = *same->second;
        // Each fits, as checked above.
        h.x = static_cast<std::uint16_t>(tile.x);
        h.y = static_cast<std::uint16_t>(tile.y);
        h.width = static_cast<std::uint16_t>(tile.width);
        h.height = static_cast<std::uint16_t>(tile.height);
    }
    // Only now may the old blocks go, as the map's pointers end with them.
    part.blocks = std::move(blocks);
    // The cast loses nothing, since TilePart returns false above 65535 blocks.
    part.header.blockCount = static_cast<std::uint16_t>(part.blocks.size());
    return true;
}

namespace {

std::uint64_t PartLength(const PartRecord& part) {
    std::uint64_t length = kPartHeaderSize;
    for (const BlockRecord& block : part.blocks) {
        // Widening the width first makes the product 64-bit: a 65535 × 65535 block takes about 17
        // GB, which 32 bits would wrap.
        length += kBlockHeaderSize + std::uint64_t{block.header.width} * block.header.height * 4;
    }
    return length;
}

}  // namespace

bool LayOutAnew(CompositeRecord* record, const std::vector<bool>& changed, std::string* error) {
    // What lies in the data, in stored order: parts (by entry) and gaps (by
    // their place in record->gaps); a gap sorts behind a part at its offset.
    struct Piece {
        std::uint64_t offset;
        bool gap;
        std::size_t index;
    };
    std::vector<Piece> pieces;
    for (std::size_t entry = 0; entry < record->parts.size(); ++entry) {
        const PartRecord& part = record->parts[entry];
        if (part.used && part.aliasOf == kNoAlias) pieces.push_back(Piece{part.offset, false, entry});
    }
    for (std::size_t k = 0; k < record->gaps.size(); ++k) pieces.push_back(Piece{record->gaps[k].offset, true, k});
    // For a part and a gap both at 500, the part goes first. The stable sort keeps entries at one
    // offset in the order they were pushed.
    std::stable_sort(pieces.begin(), pieces.end(), [](const Piece& a, const Piece& b) {
        return a.offset != b.offset ? a.offset < b.offset : (!a.gap && b.gap);
    });

    std::uint64_t at = kCompositeIndexOffset + std::uint64_t{kPartIndexEntrySize} * record->parts.size();
    for (const Piece& piece : pieces) {
        if (piece.gap) {
            DataGap& gap = record->gaps[piece.index];
            gap.offset = static_cast<std::size_t>(at);
            at += gap.bytes.size();
        } else {
            PartRecord& part = record->parts[piece.index];
            std::uint64_t length = PartLength(part);
            // Tested before the offset and size are narrowed to 32 bits. On failure, pieces placed
            // earlier already have their new offsets.
            if (at + length > 0xFFFFFFFFu) {
                *error = "the unpacked data would pass 4 GiB";
                return false;
            }
            part.offset = static_cast<std::uint32_t>(at);
            // `changed` may be shorter than the part list; entries past its end count as
            // unchanged.
            if (piece.index < changed.size() && changed[piece.index]) part.size = static_cast<std::uint32_t>(length);
            std::uint64_t block = at + kPartHeaderSize;
            for (BlockRecord& b : part.blocks) {
                b.offset = static_cast<std::size_t>(block);
                block += kBlockHeaderSize + std::uint64_t{b.header.width} * b.header.height * 4;
            }
            at += length;
        }
        // This catches gaps, which have no check of their own above.
        if (at > 0xFFFFFFFFu) {
            *error = "the unpacked data would pass 4 GiB";
            return false;
        }
    }
    // Aliases need a second pass: one may stand before the part it shows, whose offset is final
    // only after the loop above.
    for (PartRecord& part : record->parts) {
        if (!part.used || part.aliasOf == kNoAlias) continue;
        const PartRecord& shown = record->parts[static_cast<std::size_t>(part.aliasOf)];
        part.offset = shown.offset;
        if (static_cast<std::size_t>(part.aliasOf) < changed.size() && changed[static_cast<std::size_t>(part.aliasOf)])
            part.size = shown.size;
    }
    record->unpackedSize = static_cast<std::uint32_t>(at);
    return true;
}

std::size_t BlockTotal(const CompositeRecord& record) {
    std::size_t total = 0;
    for (const PartRecord& part : record.parts) {
        if (part.used && part.aliasOf == kNoAlias) total += part.blocks.size();
    }
    return total;
}
