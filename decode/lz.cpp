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
// for a reference, the check of its distance. A pixel group of eight
// literals (a flag byte of 0xFF, a fifth of a real picture's groups) and a
// group of eight references (0x00) have no test of their flag bits at all.
// Elsewhere (near the end of
// the stream or of the buffer, and on damaged streams) every token is
// checked before it is read. Both give the same bytes, calls and results.
#include "decode/lz.h"

#include <bit>
#include <cstring>

#include "decode/lz_copy.h"

static_assert(std::endian::native == std::endian::little, "a pixel literal is moved as a 32-bit word");

namespace {

void Move16(std::uint8_t* to, const std::uint8_t* from) {
    std::uint8_t chunk[16];
    std::memcpy(chunk, from, 16);
    std::memcpy(to, chunk, 16);
}

// A fast token chooses between a literal and a reference with masks, all
// ones for a reference and zero for a literal: the compiler keeps them free
// of branches, where a choice written as a condition may become one.
constexpr std::size_t MaskOf(bool value) { return std::size_t{0} - static_cast<std::size_t>(value); }

// True when `mask` is set and `difference`, a difference of two sizes far
// below half of size_t's range, came out negative (its top bit set). One
// value to branch on: two tests joined by a condition become two branches,
// the first on bits that mean nothing for a literal.
constexpr bool NegativeIf(std::size_t mask, std::size_t difference) {
    return ((difference & mask) >> (sizeof(std::size_t) * 8 - 1)) != 0;
}

const std::uint8_t* Choose(std::size_t mask, const std::uint8_t* ifSet, const std::uint8_t* ifClear) {
    auto set = reinterpret_cast<std::uintptr_t>(ifSet);
    auto clear = reinterpret_cast<std::uintptr_t>(ifClear);
    return reinterpret_cast<const std::uint8_t*>(clear ^ ((set ^ clear) & mask));
}

// One group of tokens behind its flag byte, from a position where no flag
// bits are left, with the room the form asks for checked by the caller. It
// ends after the eighth token, or earlier when the unpacked size is reached;
// Cancelled and Corrupt leave `pos` where the plain loop would.
template <typename Form>
inline ConvertResult FastGroup(const std::uint8_t*& in, std::uint8_t* output, std::size_t& pos,
                               std::uint32_t unpackedSize, ProgressCallback callback, CallbackContext* context) {
    if (callback(nullptr, static_cast<int>(pos), static_cast<int>(unpackedSize), context) != 0)
        return ConvertResult::Cancelled;
    const unsigned flags = *in++;
    if (Form::kEightLiterals && flags == 0xFFu) {
        for (unsigned token = 0;;) {
            Form::LiteralWide(output + pos, in);
            in += Form::kLiteralIn;
            pos += Form::kLiteralOut;
            if (++token == 8 || pos >= unpackedSize) return ConvertResult::Ok;
            if (callback(nullptr, static_cast<int>(pos), static_cast<int>(unpackedSize), context) != 0)
                return ConvertResult::Cancelled;
        }
    }
    if (flags == 0) {
        // Eight references: the commonest group of a stream that compresses
        // well, where most references are long and repeat a short pattern.
        for (unsigned token = 0;;) {
            if (!Form::FastReference(in, output, pos)) return ConvertResult::Corrupt;
            if (++token == 8 || pos >= unpackedSize) return ConvertResult::Ok;
            if (callback(nullptr, static_cast<int>(pos), static_cast<int>(unpackedSize), context) != 0)
                return ConvertResult::Cancelled;
        }
    }
    for (unsigned group = 0x100u | flags;;) {  // the flag bits above a marker bit
        if (!Form::FastToken(group & 1u, in, output, pos)) return ConvertResult::Corrupt;
        group >>= 1;
        if (group == 1 || pos >= unpackedSize) return ConvertResult::Ok;
        if (callback(nullptr, static_cast<int>(pos), static_cast<int>(unpackedSize), context) != 0)
            return ConvertResult::Cancelled;
    }
}

template <typename Form>
ConvertResult UnpackLz(ByteView stream, std::uint8_t* output, std::size_t capacity, std::uint32_t unpackedSize,
                       ProgressCallback callback, CallbackContext* context, std::size_t* produced) {
    const std::uint8_t* in = stream.data;
    const std::uint8_t* const end = stream.data + stream.size;
    std::size_t pos = 0;
    unsigned flags = 1;  // the bits still to use, above a marker bit; 1 = none left
    ConvertResult result = ConvertResult::Ok;

    // The last token of a group starts at most seven of the longest behind
    // its first and writes at most the form's reach.
    constexpr std::size_t groupRoom = 7 * Form::kLongest + Form::kReach;
    while (pos < unpackedSize) {
        if (flags == 1 && static_cast<std::size_t>(end - in) >= Form::kGroupIn && capacity - pos >= groupRoom) {
            result = FastGroup<Form>(in, output, pos, unpackedSize, callback, context);
            if (result != ConvertResult::Ok) break;
            continue;
        }
        if (callback(nullptr, static_cast<int>(pos), static_cast<int>(unpackedSize), context) != 0) {
            result = ConvertResult::Cancelled;
            break;
        }
        if (flags == 1) {
            if (in == end) {
                result = ConvertResult::Corrupt;
                break;
            }
            flags = 0x100u | *in++;
        }
        bool literal = (flags & 1u) != 0;
        flags >>= 1;

        if (literal) {
            if (static_cast<std::size_t>(end - in) < Form::kLiteralIn || capacity - pos < Form::kLiteralOut) {
                result = ConvertResult::Corrupt;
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
                result = ConvertResult::Corrupt;
                break;
            }
            unsigned token = static_cast<unsigned>(in[0]) | (static_cast<unsigned>(in[1]) << 8);
            in += 2;
            std::size_t distance = static_cast<std::size_t>(token >> 4) * Form::kUnit;
            std::size_t length = static_cast<std::size_t>((token & 0x0Fu) + Form::kShortest) * Form::kUnit;
            if (distance == 0 || distance > pos || length > capacity - pos) {
                result = ConvertResult::Corrupt;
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
    if (Form::kClosingCall && result == ConvertResult::Ok) {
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
    // One token of a fast group: false when it is a reference that reaches
    // before the output's start (a distance of 0 or beyond what was made).
    //
    // Real pictures make literals and one-pixel references in about equal
    // numbers and no order, so a branch between them would be wrong most
    // often of all. Both are made the same way instead: 4 bytes loaded from
    // the literal or from the pixel referred to, the alpha set for a literal.
    // Only longer references (about one token in ten) take a branch.
    static bool FastToken(unsigned literal, const std::uint8_t*& in, std::uint8_t* output, std::size_t& pos) {
        const unsigned t = static_cast<unsigned>(in[0]) | (static_cast<unsigned>(in[1]) << 8);
        const std::size_t isReference = MaskOf(literal == 0);
        if (((t & 0x0Fu) & isReference) != 0) return FastReference(in, output, pos);  // more than one pixel
        const std::size_t distance = static_cast<std::size_t>(t >> 4) * 4;
        if (NegativeIf(isReference, (pos - distance) | (distance - 1))) return false;
        const std::uint8_t* from = Choose(isReference, output + pos - (distance & isReference), in);
        std::uint32_t pixel;
        std::memcpy(&pixel, from, 4);
        pixel |= 0xFF000000u & static_cast<std::uint32_t>(~isReference);
        std::memcpy(output + pos, &pixel, 4);
        in += 2 + literal;
        pos += 4;
        return true;
    }
    // A reference of a fast group, a token known to be one or a longer one
    // of FastToken's: false as FastToken.
    static bool FastReference(const std::uint8_t*& in, std::uint8_t* output, std::size_t& pos) {
        const unsigned t = static_cast<unsigned>(in[0]) | (static_cast<unsigned>(in[1]) << 8);
        const std::size_t distance = static_cast<std::size_t>(t >> 4) * 4;
        const std::size_t length = static_cast<std::size_t>((t & 0x0Fu) + 1) * 4;
        if (distance - 1 >= pos) return false;
        CopyPixelReferenceFast(output + pos, distance, length);
        in += 2;
        pos += length;
        return true;
    }
    static constexpr bool kEightLiterals = true;
    static constexpr std::size_t kReach = kPixelCopyReach;
    // A group: its flag byte, seven literals and the 4 bytes the last token
    // reads.
    static constexpr std::size_t kGroupIn = 1 + 7 * kLiteralIn + 4;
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
    // One token of a fast group, as the pixel form's: false when it is a
    // reference that reaches before the output's start.
    //
    // Literals and references from at least as far back as they are long
    // come in no order: both are two 16-byte moves, from the literal on in
    // the stream or from the reference's start, of which the first 1 or
    // `length` bytes count (the rest lies where the next tokens write). Only
    // references that repeat a shorter pattern, runs of one byte the most
    // of them, take a branch to the pattern copies.
    static bool FastToken(unsigned literal, const std::uint8_t*& in, std::uint8_t* output, std::size_t& pos) {
        const unsigned t = static_cast<unsigned>(in[0]) | (static_cast<unsigned>(in[1]) << 8);
        const std::size_t distance = t >> 4;
        const std::size_t length = (t & 0x0Fu) + 2;
        const std::size_t isReference = MaskOf(literal == 0);
        if (NegativeIf(isReference, distance - length)) {
            if (distance - 1 >= pos) return false;
            CopyByteReferenceFast(output + pos, pos, distance, length);
            in += 2;
            pos += length;
            return true;
        }
        if (NegativeIf(isReference, pos - distance)) return false;
        const std::uint8_t* from = Choose(isReference, output + pos - (distance & isReference), in);
        Move16(output + pos, from);
        Move16(output + pos + 16, from + 16);
        in += 2 - literal;
        pos += 1 + ((length - 1) & isReference);
        return true;
    }
    static bool FastReference(const std::uint8_t*& in, std::uint8_t* output, std::size_t& pos) {
        const unsigned t = static_cast<unsigned>(in[0]) | (static_cast<unsigned>(in[1]) << 8);
        const std::size_t distance = t >> 4;
        const std::size_t length = (t & 0x0Fu) + 2;
        if (distance - 1 >= pos) return false;
        CopyByteReferenceFast(output + pos, pos, distance, length);
        in += 2;
        pos += length;
        return true;
    }
    static constexpr bool kEightLiterals = false;
    static constexpr std::size_t kReach = kByteCopyReach;
    // A group: its flag byte, seven references and the 32 bytes the last
    // token reads.
    static constexpr std::size_t kGroupIn = 1 + 7 * 2 + 32;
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
