// The memory bound every conversion keeps, shared by the robustness tests and
// the fuzz targets.
//
// A source can produce two things: its unpacked stream (at most what its
// stream bytes can expand to, MaxPixelLzOutput or MaxByteLzOutput) and its
// picture (width × height × 4 bytes, below 2^26 pixels). A conversion holds
// the whole source, the stream's buffer and, for a palette, its copy, the
// image, a scratch row, and for PNG output a second image of RGBA rows with a
// pointer per row. Anything above a small multiple of that would mean memory
// taken for what the source cannot produce. The PNG library's own structures
// are not taken from the process heap and are not counted. The command
// line's fast and small PNG profiles hold, instead of the RGBA rows, the
// filtered picture and the buffer for its compressed form: one image more
// (and the compressor's bound of about one byte in a thousand over it); the
// fast profile's matcher takes its tables besides, of a size fixed whatever
// the picture, for each thread it works on (the tests' conversions run it
// on one).
#pragma once

#include <algorithm>
#include <cstdint>

#include "core/output_mode.h"
#include "deflate/matcher.h"

// Small records: the image header, the entry array, the writers' headers,
// and the allocator's rounding of each block.
inline constexpr std::uint64_t kHeapSlack = 64 * 1024;

inline std::uint64_t MaxConversionHeapBytes(std::uint64_t sourceBytes, std::uint64_t unpackedBytes, std::uint64_t width,
                                            std::uint64_t height) {
    std::uint64_t imageBytes = width * height * 4;
    return sourceBytes + 2 * unpackedBytes + 2 * imageBytes + 8 * height + 4 * width + kHeapSlack;
}

// The bound for a conversion in `mode`: MaxConversionHeapBytes, and for the
// fast and small PNG profiles the image they hold besides (and fast's matcher
// tables).
inline std::uint64_t MaxConversionHeapBytes(std::uint64_t sourceBytes, std::uint64_t unpackedBytes, std::uint64_t width,
                                            std::uint64_t height, OutputMode mode) {
    std::uint64_t bound = MaxConversionHeapBytes(sourceBytes, unpackedBytes, width, height);
    if (mode == OutputPngFast || mode == OutputPngSmall) bound += width * height * 4 + width * height * 4 / 512;
    if (mode == OutputPngFast) bound += kDeflateMatcherTableBytes;
    return bound;
}

// The unpacked size a decoder may act on: a declared size beyond what the
// stream can produce is refused before anything is taken for it.
inline std::uint64_t ReachableUnpackedBytes(std::uint64_t declared, std::uint64_t streamMaximum) {
    return std::min(declared, streamMaximum);
}
