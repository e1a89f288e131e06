#include "decode/composite_layout.h"

#include "core/size_math.h"
#include "decode/blit_block.h"

namespace {

constexpr std::size_t kRegionCountOffset = 5;
constexpr std::size_t kRegionTableOffset = 9;
constexpr std::size_t kRegionEntrySize = 24;
constexpr std::size_t kIndexEntrySize = 8;
constexpr std::size_t kPartHeaderSize = 116;
constexpr std::size_t kBlockHeaderSize = 92;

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
    if (!SubView(data, offset, kBlockHeaderSize, &header) || !ReadU16(header, 0, &x) || !ReadU16(header, 2, &y) ||
        !ReadU16(header, 6, &width) || !ReadU16(header, 8, &height)) {
        return false;
    }
    std::size_t pixelBytes = 0;
    ByteView pixels;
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
    return ReadU32(source, kRegionCountOffset, regionCount) && MulSize(*regionCount, kRegionEntrySize, &tableBytes) &&
           AddSize(kRegionTableOffset, tableBytes, &streamHeader) && HasBytes(source, kRegionTableOffset, tableBytes) &&
           ReadStreamHeader(source, streamHeader, stream);
}

bool ReadCompositePartCount(ByteView data, std::uint8_t* partCount) {
    return ReadU8(data, 0, partCount) &&
           HasBytes(data, kCompositeIndexOffset, std::size_t{*partCount} * kIndexEntrySize);
}

bool ReadCompositePart(ByteView data, std::size_t entry, CompositePart* part) {
    std::uint32_t offset = 0;
    std::uint32_t size = 0;
    std::size_t at = kCompositeIndexOffset + entry * kIndexEntrySize;
    if (!ReadU32(data, at, &offset) || !ReadU32(data, at + 4, &size)) return false;
    *part = CompositePart{};
    part->used = offset != 0 && size != 0;
    if (!part->used) return true;
    ByteView header;
    part->firstBlock = std::size_t{offset} + kPartHeaderSize;
    return SubView(data, offset, kPartHeaderSize, &header) && ReadU16(header, 2, &part->blockCount) &&
           ReadU32(header, 28, &part->width) && ReadU32(header, 32, &part->height);
}

ConvertResult SizeCompositePicture(ByteView data, std::uint32_t* width, std::uint32_t* height) {
    std::uint8_t partCount = 0;
    if (!ReadCompositePartCount(data, &partCount)) return Corrupt;
    std::uint64_t widest = 0;
    std::uint64_t total = 0;  // 255 heights of 32 bits cannot wrap it
    for (std::size_t entry = 0; entry < partCount; ++entry) {
        CompositePart part;
        if (!ReadCompositePart(data, entry, &part)) return Corrupt;
        if (!part.used) continue;
        total += part.height;
        if (part.width > widest) widest = part.width;
    }
    // Heights that wrap a 32-bit sum describe no picture at all.
    if (total > UINT32_MAX) return Corrupt;
    // The image header holds the sizes in signed 32 bits and its byte count
    // as a signed bit count: each side, and the area, below 2^26.
    if (widest > kMaxPixels || total > kMaxPixels || !PixelCountFits(widest, total)) return Unsupported;
    *width = static_cast<std::uint32_t>(widest);
    *height = static_cast<std::uint32_t>(total);
    return Ok;
}

ConvertResult PlaceCompositeBlocks(ByteView data, std::uint32_t width, std::uint32_t height, std::uint8_t* pixels) {
    std::uint8_t partCount = 0;
    if (!ReadCompositePartCount(data, &partCount)) return Corrupt;
    std::uint64_t top = 0;  // the running top row of the next used part
    for (std::size_t entry = 0; entry < partCount; ++entry) {
        CompositePart part;
        if (!ReadCompositePart(data, entry, &part)) return Corrupt;
        if (!part.used) continue;
        std::size_t offset = part.firstBlock;
        for (std::uint32_t k = 0; k < part.blockCount; ++k) {
            Block block;
            if (!ReadBlock(data, offset, &block)) return Corrupt;
            std::uint64_t row = top + block.y;
            if (std::uint64_t{block.x} + block.width > width || row + block.height > height) return Corrupt;
            if (pixels != nullptr) {
                BlitBlock(pixels, block.x, static_cast<std::uint32_t>(row), width, height, block.pixels, block.width,
                          block.height);
            }
            offset = block.next;
        }
        top += part.height;
    }
    return Ok;
}
