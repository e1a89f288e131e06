// Composite sources (type 2): a byte LZ stream holding parts of ready 32-bit
// blocks. The parts are stacked from the top in index order, left-aligned,
// and every block is copied straight into bottom-up rows, so no flip follows.
// The picture's size comes from the parts, not from the common header.
//
//   source
//   0         type (2), width, height: the sizes are not read
//   5         region count n (32-bit)
//   9         n region entries of 24 bytes: skipped whole
//   9 + 24n   stream header: not read (4), unpacked size D (4)
//   17 + 24n  byte LZ stream
//
//   unpacked data (D bytes)
//   0         part count (8-bit); bytes 1 to 3 are not read
//   4         index: per part, offset and size (32-bit each); an entry with
//             either of them 0 is empty and passed over everywhere
//
//   part, at its offset                block, the first at part + 116
//   2    block count (16-bit)          0   x in the picture (16-bit)
//   28   width (32-bit)                2   y from the part's top row (16-bit)
//   32   height (32-bit)               6   width (16-bit)
//   116  first block                   8   height (16-bit)
//                                      92  width × height pixels of B, G, R,
//                                          A, top row first; the next block
//                                          follows the last pixel
//
// Damaged data are refused as Corrupt, never passed over or clipped: a used
// entry whose part header, block headers or block pixels do not lie wholly
// inside the unpacked data, and a block that does not fit the picture. An
// encoder writes neither, and a picture with pieces silently left out or cut
// would pass for a good conversion.

#include "core/heap_block.h"
#include "core/size_math.h"
#include "decode/blit_block.h"
#include "decode/decoders.h"
#include "decode/lz.h"
#include "decode/source_header.h"
#include "output/flip_rows.h"
#include "output/output_image.h"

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
    std::uint16_t blockCount;
    std::uint32_t width;
    std::uint32_t height;
    std::size_t firstBlock;  // offset in the unpacked data
};

struct Block {
    std::uint32_t x;
    std::uint32_t y;
    std::uint32_t width;
    std::uint32_t height;
    const std::uint8_t* pixels;
    std::size_t next;  // offset of the block behind it
};

// Index entry `entry` and, when it is used, its part header. False when the
// entry or the whole part header does not lie inside `data`.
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
    return SubView(data, offset, kPartHeaderSize, &header) && ReadU16(header, 2, &part->blockCount) &&
           ReadU32(header, 28, &part->width) && ReadU32(header, 32, &part->height);
}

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

// Sizing pass: the widest used part and the sum of the used parts' heights.
ConvertResult SizePicture(ByteView data, std::uint32_t* width, std::uint32_t* height) {
    std::uint8_t partCount = 0;
    if (!ReadU8(data, 0, &partCount) || !HasBytes(data, kIndexOffset, std::size_t{partCount} * kIndexEntrySize)) {
        return Corrupt;
    }
    std::uint64_t widest = 0;
    std::uint64_t total = 0;  // 255 heights of 32 bits cannot wrap it
    for (std::size_t entry = 0; entry < partCount; ++entry) {
        Part part;
        if (!ReadPart(data, entry, &part)) return Corrupt;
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

// Composition pass over the used parts, stacked from the top in index order:
// every block is checked against the unpacked data and against the picture
// of width × height, and copied into `pixels` unless it is null (which makes
// this the check alone). Later blocks win where blocks overlap.
ConvertResult PlaceBlocks(ByteView data, std::uint32_t width, std::uint32_t height, std::uint8_t* pixels) {
    std::uint8_t partCount = 0;
    if (!ReadU8(data, 0, &partCount)) return Corrupt;
    std::uint64_t top = 0;  // the running top row of the next used part
    for (std::size_t entry = 0; entry < partCount; ++entry) {
        Part part;
        if (!ReadPart(data, entry, &part)) return Corrupt;
        if (!part.used) continue;
        std::size_t offset = part.firstBlock;
        for (std::uint32_t k = 0; k < part.blockCount; ++k) {
            Block block;
            if (!ReadBlock(data, offset, &block)) return Corrupt;
            std::uint64_t row = top + block.y;
            if (std::uint64_t{block.x} + block.width > width || row + block.height > height) return Corrupt;
            if (pixels != nullptr) {
                BlitBlock(pixels, block.x, static_cast<std::uint32_t>(row), width, height, block.pixels,
                          block.width, block.height);
            }
            offset = block.next;
        }
        top += part.height;
    }
    return Ok;
}

// The region table and the stream header behind it. False when any of it
// lies past the end of the source.
bool ReadCompositeStream(ByteView file, StreamHeader* stream) {
    std::uint32_t regionCount = 0;
    std::size_t tableBytes = 0;
    std::size_t streamHeader = 0;
    return ReadU32(file, kRegionCountOffset, &regionCount) &&
           MulSize(regionCount, kRegionEntrySize, &tableBytes) &&
           AddSize(kRegionTableOffset, tableBytes, &streamHeader) &&
           HasBytes(file, kRegionTableOffset, tableBytes) && ReadStreamHeader(file, streamHeader, stream);
}

}  // namespace

ConvertResult DecodeComposite(const std::uint8_t* source, std::uint32_t sourceLength, const char* outputPath,
                              OutputMode mode, ProgressCallback callback, CallbackContext* context) {
    if (source == nullptr || outputPath == nullptr) return InternalError;

    ByteView file{source, sourceLength};
    StreamHeader stream;
    if (!ReadCompositeStream(file, &stream)) return Corrupt;
    // Refuse before taking memory what the stream cannot produce, and data
    // too short for the part count and the index.
    if (stream.unpackedSize > MaxByteLzOutput(stream.stream.size)) return Corrupt;
    if (stream.unpackedSize < kIndexOffset) return Corrupt;

    HeapBlock infoBlock(sizeof(BITMAPINFOHEADER));
    auto* info = infoBlock.As<BITMAPINFOHEADER>();
    if (info == nullptr) return NoMemory;

    HeapBlock unpackedBlock(stream.unpackedSize);
    ByteView data{unpackedBlock.Get(), stream.unpackedSize};
    if (data.data == nullptr) return NoMemory;
    ConvertResult result = UnpackByteLz(stream.stream, unpackedBlock.Get(), stream.unpackedSize,
                                        stream.unpackedSize, callback, context);
    if (result != Ok) return result;

    std::uint32_t width = 0;
    std::uint32_t height = 0;
    result = SizePicture(data, &width, &height);
    if (result != Ok) return result;
    // Every block is checked before the picture takes memory.
    result = PlaceBlocks(data, width, height, nullptr);
    if (result != Ok) return result;

    FillImageHeader(info, width, height);
    // Zeroed: a pixel that no block covers is transparent black.
    HeapBlock pixelBlock(info->biSizeImage, HEAP_ZERO_MEMORY);
    std::uint8_t* pixels = pixelBlock.Get();
    if (pixels == nullptr) return NoMemory;
    result = PlaceBlocks(data, width, height, pixels);
    if (result != Ok) return result;
    return OutputImage(info, pixels, outputPath, mode, callback, context);
}
