#include <gtest/gtest.h>

#include <cstring>

#include "decode/decoders.h"
#include "platform/win32.h"
#include "tests/support/decode_harness.h"
#include "tests/support/platform_faults.h"
#include "tests/support/progress_recorder.h"
#include "tests/support/source_builder.h"
#include "tests/support/test_files.h"

namespace {

// Through the shared harness: the decoder reads a heap copy of exactly the
// source, so the sanitizer sees any read past it.
using Decoded = DecodedBmp;

void Decode(const Bytes& source, Decoded* d, long stopAtCall = -1) {
    DecodeToBmp(DecodeFullColour, source, d, stopAtCall);
}

Bytes PixelsOf(const Bytes& bmp) { return Bytes(bmp.begin() + kBmpHeaders, bmp.end()); }

TEST(FullColour, DecodesToBottomUpOpaquePixels) {
    Bytes bgr = NaturalPicture(37, 23, 5);
    for (LzStyle style : {LzStyle::Compressed, LzStyle::LiteralsOnly}) {
        Decoded d;
        Decode(FullColourSource(37, 23, bgr, style), &d);
        ASSERT_EQ(d.result, ConvertResult::Ok);
        ASSERT_EQ(d.file.size(), kBmpHeaders + 37 * 23 * 4);
        EXPECT_EQ(PixelsOf(d.file), BottomUpOpaque(37, 23, bgr));
    }
}

TEST(FullColour, TheWorkedTwoPixelExample) {
    Decoded d;
    Decode(SourceWithStream(0, 2, 1, 8, {0x03, 0x10, 0x20, 0x30, 0x40, 0x50, 0x60}), &d);
    ASSERT_EQ(d.result, ConvertResult::Ok);
    EXPECT_EQ(PixelsOf(d.file), (Bytes{0x10, 0x20, 0x30, 0xFF, 0x40, 0x50, 0x60, 0xFF}));
    EXPECT_EQ(d.recorder.TokenCalls(), (std::vector<std::pair<int, int>>{{0, 8}, {4, 8}}));
}

TEST(FullColour, AnUnpackedSizeBeyondThePictureDecodesWholeAndKeepsThePicture) {
    // A 1 × 2 picture with three pixels in the stream: the third is dropped.
    Bytes stream = {0x07, 1, 1, 1, 2, 2, 2, 3, 3, 3};
    Decoded d;
    Decode(SourceWithStream(0, 1, 2, 12, stream), &d);
    ASSERT_EQ(d.result, ConvertResult::Ok);
    EXPECT_EQ(PixelsOf(d.file), (Bytes{2, 2, 2, 0xFF, 1, 1, 1, 0xFF}));
    EXPECT_EQ(d.recorder.TokenCalls().size(), 3u);
}

TEST(FullColour, AnUnpackedSizeShortOfThePictureIsCorruptBeforeTheStream) {
    // A 2 × 2 picture whose stream holds only the top row: a damaged size
    // field, since real sources fill their picture.
    Decoded d;
    Decode(SourceWithStream(0, 2, 2, 8, {0x03, 9, 8, 7, 6, 5, 4}), &d);
    EXPECT_EQ(d.result, ConvertResult::Corrupt);
    EXPECT_TRUE(d.recorder.TokenCalls().empty());
    EXPECT_TRUE(d.file.empty());
}

// A picture without rows or columns is damaged: refused before the stream
// is read or anything is written.
TEST(FullColour, AZeroSideIsCorruptBeforeTheStream) {
    for (auto [width, height] : {std::pair<std::uint16_t, std::uint16_t>{2, 0}, {0, 2}, {0, 0}}) {
        Decoded d;
        Decode(SourceWithStream(0, width, height, 8, {0x03, 1, 2, 3, 4, 5, 6}), &d);
        EXPECT_EQ(d.result, ConvertResult::Corrupt) << width << " x " << height;
        EXPECT_TRUE(d.recorder.TokenCalls().empty());
        EXPECT_TRUE(d.file.empty());
    }
}

// The last token may end past the unpacked size (a pixel token always
// yields whole pixels; a reference up to 16 of them): each buffer has room
// for it, and the picture is the first bytes produced.
TEST(FullColour, ALastTokenPastTheUnpackedSizeDecodes) {
    struct Case {
        const char* what;
        std::uint32_t unpacked;
        Bytes stream;
    };
    const Case cases[] = {
        {"an unpacked size that is no multiple of 4", 5, {0x03, 1, 2, 3, 4, 5, 6}},
        {"a reference running 15 pixels past", 8, {0x01, 1, 2, 3, 0x1F, 0x00}},
    };
    for (const Case& c : cases) {
        Decoded d;
        Decode(SourceWithStream(0, 2, 1, c.unpacked, c.stream), &d);
        EXPECT_EQ(d.result, ConvertResult::Ok) << c.what;
        ASSERT_EQ(d.file.size(), 54u + 8u) << c.what;
    }
}

TEST(FullColour, StoppingAtTheFirstCallWritesNothing) {
    Decoded d;
    Decode(FullColourSource(8, 8, NaturalPicture(8, 8)), &d, 0);
    EXPECT_EQ(d.result, ConvertResult::Cancelled);
    EXPECT_EQ(d.recorder.TokenCalls().size(), 1u);
    EXPECT_TRUE(d.file.empty());
}

TEST(FullColour, DamagedSourcesAreRefusedAndWriteNothing) {
    Bytes good = FullColourSource(16, 16, NaturalPicture(16, 16));
    struct Case {
        const char* what;
        Bytes source;
        ConvertResult expected;
    };
    std::vector<Case> cases = {
        {"empty", {}, ConvertResult::Corrupt},
        {"header only", Truncated(good, 5), ConvertResult::Corrupt},
        {"stream header cut", Truncated(good, 12), ConvertResult::Corrupt},
        {"no stream", Truncated(good, 13), ConvertResult::Corrupt},
        {"stream cut in the middle", Truncated(good, good.size() / 2), ConvertResult::Corrupt},
        {"stream cut by one byte", Truncated(good, good.size() - 1), ConvertResult::Corrupt},
        {"distance 0", SourceWithStream(0, 2, 1, 8, {0x01, 1, 2, 3, 0x00, 0x00}), ConvertResult::Corrupt},
        {"distance before the start", SourceWithStream(0, 2, 1, 8, {0x01, 1, 2, 3, 0x20, 0x00}),
         ConvertResult::Corrupt},
        {"unpacked size the stream cannot reach", WithU32(good, 9, 0xFFFFFFF0u), ConvertResult::Corrupt},
        {"2^26 pixels", SourceWithStream(0, 8192, 8192, 0, {}), ConvertResult::Unsupported},
        {"65535 × 65535", SourceWithStream(0, 65535, 65535, 4, {0x01, 1, 2, 3}), ConvertResult::Unsupported},
    };
    for (const Case& c : cases) {
        Decoded d;
        Decode(c.source, &d);
        EXPECT_EQ(d.result, c.expected) << c.what;
        EXPECT_TRUE(d.file.empty()) << c.what;
    }
}

TEST(FullColour, ImpossibleSizesAreRefusedBeforeAnyAllocation) {
    // With every allocation failing, a refusal that came after one would say NoMemory.
    Bytes tiny = SourceWithStream(0, 4, 4, 0x7FFFFFFF, {0x00, 0x10, 0x00});
    PlatformInjectFault(FaultPoint::HeapAlloc, 0, true);
    Decoded d;
    Decode(tiny, &d);
    PlatformClearFaults();
    EXPECT_EQ(d.result, ConvertResult::Corrupt);
    // Just below the limit the picture is accepted (and stopped at once).
    Decoded below;
    // (Its stream is long enough to reach the picture's size.)
    Bytes longStream(std::size_t{8191} * 8192 * 4 / 32, 0);
    longStream[0] = 0x01;
    Decode(SourceWithStream(0, 8191, 8192, 8191u * 8192u * 4u, longStream), &below, 0);
    EXPECT_EQ(below.result, ConvertResult::Cancelled);
}

TEST(FullColour, EveryAllocationFailureIsNoMemoryAndGivesEverythingBack) {
    Bytes source = FullColourSource(9, 7, NaturalPicture(9, 7));
    long before = PlatformLiveHeapBlocks();
    bool reachedOk = false;
    for (long k = 0; !reachedOk; ++k) {
        PlatformInjectFault(FaultPoint::HeapAlloc, k);
        Decoded d;
        Decode(source, &d);
        PlatformClearFaults();
        reachedOk = d.result == ConvertResult::Ok;
        if (!reachedOk) {
            // A failure inside the BMP writer comes back as WriteFailed.
            EXPECT_TRUE(d.result == ConvertResult::NoMemory || d.result == ConvertResult::WriteFailed) << k;
        }
        EXPECT_EQ(PlatformLiveHeapBlocks(), before) << k;
        EXPECT_EQ(PlatformOpenHandles(), 0) << k;
        ASSERT_LT(k, 20);
    }
}

TEST(FullColour, MissingArgumentsAreInternalErrors) {
    Bytes source = FullColourSource(2, 2, NaturalPicture(2, 2));
    EXPECT_EQ(DecodeFullColour(nullptr, 10, "x.bmp", OutputBmp, IgnoreProgress, nullptr), ConvertResult::InternalError);
    EXPECT_EQ(DecodeFullColour(source.data(), static_cast<std::uint32_t>(source.size()), nullptr, OutputBmp,
                               IgnoreProgress, nullptr),
              ConvertResult::InternalError);
}

}  // namespace
