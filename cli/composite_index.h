// The parts and picture size that a composite source's unpacked data
// describe, for `g00kit info`. The walk is the composite decoder's own
// (decode/composite_layout.h), so info refuses exactly what convert refuses.
#pragma once

#include <cstdint>
#include <vector>

#include "core/bytes.h"
#include "core/convert_result.h"
#include "decode/composite_layout.h"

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

// Walks the unpacked data: Corrupt when the index, a used part's header, a
// block header or block pixels lie outside it, or a block does not fit the
// picture; Unsupported for a picture of 2^26 pixels or more.
ConvertResult WalkCompositeData(ByteView data, CompositeInfo* info);
