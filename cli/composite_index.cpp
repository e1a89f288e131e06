#include "cli/composite_index.h"

#include "core/size_math.h"

namespace {

constexpr std::size_t kRegionCountOffset = 5;
constexpr std::size_t kRegionTableOffset = 9;
constexpr std::size_t kRegionEntrySize = 24;
constexpr std::size_t kIndexOffset = 4;
constexpr std::size_t kIndexEntrySize = 8;
constexpr std::size_t kPartHeaderSize = 116;
constexpr std::size_t kBlockHeaderSize = 92;

struct Part {
    bool used;
    std::uint16_t blocks;
    std::uint32_t width;
    std::uint32_t height;
    std::size_t firstBlock;
};

bool ReadPart(ByteView data, std::size_t entry, Part* part) {
    std::uint32_t offset = 0;
    std::uint32_t size = 0;
    std::size_t at = kIndexOffset + entry * kIndexEntrySize;
    if (!ReadU32(data, at, &offset) || !ReadU32(data, at + 4, &size)) return false;
    *part = Part{};
    part->used = offset != 0 && size != 0;
    if (!part->used) return true;
    ByteView header;
    part->firstBlock = std::size_t{offset} + kPartHeaderSize;
    return SubView(data, offset, kPartHeaderSize, &header) && ReadU16(header, 2, &part->blocks) &&
           ReadU32(header, 28, &part->width) && ReadU32(header, 32, &part->height);
}

// The block at `offset` fits the picture when it lies inside it with its
// top row at `top` + its y; `next` receives the offset behind its pixels.
bool BlockFits(ByteView data, std::size_t offset, std::uint64_t top, const CompositeInfo& info,
               std::size_t* next) {
    std::uint16_t x = 0;
    std::uint16_t y = 0;
    std::uint16_t width = 0;
    std::uint16_t height = 0;
    ByteView header;
    if (!SubView(data, offset, kBlockHeaderSize, &header) || !ReadU16(header, 0, &x) || !ReadU16(header, 2, &y) ||
        !ReadU16(header, 6, &width) || !ReadU16(header, 8, &height)) {
        return false;
    }
    std::size_t pixelBytes = std::size_t{width} * height * 4;
    if (!HasBytes(data, offset + kBlockHeaderSize, pixelBytes)) return false;
    *next = offset + kBlockHeaderSize + pixelBytes;
    return std::uint64_t{x} + width <= info.pictureWidth && top + y + height <= info.pictureHeight;
}

}  // namespace

bool ReadCompositeStream(ByteView source, std::uint32_t* regionCount, StreamHeader* stream) {
    std::size_t tableBytes = 0;
    std::size_t streamHeader = 0;
    return ReadU32(source, kRegionCountOffset, regionCount) &&
           MulSize(*regionCount, kRegionEntrySize, &tableBytes) &&
           AddSize(kRegionTableOffset, tableBytes, &streamHeader) &&
           HasBytes(source, kRegionTableOffset, tableBytes) && ReadStreamHeader(source, streamHeader, stream);
}

ConvertResult WalkCompositeData(ByteView data, CompositeInfo* info) {
    *info = CompositeInfo{};
    std::uint8_t partCount = 0;
    if (!ReadU8(data, 0, &partCount) || !HasBytes(data, kIndexOffset, std::size_t{partCount} * kIndexEntrySize)) {
        return Corrupt;
    }
    // Sizing first, as the decoder does, so that a picture too large for the
    // image header is Unsupported even when a block is damaged as well.
    std::uint64_t widest = 0;
    std::uint64_t total = 0;
    for (std::uint32_t entry = 0; entry < partCount; ++entry) {
        Part part;
        if (!ReadPart(data, entry, &part)) return Corrupt;
        if (!part.used) continue;
        info->parts.push_back(CompositePartInfo{entry, part.width, part.height, part.blocks});
        total += part.height;
        if (part.width > widest) widest = part.width;
    }
    if (total > UINT32_MAX) return Corrupt;
    if (widest > kMaxPixels || total > kMaxPixels || !PixelCountFits(widest, total)) return Unsupported;
    info->pictureWidth = static_cast<std::uint32_t>(widest);
    info->pictureHeight = static_cast<std::uint32_t>(total);

    std::uint64_t top = 0;
    for (const CompositePartInfo& used : info->parts) {
        Part part;
        ReadPart(data, used.entry, &part);
        std::size_t offset = part.firstBlock;
        for (std::uint32_t k = 0; k < part.blocks; ++k) {
            if (!BlockFits(data, offset, top, *info, &offset)) return Corrupt;
        }
        top += part.height;
    }
    return Ok;
}
