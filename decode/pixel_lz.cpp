// The pixel LZ stream of full-colour sources (the format is described in lz.h).
#include "decode/lz.h"
#include "decode/lz_copy.h"

ConvertResult UnpackPixelLz(ByteView stream, std::uint8_t* output, std::size_t capacity,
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
            // B, G, R from the stream; alpha opaque.
            if (end - in < 3 || capacity - pos < 4) {
                result = Corrupt;
                break;
            }
            output[pos] = in[0];
            output[pos + 1] = in[1];
            output[pos + 2] = in[2];
            output[pos + 3] = 0xFF;
            in += 3;
            pos += 4;
        } else {
            if (end - in < 2) {
                result = Corrupt;
                break;
            }
            unsigned token = static_cast<unsigned>(in[0]) | (static_cast<unsigned>(in[1]) << 8);
            in += 2;
            std::size_t distance = static_cast<std::size_t>(token >> 4) * 4;
            std::size_t length = static_cast<std::size_t>((token & 0x0Fu) + 1) * 4;
            if (distance == 0 || distance > pos || length > capacity - pos) {
                result = Corrupt;
                break;
            }
            CopyBackReference(output + pos, distance, length);
            pos += length;
        }
    }
    if (produced != nullptr) *produced = pos;
    return result;
}
