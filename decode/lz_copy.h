// The back-reference copy shared by both LZ streams.
//
// A reference copies forward and may overlap what it writes: out[i] =
// out[i - distance] for every i, so a distance below the length repeats the
// last `distance` bytes. A copy that treats the ranges as apart gives another
// result. References are short (at most 64 bytes) and come by the million,
// so the copy is made of fixed-width moves that the compiler keeps in
// registers, instead of a library call per reference.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace lz_copy_detail {

// One move of W bytes: the whole chunk is loaded before any of it is stored.
template <std::size_t W>
inline void Move(std::uint8_t* to, const std::uint8_t* from) {
    std::uint8_t chunk[W];
    std::memcpy(chunk, from, W);
    std::memcpy(to, chunk, W);
}

// out[i] = out[i - distance] for i in [start, length), W bytes at a time.
// With distance >= W every chunk reads only bytes that are already final.
// The last chunk is moved back to end at `length` (nothing past it is
// written); the bytes it writes again get the values they already hold.
// Needs length - start >= W, and out[start - distance] onward readable.
template <std::size_t W>
inline void Chunked(std::uint8_t* out, std::size_t start, std::size_t length, std::size_t distance) {
    std::size_t i = start;
    for (; i + W <= length; i += W) Move<W>(out + i, out + i - distance);
    if (i < length) Move<W>(out + length - W, out + length - W - distance);
}

}  // namespace lz_copy_detail

// Copies `length` bytes to `out` from `distance` bytes before it, forward, as
// if byte by byte. The caller has checked 1 <= distance <= bytes before
// `out`, and that `length` bytes fit behind it; nothing outside
// [out - distance, out + length) is touched.
inline void CopyBackReference(std::uint8_t* out, std::size_t distance, std::size_t length) {
    using namespace lz_copy_detail;
    const std::uint8_t* from = out - distance;

    if (distance >= length) {
        // Apart: the widest move that fits, with an overlapping last move.
        if (length >= 16) {
            Chunked<16>(out, 0, length, distance);
        } else if (length >= 8) {
            Chunked<8>(out, 0, length, distance);
        } else if (length >= 4) {
            Chunked<4>(out, 0, length, distance);
        } else if (length >= 2) {
            Chunked<2>(out, 0, length, distance);
        } else if (length == 1) {
            out[0] = from[0];
        }
        return;
    }
    // Overlapping from here on: length > distance.
    if (distance >= 16) {
        Chunked<16>(out, 0, length, distance);
        return;
    }
    if (distance >= 8) {
        Chunked<8>(out, 0, length, distance);
        return;
    }
    if (distance == 1) {
        // A run of one byte is a fill, 8 bytes at a time.
        if (length < 8) {
            std::memset(out, from[0], length);
            return;
        }
        std::uint64_t pattern = from[0] * 0x0101010101010101ull;
        std::size_t i = 0;
        for (; i + 8 <= length; i += 8) std::memcpy(out + i, &pattern, 8);
        if (i < length) std::memcpy(out + length - 8, &pattern, 8);
        return;
    }
    // A short pattern (2 to 7 bytes). Any multiple of the distance repeats it
    // as well, so once `wide - distance` bytes are written the rest is a
    // chunked copy from `wide` bytes back, with wide >= 8.
    std::size_t wide = distance >= 4 ? 2 * distance : (distance == 2 ? 8 : 9);
    std::size_t start = wide - distance;
    if (length < start + 8) {
        if (distance >= 4) {
            Chunked<4>(out, 0, length, distance);
        } else {
            for (std::size_t i = 0; i < length; ++i) out[i] = from[i];
        }
        return;
    }
    if (distance >= 4) {
        // start == distance: the first pattern is apart from its source;
        // two 4-byte moves cover its 4 to 7 bytes.
        Move<4>(out, from);
        Move<4>(out + distance - 4, from + distance - 4);
    } else {
        for (std::size_t i = 0; i < start; ++i) out[i] = from[i];
    }
    Chunked<8>(out, start, length, wide);
}

// How many bytes behind a reference CopyBackReferenceWide may write.
inline constexpr std::size_t kLzCopySlack = 15;

// CopyBackReference for a buffer with room behind the reference: at least
// `length` + kLzCopySlack bytes from `out` on. The copy is made of whole
// moves with no tail to fit, so the last move may write up to 15 bytes past
// `length`. Those bytes lie where the next tokens write, and get copies of
// bytes already produced, so nothing depends on them: the stream's result is
// byte for byte that of the exact copy. Three cases, few branches:
//   distance >= 16   16-byte moves, each reading only final bytes;
//   distance 8..15   8-byte moves, the same;
//   distance 1..7    the first 8 bytes one by one (a run of one byte as a
//                    fill), then 8-byte moves from the nearest multiple of the
//                    distance that is at least 8 bytes back: the pattern
//                    repeats there too.
inline void CopyBackReferenceWide(std::uint8_t* out, std::size_t distance, std::size_t length) {
    using lz_copy_detail::Move;
    if (distance >= 16) {
        for (std::size_t i = 0; i < length; i += 16) Move<16>(out + i, out + i - distance);
        return;
    }
    std::size_t back = distance;  // how far back the 8-byte moves read
    if (distance < 8) {
        const std::uint8_t* from = out - distance;
        if (distance == 1) {
            std::memset(out, from[0], 8);
        } else {
            for (std::size_t i = 0; i < 8; ++i) out[i] = from[i];
        }
        back = distance * ((8 + distance - 1) / distance);
    }
    std::size_t i = distance < 8 ? 8 : 0;
    for (; i < length; i += 8) Move<8>(out + i, out + i - back);
}
