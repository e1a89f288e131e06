// Paletted sources (type 1): a byte LZ stream holding a palette with alpha and
// one index byte per pixel (laid out in flat_source.h), expanded into 32-bit
// pixels, top row first, then flipped bottom-up.
#include <cstring>

#include "core/heap_block.h"
#include "decode/decoders.h"
#include "decode/flat_source.h"
#include "decode/lz.h"

namespace {

// Writes one 4-byte pixel per index from the start of `pixels`. An index past
// the palette has no colour of its own: it gives transparent black rather
// than bytes from behind the palette.
void ExpandPalette(const PaletteAndIndexes& data, std::uint8_t* pixels) {
    for (std::size_t i = 0; i < data.indexes.size; ++i) {
        std::uint8_t index = data.indexes.data[i];
        std::uint32_t colour = 0;  // one 32-bit move per pixel
        if (index < data.paletteCount) std::memcpy(&colour, data.palette.data + std::size_t{index} * 4, 4);
        std::memcpy(pixels + i * 4, &colour, 4);
    }
}

}  // namespace

ConvertResult DecodePalettedImage(ByteView source, ProgressCallback callback, CallbackContext* context,
                                  DecodedImage* out) {
    *out = DecodedImage{};
    FlatSource flat;
    ConvertResult result = ReadFlatSource(source, 1, &flat);
    if (result != ConvertResult::Ok) return result;

    DecodedImage image;
    result = TakeFlatImage(flat, &image);
    if (result != ConvertResult::Ok) return result;
    std::uint8_t* pixels = image.Pixels();
    std::uint32_t unpacked = flat.stream.unpackedSize;
    result = UnpackByteLz(flat.stream.stream, pixels, flat.bufferBytes, unpacked, callback, context);
    if (result != ConvertResult::Ok) return result;

    // The pixels are written over the palette and indexes they come from, so
    // the expansion reads a copy of the unpacked data.
    HeapBlock copyBlock(unpacked);
    std::uint8_t* copy = copyBlock.Get();
    if (copy == nullptr) return ConvertResult::NoMemory;
    std::memcpy(copy, pixels, unpacked);
    PaletteAndIndexes data;
    result = ReadPalettedData(ByteView{copy, unpacked}, flat.pixelCount, &data);
    if (result != ConvertResult::Ok) return result;
    ExpandPalette(data, pixels);
    image.paletteCount = data.paletteCount < 256 ? data.paletteCount : 256;
    std::memcpy(image.palette, data.palette.data, std::size_t{image.paletteCount} * 4);

    result = FinishFlatImage(&image);
    if (result == ConvertResult::Ok) *out = std::move(image);
    return result;
}
