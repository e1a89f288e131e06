// The decoding of both LZ stream forms (the format is described in lz.h):
// one loop, and per form a few constants, its literal and its fast copy.
//
// A form says how long a literal is in the stream and in the output, how to
// write it (and how, faster, when kLiteralWideIn stream bytes are left), how
// large a unit of distance and length is, the shortest and longest
// reference, and whether the stream ends with a closing progress call. The
// byte stream has that call (position = total = the unpacked size), made
// only when the stream was decoded whole: not after a cancellation, and not
// when the stream is refused as damaged.
//
// Two ways through a group of eight tokens. Where the stream has bytes for
// eight of the longest tokens left and the buffer room for eight of the
// longest references plus what a fast copy writes ahead, the group runs
// with no check of the input or the room: per token one callback call and,
// for a reference, the check of its distance. Elsewhere (near the end of
// the stream or of the buffer, and on damaged streams) every token is
// checked before it is read. Both give the same bytes, calls and results.
#include "decode/lz.h"

#include <bit>
#include <cstring>

#include "decode/lz_copy.h"

static_assert(std::endian::native == std::endian::little, "a pixel literal is moved as a 32-bit word");

namespace {

// One group of tokens behind its flag byte, from a position where no flag
// bits are left, with the room the form asks for checked by the caller. It
// ends after the eighth token, or earlier when the unpacked size is reached;
// Cancelled and Corrupt leave `pos` where the plain loop would.
template <typename Form>
inline ConvertResult FastGroup(const std::uint8_t*& in, std::uint8_t* output, std::size_t& pos,
                               std::uint32_t unpackedSize, ProgressCallback callback, CallbackContext* context) {
    if (callback(nullptr, static_cast<int>(pos), static_cast<int>(unpackedSize), context) != 0) return Cancelled;
    unsigned group = 0x100u | *in++;  // the flag bits above a marker bit
    for (;;) {
        if ((group & 1u) != 0) {
            Form::LiteralWide(output + pos, in);
            in += Form::kLiteralIn;
            pos += Form::kLiteralOut;
        } else {
            unsigned t = static_cast<unsigned>(in[0]) | (static_cast<unsigned>(in[1]) << 8);
            in += 2;
            std::size_t distance = static_cast<std::size_t>(t >> 4) * Form::kUnit;
            std::size_t length = static_cast<std::size_t>((t & 0x0Fu) + Form::kShortest) * Form::kUnit;
            if (distance == 0 || distance > pos) return Corrupt;
            Form::CopyFast(output + pos, pos, distance, length);
            pos += length;
        }
        group >>= 1;
        if (group == 1 || pos >= unpackedSize) return Ok;
        if (callback(nullptr, static_cast<int>(pos), static_cast<int>(unpackedSize), context) != 0) return Cancelled;
    }
}

template <typename Form>
ConvertResult UnpackLz(ByteView stream, std::uint8_t* output, std::size_t capacity, std::uint32_t unpackedSize,
                       ProgressCallback callback, CallbackContext* context, std::size_t* produced) {
    const std::uint8_t* in = stream.data;
    const std::uint8_t* const end = stream.data + stream.size;
    std::size_t pos = 0;
    unsigned flags = 1;  // the bits still to use, above a marker bit; 1 = none left
    ConvertResult result = Ok;

    // The last token of a group starts at most seven of the longest behind
    // its first and writes at most the form's reach.
    constexpr std::size_t groupRoom = 7 * Form::kLongest + Form::kReach;
    while (pos < unpackedSize) {
        if (flags == 1 && static_cast<std::size_t>(end - in) >= Form::kGroupIn && capacity - pos >= groupRoom) {
            result = FastGroup<Form>(in, output, pos, unpackedSize, callback, context);
            if (result != Ok) break;
            continue;
        }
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
            if (static_cast<std::size_t>(end - in) < Form::kLiteralIn || capacity - pos < Form::kLiteralOut) {
                result = Corrupt;
                break;
            }
            // A form may read a little past its literal when the stream
            // goes on behind it (the pixel form: one 4-byte move).
            if (static_cast<std::size_t>(end - in) >= Form::kLiteralWideIn) {
                Form::LiteralWide(output + pos, in);
            } else {
                Form::Literal(output + pos, in);
            }
            in += Form::kLiteralIn;
            pos += Form::kLiteralOut;
        } else {
            // t = 16-bit little-endian: distance in units (high 12 bits),
            // length in units less the shortest (low 4 bits).
            if (end - in < 2) {
                result = Corrupt;
                break;
            }
            unsigned token = static_cast<unsigned>(in[0]) | (static_cast<unsigned>(in[1]) << 8);
            in += 2;
            std::size_t distance = static_cast<std::size_t>(token >> 4) * Form::kUnit;
            std::size_t length = static_cast<std::size_t>((token & 0x0Fu) + Form::kShortest) * Form::kUnit;
            if (distance == 0 || distance > pos || length > capacity - pos) {
                result = Corrupt;
                break;
            }
            // Where the buffer has room behind the reference, the copy may
            // round itself up to whole 16-byte moves.
            if (capacity - pos - length >= kLzCopySlack) {
                CopyBackReferenceWide(output + pos, distance, length);
            } else {
                CopyBackReference(output + pos, distance, length);
            }
            pos += length;
        }
    }
    // The closing call comes only after a stream decoded whole.
    if (Form::kClosingCall && result == Ok) {
        callback(nullptr, static_cast<int>(unpackedSize), static_cast<int>(unpackedSize), context);
    }
    if (produced != nullptr) *produced = pos;
    return result;
}

// A literal is one pixel as blue, green, red; alpha is opaque. Distances and
// lengths count pixels of 4 bytes; a reference copies 1 to 16 of them.
struct PixelForm {
    static constexpr std::size_t kLiteralIn = 3;
    static constexpr std::size_t kLiteralOut = 4;
    static constexpr std::size_t kUnit = 4;
    static constexpr std::size_t kShortest = 1;
    static constexpr std::size_t kLongest = 64;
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
    static void CopyFast(std::uint8_t* out, std::size_t /*before*/, std::size_t distance, std::size_t length) {
        CopyPixelReferenceFast(out, distance, length);
    }
    static constexpr std::size_t kReach = kPixelCopyReach;
    // A group: its flag byte, eight literals and the byte a wide literal reads past.
    static constexpr std::size_t kGroupIn = 1 + 8 * kLiteralIn + 1;
};

// A literal is one byte; distances and lengths count bytes, and a reference
// copies 2 to 17 of them.
struct ByteForm {
    static constexpr std::size_t kLiteralIn = 1;
    static constexpr std::size_t kLiteralOut = 1;
    static constexpr std::size_t kUnit = 1;
    static constexpr std::size_t kShortest = 2;
    static constexpr std::size_t kLongest = 17;
    static constexpr bool kClosingCall = true;
    static void Literal(std::uint8_t* out, const std::uint8_t* in) { out[0] = in[0]; }
    static constexpr std::size_t kLiteralWideIn = 1;
    static void LiteralWide(std::uint8_t* out, const std::uint8_t* in) { out[0] = in[0]; }
    static void CopyFast(std::uint8_t* out, std::size_t before, std::size_t distance, std::size_t length) {
        CopyByteReferenceFast(out, before, distance, length);
    }
    static constexpr std::size_t kReach = kByteCopyReach;
    // A group: its flag byte and eight references.
    static constexpr std::size_t kGroupIn = 1 + 8 * 2;
};

}  // namespace

ConvertResult UnpackPixelLz(ByteView stream, std::uint8_t* output, std::size_t capacity, std::uint32_t unpackedSize,
                            ProgressCallback callback, CallbackContext* context, std::size_t* produced) {
    return UnpackLz<PixelForm>(stream, output, capacity, unpackedSize, callback, context, produced);
}

ConvertResult UnpackByteLz(ByteView stream, std::uint8_t* output, std::size_t capacity, std::uint32_t unpackedSize,
                           ProgressCallback callback, CallbackContext* context, std::size_t* produced) {
    return UnpackLz<ByteForm>(stream, output, capacity, unpackedSize, callback, context, produced);
}
