/*
 * Picks the decoder for a source and joins decoding to the output stage. DecodeSourceImage chooses
 * by the source's first byte and stops at the decoded image. The three converting functions each
 * name a fixed decoder and pass through DecodeAndOutput, which decodes into a local image and then
 * writes it.
 */
#include "decode/decoders.h"

#include "decode/source_header.h"
#include "output/output_image.h"

ConvertResult DecodeSourceImage(ByteView source, ProgressCallback callback, CallbackContext* context,
                                DecodedImage* image) {
    std::uint8_t type = 0;
    // The read fails only for an empty source. No decoder runs in that case, so the image is
    // emptied here, as it is for an unknown type below.
    if (!ReadU8(source, 0, &type)) {
        *image = DecodedImage{};
        return ConvertResult::Corrupt;
    }
    switch (type) {
        case 0: return DecodeFullColourImage(source, callback, context, image);
        case 1: return DecodePalettedImage(source, callback, context, image);
        case 2: return DecodeCompositeImage(source, callback, context, image);
        default: *image = DecodedImage{}; return ConvertResult::Unsupported;
    }
}

ConvertResult DecodeAndOutput(ImageDecoder decoder, const std::uint8_t* source, std::uint32_t sourceLength,
                              const char* outputPath, OutputMode mode, ProgressCallback callback,
                              CallbackContext* context, FailureReason* reason) {
    // Tested before decoding, so a missing path costs no work.
    if (source == nullptr || outputPath == nullptr) return ConvertResult::InternalError;
    DecodedImage image;
    ConvertResult result = decoder(ByteView{source, sourceLength}, callback, context, &image);
    // A failed or cancelled decode returns before the output stage, leaving `reason` untouched.
    if (result != ConvertResult::Ok) return result;
    // Image and palette are locals that live until OutputImage returns. A count of 0 means there
    // is no palette, and a null pointer is passed instead.
    const SourcePalette palette{image.palette, image.paletteCount};
    return OutputImage(image.Header(), image.Pixels(), outputPath, mode, callback, context,
                       image.paletteCount > 0 ? &palette : nullptr, reason);
}

// The type byte is not looked at here: the caller must already have chosen the function that suits
// the source.
ConvertResult DecodeFullColour(const std::uint8_t* source, std::uint32_t sourceLength, const char* outputPath,
                               OutputMode mode, ProgressCallback callback, CallbackContext* context,
                               FailureReason* reason) {
    return DecodeAndOutput(DecodeFullColourImage, source, sourceLength, outputPath, mode, callback, context, reason);
}

ConvertResult DecodePaletted(const std::uint8_t* source, std::uint32_t sourceLength, const char* outputPath,
                             OutputMode mode, ProgressCallback callback, CallbackContext* context,
                             FailureReason* reason) {
    return DecodeAndOutput(DecodePalettedImage, source, sourceLength, outputPath, mode, callback, context, reason);
}

ConvertResult DecodeComposite(const std::uint8_t* source, std::uint32_t sourceLength, const char* outputPath,
                              OutputMode mode, ProgressCallback callback, CallbackContext* context,
                              FailureReason* reason) {
    return DecodeAndOutput(DecodeCompositeImage, source, sourceLength, outputPath, mode, callback, context, reason);
}
