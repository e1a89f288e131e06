// The common source header and the stream header of the "g00" format.
//
//   offset  size  field
//   0       1     type: 0 full-colour, 1 paletted, 2 composite
//   1       2     width in pixels
//   3       2     height in pixels
//   types 0 and 1 go on with the stream header at byte 5:
//   5       4     not read
//   9       4     unpacked size: the bytes the LZ stream produces
//   13      ...   the LZ stream
//
// Type 2 puts a region table between the common header and the stream header
// (laid out in composite_layout.h).
#pragma once

#include <cstddef>
#include <cstdint>

#include "core/bytes.h"

inline constexpr std::size_t kCommonHeaderSize = 5;
inline constexpr std::size_t kStreamHeaderSize = 8;

struct SourceHeader {
    std::uint8_t type;
    std::uint16_t width;
    std::uint16_t height;
};

struct StreamHeader {
    std::uint32_t unpackedSize;
    ByteView stream;  // from the stream's first byte to the end of the source
};

// False when the source is shorter than the common header.
inline bool ReadSourceHeader(ByteView source, SourceHeader* header) {
    return ReadU8(source, 0, &header->type) && ReadU16(source, 1, &header->width) &&
           ReadU16(source, 3, &header->height);
}

// Reads the stream header at `offset`; false when the source ends inside it.
inline bool ReadStreamHeader(ByteView source, std::size_t offset, StreamHeader* header) {
    std::size_t sizeOffset = offset + 4;
    if (offset > source.size || !ReadU32(source, sizeOffset, &header->unpackedSize)) return false;
    header->stream = TailFrom(source, offset + kStreamHeaderSize);
    return true;
}
