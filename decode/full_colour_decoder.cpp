// Full-colour sources (type 0): a pixel LZ stream of 24-bit pixels, decoded
// into opaque 32-bit pixels, top row first, then flipped bottom-up. The
// headers are laid out in flat_source.h.
#include "decode/decoders.h"
#include "decode/flat_source.h"
#include "decode/lz.h"

ConvertResult DecodeFullColourImage(ByteView source, ProgressCallback callback, CallbackContext* context,
                                    DecodedImage* out) {
    *out = DecodedImage{};
    FlatSource flat;
    ConvertResult result = ReadFlatSource(source, 0, &flat);
    if (result != ConvertResult::Ok) return result;

    DecodedImage image;
    result = TakeFlatImage(flat, &image);
    if (result != ConvertResult::Ok) return result;
    std::uint8_t* pixels = image.Pixels();
    // The unpacked size covers the picture (ReadFlatSource), so the stream
    // writes every pixel of it.
    result = UnpackPixelLz(flat.stream.stream, pixels, flat.bufferBytes, flat.stream.unpackedSize, callback, context);
    if (result != ConvertResult::Ok) return result;
    result = FinishFlatImage(&image);
    if (result == ConvertResult::Ok) *out = std::move(image);
    return result;
}
