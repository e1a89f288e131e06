// Composite sources (type 2): the picture's size from the parts, parts
// stacked from the top, blocks copied into bottom-up rows, the fields that
// play no part, and the refusal of damaged or oversized sources with every
// buffer given back.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>

#include "decode/decoders.h"
#include "tests/support/composite_builder.h"
#include "tests/support/decode_harness.h"
#include "tests/support/platform_faults.h"
#include "tests/support/progress_recorder.h"
#include "tests/support/test_files.h"

namespace {

using Calls = std::vector<std::pair<int, int>>;
using Decoded = DecodedBmp;

// `stopAtCall` is the zero-based progress call at which decoding is to be stopped: 0 cancels at
// the first call, and with the default of -1 the decoder runs to its end.
void Decode(const Bytes& source, Decoded* d, long stopAtCall = -1) {
    DecodeToBmp(DecodeComposite, source, d, stopAtCall);
}

// CompositeData lays out the unpacked index, parts and blocks; CompositeSource packs those bytes
// and puts the headers in front. Tests that damage the unpacked data call the two steps
// themselves, to change bytes in between.
Bytes SourceOf(const std::vector<CompositePart>& parts, const CompositeOptions& options = {}) {
    return CompositeSource(CompositeData(parts).data, options);
}

// Decodes `parts` and compares the result with the picture they stand for.
void ExpectPicture(const std::vector<CompositePart>& parts, const CompositeOptions& options = {}) {
    CompositePicture expected = CompositeImage(parts);
    Decoded d;
    Decode(SourceOf(parts, options), &d);
    // ASSERT returns from this helper only, not from the calling test; it keeps the comparisons
    // below away from a result that holds no picture.
    ASSERT_EQ(d.result, ConvertResult::Ok);
    EXPECT_EQ(d.Width(), std::int32_t(expected.width));
    EXPECT_EQ(d.Height(), std::int32_t(expected.height));
    EXPECT_EQ(d.SizeImage(), std::int32_t(expected.width * expected.height * 4));
    EXPECT_EQ(d.Pixels(), expected.pixels);
    EXPECT_EQ(d.heapBlocksLeft, 0);
}

// Pixels numbered from 1 upward, byte by byte: 1 2 3 4, 5 6 7 8, ...
CompositeBlock CountingBlock(std::uint16_t x, std::uint16_t y, std::uint16_t width, std::uint16_t height,
                             std::uint8_t first) {
    CompositeBlock block{x, y, width, height, {}};
    // Widening to size_t first keeps the product out of int, which 65535 × 65535 would overflow.
    // The stored values wrap at 256; with `first` 101 and 3 × 2 pixels they run from 101 to 124.
    for (std::size_t k = 0; k < std::size_t{width} * height * 4; ++k) block.pixels.push_back(std::uint8_t(first + k));
    return block;
}

TEST(Composite, TheWorkedExample) {
    // 10 × 5 over 8 × 3; the second part's block at x 2, y 1 starts in
    // picture row 6, which is buffer row 1.
    CompositeBlock corner = CountingBlock(0, 0, 1, 1, 1);
    CompositeBlock block = CountingBlock(2, 1, 3, 2, 101);
    std::vector<CompositePart> parts = {{10, 5, {corner}}, {8, 3, {block}}};
    Decoded d;
    Decode(SourceOf(parts), &d);
    ASSERT_EQ(d.result, ConvertResult::Ok);
    EXPECT_EQ(d.Width(), 10);
    EXPECT_EQ(d.Height(), 8);
    EXPECT_EQ(d.SizeImage(), 320);

    Bytes expected(320, 0);
    // The block stores its top row first, 3 pixels or 12 bytes to a row. Picture row 6 is buffer
    // row 8 - 1 - 6 = 1, and picture row 7 is buffer row 0, where column 2 begins at byte 8.
    std::copy(block.pixels.begin(), block.pixels.begin() + 12, expected.begin() + 48);  // (1 × 10 + 2) × 4
    std::copy(block.pixels.begin() + 12, block.pixels.end(), expected.begin() + 8);     // one row further down
    // The picture's top-left pixel is the start of the last buffer row, its
    // bytes as stored: blue 1, green 2, red 3, alpha 4.
    std::copy(corner.pixels.begin(), corner.pixels.end(), expected.begin() + 7 * 40);
    EXPECT_EQ(d.Pixels(), expected);
    EXPECT_EQ(Bytes(expected.begin() + 280, expected.begin() + 284), (Bytes{1, 2, 3, 4}));
    EXPECT_EQ(d.heapBlocksLeft, 0);
}

TEST(Composite, EmptyEntriesOfBothKindsMoveTheNextPartUp) {
    // The empty entries' parts are still in the data, wider and higher than
    // the used ones: using them would show.
    CompositePart first{4, 2, {SolidBlock(0, 0, 4, 2, 0xFF0000FF)}};
    CompositePart last{3, 2, {SolidBlock(0, 0, 3, 2, 0xFFFF0000)}};
    // Counted as real parts, these two would make the picture 7 wide and 2 + 3 + 4 + 2 = 11 high;
    // skipped, they leave it 4 × 4. A zero offset or a zero size is enough to skip an entry.
    CompositePart noOffset{6, 3, {SolidBlock(0, 0, 6, 3, 0x80808080)}, EntryKind::ZeroOffset};
    CompositePart noSize{7, 4, {SolidBlock(1, 1, 5, 3, 0x40404040)}, EntryKind::ZeroSize};

    Decoded plain;
    Decode(SourceOf({first, last}), &plain);
    ASSERT_EQ(plain.result, ConvertResult::Ok);
    Decoded withEmpty;
    Decode(SourceOf({first, noOffset, noSize, last}), &withEmpty);
    ASSERT_EQ(withEmpty.result, ConvertResult::Ok);
    EXPECT_EQ(withEmpty.Width(), 4);
    EXPECT_EQ(withEmpty.Height(), 4);
    EXPECT_EQ(withEmpty.Pixels(), plain.Pixels());
    ExpectPicture({first, noOffset, noSize, last});
}

TEST(Composite, APartWithNoBlocksLeavesATransparentBand) {
    CompositePart top{3, 1, {SolidBlock(0, 0, 3, 1, 0x11223344)}};
    CompositePart blank{3, 2, {}};
    CompositePart bottom{3, 1, {SolidBlock(0, 0, 3, 1, 0x55667788)}};
    Decoded d;
    Decode(SourceOf({top, blank, bottom}), &d);
    ASSERT_EQ(d.result, ConvertResult::Ok);
    ASSERT_EQ(d.Height(), 4);
    // Rows are 3 × 4 = 12 bytes and run bottom-up: the bottom part is bytes 0 to 11, the band 12
    // to 35, the top part 36 to 47. One-row blocks can be compared as stored, without flipping.
    Bytes pixels = d.Pixels();
    EXPECT_EQ(Bytes(pixels.begin(), pixels.begin() + 12), bottom.blocks[0].pixels);  // buffer row 0
    EXPECT_EQ(Bytes(pixels.begin() + 12, pixels.begin() + 36), Bytes(24, 0));        // the band
    EXPECT_EQ(Bytes(pixels.begin() + 36, pixels.end()), top.blocks[0].pixels);
}

TEST(Composite, PartsOfDifferentWidthsAndOverlappingBlocks) {
    // The picture is as wide as the widest part. Later blocks win, within a
    // part and across parts; a block may reach past its part's width and
    // below its band, and is copied whole.
    CompositePart narrow{
        2,
        2,
        {SolidBlock(0, 0, 2, 2, 0xFF0000FF), SolidBlock(1, 1, 1, 1, 0xFF00FF00), SolidBlock(1, 1, 4, 3, 0xFFFF0000)}};
    CompositePart wide{5, 3, {SolidBlock(2, 0, 2, 1, 0xFF123456)}};
    // The picture is 5 × 5. The third block covers columns 1 to 4 and rows 1 to 3, which is
    // allowed because blocks are held to the picture's bounds, not to their part's.
    ExpectPicture({narrow, wide});

    Decoded d;
    Decode(SourceOf({narrow, wide}), &d);
    ASSERT_EQ(d.result, ConvertResult::Ok);
    Bytes pixels = d.Pixels();
    // Turns a top-down picture row into its place in the bottom-up buffer: row 3 of 5 is buffer
    // row 1, so column 4 begins at (1 × 5 + 4) × 4 = 36.
    auto pixel = [&](std::size_t column, std::size_t pictureRow) {
        std::size_t at = ((d.Height() - 1 - pictureRow) * std::size_t(d.Width()) + column) * 4;
        return Bytes(pixels.begin() + at, pixels.begin() + at + 4);
    };
    EXPECT_EQ(pixel(1, 1), (Bytes{0x00, 0x00, 0xFF, 0xFF}));  // the third block over the second
    EXPECT_EQ(pixel(1, 2), (Bytes{0x00, 0x00, 0xFF, 0xFF}));  // reaching into the next band
    EXPECT_EQ(pixel(2, 2), (Bytes{0x56, 0x34, 0x12, 0xFF}));  // the later part wins
    EXPECT_EQ(pixel(4, 0), (Bytes{0, 0, 0, 0}));              // right of the narrow part
    EXPECT_EQ(pixel(4, 3), (Bytes{0x00, 0x00, 0xFF, 0xFF}));
}

// The used heights 24 + 16 + 5 + 10 make 55 rows, and the widest used part is 64; the ZeroSize
// part's 30 rows do not count. Two blocks of the third part overlap, so copying order matters too.
TEST(Composite, RealPicturesInBothStyles) {
    std::vector<CompositePart> parts = {
        {64,
         24,
         {PictureBlock(0, 0, 32, 12, 1), PictureBlock(32, 0, 32, 12, 2), PictureBlock(0, 12, 32, 12, 3),
          PictureBlock(32, 12, 32, 12, 4)}},
        {30, 30, {PictureBlock(0, 0, 30, 30, 5)}, EntryKind::ZeroSize},
        {40, 16, {PictureBlock(0, 0, 24, 16, 6), PictureBlock(12, 4, 28, 9, 7)}},
        {20, 5, {}},
        {48, 10, {PictureBlock(8, 1, 33, 9, 8)}},
    };
    for (LzStyle style : {LzStyle::Compressed, LzStyle::LiteralsOnly}) {
        ExpectPicture(parts, CompositeOptions{64, 55, 2, 0x5A, style});
    }
}

TEST(Composite, NoUsedPartGivesAnEmptyPicture) {
    CompositePart unused{4, 4, {SolidBlock(0, 0, 4, 4, 0xFFFFFFFF)}, EntryKind::ZeroOffset};
    // First an index with no entries, then one whose two entries are both empty. Neither is an
    // error: the result is a file of headers with no pixel bytes.
    for (const std::vector<CompositePart>& parts : {std::vector<CompositePart>{}, std::vector{unused, unused}}) {
        Decoded d;
        Decode(SourceOf(parts), &d);
        ASSERT_EQ(d.result, ConvertResult::Ok);
        EXPECT_EQ(d.Width(), 0);
        EXPECT_EQ(d.Height(), 0);
        EXPECT_EQ(d.SizeImage(), 0);
        EXPECT_EQ(d.file.size(), kBmpHeaders);
        EXPECT_EQ(d.heapBlocksLeft, 0);
    }
}

TEST(Composite, EmptyBlocksOnTheEdges) {
    // A block of no rows just below the picture and one of no columns just
    // right of it copy nothing and stay inside.
    CompositePart part{
        3, 2, {SolidBlock(0, 0, 3, 2, 0xFF010203), SolidBlock(1, 2, 2, 0, 0), SolidBlock(3, 0, 0, 2, 0)}};
    // Both blocks end exactly on an edge, 2 + 0 = 2 rows and 3 + 0 = 3 columns. A check that
    // refused any start equal to the picture's size would wrongly turn them away.
    ExpectPicture({part});
}

TEST(Composite, OnlyTheFirstByteCountsAsThePartCount) {
    std::vector<CompositePart> parts = {{2, 1, {SolidBlock(0, 0, 2, 1, 0xFFABCDEF)}}};
    // With byte 1 set to 1, a 16-bit or 32-bit little-endian read would see 257 parts instead of
    // 1.
    Bytes data = WithByte(CompositeData(parts).data, 1, 1);
    ASSERT_EQ(Bytes(data.begin(), data.begin() + 4), (Bytes{1, 1, 0, 0}));
    Decoded d;
    Decode(CompositeSource(data), &d);
    ASSERT_EQ(d.result, ConvertResult::Ok);
    EXPECT_EQ(d.Pixels(), CompositeImage(parts).pixels);
}

TEST(Composite, TheRegionCountOnlyMovesTheStream) {
    std::vector<CompositePart> parts = {{5, 2, {PictureBlock(0, 0, 5, 2, 9)}}, {3, 1, {PictureBlock(1, 0, 2, 1, 3)}}};
    Bytes data = CompositeData(parts).data;
    CompositeOptions three{0, 0, 3, 0x5A, LzStyle::Compressed};
    Bytes source = CompositeSource(data, three);
    // With 3 regions the unpacked size lies at byte 85 and the stream at 89.
    ASSERT_EQ(CompositeStreamHeaderOffset(3) + 4, 85u);
    std::uint32_t size = source[85] | (source[86] << 8) | (source[87] << 16) | (std::uint32_t(source[88]) << 24);
    EXPECT_EQ(size, data.size());
    Bytes stream = EncodeByteLz(data.data(), data.size(), LzStyle::Compressed);
    EXPECT_EQ(Bytes(source.begin() + 89, source.end()), stream);
    ExpectPicture(parts, three);
    ExpectPicture(parts, CompositeOptions{0, 0, 0, 0x5A, LzStyle::Compressed});
}

TEST(Composite, FieldsThatAreNotReadChangeNothing) {
    std::vector<CompositePart> parts = {{6, 3, {PictureBlock(0, 0, 6, 3, 2)}}, {4, 2, {PictureBlock(1, 0, 3, 2, 5)}}};
    CompositeLayout layout = CompositeData(parts);
    std::size_t part = layout.partOffsets[1];
    std::size_t block = layout.blockOffsets[1][0];
    Bytes expected = CompositeImage(parts).pixels;

    struct Change {
        const char* what;
        Bytes data;
        CompositeOptions options;
    };
    CompositeOptions plain;
    // The part size becomes 1 and not 0, because a zero would mark the entry as empty and drop the
    // part. The other values are far from the real ones, so that using them would show.
    std::vector<Change> changes = {
        {"header sizes", layout.data, CompositeOptions{999, 7, 1, 0x5A, LzStyle::Compressed}},
        {"region contents", layout.data, CompositeOptions{0, 0, 2, 0xC3, LzStyle::Compressed}},
        {"bytes 1 to 3", WithByte(WithByte(WithByte(layout.data, 1, 9), 2, 8), 3, 7), plain},
        {"part size", WithU32(layout.data, IndexEntryOffset(1) + 4, 1), plain},
        {"part header", WithU16(WithU32(WithU32(layout.data, part + 4, ~0u), part + 36, ~0u), part, 0xFFFF), plain},
        {"block header", WithU16(WithU32(WithU32(layout.data, block + 10, ~0u), block + 88, ~0u), block + 4, 0xFFFF),
         plain},
    };
    for (const Change& change : changes) {
        Decoded d;
        Decode(CompositeSource(change.data, change.options), &d);
        ASSERT_EQ(d.result, ConvertResult::Ok) << change.what;
        EXPECT_EQ(d.Pixels(), expected) << change.what;
    }
    // The stream header's first field.
    Decoded d;
    Decode(WithU32(CompositeSource(layout.data), CompositeStreamHeaderOffset(1), 0xDEADBEEF), &d);
    ASSERT_EQ(d.result, ConvertResult::Ok);
    EXPECT_EQ(d.Pixels(), expected);
}

TEST(Composite, ProgressCallsAndCancelling) {
    Bytes data = CompositeData({{2, 1, {SolidBlock(0, 0, 2, 1, 0xFF000000)}}}).data;
    // Literal tokens yield one byte each, which makes the number of progress calls predictable:
    // one at each position from 0 to `size`, the end included, hence size + 1.
    CompositeOptions literals{0, 0, 1, 0x5A, LzStyle::LiteralsOnly};
    Bytes source = CompositeSource(data, literals);
    int size = int(data.size());

    Decoded whole;
    Decode(source, &whole);
    ASSERT_EQ(whole.result, ConvertResult::Ok);
    Calls calls = whole.recorder.TokenCalls();
    ASSERT_EQ(calls.size(), data.size() + 1);
    EXPECT_EQ(calls.front(), (std::pair<int, int>{0, size}));
    EXPECT_EQ(calls.back(), (std::pair<int, int>{size, size}));

    Decoded first;
    // Stopping at call 0 comes before the first token has produced a byte, so one call is recorded
    // and no file is written.
    Decode(source, &first, 0);
    EXPECT_EQ(first.result, ConvertResult::Cancelled);
    EXPECT_EQ(first.recorder.TokenCalls(), (Calls{{0, size}}));
    EXPECT_TRUE(first.file.empty());
    EXPECT_EQ(first.heapBlocksLeft, 0);
}

TEST(Composite, NullArgumentsAreAnInternalError) {
    Bytes source = SourceOf({});
    // Called without the harness so that a null can be passed. A null source is told apart from an
    // empty one, which the table of bad sources expects to be Corrupt.
    EXPECT_EQ(DecodeComposite(nullptr, 0, "x.bmp", OutputBmp, IgnoreProgress, nullptr), ConvertResult::InternalError);
    EXPECT_EQ(DecodeComposite(source.data(), std::uint32_t(source.size()), nullptr, OutputBmp, IgnoreProgress, nullptr),
              ConvertResult::InternalError);
}

// Bad input. The base: two used parts (4 × 2 and 3 × 2, a picture of 4 × 4)
// with one block each; the second part is the last thing in the data.
std::vector<CompositePart> BaseParts() {
    // The second block fills picture rows 2 and 3 and columns 1 and 2. The tables below depend on
    // this: its x raised from 1 to 3, or its y from 0 to 1, takes it out of the 4 × 4 picture.
    return {{4, 2, {SolidBlock(0, 0, 4, 2, 0xFF0000FF)}}, {3, 2, {SolidBlock(1, 0, 2, 2, 0xFF00FF00)}}};
}
CompositeLayout Base() { return CompositeData(BaseParts()); }
Bytes BaseSource() { return CompositeSource(Base().data); }
std::size_t LastBlock() { return Base().blockOffsets[1][0]; }
std::size_t LastPart() { return Base().partOffsets[1]; }

// Changes the unpacked data and packs it again, so the stream and its size field still agree and
// the refusal has to come from the checks on the data. `width` is the field's size in bytes: 2
// writes 16 bits, otherwise 32 are written.
Bytes Damaged(std::size_t offset, std::uint32_t value, int width) {
    Bytes data = Base().data;
    data = width == 2 ? WithU16(data, offset, std::uint16_t(value)) : WithU32(data, offset, value);
    return CompositeSource(data);
}

Bytes FromData(const Bytes& data) { return CompositeSource(data); }

// A source with one region whose stream is the given tokens.
Bytes WithTokens(const LzTokenWriter& tokens, std::uint32_t unpackedSize) {
    // Starts from a source for empty data, whose size field holds 0; the size is then overwritten
    // and the tokens appended, so a test can make the two disagree.
    Bytes source = CompositeSource({}, CompositeOptions{0, 0, 1, 0x5A, LzStyle::LiteralsOnly});
    source = WithU32(source, CompositeStreamHeaderOffset(1) + 4, unpackedSize);
    source.insert(source.end(), tokens.Bytes().begin(), tokens.Bytes().end());
    return source;
}

LzTokenWriter Zeros(std::size_t count) {
    LzTokenWriter w;
    for (std::size_t k = 0; k < count; ++k) w.Literal({0});
    return w;
}

std::vector<CompositePart> Blank(std::uint32_t width, std::uint32_t height, std::size_t count) {
    return std::vector<CompositePart>(count, CompositePart{width, height, {}});
}

class CompositeBadSource : public testing::TestWithParam<BadSource> {};

TEST_P(CompositeBadSource, IsRefusedWithEverythingGivenBack) {
    Decoded d;
    Decode(GetParam().source, &d);
    EXPECT_EQ(d.result, GetParam().expected);
    EXPECT_TRUE(d.file.empty());
    EXPECT_EQ(d.heapBlocksLeft, 0);
}

// Damage outside the packed stream. The region count is 4 bytes at byte 5, so keeping 7 bytes cuts
// it in half. With one region the stream header is at 9 + 24 = 33, and cutting at 39 splits its
// size field.
INSTANTIATE_TEST_SUITE_P(
    Source, CompositeBadSource,
    testing::Values(
        BadSource{"Empty", {}, ConvertResult::Corrupt},
        BadSource{"EndsInTheRegionCount", Truncated(BaseSource(), 7), ConvertResult::Corrupt},
        BadSource{"RegionTablePastTheEnd", WithU32(BaseSource(), 5, 1000), ConvertResult::Corrupt},
        BadSource{"RegionTableOfTheLargestCount", WithU32(BaseSource(), 5, 0xFFFFFFFF), ConvertResult::Corrupt},
        // 24 × n wraps 32 bits to 8: the table would seem to end at byte 17.
        BadSource{"RegionTableWrapping", WithU32(BaseSource(), 5, 0x0AAAAAAB), ConvertResult::Corrupt},
        BadSource{"EndsInTheStreamHeader", Truncated(BaseSource(), CompositeStreamHeaderOffset(1) + 6),
                  ConvertResult::Corrupt},
        BadSource{"EndsInTheStream", Truncated(BaseSource(), BaseSource().size() - 1), ConvertResult::Corrupt},
        BadSource{"UnpackedSizeBeyondTheStream", WithU32(BaseSource(), CompositeStreamHeaderOffset(1) + 4, ~0u),
                  ConvertResult::Corrupt}),
    [](const testing::TestParamInfo<BadSource>& test) { return test.param.name; });

// The promised 8 bytes are more than the four zeros, which forces the unpacker on to the
// reference. With 4 bytes produced, 5 is the smallest distance that reaches before the start.
INSTANTIATE_TEST_SUITE_P(
    Stream, CompositeBadSource,
    testing::Values(BadSource{"DistanceZero", WithTokens(ThenReference(Zeros(4), 0, 0), 8), ConvertResult::Corrupt},
                    BadSource{"DistanceBeyondTheBytesProduced", WithTokens(ThenReference(Zeros(4), 5, 0), 8),
                              ConvertResult::Corrupt}),
    [](const testing::TestParamInfo<BadSource>& test) { return test.param.name; });

// The stream unpacks, but something inside it leaves the data. The last block's 2 × 2 × 4 = 16
// pixel bytes end the data, so a height of 3 asks for 8 too many. Offset 0xFFFFFFF0 would wrap to
// a small number if the header's length were added in 32 bits. Blank parts have no blocks, so the
// data ends in a part header and losing one byte cuts it.
INSTANTIATE_TEST_SUITE_P(
    Data, CompositeBadSource,
    testing::Values(
        BadSource{"NoRoomForTheIndexStart", FromData({0, 0, 0}), ConvertResult::Corrupt},
        BadSource{"IndexPastTheData", FromData({2, 0, 0, 0, 12, 0, 0, 0, 1, 0, 0, 0}), ConvertResult::Corrupt},
        BadSource{"PartHeaderPastTheData", Damaged(IndexEntryOffset(1), std::uint32_t(Base().data.size() - 100), 4),
                  ConvertResult::Corrupt},
        BadSource{"PartFarOutside", Damaged(IndexEntryOffset(1), 0xFFFFFFF0, 4), ConvertResult::Corrupt},
        BadSource{
            "PartHeaderCutShort",
            FromData(Truncated(CompositeData(Blank(3, 2, 2)).data, CompositeData(Blank(3, 2, 2)).data.size() - 1)),
            ConvertResult::Corrupt},
        BadSource{"BlockHeaderPastTheData", Damaged(LastPart() + kPartBlockCountField, 2, 2), ConvertResult::Corrupt},
        BadSource{"BlockPixelsPastTheData", Damaged(LastBlock() + kBlockHeightField, 3, 2), ConvertResult::Corrupt},
        BadSource{"BlockHeaderCutShort", FromData(Truncated(Base().data, LastBlock() + 50)), ConvertResult::Corrupt},
        BadSource{"LargestBlock", Damaged(LastBlock() + kBlockWidthField, 0xFFFF, 2), ConvertResult::Corrupt}),
    [](const testing::TestParamInfo<BadSource>& test) { return test.param.name; });

// The layout fits the data, but the placement or the size is wrong. At x 3 the last block ends at
// column 3 + 2 = 5 of 4, and at y 1 at row 2 + 1 + 2 = 5 of 4. Heights whose sum passes 32 bits
// are Corrupt; a picture that adds up but is too large, such as 8192 × 8192 = 2^26 pixels, is
// Unsupported.
INSTANTIATE_TEST_SUITE_P(
    Picture, CompositeBadSource,
    testing::Values(
        BadSource{"BlockPastTheRightEdge", Damaged(LastBlock() + kBlockXField, 3, 2), ConvertResult::Corrupt},
        BadSource{"BlockFarRight", Damaged(LastBlock() + kBlockXField, 0xFFFF, 2), ConvertResult::Corrupt},
        BadSource{"BlockBelowThePicture", Damaged(LastBlock() + kBlockYField, 1, 2), ConvertResult::Corrupt},
        BadSource{"BlockFarBelow", Damaged(LastBlock() + kBlockYField, 0xFFFF, 2), ConvertResult::Corrupt},
        // Heights of 2^31 twice: a 32-bit sum would read 0 rows.
        BadSource{"HeightsWrap", SourceOf(Blank(1, 0x80000000u, 2)), ConvertResult::Corrupt},
        BadSource{"HeightsWrapPastABlock", SourceOf({{1, 0xFFFFFFFFu, {}}, {1, 1, {SolidBlock(0, 0, 1, 1, 1)}}}),
                  ConvertResult::Corrupt},
        BadSource{"TwoToTheTwentySixPixels", SourceOf(Blank(8192, 4096, 2)), ConvertResult::Unsupported},
        BadSource{"WideAndHigh", SourceOf(Blank(0xFFFFFFFFu, 0x10000u, 1)), ConvertResult::Unsupported},
        // Nothing to show, but no image header can hold the width.
        BadSource{"WidthBeyondTheLimitWithNoRows", SourceOf(Blank(0x80000000u, 0, 1)), ConvertResult::Unsupported}),
    [](const testing::TestParamInfo<BadSource>& test) { return test.param.name; });

TEST(Composite, AnImpossibleSizeIsRefusedBeforeAnyAllocation) {
    PlatformInjectFault(FaultPoint::HeapAlloc, 0, true);
    Decoded d;
    Decode(WithU32(BaseSource(), CompositeStreamHeaderOffset(1) + 4, ~0u), &d);
    PlatformClearFaults();
    EXPECT_EQ(d.result, ConvertResult::Corrupt);  // not NoMemory: nothing was asked for
}

TEST(Composite, EveryFailedAllocationGivesEverythingBack) {
    Bytes source = BaseSource();
    // The loop has no condition: pass k fails allocation number k, and the first pass in which the
    // decoder finishes without reaching that number ends it.
    for (long k = 0;; ++k) {
        PlatformInjectFault(FaultPoint::HeapAlloc, k);
        Decoded d;
        Decode(source, &d);
        PlatformClearFaults();
        EXPECT_EQ(d.heapBlocksLeft, 0) << "allocation " << k;
        EXPECT_EQ(PlatformOpenHandles(), 0) << "allocation " << k;
        if (d.result == ConvertResult::Ok) {
            EXPECT_GE(k, 3);  // the record, the unpacked data and the pixels
            break;
        }
        // Allocations 0 to 2 are the decoder's own. From 3 on the failure strikes while the file
        // is being written, so it comes back as WriteFailed.
        EXPECT_EQ(d.result, k < 3 ? ConvertResult::NoMemory : ConvertResult::WriteFailed) << "allocation " << k;
        ASSERT_LT(k, 20);
    }
}

}  // namespace
