// Paletted sources (type 1): a byte LZ stream holding a palette with alpha and
// one index byte per pixel, expanded into 32-bit pixels, top row first, then
// flipped bottom-up.
//
//   source                          unpacked data
//   0   type (1), width, height     0        palette count N (16-bit)
//   5   stream header: not read,    2        N entries: blue, green, red, alpha
//       unpacked size D             2 + 4N   width × height index bytes, top
//   13  byte LZ stream                       row first; anything behind them
//                                            is not read
#include <algorithm>
#include <cstring>

#include "core/heap_block.h"
#include "core/size_math.h"
#include "decode/decoders.h"
#include "decode/lz.h"
#include "decode/source_header.h"
#include "output/flip_rows.h"
#include "output/output_image.h"

namespace {

// Reads the palette count, checks that the palette and `pixelCount` index
// bytes lie inside `data`, and writes one 4-byte pixel per index from the
// start of `pixels`. An index past the palette has no colour of its own: it
// gives transparent black rather than bytes from behind the palette.
ConvertResult ExpandPalette(ByteView data, std::size_t pixelCount, std::uint8_t* pixels) {
    std::uint16_t paletteCount = 0;
    ByteView palette;
    ByteView indexes;
    if (!ReadU16(data, 0, &paletteCount) || !SubView(data, 2, std::size_t{paletteCount} * 4, &palette) ||
        !SubView(data, 2 + palette.size, pixelCount, &indexes)) {
        return Corrupt;
    }
    for (std::size_t i = 0; i < pixelCount; ++i) {
        std::uint8_t index = indexes.data[i];
        std::uint32_t colour = 0;  // one 32-bit move per pixel
        if (index < paletteCount) std::memcpy(&colour, palette.data + std::size_t{index} * 4, 4);
        std::memcpy(pixels + i * 4, &colour, 4);
    }
    return Ok;
}

}  // namespace

ConvertResult DecodePaletted(const std::uint8_t* source, std::uint32_t sourceLength, const char* outputPath,
                             OutputMode mode, ProgressCallback callback, CallbackContext* context) {
    if (source == nullptr || outputPath == nullptr) return InternalError;

    ByteView file{source, sourceLength};
    SourceHeader header;
    StreamHeader stream;
    ConvertResult read = ReadFlatSource(file, &header, &stream);
    if (read != Ok) return read;
    std::size_t pixelCount = std::size_t{header.width} * header.height;
    // Refuse before taking memory what the stream cannot produce, and data
    // too short for the palette count and the indexes even with no palette.
    if (stream.unpackedSize > MaxByteLzOutput(stream.stream.size)) return Corrupt;
    if (stream.unpackedSize < 2 + pixelCount) return Corrupt;

    std::size_t imageBytes = pixelCount * 4;
    std::size_t bufferBytes = std::max<std::size_t>(imageBytes, stream.unpackedSize);

    HeapBlock infoBlock(sizeof(BITMAPINFOHEADER));
    auto* info = infoBlock.As<BITMAPINFOHEADER>();
    if (info == nullptr) return NoMemory;
    FillImageHeader(info, header.width, header.height);

    HeapBlock pixelBlock(bufferBytes);
    std::uint8_t* pixels = pixelBlock.Get();
    if (pixels == nullptr) return NoMemory;
    ConvertResult result = UnpackByteLz(stream.stream, pixels, bufferBytes, stream.unpackedSize, callback, context);
    if (result != Ok) return result;

    // The pixels are written over the palette and indexes they come from, so
    // the expansion reads a copy of the unpacked data.
    HeapBlock copyBlock(stream.unpackedSize);
    std::uint8_t* copy = copyBlock.Get();
    if (copy == nullptr) return NoMemory;
    std::memcpy(copy, pixels, stream.unpackedSize);
    result = ExpandPalette(ByteView{copy, stream.unpackedSize}, pixelCount, pixels);
    if (result != Ok) return result;

    if (!FlipRows(pixels, header.width, header.height)) return NoMemory;
    return OutputImage(info, pixels, outputPath, mode, callback, context);
}
