// A read-only walk over a composite source (type 2) for `g00kit info`: where
// its stream lies, and the parts and picture size its unpacked data describe.
// It follows the composite decoder's layout and its verdicts on damage, so
// that info refuses exactly the sources that convert refuses.
//
//   source                              unpacked data (D bytes)
//   5         region count n (32-bit)   0   part count (8-bit)
//   9         n region entries of 24    4   index: per part, offset and size
//   9 + 24n   stream header                 (32-bit each); either 0: empty
//   17 + 24n  byte LZ stream
//
//   part, at its offset                 block, the first at part + 116
//   2    block count (16-bit)           0   x (16-bit)    2  y (16-bit)
//   28   width (32-bit)                 6   width (16-bit)
//   32   height (32-bit)                8   height (16-bit)
//   116  first block                    92  width × height pixels of 4 bytes
#pragma once

#include <cstdint>
#include <vector>

#include "core/bytes.h"
#include "core/convert_result.h"
#include "decode/source_header.h"

struct CompositePartInfo {
    std::uint32_t entry;  // its place in the index, empty entries counted
    std::uint32_t width;
    std::uint32_t height;
    std::uint16_t blocks;
};

struct CompositeInfo {
    std::vector<CompositePartInfo> parts;  // the used entries, in index order
    std::uint32_t pictureWidth = 0;        // the widest part
    std::uint32_t pictureHeight = 0;       // the parts' heights added up
};

// The region count and the stream header behind the region table; false
// when any of it lies past the end of the source.
bool ReadCompositeStream(ByteView source, std::uint32_t* regionCount, StreamHeader* stream);

// Walks the unpacked data: Corrupt when the index, a used part's header, a
// block header or block pixels lie outside it, or a block does not fit the
// picture; Unsupported for a picture of 2^26 pixels or more.
ConvertResult WalkCompositeData(ByteView data, CompositeInfo* info);
