// The layout of composite sources (type 2): one home for the walk that the
// composite decoder, `g00kit info` and the cut and canvas conversions all
// make, so that they read and judge the data alike.
//
//   source
//   0         type (2), width, height: the canvas the cuts sit on; the
//             stacked picture does not use them
//   5         region count n (32-bit)
//   9         n region entries of 24 bytes: x1, y1, x2, y2 (the cut's
//             rectangle on the canvas, inclusive corners), origin x, y; all
//             signed 32-bit. The stacked picture does not use them.
//   9 + 24n   stream header: packed length (4, not read), unpacked size D (4)
//   17 + 24n  byte LZ stream
//
//   unpacked data (D bytes)
//   0         part count (8-bit); bytes 1 to 3 are not read
//   4         index: per part, offset and size (32-bit each); an entry with
//             either of them 0 is empty and passed over everywhere
//
//   part, at its offset                block, the first at part + 116
//   0    not known (16-bit, 1)         0   x in the part (16-bit)
//   2    block count (16-bit)          2   y from the part's top row (16-bit)
//   4    six 32-bit values, not known  4   not known (16-bit, 0)
//   28   width (32-bit)                6   width (16-bit)
//   32   height (32-bit)               8   height (16-bit)
//   36   80 bytes, not known           10  82 bytes, not known (0)
//   116  first block                   92  width × height pixels of B, G, R,
//                                          A, top row first; the next block
//                                          follows the last pixel
//
// Region i shows the part of index entry i. Several entries may point at one
// part (aliases), an entry may be empty, and the two counts may differ.
//
// Damaged data are refused as Corrupt, never passed over or clipped: a used
// entry whose part header, block headers or block pixels do not lie wholly
// inside the unpacked data, and a block that does not fit the stacked
// picture. An encoder writes neither, and a picture with pieces silently
// left out or cut would pass for a good conversion.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "core/bytes.h"
#include "core/convert_result.h"
#include "decode/lz.h"
#include "decode/source_header.h"

// The smallest unpacked data: the part count and the rest of its 4 bytes.
inline constexpr std::size_t kCompositeIndexOffset = 4;
inline constexpr std::size_t kRegionEntrySize = 24;
inline constexpr std::size_t kPartIndexEntrySize = 8;
inline constexpr std::size_t kPartHeaderSize = 116;
inline constexpr std::size_t kBlockHeaderSize = 92;
inline constexpr std::size_t kPartHeaderTailSize = 80;   // bytes 36 to 115
inline constexpr std::size_t kBlockHeaderTailSize = 82;  // bytes 10 to 91

// One index entry and, when it is used, the fields of its part header that
// the stacked picture needs.
struct StackedPart {
    bool used;
    std::uint16_t blockCount;
    std::uint32_t width;
    std::uint32_t height;
    std::size_t firstBlock;  // offset in the unpacked data
};

// The region count and the stream header behind the region table. False
// when any of it lies past the end of the source.
bool ReadCompositeStream(ByteView source, std::uint32_t* regionCount, StreamHeader* stream);

// The region count and the stream header, refused as Corrupt before any
// memory is taken when they lie past the end of the source, when the stream
// cannot produce the unpacked size, or when the unpacked data would be too
// short for the part count. Every reader of composite sources starts here.
ConvertResult CheckCompositeStream(ByteView source, std::uint32_t* regionCount, StreamHeader* stream);

// The part count (byte 0 of the unpacked data). False when the data are too
// short for it and its index.
bool ReadCompositePartCount(ByteView data, std::uint8_t* partCount);

// Index entry `entry` and, when it is used, its part header. False when the
// entry or the whole part header does not lie inside `data`.
bool ReadCompositePart(ByteView data, std::size_t entry, StackedPart* part);

// Sizing pass: the widest used part and the sum of the used parts' heights.
// Corrupt for heights whose sum wraps 32 bits, Unsupported for a picture the
// image header cannot describe (2^26 pixels or more).
ConvertResult SizeCompositePicture(ByteView data, std::uint32_t* width, std::uint32_t* height);

// Composition pass over the used parts, stacked from the top in index order:
// every block is checked against the unpacked data and against the picture
// of width × height, and copied into `pixels` unless it is null (which makes
// this the check alone). Later blocks win where blocks overlap.
ConvertResult PlaceCompositeBlocks(ByteView data, std::uint32_t width, std::uint32_t height, std::uint8_t* pixels);

// ---------------------------------------------------------------------------
// Every field of a composite source, as stored. The fields whose meaning is
// not known are kept too, so that a writer can rebuild the source with them
// unchanged.

struct RegionEntry {
    std::int32_t x1 = 0;  // the rectangle on the canvas, corners included
    std::int32_t y1 = 0;
    std::int32_t x2 = 0;
    std::int32_t y2 = 0;
    std::int32_t originX = 0;  // the anchor point
    std::int32_t originY = 0;
};

struct BlockHeader {
    std::uint16_t x = 0;  // from the part's left edge
    std::uint16_t y = 0;  // from the part's top row
    std::uint16_t field4 = 0;
    std::uint16_t width = 0;
    std::uint16_t height = 0;
    std::array<std::uint8_t, kBlockHeaderTailSize> tail{};
};

struct BlockRecord {
    BlockHeader header;
    std::size_t offset = 0;  // of the block header in the unpacked data; the pixels follow it
    // Read back from a sidecar: the block's pixels when it carried them
    // (width × height × 4 bytes, top row first), empty when they are to be
    // taken from the part's image.
    std::vector<std::uint8_t> pixels;
};

struct PartHeader {
    std::uint16_t field0 = 0;
    std::uint16_t blockCount = 0;
    std::array<std::uint32_t, 6> values{};  // bytes 4 to 27
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::array<std::uint8_t, kPartHeaderTailSize> tail{};
};

inline constexpr std::int32_t kNoAlias = -1;

// One index entry as stored. A used entry whose offset an earlier used entry
// already has shows that entry's part: `aliasOf` names the earlier entry and
// `header` and `blocks` are left empty.
struct PartRecord {
    std::uint32_t offset = 0;  // as stored
    std::uint32_t size = 0;    // as stored
    bool used = false;
    std::int32_t aliasOf = kNoAlias;
    PartHeader header;
    std::vector<BlockRecord> blocks;
};

// A stretch of the unpacked data that no field covers (between parts, behind
// the last one), kept byte for byte.
struct DataGap {
    std::size_t offset = 0;
    std::vector<std::uint8_t> bytes;
};

struct CompositeRecord {
    std::uint16_t canvasWidth = 0;  // the common header's sizes
    std::uint16_t canvasHeight = 0;
    std::vector<RegionEntry> regions;
    std::uint32_t packedLength = 0;  // the stream header's first field
    std::uint32_t unpackedSize = 0;
    std::uint8_t partCount = 0;
    std::array<std::uint8_t, 3> countTail{};  // data bytes 1 to 3
    std::vector<PartRecord> parts;            // per index entry, in order
    std::vector<DataGap> gaps;
    std::uint32_t pictureWidth = 0;  // the stacked picture
    std::uint32_t pictureHeight = 0;
};

// Reads every field of a composite source: `source` is the whole file and
// `data` its unpacked stream. Corrupt and Unsupported exactly as the
// decoder refuses the source (the sizing and the composition check above).
ConvertResult ReadCompositeRecord(ByteView source, ByteView data, CompositeRecord* record);

// The used entry whose part entry `entry` shows: itself, or the entry it is
// an alias of. -1 for an empty entry or one past the index.
std::int32_t ShownPart(const CompositeRecord& record, std::size_t entry);

// What is odd about a composite source, one line per point, each naming the
// region or part: region and part counts that differ, a region whose part is
// missing, a rectangle with x2 < x1 or y2 < y1, a rectangle whose size
// differs from its part's, a rectangle reaching outside the canvas, and a
// block reaching outside its part.
std::vector<std::string> CompositeWarnings(const CompositeRecord& record);

// True when some pixel of `block` does not show in its part's own image:
// it lies outside the part, or a later block of the part covers it.
bool BlockPixelsHidden(const PartRecord& part, std::size_t block);
