// The predicted peaks of encode's inputs, from the headers an image file
// starts with and the parts a sidecar describes.
#include "encode/memory_prediction.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <string>
#include <vector>

#include "tests/support/source_builder.h"
#include "tests/support/test_files.h"

namespace {

void PutBigEndian32(Bytes* bytes, std::size_t at, std::uint32_t value) {
    for (int k = 0; k < 4; ++k) (*bytes)[at + k] = static_cast<std::uint8_t>(value >> (24 - 8 * k));
}

void PutLittleEndian32(Bytes* bytes, std::size_t at, std::uint32_t value) {
    for (int k = 0; k < 4; ++k) (*bytes)[at + k] = static_cast<std::uint8_t>(value >> (8 * k));
}

// The signature and an IHDR chunk's first fields (the CRC is not looked at).
Bytes PngHead(std::uint32_t width, std::uint32_t height, std::uint8_t depth) {
    static const std::uint8_t kStart[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n', 0, 0, 0, 13, 'I', 'H', 'D', 'R'};
    // Filled in one block of its final size (GCC 12 at -O3 warns of a
    // resize behind a list's bytes).
    Bytes head(33, 0);
    std::copy(std::begin(kStart), std::end(kStart), head.begin());
    PutBigEndian32(&head, 16, width);
    PutBigEndian32(&head, 20, height);
    head[24] = depth;
    head[25] = 6;
    return head;
}

// The file header and an info header of `infoSize` bytes.
Bytes BmpHead(std::uint32_t infoSize, std::int32_t width, std::int32_t height) {
    Bytes head(54, 0);
    head[0] = 'B';
    head[1] = 'M';
    PutLittleEndian32(&head, 14, infoSize);
    if (infoSize == 12) {
        head[18] = static_cast<std::uint8_t>(width);
        head[19] = static_cast<std::uint8_t>(width >> 8);
        head[20] = static_cast<std::uint8_t>(height);
        head[21] = static_cast<std::uint8_t>(height >> 8);
    } else {
        PutLittleEndian32(&head, 18, static_cast<std::uint32_t>(width));
        PutLittleEndian32(&head, 22, static_cast<std::uint32_t>(height));
    }
    return head;
}

TEST(EncodePrediction, ImageHeadersGiveThePictureSize) {
    struct Case {
        const char* name;
        Bytes head;
        bool known;
        std::uint32_t width, height;
        bool wide;
    };
    const Case cases[] = {
        {"Png", PngHead(300, 200, 8), true, 300, 200, false},
        {"Png16", PngHead(7, 9, 16), true, 7, 9, true},
        {"PngCutShort", Truncated(PngHead(300, 200, 8), 20), false, 0, 0, false},
        {"NotIhdrFirst", WithByte(PngHead(300, 200, 8), 12, 'X'), false, 0, 0, false},
        {"BmpBottomUp", BmpHead(40, 640, 480), true, 640, 480, false},
        {"BmpTopDown", BmpHead(124, 640, -480), true, 640, 480, false},
        {"BmpCoreHeader", BmpHead(12, 1000, 3), true, 1000, 3, false},
        {"Neither", Bytes(40, 'x'), false, 0, 0, false},
    };
    for (const Case& c : cases) {
        std::uint32_t width = 0;
        std::uint32_t height = 0;
        bool wide = false;
        EXPECT_EQ(ImageHeaderSize(ByteView{c.head.data(), c.head.size()}, &width, &height, &wide), c.known) << c.name;
        if (!c.known) continue;
        EXPECT_EQ(width, c.width) << c.name;
        EXPECT_EQ(height, c.height) << c.name;
        EXPECT_EQ(wide, c.wide) << c.name;
    }
}

TEST(EncodePrediction, AnImageCostsItsFileItsPictureAndThePackersWork) {
    const std::uint64_t small = PredictedImageEncodeBytes(1000, 100, 100, false, LzParse::Optimal);
    // At least the file and the picture twice over (read, then checked).
    EXPECT_GE(small, 1000 + 2 * 100 * 100 * 4);
    EXPECT_GT(PredictedImageEncodeBytes(1000, 200, 100, false, LzParse::Optimal), small);
    EXPECT_GT(PredictedImageEncodeBytes(2000, 100, 100, false, LzParse::Optimal), small);
    EXPECT_GT(PredictedImageEncodeBytes(1000, 100, 100, true, LzParse::Optimal), small);
    EXPECT_LT(PredictedImageEncodeBytes(1000, 100, 100, false, LzParse::Greedy), small);
    // The largest picture a header can declare does not overflow.
    EXPECT_GT(PredictedImageEncodeBytes(0, UINT32_MAX, UINT32_MAX, true, LzParse::Optimal), std::uint64_t{1} << 60);
}

TEST(EncodePrediction, AFileIsPredictedFromItsHeadOrElseItsSize) {
    TempDir dir;
    Bytes png = PngHead(512, 256, 8);
    png.resize(5000, 0);
    WriteBytes(dir.File("a.png"), png);
    EXPECT_EQ(PredictedImageEncodeBytes(dir.File("a.png"), LzParse::Optimal),
              PredictedImageEncodeBytes(5000, 512, 256, false, LzParse::Optimal));
    // No header known: as large a picture as the bytes can inflate to.
    WriteBytes(dir.File("b.png"), Bytes(400, 'x'));
    const std::uint64_t unknown = PredictedImageEncodeBytes(dir.File("b.png"), LzParse::Optimal);
    EXPECT_GE(unknown, PredictedImageEncodeBytes(400, 400 * 1032 / 4, 1, false, LzParse::Optimal));
    EXPECT_EQ(PredictedImageEncodeBytes(dir.File("missing.png"), LzParse::Optimal), 0u);
}

PartRecord Part(std::uint32_t width, std::uint32_t height, std::int32_t aliasOf = kNoAlias) {
    PartRecord part;
    part.used = true;
    part.aliasOf = aliasOf;
    part.header.width = width;
    part.header.height = height;
    return part;
}

TEST(EncodePrediction, ASidecarCostsItsPartsPicturesAndTheRebuiltStream) {
    CompositeRecord record;
    record.unpackedSize = 1000;
    record.parts = {Part(100, 50), Part(20, 20)};
    const std::uint64_t base = PredictedSidecarEncodeBytes(4000, record, 9000, LzParse::Optimal);
    // The sidecar, its images and their pictures at the least.
    EXPECT_GE(base, 4000 + 9000 + 4 * (100 * 50 + 20 * 20));

    // An unused entry takes nothing. An alias has no cut image of its own,
    // but the source read back for the check stacks its target's picture
    // once more, so it costs that much again.
    CompositeRecord withUnused = record;
    withUnused.parts.push_back(PartRecord{});
    EXPECT_EQ(PredictedSidecarEncodeBytes(4000, withUnused, 9000, LzParse::Optimal), base);
    CompositeRecord aliased = record;
    aliased.parts.push_back(Part(1, 1, 0));  // its own sizes are not what it shows
    EXPECT_GE(PredictedSidecarEncodeBytes(4000, aliased, 9000, LzParse::Optimal), base + 4 * 100 * 50);

    // A larger part, or a stream larger than the parts' pictures, costs more.
    CompositeRecord larger = record;
    larger.parts[1] = Part(200, 200);
    EXPECT_GT(PredictedSidecarEncodeBytes(4000, larger, 9000, LzParse::Optimal), base);
    CompositeRecord longer = record;
    longer.unpackedSize = 1u << 20;
    EXPECT_GT(PredictedSidecarEncodeBytes(4000, longer, 9000, LzParse::Optimal), base);
    EXPECT_LT(PredictedSidecarEncodeBytes(4000, record, 9000, LzParse::Greedy), base);
}

}  // namespace
