// The layout of composite sources (type 2), read by the composite decoder and
// by `g00kit info`, so that both walk and judge the data alike.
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
#pragma once

#include <cstddef>
#include <cstdint>

#include "core/bytes.h"
#include "core/convert_result.h"
#include "decode/source_header.h"

// The smallest unpacked data: the part count and the rest of its 4 bytes.
inline constexpr std::size_t kCompositeIndexOffset = 4;

// One index entry and, when it is used, its part header.
struct CompositePart {
    bool used;
    std::uint16_t blockCount;
    std::uint32_t width;
    std::uint32_t height;
    std::size_t firstBlock;  // offset in the unpacked data
};

// The region count and the stream header behind the region table. False
// when any of it lies past the end of the source.
bool ReadCompositeStream(ByteView source, std::uint32_t* regionCount, StreamHeader* stream);

// The part count (byte 0 of the unpacked data). False when the data are too
// short for it and its index.
bool ReadCompositePartCount(ByteView data, std::uint8_t* partCount);

// Index entry `entry` and, when it is used, its part header. False when the
// entry or the whole part header does not lie inside `data`.
bool ReadCompositePart(ByteView data, std::size_t entry, CompositePart* part);

// Sizing pass: the widest used part and the sum of the used parts' heights.
// Corrupt for heights whose sum wraps 32 bits, Unsupported for a picture the
// image header cannot describe (2^26 pixels or more).
ConvertResult SizeCompositePicture(ByteView data, std::uint32_t* width, std::uint32_t* height);

// Composition pass over the used parts, stacked from the top in index order:
// every block is checked against the unpacked data and against the picture
// of width × height, and copied into `pixels` unless it is null (which makes
// this the check alone). Later blocks win where blocks overlap.
ConvertResult PlaceCompositeBlocks(ByteView data, std::uint32_t width, std::uint32_t height, std::uint8_t* pixels);
