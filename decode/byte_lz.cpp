// The byte LZ stream of paletted and composite sources (the format is
// described in lz.h).
//
// Unlike the pixel stream it ends with one more progress call, position =
// total = the unpacked size, made only when the stream was decoded whole: not
// after a cancellation, and not when the stream is refused as damaged.
#include "decode/lz_unpack.h"

namespace {

// A literal is one byte; distances and lengths count bytes, and a reference
// copies 2 to 17 of them.
struct ByteForm {
    static constexpr std::size_t kLiteralIn = 1;
    static constexpr std::size_t kLiteralOut = 1;
    static constexpr std::size_t kUnit = 1;
    static constexpr std::size_t kShortest = 2;
    static constexpr bool kClosingCall = true;
    static void Literal(std::uint8_t* out, const std::uint8_t* in) { out[0] = in[0]; }
};

}  // namespace

ConvertResult UnpackByteLz(ByteView stream, std::uint8_t* output, std::size_t capacity, std::uint32_t unpackedSize,
                           ProgressCallback callback, CallbackContext* context, std::size_t* produced) {
    return UnpackLz<ByteForm>(stream, output, capacity, unpackedSize, callback, context, produced);
}
