// Paletted sources (type 1) for tests, samples and benchmarks, made by our
// own encoder.
#pragma once

#include <cstddef>
#include <cstdint>

#include "tests/support/source_builder.h"

// A palette of 4 bytes per entry (blue, green, red, alpha) and one index byte
// per pixel, top row first.
struct PalettedPicture {
    Bytes palette;
    Bytes indexes;
};

// The unpacked data of a type-1 source: the palette count, the palette, the
// indexes, then `trailing` (bytes behind the indexes, which are not read).
Bytes PalettedData(const PalettedPicture& picture, const Bytes& trailing = {});

// A type-1 source of width × height pixels holding `data` (as PalettedData
// makes it, or damaged by hand) as its byte LZ stream.
Bytes PalettedSourceFromData(std::uint16_t width, std::uint16_t height, const Bytes& data,
                             LzStyle style = LzStyle::Compressed);

// A type-1 source of width × height pixels.
Bytes PalettedSource(std::uint16_t width, std::uint16_t height, const PalettedPicture& picture,
                     LzStyle style = LzStyle::Compressed);

// The 32-bit image that such a source decodes to, in bottom-up row order as
// a BMP stores it: each pixel its palette entry's four bytes, an index past
// the palette transparent black.
Bytes PalettedImage(std::uint16_t width, std::uint16_t height, const PalettedPicture& picture);

// `bgr` (3 bytes per pixel, as NaturalPicture gives) reduced to an opaque
// palette of 252 colours, 6 levels of blue, 7 of green and 6 of red.
PalettedPicture QuantizedPicture(const Bytes& bgr);
