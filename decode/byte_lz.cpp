// The byte LZ stream of paletted and composite sources (the format is
// described in lz.h).
//
// Unlike the pixel stream it ends with one more progress call, position =
// total = the unpacked size, made only when the stream was decoded whole: not
// after a cancellation, and not when the stream is refused as damaged.
#include "decode/lz.h"
#include "decode/lz_copy.h"

ConvertResult UnpackByteLz(ByteView stream, std::uint8_t* output, std::size_t capacity,
                           std::uint32_t unpackedSize, ProgressCallback callback, CallbackContext* context,
                           std::size_t* produced) {
    const std::uint8_t* in = stream.data;
    const std::uint8_t* const end = stream.data + stream.size;
    std::size_t pos = 0;
    unsigned flags = 1;  // the bits still to use, above a marker bit; 1 = none left
    ConvertResult result = Ok;

    while (pos < unpackedSize) {
        if (callback(nullptr, static_cast<int>(pos), static_cast<int>(unpackedSize), context) != 0) {
            result = Cancelled;
            break;
        }
        if (flags == 1) {
            if (in == end) {
                result = Corrupt;
                break;
            }
            flags = 0x100u | *in++;
        }
        bool literal = (flags & 1u) != 0;
        flags >>= 1;

        if (literal) {
            if (in == end || pos >= capacity) {
                result = Corrupt;
                break;
            }
            output[pos++] = *in++;
        } else {
            // t = 16-bit little-endian: distance in bytes (high 12 bits),
            // count + 2 bytes to copy (low 4 bits).
            if (end - in < 2) {
                result = Corrupt;
                break;
            }
            unsigned token = static_cast<unsigned>(in[0]) | (static_cast<unsigned>(in[1]) << 8);
            in += 2;
            std::size_t distance = token >> 4;
            std::size_t length = (token & 0x0Fu) + 2;
            if (distance == 0 || distance > pos || length > capacity - pos) {
                result = Corrupt;
                break;
            }
            CopyBackReference(output + pos, distance, length);
            pos += length;
        }
    }
    if (result == Ok) callback(nullptr, static_cast<int>(unpackedSize), static_cast<int>(unpackedSize), context);
    if (produced != nullptr) *produced = pos;
    return result;
}
