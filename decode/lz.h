// The two LZ stream forms of the "g00" format.
//
// Both are tokens in groups of up to eight behind a flag byte, whose bits are
// used from bit 0 upward: 1 is a literal, 0 a back-reference. A reference is
// a 16-bit little-endian value t: count = t & 0x0F, distance = t >> 4. The
// copy runs forward from `distance` units back and may overlap what it
// writes, which repeats the last `distance` units (a run). Decoding goes on
// while the bytes produced are below the unpacked size; the flag byte of a
// group is read only when a token follows.
//
//   pixel stream (type 0): literal = 3 bytes B, G, R -> one pixel with alpha
//                          0xFF; reference copies count + 1 pixels from
//                          distance pixels back.
//   byte stream (types 1, 2): literal = 1 byte; reference copies count + 2
//                          bytes from distance bytes back.
//
// The callback is called with no text before every token (position = bytes
// produced, total = unpacked size); a nonzero answer ends decoding with
// Cancelled. The byte stream makes one more call after its last token, with
// position = total, whose answer is ignored.
//
// Damage is refused as Corrupt: a stream that ends early, a distance of 0 or
// beyond what was produced, or a token that would write past `capacity`.
// Nothing is read outside `stream` or written outside `output`. When
// `produced` is not null it receives the bytes written (at least the unpacked
// size after Ok: the last token may end past it).
#pragma once

#include <cstddef>
#include <cstdint>

#include "core/bytes.h"
#include "core/convert_result.h"
#include "core/progress.h"

// The most bytes a stream of `streamLength` bytes can produce: a unpacked size
// beyond it cannot be reached, so a decoder refuses it before allocating.
// A pixel reference yields at most 64 bytes from 2; a byte reference 17.
inline constexpr std::uint64_t MaxPixelLzOutput(std::size_t streamLength) { return std::uint64_t{streamLength} * 32; }
inline constexpr std::uint64_t MaxByteLzOutput(std::size_t streamLength) {
    return std::uint64_t{streamLength} * 17 / 2;
}

// The most bytes a last token may write behind the unpacked size. Decoding
// goes on while fewer bytes than the unpacked size were produced, so the
// last token may start one unit short of it and write its whole length past
// it: a pixel reference 64 bytes from a position that is a multiple of 4 (at
// most 63 past), a byte reference 17 bytes (at most 16 past). A buffer given
// this much room behind the unpacked size decodes every stream the format
// allows; the unpacked data are still its first unpacked-size bytes.
inline constexpr std::size_t kPixelLzSpare = 64;
inline constexpr std::size_t kByteLzSpare = 16;

ConvertResult UnpackPixelLz(ByteView stream, std::uint8_t* output, std::size_t capacity, std::uint32_t unpackedSize,
                            ProgressCallback callback, CallbackContext* context, std::size_t* produced = nullptr);

ConvertResult UnpackByteLz(ByteView stream, std::uint8_t* output, std::size_t capacity, std::uint32_t unpackedSize,
                           ProgressCallback callback, CallbackContext* context, std::size_t* produced = nullptr);
