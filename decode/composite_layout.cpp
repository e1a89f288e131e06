/*
 * Reads and checks a composite source in two layers: the region table and stream header in
 * `source`, then the parts and blocks in `data`, the unpacked stream. ReadCompositeStream finds
 * the stream; once the caller has unpacked it, SizeCompositePicture gives the picture size that
 * PlaceCompositeBlocks checks and draws against. ReadCompositeRecord runs the same two checks and
 * then gathers regions, parts, blocks and leftover bytes into a record, which ShownPart,
 * BlockPixelsHidden and CompositeWarnings work from. The passes share no state: each walks the
 * part index again from the start.
 */
#include "decode/composite_layout.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "core/size_math.h"
#include "decode/blit_block.h"

namespace {

// Both offsets count from the start of the source: the 32-bit region count takes bytes 5 to 8, and
// the table follows at 9.
constexpr std::size_t kRegionCountOffset = 5;
constexpr std::size_t kRegionTableOffset = 9;
constexpr std::size_t kIndexEntrySize = kPartIndexEntrySize;

// A block as the drawing pass needs it. `pixels` points into the unpacked data, so a Block must
// not outlive that buffer.
struct Block {
    std::uint32_t x;
    std::uint32_t y;
    std::uint32_t width;
    std::uint32_t height;
    const std::uint8_t* pixels;
    std::size_t next;  // offset of the block behind it
};

// The block at `offset`. False when its header or its pixels do not lie
// wholly inside `data`.
bool ReadBlock(ByteView data, std::size_t offset, Block* block) {
    ByteView header;
    std::uint16_t x = 0;
    std::uint16_t y = 0;
    std::uint16_t width = 0;
    std::uint16_t height = 0;
    // The two bytes at offset 4 are passed over here because placing a block does not need them;
    // ReadBlockHeader keeps them as field4.
    if (!SubView(data, offset, kBlockHeaderSize, &header) || !ReadU16(header, 0, &x) || !ReadU16(header, 2, &y) ||
        !ReadU16(header, 6, &width) || !ReadU16(header, 8, &height)) {
        return false;
    }
    std::size_t pixelBytes = 0;
    ByteView pixels;
    // The product of two 16-bit sides fits in 32 bits, but four times it may not, hence the
    // checked multiplication where size_t is that narrow. A 2 x 3 block takes 24 bytes.
    if (!MulSize(std::size_t{width} * height, 4, &pixelBytes) ||
        !SubView(data, offset + kBlockHeaderSize, pixelBytes, &pixels)) {
        return false;
    }
    *block = Block{x, y, width, height, pixels.data, offset + kBlockHeaderSize + pixelBytes};
    return true;
}

}  // namespace

bool ReadCompositeStream(ByteView source, std::uint32_t* regionCount, StreamHeader* stream) {
    std::size_t tableBytes = 0;
    std::size_t streamHeader = 0;
    // The order matters: each step uses what an earlier one has written or proved. The stream
    // header lies directly behind the region table, so its offset is 9 plus the table's bytes, and
    // a count whose table runs past the source is refused before anything relies on it.
    return ReadU32(source, kRegionCountOffset, regionCount) && MulSize(*regionCount, kRegionEntrySize, &tableBytes) &&
           AddSize(kRegionTableOffset, tableBytes, &streamHeader) && HasBytes(source, kRegionTableOffset, tableBytes) &&
           ReadStreamHeader(source, streamHeader, stream);
}

ConvertResult CheckCompositeStream(ByteView source, std::uint32_t* regionCount, StreamHeader* stream) {
    if (!ReadCompositeStream(source, regionCount, stream)) return ConvertResult::Corrupt;
    // The unpacked size is only a claim in the header. Holding it against what a stream of this
    // length can yield, before the caller allocates that much, keeps a tiny source from asking for
    // a huge buffer.
    if (stream->unpackedSize > MaxByteLzOutput(stream->stream.size)) return ConvertResult::Corrupt;
    if (stream->unpackedSize < kCompositeIndexOffset) return ConvertResult::Corrupt;
    return ConvertResult::Ok;
}

// Succeeds only when the whole index is present as well as the count, so callers can loop up to
// `partCount` without checking the index again.
bool ReadCompositePartCount(ByteView data, std::uint8_t* partCount) {
    return ReadU8(data, 0, partCount) &&
           HasBytes(data, kCompositeIndexOffset, std::size_t{*partCount} * kIndexEntrySize);
}

// An unused entry is a success with `used` false and no part header read; callers must test `used`
// before they take the other fields. False means that the entry or the header it points to lies
// outside `data`.
bool ReadCompositePart(ByteView data, std::size_t entry, StackedPart* part) {
    std::uint32_t offset = 0;
    std::uint32_t size = 0;
    std::size_t at = kCompositeIndexOffset + entry * kIndexEntrySize;
    if (!ReadU32(data, at, &offset) || !ReadU32(data, at + 4, &size)) return false;
    *part = StackedPart{};
    // A zero in either field marks the entry as unused. The stored size serves no other purpose
    // here: the part's extent follows from its header and blocks, which are checked against `data`
    // instead.
    part->used = offset != 0 && size != 0;
    if (!part->used) return true;
    ByteView header;
    part->firstBlock = std::size_t{offset} + kPartHeaderSize;
    return SubView(data, offset, kPartHeaderSize, &header) && ReadU16(header, 2, &part->blockCount) &&
           ReadU32(header, 28, &part->width) && ReadU32(header, 32, &part->height);
}

// The picture is as wide as its widest used part and as high as all used parts together: parts of
// 100 x 50 and 80 x 30 give 100 x 80. The outputs are written only on Ok.
ConvertResult SizeCompositePicture(ByteView data, std::uint32_t* width, std::uint32_t* height) {
    std::uint8_t partCount = 0;
    if (!ReadCompositePartCount(data, &partCount)) return ConvertResult::Corrupt;
    std::uint64_t widest = 0;
    std::uint64_t total = 0;  // 255 heights of 32 bits cannot wrap it
    for (std::size_t entry = 0; entry < partCount; ++entry) {
        StackedPart part;
        if (!ReadCompositePart(data, entry, &part)) return ConvertResult::Corrupt;
        if (!part.used) continue;
        // Two entries with the same offset count twice, since the stack shows that part twice.
        // PlaceCompositeBlocks moves `top` in the same way, and the two must stay in step.
        total += part.height;
        if (part.width > widest) widest = part.width;
    }
    // Heights that wrap a 32-bit sum describe no picture at all.
    if (total > UINT32_MAX) return ConvertResult::Corrupt;
    // The image header holds the sizes in signed 32 bits and its byte count
    // as a signed bit count: each side, and the area, below 2^26.
    if (widest > kMaxPixels || total > kMaxPixels || !PixelCountFits(widest, total)) return ConvertResult::Unsupported;
    *width = static_cast<std::uint32_t>(widest);
    *height = static_cast<std::uint32_t>(total);
    return ConvertResult::Ok;
}

// With `pixels` null this only checks; otherwise it draws too. The sizes must be those from
// SizeCompositePicture for the same data. A drawing pass without a checking pass before it could
// stop at a damaged block with part of the picture already drawn.
ConvertResult PlaceCompositeBlocks(ByteView data, std::uint32_t width, std::uint32_t height, std::uint8_t* pixels) {
    std::uint8_t partCount = 0;
    if (!ReadCompositePartCount(data, &partCount)) return ConvertResult::Corrupt;
    std::uint64_t top = 0;  // the running top row of the next used part
    for (std::size_t entry = 0; entry < partCount; ++entry) {
        StackedPart part;
        if (!ReadCompositePart(data, entry, &part)) return ConvertResult::Corrupt;
        if (!part.used) continue;
        std::size_t offset = part.firstBlock;
        for (std::uint32_t k = 0; k < part.blockCount; ++k) {
            Block block;
            if (!ReadBlock(data, offset, &block)) return ConvertResult::Corrupt;
            std::uint64_t row = top + block.y;
            // The limit is the picture, not the part, so a block may reach into a neighbouring
            // part's rows and still be accepted. With `top` 50, y 10 and height 30, the block ends
            // at row 90 and needs a picture at least that high. The sums are in 64 bits so that
            // they cannot wrap, and passing this test is what BlitBlock requires.
            if (std::uint64_t{block.x} + block.width > width || row + block.height > height)
                return ConvertResult::Corrupt;
            if (pixels != nullptr) {
                BlitBlock(pixels, block.x, static_cast<std::uint32_t>(row), width, height, block.pixels, block.width,
                          block.height);
            }
            // Blocks differ in length and have no index, so the next one can be found only by
            // stepping over this one's header and pixels.
            offset = block.next;
        }
        // Added after the blocks, so that a part's blocks count from its own top row; unused
        // entries take no rows.
        top += part.height;
    }
    return ConvertResult::Ok;
}

namespace {

std::int32_t Signed(std::uint32_t value) {
    return static_cast<std::int32_t>(value);  // two's complement, as stored
}

// Call this only after ReadCompositeStream has accepted the count: the reserve trusts it, and by
// then the table is known to lie within the source.
bool ReadRegions(ByteView source, std::uint32_t count, std::vector<RegionEntry>* regions) {
    regions->clear();
    regions->reserve(count);
    for (std::uint32_t i = 0; i < count; ++i) {
        std::uint32_t v[6];
        std::size_t at = kRegionTableOffset + std::size_t{i} * kRegionEntrySize;
        for (std::size_t k = 0; k < 6; ++k) {
            if (!ReadU32(source, at + 4 * k, &v[k])) return false;
        }
        regions->push_back(
            RegionEntry{Signed(v[0]), Signed(v[1]), Signed(v[2]), Signed(v[3]), Signed(v[4]), Signed(v[5])});
    }
    return true;
}

bool ReadPartHeader(ByteView data, std::size_t offset, PartHeader* header) {
    ByteView bytes;
    if (!SubView(data, offset, kPartHeaderSize, &bytes)) return false;
    // The results of these reads can be ignored because the view already spans the whole header.
    ReadU16(bytes, 0, &header->field0);
    ReadU16(bytes, 2, &header->blockCount);
    for (std::size_t k = 0; k < header->values.size(); ++k) ReadU32(bytes, 4 + 4 * k, &header->values[k]);
    ReadU32(bytes, 28, &header->width);
    ReadU32(bytes, 32, &header->height);
    std::memcpy(header->tail.data(), bytes.data + 36, kPartHeaderTailSize);
    return true;
}

// Checks the header only. That the block's pixels are present must have been established before,
// as PlaceCompositeBlocks does through ReadBlock.
bool ReadBlockHeader(ByteView data, std::size_t offset, BlockHeader* header) {
    ByteView bytes;
    if (!SubView(data, offset, kBlockHeaderSize, &bytes)) return false;
    ReadU16(bytes, 0, &header->x);
    ReadU16(bytes, 2, &header->y);
    ReadU16(bytes, 4, &header->field4);
    ReadU16(bytes, 6, &header->width);
    ReadU16(bytes, 8, &header->height);
    std::memcpy(header->tail.data(), bytes.data + 10, kBlockHeaderTailSize);
    return true;
}

// The stretches of `size` bytes that none of `covered` ([begin, end) pairs)
// touches.
std::vector<std::pair<std::size_t, std::size_t>> Uncovered(std::vector<std::pair<std::size_t, std::size_t>> covered,
                                                           std::size_t size) {
    // Sorting by start lets one sweep find the gaps. For [0, 20), [30, 40) and [10, 25) in 50
    // bytes, `reached` goes 20, 25, 40, and the gaps are [25, 30) and [40, 50).
    std::sort(covered.begin(), covered.end());
    std::vector<std::pair<std::size_t, std::size_t>> gaps;
    std::size_t reached = 0;
    for (const auto& [begin, end] : covered) {
        if (begin > reached) gaps.emplace_back(reached, begin);
        // The maximum is needed for a range that lies inside an earlier one: taking its end as it
        // is would move `reached` back and report covered bytes as a gap.
        reached = std::max(reached, end);
    }
    if (reached < size) gaps.emplace_back(reached, size);
    return gaps;
}

std::string Size(std::uint64_t width, std::uint64_t height) {
    return std::to_string(width) + " x " + std::to_string(height);
}

std::string Count(std::size_t count, const char* one, const char* many) {
    return std::to_string(count) + " " + (count == 1 ? one : many);
}

// Pixels of a rectangle given by its inclusive corners: x2 - x1 + 1, or 0
// when the corners are the wrong way round.
std::int64_t Span(std::int32_t from, std::int32_t to) { return to < from ? 0 : std::int64_t{to} - from + 1; }

}  // namespace

// `data` must be the unpacked stream of this same `source`; nothing here compares the two. On any
// result but Ok the record may be partly filled and should not be used. It copies headers, tails
// and gaps but keeps only offsets for block pixels, so drawing a cut later needs `data` again.
ConvertResult ReadCompositeRecord(ByteView source, ByteView data, CompositeRecord* record) {
    *record = CompositeRecord{};
    SourceHeader header;
    std::uint32_t regionCount = 0;
    StreamHeader stream;
    if (!ReadSourceHeader(source, &header) || !ReadCompositeStream(source, &regionCount, &stream) ||
        !ReadRegions(source, regionCount, &record->regions)) {
        return ConvertResult::Corrupt;
    }
    record->canvasWidth = header.width;
    record->canvasHeight = header.height;
    // The four bytes directly behind the region table, where the stream header starts.
    ReadU32(source, kRegionTableOffset + std::size_t{regionCount} * kRegionEntrySize, &record->packedLength);
    record->unpackedSize = stream.unpackedSize;

    // The decoder's judgement first, so that every front end refuses alike.
    ConvertResult result = SizeCompositePicture(data, &record->pictureWidth, &record->pictureHeight);
    if (result == ConvertResult::Ok)
        result = PlaceCompositeBlocks(data, record->pictureWidth, record->pictureHeight, nullptr);
    if (result != ConvertResult::Ok) return result;

    // Both checks above read the count, the index, every used part header and
    // every block, so the reads below cannot fail.
    ReadCompositePartCount(data, &record->partCount);
    std::memcpy(record->countTail.data(), data.data + 1, record->countTail.size());
    std::vector<std::pair<std::size_t, std::size_t>> covered;
    // The count, the bytes behind it and the index are accounted for first; each part header and
    // block adds its own range below, and what remains becomes the gaps.
    covered.emplace_back(0, kCompositeIndexOffset + std::size_t{record->partCount} * kIndexEntrySize);
    record->parts.resize(record->partCount);
    for (std::size_t entry = 0; entry < record->partCount; ++entry) {
        PartRecord& part = record->parts[entry];
        std::size_t at = kCompositeIndexOffset + entry * kIndexEntrySize;
        ReadU32(data, at, &part.offset);
        ReadU32(data, at + 4, &part.size);
        part.used = part.offset != 0 && part.size != 0;
        if (!part.used) continue;
        for (std::size_t earlier = 0; earlier < entry; ++earlier) {
            const PartRecord& other = record->parts[earlier];
            // Entries are the same part when their offsets agree; their sizes are not compared.
            // Skipping entries that are aliases themselves makes each alias point straight at the
            // first holder: if entries 0, 2 and 3 share an offset, both 2 and 3 get 0.
            if (other.used && other.aliasOf == kNoAlias && other.offset == part.offset) {
                part.aliasOf = static_cast<std::int32_t>(earlier);
                break;
            }
        }
        // An alias keeps an empty header and no blocks, so whoever needs its size or pixels must
        // go through `aliasOf`, as ShownPart does.
        if (part.aliasOf != kNoAlias) continue;
        ReadPartHeader(data, part.offset, &part.header);
        covered.emplace_back(part.offset, std::size_t{part.offset} + kPartHeaderSize);
        std::size_t offset = std::size_t{part.offset} + kPartHeaderSize;
        part.blocks.resize(part.header.blockCount);
        for (BlockRecord& block : part.blocks) {
            block.offset = offset;
            ReadBlockHeader(data, offset, &block.header);
            // The same step as `next` in ReadBlock. It cannot overflow, because the checking pass
            // has already found these bytes inside `data`.
            offset += kBlockHeaderSize + std::size_t{block.header.width} * block.header.height * 4;
            covered.emplace_back(block.offset, offset);
        }
    }
    for (const auto& [begin, end] : Uncovered(std::move(covered), data.size)) {
        record->gaps.push_back(DataGap{begin, std::vector<std::uint8_t>(data.data + begin, data.data + end)});
    }
    return ConvertResult::Ok;
}

// Gives the entry whose header and blocks stand for `entry`, or -1 when the entry is unused or
// beyond the index. One step is enough, since an alias never points to another alias.
std::int32_t ShownPart(const CompositeRecord& record, std::size_t entry) {
    if (entry >= record.parts.size() || !record.parts[entry].used) return -1;
    std::int32_t alias = record.parts[entry].aliasOf;
    return alias != kNoAlias ? alias : static_cast<std::int32_t>(entry);
}

bool BlockPixelsHidden(const PartRecord& part, std::size_t block) {
    const BlockHeader& b = part.blocks[block].header;
    // Pixels beyond the part's edge are left out of its cut, so the cut alone cannot give them
    // back. A block with a zero side has none to lose and gives false.
    if (std::uint64_t{b.x} + b.width > part.header.width || std::uint64_t{b.y} + b.height > part.header.height) {
        return b.width != 0 && b.height != 0;
    }
    // Only later blocks matter, because DrawCompositeCut copies them in stored order and the last
    // one wins.
    for (std::size_t later = block + 1; later < part.blocks.size(); ++later) {
        const BlockHeader& c = part.blocks[later].header;
        // Rectangles that merely touch are apart: a block at x 0 with width 10 ends where one at x
        // 10 begins, and 10 <= 10 holds.
        bool apart = std::uint32_t{c.x} + c.width <= b.x || std::uint32_t{b.x} + b.width <= c.x ||
                     std::uint32_t{c.y} + c.height <= b.y || std::uint32_t{b.y} + b.height <= c.y;
        if (!apart) return true;
    }
    return false;
}

// Describes oddities that do not make the source unreadable, in a fixed order: the count mismatch,
// then region by region, then part by part.
std::vector<std::string> CompositeWarnings(const CompositeRecord& record) {
    std::vector<std::string> warnings;
    if (record.regions.size() != record.parts.size()) {
        warnings.push_back(Count(record.regions.size(), "region", "regions") + " but " +
                           Count(record.parts.size(), "part index entry", "part index entries") +
                           ": the regions and parts are listed as stored, region i showing part i");
    }
    for (std::size_t i = 0; i < record.regions.size(); ++i) {
        const RegionEntry& region = record.regions[i];
        std::string name = "region " + std::to_string(i) + ": ";
        if (i >= record.parts.size()) {
            warnings.push_back(name + "its part " + std::to_string(i) + " is missing from the index");
        }
        bool reversed = false;
        if (region.x2 < region.x1) {
            warnings.push_back(name + "x2 " + std::to_string(region.x2) + " is less than x1 " +
                               std::to_string(region.x1));
            reversed = true;
        }
        if (region.y2 < region.y1) {
            warnings.push_back(name + "y2 " + std::to_string(region.y2) + " is less than y1 " +
                               std::to_string(region.y1));
            reversed = true;
        }
        // For a region without a usable part this is -1, and the canvas test below then falls back
        // on the region's own rectangle.
        std::int32_t shown = ShownPart(record, i);
        std::int64_t width = Span(region.x1, region.x2);
        std::int64_t height = Span(region.y1, region.y2);
        if (shown >= 0) {
            const PartHeader& part = record.parts[static_cast<std::size_t>(shown)].header;
            // Reversed corners have had their own message, and their span of 0 would only add a
            // misleading mismatch.
            if (!reversed && (width != part.width || height != part.height)) {
                warnings.push_back(name + "the rectangle is " +
                                   Size(static_cast<std::uint64_t>(width), static_cast<std::uint64_t>(height)) +
                                   " but its part is " + Size(part.width, part.height));
            }
            // What the canvas gets is the part, drawn from (x1, y1).
            width = part.width;
            height = part.height;
        }
        // An empty area cannot leave the canvas. Otherwise the part's size decides, not x2 and y2:
        // a part 20 wide at x1 790 reaches 810 and is reported on a canvas 800 wide.
        if (width > 0 && height > 0 &&
            (region.x1 < 0 || region.y1 < 0 || region.x1 + width > record.canvasWidth ||
             region.y1 + height > record.canvasHeight)) {
            warnings.push_back(name + "reaches outside the " + Size(record.canvasWidth, record.canvasHeight) +
                               " canvas, which clips it");
        }
    }
    // Aliases hold no blocks, so a part shared by several entries is reported once, under the
    // first of them.
    for (std::size_t entry = 0; entry < record.parts.size(); ++entry) {
        const PartRecord& part = record.parts[entry];
        for (std::size_t k = 0; k < part.blocks.size(); ++k) {
            const BlockHeader& b = part.blocks[k].header;
            if (std::uint64_t{b.x} + b.width > part.header.width ||
                std::uint64_t{b.y} + b.height > part.header.height) {
                warnings.push_back("part " + std::to_string(entry) + ": block " + std::to_string(k) + " (" +
                                   Size(b.width, b.height) + " at " + std::to_string(b.x) + ", " + std::to_string(b.y) +
                                   ") reaches outside the part's " + Size(part.header.width, part.header.height) +
                                   ", which clips its cut");
            }
        }
    }
    return warnings;
}
