// The decoding loop shared by both LZ stream forms (described in lz.h). A
// form says how long a literal is in the stream and in the output, how to
// write it (and how, faster, when kLiteralWideIn stream bytes are left), how large a unit of distance and length is,
// the shortest reference, and whether the stream ends with a closing progress call.
//
// Per token: one callback call, one check of the input left, one check of
// the distance and the room left, then a tight copy.
#pragma once

#include "decode/lz.h"
#include "decode/lz_copy.h"

template <typename Form>
ConvertResult UnpackLz(ByteView stream, std::uint8_t* output, std::size_t capacity, std::uint32_t unpackedSize,
                       ProgressCallback callback, CallbackContext* context, std::size_t* produced) {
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
