// Full-colour sources (type 0): a pixel LZ stream of 24-bit pixels, decoded
// into opaque 32-bit pixels, top row first, then flipped bottom-up.
//
//   0   type (0), width (16-bit), height (16-bit)
//   5   stream header: not read (4), unpacked size (4)
//   13  pixel LZ stream
#include <algorithm>
#include <cstring>

#include "core/heap_block.h"
#include "core/size_math.h"
#include "decode/decoders.h"
#include "decode/lz.h"
#include "decode/source_header.h"
#include "output/flip_rows.h"
#include "output/output_image.h"

ConvertResult DecodeFullColour(const std::uint8_t* source, std::uint32_t sourceLength, const char* outputPath,
                               OutputMode mode, ProgressCallback callback, CallbackContext* context) {
    if (source == nullptr || outputPath == nullptr) return InternalError;

    ByteView file{source, sourceLength};
    SourceHeader header;
    StreamHeader stream;
    ConvertResult read = ReadFlatSource(file, &header, &stream);
    if (read != Ok) return read;
    // Refuse what the stream cannot produce before taking memory for it.
    if (stream.unpackedSize > MaxPixelLzOutput(stream.stream.size)) return Corrupt;

    std::size_t imageBytes = std::size_t{header.width} * header.height * 4;
    std::size_t bufferBytes = std::max<std::size_t>(imageBytes, stream.unpackedSize);

    HeapBlock infoBlock(sizeof(BITMAPINFOHEADER));
    auto* info = infoBlock.As<BITMAPINFOHEADER>();
    if (info == nullptr) return NoMemory;
    FillImageHeader(info, header.width, header.height);

    HeapBlock pixelBlock(bufferBytes);
    std::uint8_t* pixels = pixelBlock.Get();
    if (pixels == nullptr) return NoMemory;

    std::size_t produced = 0;
    ConvertResult result =
        UnpackPixelLz(stream.stream, pixels, bufferBytes, stream.unpackedSize, callback, context, &produced);
    if (result != Ok) return result;
    // A stream shorter than the picture leaves the rest transparent black.
    if (produced < imageBytes) std::memset(pixels + produced, 0, imageBytes - produced);
    if (!FlipRows(pixels, header.width, header.height)) return NoMemory;
    return OutputImage(info, pixels, outputPath, mode, callback, context);
}
