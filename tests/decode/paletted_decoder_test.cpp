// Paletted sources (type 1): the palette expansion, the row flip, the
// progress calls, and the refusal of damaged or oversized sources with every
// buffer given back.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>

#include "decode/decoders.h"
#include "tests/support/decode_harness.h"
#include "tests/support/paletted_builder.h"
#include "tests/support/platform_faults.h"
#include "tests/support/progress_recorder.h"
#include "tests/support/test_files.h"

namespace {

using Calls = std::vector<std::pair<int, int>>;
using Decoded = DecodedBmp;

void Decode(const Bytes& source, Decoded* d, long stopAtCall = -1) {
    DecodeToBmp(DecodePaletted, source, d, stopAtCall);
}

// The 2 × 1 example: palette 00 00 FF 80 and FF 00 00 FF, indexes 01 00.
PalettedPicture TwoPixels() { return PalettedPicture{{0x00, 0x00, 0xFF, 0x80, 0xFF, 0x00, 0x00, 0xFF}, {1, 0}}; }

TEST(Paletted, TheWorkedTwoPixelExample) {
    EXPECT_EQ(PalettedData(TwoPixels()),
              (Bytes{0x02, 0x00, 0x00, 0x00, 0xFF, 0x80, 0xFF, 0x00, 0x00, 0xFF, 0x01, 0x00}));
    Decoded d;
    Decode(PalettedSource(2, 1, TwoPixels(), LzStyle::LiteralsOnly), &d);
    ASSERT_EQ(d.result, ConvertResult::Ok);
    ASSERT_EQ(d.file.size(), kBmpHeaders + 8);
    EXPECT_EQ(d.Width(), 2);
    EXPECT_EQ(d.Height(), 1);
    EXPECT_EQ(d.SizeImage(), 8);
    // The first pixel opaque, the second with alpha 0x80.
    EXPECT_EQ(d.Pixels(), (Bytes{0xFF, 0x00, 0x00, 0xFF, 0x00, 0x00, 0xFF, 0x80}));
    // Twelve literals, then the closing call.
    Calls expected;
    for (int k = 0; k < 12; ++k) expected.emplace_back(k, 12);
    expected.emplace_back(12, 12);
    EXPECT_EQ(d.recorder.TokenCalls(), expected);
    EXPECT_EQ(d.heapBlocksLeft, 0);
}

TEST(Paletted, DecodesRealPicturesInBothStyles) {
    PalettedPicture picture = QuantizedPicture(NaturalPicture(37, 23, 4));
    Bytes expected = PalettedImage(37, 23, picture);
    for (LzStyle style : {LzStyle::Compressed, LzStyle::LiteralsOnly}) {
        Decoded d;
        Decode(PalettedSource(37, 23, picture, style), &d);
        ASSERT_EQ(d.result, ConvertResult::Ok);
        EXPECT_EQ(d.Width(), 37);
        EXPECT_EQ(d.Height(), 23);
        EXPECT_EQ(d.Pixels(), expected);
    }
}

TEST(Paletted, UnpackedDataLargerThanThePicture) {
    // 256 entries (1026 bytes before the indexes) for a 3 × 2 picture of 24
    // bytes, and bytes behind the indexes that are not read.
    PalettedPicture picture;
    for (int k = 0; k < 256; ++k) picture.palette.insert(picture.palette.end(), {std::uint8_t(k), 7, 9, 0xFF});
    picture.indexes = {255, 0, 128, 3, 4, 200};
    Decoded d;
    Decode(PalettedSourceFromData(3, 2, PalettedData(picture, Bytes(40, 0xEE))), &d);
    ASSERT_EQ(d.result, ConvertResult::Ok);
    EXPECT_EQ(d.Pixels(), PalettedImage(3, 2, picture));
}

TEST(Paletted, IndexesPastThePaletteAreTransparentBlack) {
    // The indexes end the unpacked data: a palette lookup for them would read
    // past its end.
    PalettedPicture two{{1, 2, 3, 4, 5, 6, 7, 8}, {0, 2, 255, 1}};
    Decoded d;
    Decode(PalettedSource(2, 2, two), &d);
    ASSERT_EQ(d.result, ConvertResult::Ok);
    EXPECT_EQ(d.Pixels(), (Bytes{0, 0, 0, 0, 5, 6, 7, 8, 1, 2, 3, 4, 0, 0, 0, 0}));

    PalettedPicture none{{}, {0, 9}};
    Decoded empty;
    Decode(PalettedSource(1, 2, none), &empty);
    ASSERT_EQ(empty.result, ConvertResult::Ok);
    EXPECT_EQ(empty.Pixels(), Bytes(8, 0));
}

// A picture without rows or columns is damaged: refused before the stream.
TEST(Paletted, AZeroSideIsCorruptBeforeTheStream) {
    PalettedPicture picture{{1, 2, 3, 4}, {}};
    for (auto [width, height] : {std::pair<std::uint16_t, std::uint16_t>{4, 0}, {0, 4}}) {
        Decoded d;
        Decode(PalettedSource(width, height, picture), &d);
        EXPECT_EQ(d.result, ConvertResult::Corrupt) << width << " x " << height;
        EXPECT_TRUE(d.recorder.TokenCalls().empty());
        EXPECT_TRUE(d.file.empty());
        EXPECT_EQ(d.heapBlocksLeft, 0);
    }
}

// The byte stream's last reference may run up to 16 bytes past the unpacked
// size: the buffers have room for it, and the data are the first bytes.
TEST(Paletted, ALastReferencePastTheUnpackedSizeDecodes) {
    // 1 × 1: palette count 1 (01 00), entry 10 20 30 40, index 00; then a
    // reference of 17 bytes from 1 back, of which 16 lie past the 7 bytes.
    Bytes stream = {0x7F, 0x01, 0x00, 0x10, 0x20, 0x30, 0x40, 0x00, 0x1F, 0x00};
    Decoded d;
    Decode(SourceWithStream(1, 1, 1, 8, stream), &d);
    EXPECT_EQ(d.result, ConvertResult::Ok);
    ASSERT_EQ(d.file.size(), 54u + 4u);
    EXPECT_EQ(Bytes(d.file.begin() + 54, d.file.end()), (Bytes{0x10, 0x20, 0x30, 0x40}));
}

TEST(Paletted, CancellingBeforeTheFirstTokenWritesNothing) {
    Decoded d;
    Decode(PalettedSource(2, 1, TwoPixels()), &d, 0);
    EXPECT_EQ(d.result, ConvertResult::Cancelled);
    EXPECT_EQ(d.recorder.TokenCalls(), (Calls{{0, 12}}));
    EXPECT_TRUE(d.file.empty());
    EXPECT_EQ(d.heapBlocksLeft, 0);
}

TEST(Paletted, NullArgumentsAreAnInternalError) {
    Bytes source = PalettedSource(2, 1, TwoPixels());
    EXPECT_EQ(DecodePaletted(nullptr, 0, "x.bmp", OutputBmp, IgnoreProgress, nullptr), ConvertResult::InternalError);
    EXPECT_EQ(DecodePaletted(source.data(), std::uint32_t(source.size()), nullptr, OutputBmp, IgnoreProgress, nullptr),
              ConvertResult::InternalError);
}

class PalettedBadSource : public testing::TestWithParam<BadSource> {};

TEST_P(PalettedBadSource, IsRefusedWithEverythingGivenBack) {
    Decoded d;
    Decode(GetParam().source, &d);
    EXPECT_EQ(d.result, GetParam().expected);
    EXPECT_TRUE(d.file.empty());
    EXPECT_EQ(d.heapBlocksLeft, 0);
}

Bytes Example() { return PalettedSource(2, 1, TwoPixels(), LzStyle::LiteralsOnly); }

// A 2 × 1 source whose stream is `tokens` with the unpacked size 12.
Bytes WithStream(const LzTokenWriter& tokens, std::uint32_t unpackedSize = 12) {
    return SourceWithStream(1, 2, 1, unpackedSize, tokens.Bytes());
}

LzTokenWriter Literals(std::size_t count) {
    LzTokenWriter w;
    for (std::size_t k = 0; k < count; ++k) w.Literal({std::uint8_t(k == 0 ? 2 : 0)});
    return w;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, PalettedBadSource,
    testing::Values(
        BadSource{"Empty", {}, ConvertResult::Corrupt},
        BadSource{"EndsInTheCommonHeader", Truncated(Example(), 4), ConvertResult::Corrupt},
        BadSource{"EndsInTheStreamHeader", Truncated(Example(), 12), ConvertResult::Corrupt},
        BadSource{"EndsInTheStream", Truncated(Example(), Example().size() - 1), ConvertResult::Corrupt},
        // Far more than the stream can produce: refused before taking memory.
        BadSource{"UnpackedSizeBeyondTheStream", WithU32(Example(), 9, 0xFFFFFFFF), ConvertResult::Corrupt},
        BadSource{"TooShortForTheIndexes", WithU32(Example(), 9, 3), ConvertResult::Corrupt},
        BadSource{"TooShortForThePalette", PalettedSourceFromData(2, 1, Truncated(PalettedData(TwoPixels()), 11)),
                  ConvertResult::Corrupt},
        BadSource{"PaletteCountPastTheEnd", PalettedSourceFromData(2, 1, WithU16(PalettedData(TwoPixels()), 0, 0xFFFF)),
                  ConvertResult::Corrupt},
        BadSource{"DistanceZero", WithStream(ThenReference(Literals(2), 0, 0)), ConvertResult::Corrupt},
        BadSource{"DistanceBeyondTheBytesProduced", WithStream(ThenReference(Literals(2), 3, 0)),
                  ConvertResult::Corrupt},
        // 1 × 1: the buffer holds max(4, 7) bytes; the copy would end at 23.
        BadSource{"ReferencePastTheBuffer", SourceWithStream(1, 1, 1, 7, ThenReference(Literals(6), 1, 15).Bytes()),
                  ConvertResult::Corrupt},
        BadSource{"TwoToTheTwentySixPixels", WithU16(WithU16(Example(), 1, 8192), 3, 8192), ConvertResult::Unsupported},
        BadSource{"LargestSides", WithU16(WithU16(Example(), 1, 0xFFFF), 3, 0xFFFF), ConvertResult::Unsupported}),
    [](const testing::TestParamInfo<BadSource>& test) { return test.param.name; });

TEST(Paletted, AnImpossibleSizeIsRefusedBeforeAnyAllocation) {
    PlatformInjectFault(FaultPoint::HeapAlloc, 0, true);
    Decoded d;
    Decode(WithU32(Example(), 9, 0xFFFFFFFF), &d);
    PlatformClearFaults();
    EXPECT_EQ(d.result, ConvertResult::Corrupt);  // not NoMemory: nothing was asked for
}

TEST(Paletted, EveryFailedAllocationGivesEverythingBack) {
    Bytes source = PalettedSource(5, 3, QuantizedPicture(NaturalPicture(5, 3, 2)));
    for (long k = 0;; ++k) {
        PlatformInjectFault(FaultPoint::HeapAlloc, k);
        Decoded d;
        Decode(source, &d);
        PlatformClearFaults();
        EXPECT_EQ(d.heapBlocksLeft, 0) << "allocation " << k;
        EXPECT_EQ(PlatformOpenHandles(), 0) << "allocation " << k;
        if (d.result == ConvertResult::Ok) {
            EXPECT_GE(k, 4);  // the record, the pixel buffer, the copy and the flip's row
            break;
        }
        // The decoder's own buffers give NoMemory; the writer's, WriteFailed.
        EXPECT_EQ(d.result, k < 4 ? ConvertResult::NoMemory : ConvertResult::WriteFailed) << "allocation " << k;
        ASSERT_LT(k, 20);
    }
}

}  // namespace
