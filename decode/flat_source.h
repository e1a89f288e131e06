// The rules of the flat sources (types 0 and 1), in one place for both
// decoders and for `g00kit info`, so that every reader refuses alike.
//
//   0   type, width (16-bit), height (16-bit)
//   5   stream header: not read (4), unpacked size (4)
//   13  the LZ stream: pixel stream for type 0, byte stream for type 1
//
// Type 1's unpacked data hold the palette count N (16-bit), N entries of
// blue, green, red, alpha, then width × height index bytes, top row first;
// anything behind the indexes is not read.
#pragma once

#include <cstddef>
#include <cstdint>

#include "core/bytes.h"
#include "core/convert_result.h"
#include "core/decoded_image.h"
#include "decode/source_header.h"

struct FlatSource {
    SourceHeader header;
    StreamHeader stream;
    std::size_t pixelCount;  // width × height
    std::size_t imageBytes;  // pixelCount × 4
    // The buffer the stream is unpacked into and the picture built in: the
    // picture, or the unpacked size with the room the last token may need
    // behind it (kPixelLzSpare, kByteLzSpare), whichever is larger.
    std::size_t bufferBytes;
};

// Reads the headers of a source decoded as `type` (0 or 1; the type byte
// itself is not consulted) and refuses, before anything takes memory:
// a source shorter than both headers (Corrupt), a width or height of 0
// (Corrupt), a picture of 2^26 pixels or more (Unsupported), an unpacked
// size that the stream cannot reach (Corrupt), for type 0 an unpacked size
// smaller than the picture (Corrupt), and for type 1 one too small
// for the palette count and the indexes even with no palette (Corrupt; the
// palette count itself is checked once unpacked, by ReadPalettedData).
ConvertResult ReadFlatSource(ByteView source, std::uint8_t type, FlatSource* flat);

struct PaletteAndIndexes {
    std::uint16_t paletteCount;
    ByteView palette;  // paletteCount × 4 bytes
    ByteView indexes;  // one byte per pixel
};

// Type 1's unpacked data: Corrupt unless the palette count, the palette and
// `pixelCount` index bytes all lie inside `data`.
ConvertResult ReadPalettedData(ByteView data, std::size_t pixelCount, PaletteAndIndexes* paletted);

// The decoders' shared prologue: the image's header record, filled for the
// picture, then the pixel buffer of `flat.bufferBytes`, not cleared.
// NoMemory when either cannot be had.
ConvertResult TakeFlatImage(const FlatSource& flat, DecodedImage* image);

// The shared epilogue: the rows unpacked top row first are turned bottom-up.
// NoMemory when the flip fails (zero rows, or no scratch row).
ConvertResult FinishFlatImage(DecodedImage* image);
