/*
 * Holds UnpackPixelLz to small hand-written streams, whose bytes and progress calls are spelled
 * out, and to long encoded or generated ones, whose output must equal that of a slow decoder
 * written here. The hand-written tests mostly go through one helper that gathers result, bytes,
 * count and calls. Streams are either byte lists or come from LzTokenWriter. Damaged streams are
 * decoded into the middle of a larger buffer, so that a write outside the given capacity shows up
 * in the bytes around it.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "decode/lz.h"
#include "tests/support/lz_encoder.h"
#include "tests/support/progress_recorder.h"
#include "tests/support/source_builder.h"

namespace {

// What one decoding left behind. `output` keeps the full capacity and is not cut to `produced`, so
// a test can also look at bytes behind the last token.
struct Unpacked {
    ConvertResult result;
    Bytes output;
    std::size_t produced;
    std::vector<std::pair<int, int>> calls;
};

// Runs the decoder over a buffer filled with 0xEE, which makes bytes it did not write
// recognisable. The default of -1 matches no call number, so the decoding runs to its end.
Unpacked Unpack(const Bytes& stream, std::uint32_t unpackedSize, std::size_t capacity, long stopAtCall = -1) {
    Unpacked u;
    u.output.assign(capacity, 0xEE);
    ProgressRecorder recorder;
    recorder.stopAtCall = stopAtCall;
    u.result = UnpackPixelLz(ByteView{stream.data(), stream.size()}, u.output.data(), capacity, unpackedSize,
                             ProgressRecorder::Callback, recorder.Context(), &u.produced);
    u.calls = recorder.TokenCalls();
    return u;
}

// The plain form of the stream, byte by byte, for comparison with the fast one.
Bytes ReferenceUnpack(const Bytes& stream, std::uint32_t unpackedSize) {
    // Distances are not checked here, so the stream must be well formed. A stream that ends too
    // early makes at() throw, which fails the test instead of reading past the end.
    Bytes out;
    std::size_t in = 0;
    unsigned flags = 0;
    int bits = 0;
    while (out.size() < unpackedSize) {
        if (bits == 0) {
            flags = stream.at(in++);
            bits = 8;
        }
        bool literal = flags & 1;
        flags >>= 1;
        --bits;
        if (literal) {
            out.insert(out.end(), {stream.at(in), stream.at(in + 1), stream.at(in + 2), 0xFF});
            in += 3;
        } else {
            // A reference is 16 bits, low byte first: the upper twelve are the distance in pixels,
            // the lower four the length less one. Bytes 13 00 give 0x0013, so distance 4 bytes and
            // length 16.
            unsigned t = stream.at(in) | (stream.at(in + 1) << 8);
            in += 2;
            std::size_t distance = (t >> 4) * 4;
            std::size_t length = ((t & 15) + 1) * 4;
            // The output grows with each push, so the source position moves along with it and can
            // reach bytes this same copy has just added. That is how a length greater than the
            // distance repeats the pattern.
            for (std::size_t k = 0; k < length; ++k) out.push_back(out[out.size() - distance]);
        }
    }
    return out;
}

TEST(PixelLz, LiteralsBecomeOpaquePixelsWithACallBeforeEachToken) {
    // Flag bits are taken from the lowest up, so 0x03 marks the first two tokens as literals. The
    // calls report 0 and 4 bytes; there is none at 8, after the last token.
    Bytes stream = {0x03, 0x10, 0x20, 0x30, 0x40, 0x50, 0x60};
    Unpacked u = Unpack(stream, 8, 8);
    ASSERT_EQ(u.result, ConvertResult::Ok);
    EXPECT_EQ(u.output, (Bytes{0x10, 0x20, 0x30, 0xFF, 0x40, 0x50, 0x60, 0xFF}));
    EXPECT_EQ(u.calls, (std::vector<std::pair<int, int>>{{0, 8}, {4, 8}}));
}

TEST(PixelLz, AnOverlappingReferenceRepeatsTheLastPixels) {
    // One literal, then distance 1, count 3: the pixel four more times.
    Bytes stream = {0x01, 0x11, 0x22, 0x33, 0x13, 0x00};
    Unpacked u = Unpack(stream, 20, 20);
    ASSERT_EQ(u.result, ConvertResult::Ok);
    for (int p = 0; p < 5; ++p) {
        EXPECT_EQ(Bytes(u.output.begin() + p * 4, u.output.begin() + p * 4 + 4), (Bytes{0x11, 0x22, 0x33, 0xFF}));
    }
    // A distance of 2 pixels over a length of 5 alternates them.
    LzTokenWriter writer;
    writer.Literal({1, 1, 1});
    writer.Literal({2, 2, 2});
    // The count 4 stands for 5 pixels, which with the two literals makes 7 pixels, or 28 bytes.
    writer.Reference(2, 4);
    Unpacked alternating = Unpack(writer.Bytes(), 28, 28);
    ASSERT_EQ(alternating.result, ConvertResult::Ok);
    for (int p = 0; p < 7; ++p) EXPECT_EQ(alternating.output[p * 4], p % 2 == 0 ? 1 : 2) << p;
}

TEST(PixelLz, NineTokensReadASecondFlagByteRightBeforeTheNinth) {
    LzTokenWriter writer;
    for (int k = 0; k < 9; ++k) writer.Literal({std::uint8_t(k), 0, 0});
    const Bytes& stream = writer.Bytes();
    ASSERT_EQ(stream.size(), 1 + 8 * 3 + 1 + 3u);
    EXPECT_EQ(stream[25], 0x01);  // the second flag byte
    Unpacked u = Unpack(stream, 36, 36);
    ASSERT_EQ(u.result, ConvertResult::Ok);
    // The ninth pixel starts at byte 8 * 4 = 32, and its first byte is its k, 8.
    EXPECT_EQ(u.output[32], 8);
    // With exactly eight tokens no second flag byte is read: the stream may end there.
    Unpacked eight = Unpack(Bytes(stream.begin(), stream.begin() + 25), 32, 32);
    EXPECT_EQ(eight.result, ConvertResult::Ok);
}

TEST(PixelLz, TheLongestReferenceAndTheFarthestDistance) {
    LzTokenWriter writer;
    // The first two bytes together hold all of k, so no two of these pixels are equal and a copy
    // from a wrong distance would be noticed.
    for (int k = 0; k < 4095; ++k) writer.Literal({std::uint8_t(k), std::uint8_t(k >> 8), 7});
    writer.Reference(4095, 15);  // 16 pixels from the very first one
    std::uint32_t size = (4095 + 16) * 4;
    Unpacked u = Unpack(writer.Bytes(), size, size);
    ASSERT_EQ(u.result, ConvertResult::Ok);
    EXPECT_EQ(Bytes(u.output.begin() + 4095 * 4, u.output.end()), Bytes(u.output.begin(), u.output.begin() + 64));
}

// The stream is empty, so an attempt to fetch a flag byte would end in Corrupt. Ok shows that the
// size is tested first.
TEST(PixelLz, AnUnpackedSizeOfZeroReadsNothingAndCallsNothing) {
    Unpacked u = Unpack(Bytes{}, 0, 4);
    EXPECT_EQ(u.result, ConvertResult::Ok);
    EXPECT_TRUE(u.calls.empty());
    EXPECT_EQ(u.produced, 0u);
}

// After one pixel 4 bytes are out, still fewer than 6, so another token is decoded and written
// whole, up to byte 8. The capacity must therefore cover the rounded-up size.
TEST(PixelLz, ASizeThatIsNoMultipleOfFourEndsWithTheLastWholePixel) {
    Bytes stream = {0x03, 1, 2, 3, 4, 5, 6};
    Unpacked u = Unpack(stream, 6, 8);
    EXPECT_EQ(u.result, ConvertResult::Ok);
    EXPECT_EQ(u.produced, 8u);
}

TEST(PixelLz, ACallbackAnsweringNonzeroStopsBeforeTheTokenIsRead) {
    Bytes stream = {0x03, 0x10, 0x20, 0x30, 0x40, 0x50, 0x60};
    Unpacked first = Unpack(stream, 8, 8, 0);
    EXPECT_EQ(first.result, ConvertResult::Cancelled);
    EXPECT_EQ(first.produced, 0u);
    EXPECT_EQ(first.calls.size(), 1u);
    // Stopping at the second call: the first pixel is there, nothing more.
    Unpacked second = Unpack(stream, 8, 8, 1);
    EXPECT_EQ(second.result, ConvertResult::Cancelled);
    EXPECT_EQ(second.produced, 4u);
    // The second pixel's place still holds the fill byte, so nothing was written ahead of the
    // cancelled token.
    EXPECT_EQ(second.output[4], 0xEE);
}

TEST(PixelLz, DamagedStreamsAreRefusedWithoutTouchingMemoryOutside) {
    struct Case {
        const char* what;
        Bytes stream;
        std::uint32_t unpackedSize;
        std::size_t capacity;
    };
    // The capacity decides as well as the stream: the two literals of "literal past the buffer"
    // decode with room for 8 bytes but not for 6. In "reference past the buffer", 11 00 asks for
    // two pixels at byte 4, which would end at 12 with room for 8.
    const Case cases[] = {
        {"no flag byte", {}, 4, 4},
        {"literal cut short", {0x01, 1, 2}, 4, 4},
        {"reference cut short", {0x02, 1, 2, 3, 0x10}, 8, 8},
        {"distance 0", {0x01, 1, 2, 3, 0x00, 0x00}, 8, 8},
        {"distance before the start", {0x01, 1, 2, 3, 0x20, 0x00}, 8, 8},
        {"reference as the first token", {0x00, 0x10, 0x00}, 4, 4},
        {"literal past the buffer", {0x03, 1, 2, 3, 4, 5, 6}, 6, 6},
        {"reference past the buffer", {0x01, 1, 2, 3, 0x11, 0x00}, 12, 8},
        {"second flag byte missing",
         Bytes{0xFF, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, 36, 36},
    };
    for (const Case& c : cases) {
        // The output lies inside a larger buffer whose guard bytes must stay.
        Bytes guarded(c.capacity + 64, 0xEE);
        std::size_t produced = 0;
        ConvertResult result = UnpackPixelLz(ByteView{c.stream.data(), c.stream.size()}, guarded.data() + 32,
                                             c.capacity, c.unpackedSize, IgnoreProgress, nullptr, &produced);
        EXPECT_EQ(result, ConvertResult::Corrupt) << c.what;
        // There are 32 guard bytes on each side, the second group starting right behind the
        // capacity. Bytes within the capacity are not checked, since tokens before the damage may
        // have been written there.
        for (std::size_t k = 0; k < 32; ++k) {
            EXPECT_EQ(guarded[k], 0xEE) << c.what;
            EXPECT_EQ(guarded[32 + c.capacity + k], 0xEE) << c.what;
        }
    }
}

TEST(PixelLz, EncodedPicturesComeBackExactlyAndMatchThePlainDecoding) {
    struct Case {
        std::uint32_t width, height, seed;
        LzStyle style;
    };
    const Case cases[] = {
        {1, 1, 1, LzStyle::Compressed},
        {97, 61, 2, LzStyle::Compressed},
        {256, 128, 3, LzStyle::Compressed},
        {33, 17, 4, LzStyle::LiteralsOnly},
    };
    for (const Case& c : cases) {
        Bytes bgr = NaturalPicture(c.width, c.height, c.seed);
        Bytes stream = EncodePixelLz(bgr.data(), std::size_t{c.width} * c.height, c.style);
        std::uint32_t size = c.width * c.height * 4;
        // The bound worked out from the stream's length must admit the size a genuine stream
        // unpacks to.
        EXPECT_LE(size, MaxPixelLzOutput(stream.size()));
        // Exactly the picture's size, so the decoder has no spare room behind the last pixel.
        Bytes out(size);
        ASSERT_EQ(UnpackPixelLz(ByteView{stream.data(), stream.size()}, out.data(), out.size(), size, IgnoreProgress,
                                nullptr),
                  ConvertResult::Ok);
        EXPECT_EQ(out, ReferenceUnpack(stream, size));
        for (std::size_t p = 0; p < std::size_t{c.width} * c.height; ++p) {
            // Compares with the source picture too, so an error shared by both decoders would
            // still show. Three source bytes correspond to four output bytes, the fourth being the
            // opaque alpha.
            ASSERT_EQ(std::memcmp(&out[p * 4], &bgr[p * 3], 3), 0) << p;
            ASSERT_EQ(out[p * 4 + 3], 0xFF);
        }
    }
}

TEST(PixelLz, RandomReferencesOfEveryDistanceAndLengthMatchThePlainDecoding) {
    // Every (distance, count) the format can express, over a varied history.
    LzTokenWriter writer;
    std::uint32_t pixels = 0;
    for (int k = 0; k < 64; ++k, ++pixels) writer.Literal({std::uint8_t(k * 3), std::uint8_t(k * 5), std::uint8_t(k)});
    // A fixed start value makes the sequence the same on each run; the unsigned arithmetic wraps
    // by definition.
    std::uint32_t state = 12345;
    for (int k = 0; k < 20000; ++k) {
        state = state * 1103515245 + 12345;
        // The remainder keeps the distance between 1 and the pixels already produced, at most
        // 4095, so each reference is valid. The 64 literals in front keep the divisor from being
        // zero.
        unsigned distance = 1 + (state >> 8) % std::min<std::uint32_t>(pixels, 4095);
        unsigned count = (state >> 4) & 15;
        writer.Reference(distance, count);
        // Must match the decoded length of count + 1 pixels, because both the next distance limit
        // and the final size come from this sum.
        pixels += count + 1;
    }
    Bytes out(std::size_t{pixels} * 4);
    ASSERT_EQ(UnpackPixelLz(ByteView{writer.Bytes().data(), writer.Bytes().size()}, out.data(), out.size(), pixels * 4,
                            IgnoreProgress, nullptr),
              ConvertResult::Ok);
    EXPECT_EQ(out, ReferenceUnpack(writer.Bytes(), pixels * 4));
}

}  // namespace
