// The matching deflate coder: every stream it writes must inflate (with
// zlib) to exactly its input and fit the bound, whatever the input: runs,
// repeats at every distance the format allows, noise that must be stored,
// block ends, and the filtered rows of pictures.
#include "deflate/matcher.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "tests/support/source_builder.h"

#include "tests/deflate/inflate_check.h"

namespace {

constexpr std::size_t kBlockSymbols = 16383;  // the coder's symbols per block

// `piece` again and again up to `count` bytes: matches at the piece's
// length, as long as the format allows.
Bytes Repeats(const Bytes& piece, std::size_t count) {
    Bytes bytes;
    while (bytes.size() < count) bytes.insert(bytes.end(), piece.begin(), piece.end());
    bytes.resize(count);
    return bytes;
}

Bytes Joined(std::initializer_list<Bytes> parts) {
    Bytes bytes;
    for (const Bytes& part : parts) bytes.insert(bytes.end(), part.begin(), part.end());
    return bytes;
}

// A picture's rows as the PNG writers filter them: 4 bytes a pixel
// (opaque), each row behind filter byte 1 (each byte less the one 4 before).
Bytes FilteredRows(const Bytes& bgr, std::uint32_t width, std::uint32_t height) {
    Bytes rows;
    for (std::uint32_t y = 0; y < height; ++y) {
        rows.push_back(1);
        std::uint8_t before[4] = {};
        for (std::uint32_t x = 0; x < width; ++x) {
            const std::uint8_t* in = &bgr[(std::size_t{y} * width + x) * 3];
            const std::uint8_t pixel[4] = {in[2], in[1], in[0], 255};
            for (int c = 0; c < 4; ++c) {
                rows.push_back(static_cast<std::uint8_t>(pixel[c] - before[c]));
                before[c] = pixel[c];
            }
        }
    }
    return rows;
}

// The stream of `data`, written into a buffer of exactly the bound; empty
// when the coder failed.
Bytes Deflated(const Bytes& data) {
    std::size_t bound = 0;
    if (!DeflateMatcherBound(data.size(), &bound)) return {};
    Bytes stream(bound);
    const std::size_t length = DeflateMatcher(data.data(), data.size(), stream.data(), stream.size());
    stream.resize(length);
    return stream;
}

std::size_t ZlibSize(const Bytes& data, int level) {
    uLongf length = compressBound(static_cast<uLong>(data.size()));
    Bytes out(length);
    compress2(out.data(), &length, data.data(), static_cast<uLong>(data.size()), level);
    return length;
}

TEST(DeflateMatcher, EveryInputComesBackFromZlib) {
    struct Case {
        const char* name;
        Bytes data;
    };
    const Case cases[] = {
        {"Empty", {}},
        {"OneByte", {0x2A}},
        {"ThreeBytes", {1, 2, 3}},
        {"ShortestMatch", {7, 8, 9, 7, 8, 9}},
        {"NineOfOne", Bytes(9, 5)},
        {"OneValueOnly", Bytes(300000, 0)},
        {"OneValueNotZero", Bytes(3 * kBlockSymbols + 1, 0xFF)},
        {"LongestMatchesAndOneOver", Repeats({1, 2, 3, 4}, 4 + 258 * 5 + 1)},
        {"NoiseIsStored", Noise(3 * 65536 + 17, 7)},
        {"NoiseBlockEnd", Noise(kBlockSymbols, 5)},
        {"NoiseOneOver", Noise(kBlockSymbols + 1, 5)},
        {"NoiseOneShort", Noise(kBlockSymbols - 1, 5)},
        // Repeats at the window's far end (32768 back) and just past it,
        // where nothing may be matched.
        {"FarthestDistance", Repeats(Noise(32768, 9), 3 * 32768 + 100)},
        {"BeyondTheWindow", Repeats(Noise(32769, 9), 3 * 32769 + 100)},
        // Repeats of 3 bytes, near and far back: shorter than either chain's
        // key, they stay literals.
        {"ThreesNearAndFar",
         [] {
             Bytes bytes = Noise(20000, 3);
             for (std::size_t i = 100; i + 3 < bytes.size(); i += 97) {
                 const std::size_t from = i >= 5000 && i % 2 == 0 ? i - 5000 : i - 40;
                 std::copy_n(bytes.begin() + static_cast<std::ptrdiff_t>(from), 3,
                             bytes.begin() + static_cast<std::ptrdiff_t>(i));
             }
             return bytes;
         }()},
        {"NoiseRunsNoise", Joined({Noise(70000, 1), Bytes(100000, 0), Noise(5, 2), Bytes(7, 0), Noise(70000, 3)})},
        {"StoredThenMatched", Joined({Noise(kBlockSymbols + 5, 4), Repeats({9, 9, 1}, 200000)})},
        {"FlatPicture", FilteredRows(NaturalPicture(300, 200, 3), 300, 200)},
        {"PaintedPicture", FilteredRows(PaintedPicture(300, 200, 2, 3.0), 300, 200)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Bytes stream = Deflated(c.data);
        ASSERT_FALSE(stream.empty());
        EXPECT_TRUE(InflatesTo(stream, c.data));
    }
}

// Many inputs at random: literals of a few values or all, with runs and
// repeats of random lengths from random distances, sizes across block ends.
TEST(DeflateMatcher, RandomMixesComeBackFromZlib) {
    XorShift next{4242};
    for (int round = 0; round < 40; ++round) {
        const std::size_t size = next() % 200000;
        const unsigned values = 1 + next() % 256;
        Bytes data(size);
        for (std::size_t i = 0; i < size;) {
            const unsigned kind = next() % 8;
            const std::size_t room = size - i;
            if (kind == 0 && i > 0) {  // a repeat from up to 40000 back
                const std::size_t from = i - 1 - next() % std::min<std::size_t>(i, 40000);
                const std::size_t length = std::min<std::size_t>(room, 3 + next() % 600);
                for (std::size_t k = 0; k < length; ++k) data[i + k] = data[from + k];
                i += length;
            } else if (kind == 1) {  // a run
                const std::size_t length = std::min<std::size_t>(room, 1 + next() % 400);
                std::fill_n(data.begin() + static_cast<std::ptrdiff_t>(i), length,
                            static_cast<std::uint8_t>(next() % values));
                i += length;
            } else {
                data[i++] = static_cast<std::uint8_t>(next() % values);
            }
        }
        const Bytes stream = Deflated(data);
        ASSERT_FALSE(stream.empty()) << "round " << round;
        ASSERT_TRUE(InflatesTo(stream, data)) << "round " << round;
    }
}

// What the coder is for: on a flat picture's rows it finds the long matches
// zlib's default level finds, and on noise it costs no more than storing.
TEST(DeflateMatcher, MatchesAsWellAsZlibOnFlatRowsAndStoresNoise) {
    const Bytes flat = FilteredRows(NaturalPicture(640, 480, 1), 640, 480);
    EXPECT_LE(Deflated(flat).size(), ZlibSize(flat, 6));
    const Bytes noise = Noise(200000, 11);
    // Stored blocks: 5 bytes of head each, and the stream's own 6.
    EXPECT_LE(Deflated(noise).size(), noise.size() + 5 * (noise.size() / kBlockSymbols + 1) + 6);
}

// The stream of `data` in pieces of `pieceBytes` on `threads` threads,
// written into a buffer of exactly the bound; empty when the coder failed.
Bytes DeflatedInPieces(const Bytes& data, std::size_t pieceBytes, unsigned threads) {
    std::size_t bound = 0;
    if (!DeflateMatcherPiecesBound(data.size(), pieceBytes, &bound)) return {};
    Bytes stream(bound);
    const std::size_t length =
        DeflateMatcherPieces(data.data(), data.size(), pieceBytes, stream.data(), stream.size(), threads);
    stream.resize(length);
    return stream;
}

// Pieces: each inflates as part of one stream, matches reach back into the
// piece before (a repeat that only the dictionary holds), and the bytes do
// not depend on the threads, only on where the pieces are cut, which the
// size alone decides. Sizes around the piece's: one piece gives the stream
// without pieces.
TEST(DeflateMatcher, PiecesMakeOneStreamTheSameOnAnyThreads) {
    struct Case {
        const char* name;
        Bytes data;
        std::size_t pieceBytes;
    };
    const Bytes flat = FilteredRows(NaturalPicture(300, 200, 3), 300, 200);
    const Case cases[] = {
        {"Empty", {}, 1000},
        {"OneBytePieces", Repeats({1, 2, 3}, 40), 1},
        {"ShortPieces", Repeats({4, 5, 6, 7, 8}, 30000), 1000},
        {"FlatPicture", flat, 40000},
        {"FlatPictureOneOver", flat, flat.size() - 1},
        {"NoiseStoredAcross", Noise(3 * 65536 + 17, 7), 70000},
        {"RepeatAcrossPieces", Repeats(Noise(20000, 9), 100000), 25000},
        {"MixedBlocksAndPieces", Joined({Noise(70000, 1), Bytes(100000, 0), Noise(5, 2), Repeats({9, 9, 1}, 90000)}),
         33333},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Bytes one = DeflatedInPieces(c.data, c.pieceBytes, 1);
        ASSERT_FALSE(one.empty());
        EXPECT_TRUE(InflatesTo(one, c.data));
        EXPECT_EQ(DeflatedInPieces(c.data, c.pieceBytes, 2), one);
        EXPECT_EQ(DeflatedInPieces(c.data, c.pieceBytes, 7), one);
    }
    // Matches into the piece before: the second and later pieces of a
    // repeated noise find it in their dictionary, and the stream stays far
    // below the noise's size.
    const Bytes repeated = Repeats(Noise(20000, 9), 100000);
    EXPECT_LT(DeflatedInPieces(repeated, 25000, 3).size(), 21000u);
    EXPECT_EQ(DeflatedInPieces(flat, flat.size(), 3), Deflated(flat));
    EXPECT_EQ(DeflatedInPieces(flat, flat.size() + 1, 2), Deflated(flat));
}

TEST(DeflateMatcher, ARoomShortOfTheBoundWritesNothing) {
    const Bytes data = Repeats({1, 2, 3, 4, 5}, 5000);
    std::size_t bound = 0;
    ASSERT_TRUE(DeflateMatcherBound(data.size(), &bound));
    Bytes stream(bound - 1, 0xEE);
    EXPECT_EQ(DeflateMatcher(data.data(), data.size(), stream.data(), stream.size()), 0u);
    EXPECT_EQ(stream, Bytes(bound - 1, 0xEE));
    EXPECT_FALSE(DeflateMatcherBound(~std::size_t{0} - 8, &bound));
    // The same in pieces, and pieces of no bytes are refused.
    ASSERT_TRUE(DeflateMatcherPiecesBound(data.size(), 700, &bound));
    Bytes pieces(bound - 1, 0xEE);
    EXPECT_EQ(DeflateMatcherPieces(data.data(), data.size(), 700, pieces.data(), pieces.size(), 2), 0u);
    EXPECT_EQ(pieces, Bytes(bound - 1, 0xEE));
    EXPECT_FALSE(DeflateMatcherPiecesBound(data.size(), 0, &bound));
}

}  // namespace
