// The pixel LZ stream of full-colour sources (the format is described in lz.h).
#include "decode/lz_unpack.h"

#include <bit>
#include <cstring>

static_assert(std::endian::native == std::endian::little, "a literal is moved as a 32-bit word");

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
    // With a byte of the stream behind the literal: one 4-byte load and
    // store, the fourth byte replaced by the alpha.
    static constexpr std::size_t kLiteralWideIn = 4;
    static void LiteralWide(std::uint8_t* out, const std::uint8_t* in) {
        std::uint32_t pixel;
        std::memcpy(&pixel, in, 4);
        pixel = (pixel & 0x00FFFFFFu) | 0xFF000000u;
        std::memcpy(out, &pixel, 4);
    }
};

}  // namespace

ConvertResult UnpackPixelLz(ByteView stream, std::uint8_t* output, std::size_t capacity, std::uint32_t unpackedSize,
                            ProgressCallback callback, CallbackContext* context, std::size_t* produced) {
    return UnpackLz<PixelForm>(stream, output, capacity, unpackedSize, callback, context, produced);
}
