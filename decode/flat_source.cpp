#include "decode/flat_source.h"

#include <algorithm>

#include "core/size_math.h"
#include "decode/lz.h"
#include "output/flip_rows.h"

ConvertResult ReadFlatSource(ByteView source, std::uint8_t type, FlatSource* flat) {
    if (!ReadSourceHeader(source, &flat->header) || !ReadStreamHeader(source, kCommonHeaderSize, &flat->stream)) {
        return ConvertResult::Corrupt;
    }
    // A picture without rows or columns has nothing to show: no real source
    // is made so, and it would only reach the writers to fail there.
    if (flat->header.width == 0 || flat->header.height == 0) return ConvertResult::Corrupt;
    if (!PixelCountFits(flat->header.width, flat->header.height)) return ConvertResult::Unsupported;
    flat->pixelCount = std::size_t{flat->header.width} * flat->header.height;
    flat->imageBytes = flat->pixelCount * 4;
    std::uint32_t unpacked = flat->stream.unpackedSize;
    const std::size_t spare = type == 0 ? kPixelLzSpare : kByteLzSpare;
    flat->bufferBytes = std::max<std::size_t>(flat->imageBytes, std::size_t{unpacked} + spare);

    std::size_t streamBytes = flat->stream.stream.size;
    // Real sources always fill their picture: unpacked data too short for it
    // mean a damaged size field (or a tiny file declaring a huge picture),
    // refused before the picture takes memory.
    if (type == 0) {
        if (unpacked > MaxPixelLzOutput(streamBytes)) return ConvertResult::Corrupt;
        // The stream makes whole pixels while fewer bytes than the unpacked
        // size are there, so it fills the unpacked size rounded up to a pixel.
        return (std::uint64_t{unpacked} + 3) / 4 * 4 < flat->imageBytes ? ConvertResult::Corrupt : ConvertResult::Ok;
    }
    if (unpacked > MaxByteLzOutput(streamBytes)) return ConvertResult::Corrupt;
    return unpacked < 2 + flat->pixelCount ? ConvertResult::Corrupt : ConvertResult::Ok;
}

ConvertResult ReadPalettedData(ByteView data, std::size_t pixelCount, PaletteAndIndexes* paletted) {
    if (!ReadU16(data, 0, &paletted->paletteCount) ||
        !SubView(data, 2, std::size_t{paletted->paletteCount} * 4, &paletted->palette) ||
        !SubView(data, 2 + paletted->palette.size, pixelCount, &paletted->indexes)) {
        return ConvertResult::Corrupt;
    }
    return ConvertResult::Ok;
}

ConvertResult TakeFlatImage(const FlatSource& flat, DecodedImage* image) {
    if (!TakeImageHeader(image)) return ConvertResult::NoMemory;
    FillImageHeader(image->Header(), flat.header.width, flat.header.height);
    return TakeImagePixels(image, flat.bufferBytes) ? ConvertResult::Ok : ConvertResult::NoMemory;
}

ConvertResult FinishFlatImage(DecodedImage* image) {
    return FlipRows(image->Pixels(), image->Width(), image->Height()) ? ConvertResult::Ok : ConvertResult::NoMemory;
}
