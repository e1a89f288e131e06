// A source read back in memory through the decoders: its picture, for
// checking what a writer produced, and its unpacked data, for update mode,
// which rewrites an original's pixels and keeps everything else.
#pragma once

#include <cstdint>

#include "core/bytes.h"
#include "encode/picture.h"

struct SourceContents {
    std::uint8_t type = 0;
    std::uint16_t width = 0;   // bytes 1 and 2
    std::uint16_t height = 0;  // bytes 3 and 4
    Bytes regionTable;         // type 2: the region entries as stored, 24 bytes each
    std::uint32_t unpackedSize = 0;
    // The unpacked data: unpackedSize bytes, rounded up to whole pixels for
    // type 0 (whose pixels carry the alpha 0xFF the decoder gives them).
    Bytes unpacked;
};

// Unpacks a source of any type. Corrupt for a damaged source (as the
// decoders judge it), Unsupported for a type byte of 3 or more.
ConvertResult UnpackSource(ByteView source, SourceContents* contents);

// The picture a source decodes to, top row first, through the decoders' own
// in-memory form: the same pixels `convert` writes (type 2 stacked as the
// desktop tool stacks it).
ConvertResult DecodeSourcePicture(ByteView source, Picture* picture);
