// Full-colour sources (type 0): a pixel LZ stream of 24-bit pixels, decoded
// into opaque 32-bit pixels, top row first, then flipped bottom-up. The
// headers are laid out in flat_source.h.
#include <cstring>

#include "decode/decoders.h"
#include "decode/flat_source.h"
#include "decode/lz.h"

ConvertResult DecodeFullColourImage(ByteView source, ProgressCallback callback, CallbackContext* context,
                                    DecodedImage* out) {
    *out = DecodedImage{};
    FlatSource flat;
    ConvertResult result = ReadFlatSource(source, 0, &flat);
    if (result != Ok) return result;

    DecodedImage image;
    result = TakeFlatImage(flat, &image);
    if (result != Ok) return result;
    std::uint8_t* pixels = image.Pixels();
    std::size_t produced = 0;
    result = UnpackPixelLz(flat.stream.stream, pixels, flat.bufferBytes, flat.stream.unpackedSize, callback, context,
                           &produced);
    if (result != Ok) return result;
    // A stream shorter than the picture leaves the rest transparent black.
    if (produced < flat.imageBytes) std::memset(pixels + produced, 0, flat.imageBytes - produced);
    result = FinishFlatImage(&image);
    if (result == Ok) *out = std::move(image);
    return result;
}
