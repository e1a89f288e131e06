// The pixel LZ stream of full-colour sources (the format is described in lz.h).
#include "decode/lz_unpack.h"

namespace {

// A literal is one pixel as blue, green, red; alpha is opaque. Distances and
// lengths count pixels of 4 bytes; a reference copies 1 to 16 of them.
struct PixelForm {
    static constexpr std::size_t kLiteralIn = 3;
    static constexpr std::size_t kLiteralOut = 4;
    static constexpr std::size_t kUnit = 4;
    static constexpr std::size_t kShortest = 1;
    static constexpr bool kClosingCall = false;
    static void Literal(std::uint8_t* out, const std::uint8_t* in) {
        out[0] = in[0];
        out[1] = in[1];
        out[2] = in[2];
        out[3] = 0xFF;
    }
};

}  // namespace

ConvertResult UnpackPixelLz(ByteView stream, std::uint8_t* output, std::size_t capacity, std::uint32_t unpackedSize,
                            ProgressCallback callback, CallbackContext* context, std::size_t* produced) {
    return UnpackLz<PixelForm>(stream, output, capacity, unpackedSize, callback, context, produced);
}
