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

namespace lz_copy_detail {

// Multiplying a value below 2^(8d) by RepeatEvery(d) lays copies of its d
// bytes side by side (the products do not overlap, so nothing carries): the
// repetition of a pattern in one multiply.
template <typename Word>
constexpr Word RepeatEvery(std::size_t d) {
    Word m = 0;
    for (std::size_t shift = 0; shift < 8 * sizeof(Word); shift += 8 * d) m |= Word{1} << shift;
    return m;
}

template <typename Word>
inline Word Load(const std::uint8_t* from) {
    Word word;
    std::memcpy(&word, from, sizeof word);
    return word;
}

template <typename Word>
inline void Store(std::uint8_t* to, Word word) {
    std::memcpy(to, &word, sizeof word);
}

#ifdef __SIZEOF_INT128__
// The repetition of a pattern of 2 to 8 bytes over 16 bytes, as one 128-bit
// product, and from it the 8 bytes from byte 16 on: those repeat the ones
// from byte 16 mod d on, which lie within the 16.
__extension__ typedef unsigned __int128 Pattern16;
struct RepeatTable {
    Pattern16 every[9];     // [d]: RepeatEvery<Pattern16>(d)
    std::uint8_t third[9];  // [d]: 8 * (16 mod d), the shift to bytes 16 to 23
};
constexpr RepeatTable MakeRepeatTable() {
    RepeatTable table{};
    for (std::size_t d = 1; d <= 8; ++d) {
        table.every[d] = RepeatEvery<Pattern16>(d);
        table.third[d] = static_cast<std::uint8_t>(8 * (16 % d));
    }
    return table;
}
inline constexpr RepeatTable kRepeat = MakeRepeatTable();
#endif

}  // namespace lz_copy_detail

// The fast copies of the two streams' references, for the decoder's groups
// of tokens that have room behind them. Each gives the bytes of the exact
// copy and may write ahead up to its reach from `out`, with bytes that are
// the copy's own continuation (a later token writes over them before
// anything reads them). `before` is the number of bytes in front of `out`;
// the caller has checked 1 <= distance <= before.
//
// The short distances are the common ones (a run of one byte, a pixel
// repeated) and the ones a plain forward copy does worst, each move reading
// what the one before it has just written: here the pattern is taken once
// from the bytes already there and its words are made in registers.

// A byte-stream reference: 2 to 17 bytes; writes at most 32.
inline constexpr std::size_t kByteCopyReach = 32;
inline void CopyByteReferenceFast(std::uint8_t* out, std::size_t before, std::size_t distance, std::size_t length) {
    using namespace lz_copy_detail;
    if (distance == 1) {
        // A run of one byte: the commonest reference by far. The byte is
        // loaded alone: it lies within the one store that wrote it, where a
        // wider load could span two stores still on their way to the cache
        // and wait for both.
        std::uint64_t word = out[-1] * RepeatEvery<std::uint64_t>(1);
        Store(out, word);
        Store(out + 8, word);
        Store(out + 16, word);
#ifdef __SIZEOF_INT128__
    } else if (distance <= 8 && before >= 8) {
        // A pattern of 2 to 8 bytes, repeated in registers: 24 bytes.
        Pattern16 pattern = Load<std::uint64_t>(out - 8) >> (64 - 8 * distance);
        Pattern16 repeated = pattern * kRepeat.every[distance];
        Store(out, static_cast<std::uint64_t>(repeated));
        Store(out + 8, static_cast<std::uint64_t>(repeated >> 64));
        Store(out + 16, static_cast<std::uint64_t>(repeated >> kRepeat.third[distance]));
#endif
    } else if (distance >= 16) {
        Move<16>(out, out - distance);
        Move<16>(out + 16, out + 16 - distance);
    } else {
        CopyBackReferenceWide(out, distance, length);
    }
}

// A pixel-stream reference: distance and length in bytes, multiples of 4,
// length 4 to 64; writes at most 64. Its patterns need no bytes in front
// beyond the distance.
inline constexpr std::size_t kPixelCopyReach = 64;
inline void CopyPixelReferenceFast(std::uint8_t* out, std::size_t distance, std::size_t length) {
    using namespace lz_copy_detail;
    if (distance >= 16) {
        // Four moves whatever the length: a loop of one to four would
        // misjudge its end on most references, the lengths being spread.
        Move<16>(out, out - distance);
        Move<16>(out + 16, out + 16 - distance);
        Move<16>(out + 32, out + 32 - distance);
        Move<16>(out + 48, out + 48 - distance);
    } else if (distance == 4 || distance == 8) {
        // One pixel or two repeated: a period that divides 8, so every word
        // of the repetition is the first one. The pattern is loaded at its
        // own width (see the byte run above).
        std::uint64_t word =
            distance == 4 ? Load<std::uint32_t>(out - 4) * RepeatEvery<std::uint64_t>(4) : Load<std::uint64_t>(out - 8);
        std::uint8_t block[16];
        std::memcpy(block, &word, 8);
        std::memcpy(block + 8, &word, 8);
        std::memcpy(out, block, 16);
        std::memcpy(out + 16, block, 16);
        std::memcpy(out + 32, block, 16);
        std::memcpy(out + 48, block, 16);
    } else {
        CopyBackReferenceWide(out, distance, length);
    }
}
