// The source writers: every source written decodes through the decoders (to
// a BMP, as `convert` writes it) to the picture it came from, colour under
// alpha 0 included for types 1 and 2; the header fields hold what real
// sources hold; refusals say why.
#include <gtest/gtest.h>

#include <cstring>

#include "decode/composite_layout.h"
#include "encode/encode.h"
#include "encode/source_reader.h"
#include "encode/source_writer.h"
#include "tests/support/decode_harness.h"
#include "tests/support/source_builder.h"

namespace {

// Reads four bytes as a little-endian number: 2C 01 00 00 gives 300. Each byte is widened to 32
// bits unsigned before the shift, so a top byte of 0x80 or more does not run into the sign bit of
// an int. The offset is not checked; the caller must leave four bytes after it.
std::uint32_t U32At(const Bytes& bytes, std::size_t offset) {
    std::uint32_t value = 0;
    for (unsigned i = 0; i < 4; ++i) value |= std::uint32_t{bytes[offset + i]} << (8 * i);
    return value;
}

// Little-endian like U32At, and unchecked in the same way.
std::uint16_t U16At(const Bytes& bytes, std::size_t offset) {
    return static_cast<std::uint16_t>(bytes[offset] | (bytes[offset + 1] << 8));
}

// A picture from a function of (x, y) giving blue, green, red, alpha.
template <typename F>
Picture MakePicture(std::uint32_t width, std::uint32_t height, F pixel) {
    // The product is taken in std::size_t, and the buffer has its full size before the loop,
    // because memcpy below writes into it in place.
    Picture picture{width, height, Bytes(std::size_t{width} * height * 4)};
    for (std::uint32_t y = 0; y < height; ++y) {
        for (std::uint32_t x = 0; x < width; ++x) {
            std::uint32_t value = pixel(x, y);
            // Copies the value in the host's byte order, so on a little-endian machine the low
            // byte is blue and the high byte alpha: 0x80FF0000 is stored as 00 00 FF 80, full red
            // at half alpha.
            std::memcpy(&picture.pixels[(std::size_t{y} * width + x) * 4], &value, 4);
        }
    }
    return picture;
}

// Widens the 3-byte pixels of NaturalPicture to 4 bytes with alpha 0xFF. The loop reads i + 2, so
// it relies on the byte count being a multiple of 3. The fixed seed gives equal pictures for equal
// sizes.
Picture NaturalOpaque(std::uint32_t width, std::uint32_t height) {
    Bytes bgr = NaturalPicture(width, height, 5);
    Picture picture{width, height, {}};
    for (std::size_t i = 0; i < bgr.size(); i += 3) {
        picture.pixels.insert(picture.pixels.end(), {bgr[i], bgr[i + 1], bgr[i + 2], 0xFF});
    }
    return picture;
}

// Few colours, some of them with alpha 0 over a colour that must survive,
// and whole empty tiles.
Picture Sprite(std::uint32_t width, std::uint32_t height) {
    // The first matching rule wins: (0, 0) satisfies all three tests but is an empty pixel. The
    // last rule gives at most 7 × 5 opaque colours, so with the 4 half-transparent ones, the
    // hidden colour and 0 there are at most 41, well within a palette of 256.
    return MakePicture(width, height, [](std::uint32_t x, std::uint32_t y) -> std::uint32_t {
        if (y < 8 && x < 16) return 0;                 // empty tiles
        if ((x + y) % 11 == 0) return 0x00123456;      // colour under alpha 0
        if (x % 5 == 0) return 0x80FF0000u | (y % 4);  // half-transparent
        return 0xFF000000u | ((x / 4) % 7) << 16 | ((y / 3) % 5);
    });
}

// More than 256 colours and every alpha.
Picture Gradient(std::uint32_t width, std::uint32_t height) {
    // Green is x and blue is y, so no two pixels share a colour while both sides are at most 256:
    // 30 x 30 gives 900 colours. Red stays 0x40, which keeps every pixel nonzero even where alpha
    // is 0, as at (0, 0).
    return MakePicture(width, height, [](std::uint32_t x, std::uint32_t y) -> std::uint32_t {
        return (std::uint32_t((x * 7 + y) & 0xFF) << 24) | (x << 8 & 0xFF00) | (y & 0xFF) | 0x00400000;
    });
}

using Writer = ConvertResult (*)(const Picture&, LzParse, Bytes*, EncodeFailure*);

// Pairs a writer with the decoder that must read its output. When keepsAlpha is false, the round
// trip is expected to return the same colours with every alpha set to 0xFF.
struct WriterCase {
    const char* name;
    Writer writer;
    DecoderFunction decoder;
    Picture picture;
    bool keepsAlpha;
};
// Printed as its name: its raw bytes hold pointers, which differ from run to run.
inline void PrintTo(const WriterCase& c, std::ostream* os) { *os << c.name; }

// The sizes matter as much as the contents: 45 x 29 and 13 x 9 leave partial 8 x 8 tiles at the
// right and bottom edges, and the all-empty picture has no tile to store yet must still come back
// as 20 x 20.
std::vector<WriterCase> WriterCases() {
    return {
        {"FullColourNatural", WriteFullColourSource, DecodeFullColour, NaturalOpaque(97, 61), false},
        {"FullColourOnePixel", WriteFullColourSource, DecodeFullColour, NaturalOpaque(1, 1), false},
        {"FullColourDropsAlpha", WriteFullColourSource, DecodeFullColour, Sprite(40, 24), false},
        {"PalettedSprite", WritePalettedSource, DecodePaletted, Sprite(45, 29), true},
        {"PalettedOnePixel", WritePalettedSource, DecodePaletted, Sprite(1, 1), true},
        {"CompositeSprite", WriteCompositeSource, DecodeComposite, Sprite(45, 29), true},
        {"CompositeGradient", WriteCompositeSource, DecodeComposite, Gradient(64, 16), true},
        {"CompositeOddSizes", WriteCompositeSource, DecodeComposite, Gradient(13, 9), true},
        {"CompositeAllEmpty", WriteCompositeSource, DecodeComposite, MakePicture(20, 20, [](auto, auto) { return 0u; }),
         true},
        {"CompositeNatural", WriteCompositeSource, DecodeComposite, NaturalOpaque(70, 50), true},
    };
}

class WrittenSource : public ::testing::TestWithParam<WriterCase> {};

// Checks each source along two routes: the decoder's BMP, whose rows run bottom-up, and
// DecodeSourcePicture, whose rows run top-down like the input. Whole pixels are compared, so a
// change to a colour hidden under alpha 0 fails too.
TEST_P(WrittenSource, DecodesToThePictureThroughTheDecoder) {
    const WriterCase& c = GetParam();
    Picture expected = c.picture;
    // Only the alpha bytes change. A hidden 0x00123456 is therefore expected back as 0xFF123456,
    // not as black.
    if (!c.keepsAlpha) {
        for (std::size_t i = 3; i < expected.pixels.size(); i += 4) expected.pixels[i] = 0xFF;
    }
    for (LzParse parse : {LzParse::Optimal, LzParse::Greedy}) {
        Bytes source;
        EncodeFailure failure;
        ASSERT_EQ(c.writer(c.picture, parse, &source, &failure), ConvertResult::Ok) << failure.reason;
        DecodedBmp bmp;
        DecodeToBmp(c.decoder, source, &bmp);
        ASSERT_EQ(bmp.result, ConvertResult::Ok);
        EXPECT_EQ(bmp.Width(), static_cast<std::int32_t>(c.picture.width));
        EXPECT_EQ(bmp.Height(), static_cast<std::int32_t>(c.picture.height));
        // The expected rows are flipped to match the BMP's order, rather than the decoded ones, so
        // the same unflipped picture can serve the second comparison below.
        EXPECT_EQ(bmp.Pixels(), FlippedRows(expected.pixels.data(), expected.width, expected.height));

        Picture back;
        ASSERT_EQ(DecodeSourcePicture(ByteView{source.data(), source.size()}, &back), ConvertResult::Ok);
        EXPECT_EQ(back.pixels, expected.pixels);
    }
}

TEST_P(WrittenSource, TheFirstStreamFieldIsThePackedLengthWithItsHeader) {
    const WriterCase& c = GetParam();
    Bytes source;
    ASSERT_EQ(c.writer(c.picture, LzParse::Optimal, &source, nullptr), ConvertResult::Ok);
    // The stream follows a 5-byte header, or for type 2 a header of 9 bytes plus 24 for each
    // region counted at offset 5, which is 33 with one region. The length stored there counts its
    // own field, hence the comparison with everything from streamHeader to the end.
    std::size_t streamHeader = source[0] == 2 ? 9 + 24 * U32At(source, 5) : 5;
    EXPECT_EQ(U32At(source, streamHeader), source.size() - streamHeader);
    EXPECT_EQ(U16At(source, 1), c.picture.width);
    EXPECT_EQ(U16At(source, 3), c.picture.height);
}

// The case names become part of the test names, where GoogleTest accepts only letters, digits and
// underscores and needs each one to be unique. A new case must keep to that.
INSTANTIATE_TEST_SUITE_P(Pictures, WrittenSource, ::testing::ValuesIn(WriterCases()),
                         [](const auto& test) { return std::string(test.param.name); });

TEST(CompositeWriter, OneRegionOverTheWholePictureAndTilesOnTheGrid) {
    Picture picture = Sprite(45, 29);
    Bytes source;
    ASSERT_EQ(WriteCompositeSource(picture, LzParse::Optimal, &source, nullptr), ConvertResult::Ok);
    ASSERT_EQ(U32At(source, 5), 1u);
    for (std::size_t i = 0; i < 6; ++i) {
        // The third and fourth fields are the last column and row, not the size: 45 - 1 and 29 -
        // 1.
        std::uint32_t expected[6] = {0, 0, 44, 28, 0, 0};
        EXPECT_EQ(U32At(source, 9 + 4 * i), expected[i]) << "region field " << i;
    }
    SourceContents contents;
    ASSERT_EQ(UnpackSource(ByteView{source.data(), source.size()}, &contents), ConvertResult::Ok);
    const Bytes& data = contents.unpacked;
    ASSERT_EQ(data[0], 1);
    std::uint32_t part = U32At(data, 4);
    // The part starts after 4 bytes and one 8-byte entry, its offset and then its length. The
    // length must reach exactly to the end of the data.
    EXPECT_EQ(part, 12u);
    EXPECT_EQ(U32At(data, 8), data.size() - part);
    EXPECT_EQ(U16At(data, part), 1);
    std::uint32_t words[6] = {0, 0, 416, 480, 0, 0};
    for (std::size_t i = 0; i < 6; ++i) EXPECT_EQ(U32At(data, part + 4 + 4 * i), words[i]);
    EXPECT_EQ(U32At(data, part + 28), 45u);
    EXPECT_EQ(U32At(data, part + 32), 29u);
    for (std::size_t i = part + 36; i < part + 116; ++i) EXPECT_EQ(data[i], 0) << "part header byte " << i - part;

    // Bands 0 and 1 and 2 of 8 rows and the last of 5; the first band's two
    // empty tiles are left out, so it starts at x 16.
    std::size_t at = part + 116;
    std::uint16_t blocks = U16At(data, part + 2);
    ASSERT_EQ(blocks, 4);
    // The first band starts at 16 and is 45 - 16 = 29 wide. The partial tile at the right edge
    // belongs to its run, so the width is not rounded up to a multiple of 8.
    std::uint32_t expectedX[4] = {16, 0, 0, 0};
    std::uint32_t expectedY[4] = {0, 8, 16, 24};
    std::uint32_t expectedWidth[4] = {29, 45, 45, 45};
    std::uint32_t expectedHeight[4] = {8, 8, 8, 5};
    for (std::uint16_t k = 0; k < blocks; ++k) {
        EXPECT_EQ(U16At(data, at), expectedX[k]);
        EXPECT_EQ(U16At(data, at + 2), expectedY[k]);
        EXPECT_EQ(U16At(data, at + 4), 0);
        EXPECT_EQ(U16At(data, at + 6), expectedWidth[k]);
        EXPECT_EQ(U16At(data, at + 8), expectedHeight[k]);
        for (std::size_t i = at + 10; i < at + 92; ++i) EXPECT_EQ(data[i], 0);
        // Steps over a 92-byte block header and its 4-byte pixels, 92 + 29 × 8 × 4 = 1020 bytes
        // for the first block. Using the stored sizes makes the final check meaningful: from 128,
        // the four blocks must end at 5204 with no padding between or after them.
        at += 92 + std::size_t{U16At(data, at + 6)} * U16At(data, at + 8) * 4;
    }
    EXPECT_EQ(at, data.size());
}

// A tile is left out only when every byte is 0: colour under alpha 0 keeps
// its tile, and a gap splits a band into two runs.
TEST(CompositeWriter, OnlyAllZeroTilesAreLeftOut) {
    // Four tiles in one band: opaque, empty, opaque, and one that is zero but for a single byte.
    // The last must join the third in one run of 16, although all its pixels have alpha 0.
    Picture picture = MakePicture(32, 8, [](std::uint32_t x, std::uint32_t y) -> std::uint32_t {
        if (x >= 8 && x < 16) return 0;
        if (x >= 24) return x == 30 && y == 7 ? 0x00000001u : 0u;  // one blue byte under alpha 0
        return 0xFFFFFFFFu;
    });
    Bytes unpacked;
    ASSERT_TRUE(AppendTiledPart(picture.pixels.data(), 32, 8, 32 * 4, &unpacked));
    ASSERT_EQ(U16At(unpacked, 2), 2);
    // The part was appended to an empty buffer, so its offsets count from 0: a 116-byte part
    // header, then the first block's 92-byte header and 256 bytes of pixels put the second block
    // at 464.
    std::size_t second = 116 + 92 + 8 * 8 * 4;
    EXPECT_EQ(U16At(unpacked, 116 + 0), 0);
    EXPECT_EQ(U16At(unpacked, 116 + 6), 8);
    EXPECT_EQ(U16At(unpacked, second + 0), 16);
    EXPECT_EQ(U16At(unpacked, second + 6), 16);
}

// A band of alternate tiles over the widest picture gives 4,096 runs; 17
// such bands would need more blocks than the 16-bit count holds, so each
// band becomes one block and the picture still decodes the same.
TEST(CompositeWriter, TooManyRunsBecomeOneBlockPerBand) {
    // 65535 pixels make 8192 tiles, the last one 7 wide, and every other one is filled. 17 bands
    // of 4096 runs are 69,632 blocks, against the 65,535 that 16 bits can count.
    const std::uint32_t width = 65535;
    const std::uint32_t height = 17 * 8;
    Picture picture = MakePicture(width, height, [](std::uint32_t x, std::uint32_t) -> std::uint32_t {
        return (x / 8) % 2 == 0 ? 0xFF102030u : 0u;
    });
    // Builds the 12 bytes that precede a part by hand, since AppendTiledPart adds only the part
    // itself. The length is filled in afterwards, when the size of the data is known.
    Bytes data(12, 0);
    data[0] = 1;
    ASSERT_TRUE(AppendTiledPart(picture.pixels.data(), width, height, std::size_t{width} * 4, &data));
    PutU32(&data, 4, 12);
    PutU32(&data, 8, static_cast<std::uint32_t>(data.size() - 12));
    EXPECT_EQ(U16At(data, 12 + 2), 17);
    std::uint32_t w = 0;
    std::uint32_t h = 0;
    ByteView view{data.data(), data.size()};
    ASSERT_EQ(SizeCompositePicture(view, &w, &h), ConvertResult::Ok);
    // The picture has to be sized first, because the blocks are placed into a buffer of exactly w
    // × h pixels. They land bottom-up, hence the flip before the comparison.
    Bytes bottomUp(std::size_t{w} * h * 4, 0);
    ASSERT_EQ(PlaceCompositeBlocks(view, w, h, bottomUp.data()), ConvertResult::Ok);
    EXPECT_TRUE(FlippedRows(bottomUp.data(), w, h) == picture.pixels);
}

TEST(PalettedWriter, ThePaletteHoldsEachColourOnceInOrderOfFirstAppearance) {
    Picture picture = MakePicture(4, 2, [](std::uint32_t x, std::uint32_t y) -> std::uint32_t {
        std::uint32_t colours[3] = {0x80000001u, 0x00000002u, 0xFF000003u};
        return colours[(x + y) % 3];
    });
    Bytes source;
    ASSERT_EQ(WritePalettedSource(picture, LzParse::Optimal, &source, nullptr), ConvertResult::Ok);
    SourceContents contents;
    ASSERT_EQ(UnpackSource(ByteView{source.data(), source.size()}, &contents), ConvertResult::Ok);
    // A two-byte colour count, the colours as 4 bytes each, then one index per pixel. With (x + y)
    // % 3, the top row gives 0 1 2 0 and the second 1 2 0 1. The rows follow each other top-down
    // without padding, 22 bytes in all.
    EXPECT_EQ(contents.unpacked, (Bytes{3, 0, 1, 0, 0, 0x80, 2, 0, 0, 0, 3, 0, 0, 0xFF, 0, 1, 2, 0, 1, 2, 0, 1}));
}

TEST(PalettedWriter, MoreThan256ColoursAreRefusedWithTheReason) {
    // x runs to 256, whose ninth bit falls into green, so the last pixel is a 257th colour and not
    // a repeat of the first.
    Picture picture = MakePicture(257, 1, [](std::uint32_t x, std::uint32_t) { return 0x40000000u | x; });
    Bytes source;
    EncodeFailure failure;
    EXPECT_EQ(WritePalettedSource(picture, LzParse::Optimal, &source, &failure), ConvertResult::Unsupported);
    EXPECT_NE(failure.reason.find("256 colours"), std::string::npos) << failure.reason;
    // Drops the last pixel, and with it the 257th colour. Width and buffer have to shrink together
    // to stay consistent. Exactly 256 colours must be accepted.
    picture.width = 256;
    picture.pixels.resize(256 * 4);
    EXPECT_EQ(WritePalettedSource(picture, LzParse::Optimal, &source, &failure), ConvertResult::Ok);
}

TEST(PictureSize, WhatTheHeaderFieldsCanDescribe) {
    struct Case {
        std::uint64_t width;
        std::uint64_t height;
        bool fits;
        const char* reasonPart;
    };
    // The pixel limit is exclusive: 8192 x 8192 is exactly 2^26 and refused, while 8191 x 8192 is
    // 8192 pixels below it and fits. 65535 x 65535 passes the limit on each side, so its refusal
    // has to name the pixel count instead.
    const Case cases[] = {
        {1, 1, true, ""},           {65535, 1, true, ""},        {8191, 8192, true, ""},
        {0, 5, false, "no pixels"}, {5, 0, false, "no pixels"},  {65536, 1, false, "65535"},
        {1, 70000, false, "65535"}, {8192, 8192, false, "2^26"}, {65535, 65535, false, "2^26"},
    };
    for (const Case& c : cases) {
        EncodeFailure failure;
        ConvertResult result = CheckPictureSize(c.width, c.height, &failure);
        EXPECT_EQ(result == ConvertResult::Ok, c.fits) << c.width << " x " << c.height;
        if (!c.fits) {
            EXPECT_EQ(result, ConvertResult::Unsupported);
            EXPECT_NE(failure.reason.find(c.reasonPart), std::string::npos) << failure.reason;
        }
    }
}

// -t auto writes every type the picture allows and keeps the smallest: an
// opaque picture of few colours is smaller as type 1 than as type 0.
TEST(SourceType, AutoKeepsTheSmallestOfTheTypesThatHoldThePicture) {
    // Five colours in 8 x 8 squares. The largest multiple, 4 × 0x203040 = 0x80C100, stays below
    // the alpha byte, so every pixel remains opaque.
    Picture fewOpaque = MakePicture(
        64, 64, [](std::uint32_t x, std::uint32_t y) { return 0xFF000000u | (((x / 8 + y / 8) % 5) * 0x203040u); });
    Picture manyOpaque =
        MakePicture(64, 64, [](std::uint32_t x, std::uint32_t y) { return 0xFF000000u | x | (y << 8); });
    // These two differ by one colour across the palette limit. Their alpha of 0x10 already rules
    // out type 0, so the second is left with type 2 alone.
    Picture exactly = MakePicture(256, 1, [](std::uint32_t x, std::uint32_t) { return 0x10000000u | x; });
    Picture more = MakePicture(257, 1, [](std::uint32_t x, std::uint32_t) { return 0x10000000u | x; });
    struct Case {
        const char* name;
        Picture picture;
        std::vector<int> allowed;
    };
    // The types are listed in ascending order, and the comparison with the types tried is of whole
    // vectors, so a change in the order of trial fails as well.
    const Case cases[] = {
        {"natural, opaque", NaturalOpaque(30, 30), {0, 1, 2}},
        {"many colours, opaque", manyOpaque, {0, 2}},
        {"few colours, opaque", fewOpaque, {0, 1, 2}},
        {"sprite", Sprite(30, 30), {1, 2}},
        {"gradient", Gradient(30, 30), {2}},
        {"256 colours with alpha", exactly, {1, 2}},
        {"257 colours with alpha", more, {2}},
    };
    for (const Case& c : cases) {
        Bytes source;
        EncodeChoice choice;
        ASSERT_EQ(EncodePicture(c.picture, EncodeOptions{}, &source, nullptr, &choice), ConvertResult::Ok) << c.name;
        std::vector<int> tried;
        std::size_t smallest = SIZE_MAX;
        // Forces each tried type in turn and expects the size that the automatic choice reported
        // for it. The minimum is thus taken over sizes confirmed by separate encodes.
        for (auto [type, size] : choice.tried) {
            tried.push_back(type);
            Bytes forced;
            EncodeOptions options;
            options.type = type;
            ASSERT_EQ(EncodePicture(c.picture, options, &forced, nullptr), ConvertResult::Ok)
                << c.name << " type " << type;
            EXPECT_EQ(forced.size(), size) << c.name << " type " << type;
            smallest = std::min(smallest, size);
        }
        EXPECT_EQ(tried, c.allowed) << c.name;
        EXPECT_EQ(source.size(), smallest) << c.name;
        EXPECT_EQ(source[0], choice.type) << c.name;
        if (c.allowed.size() > 1) {
            EXPECT_NE(ChoiceText(choice).find("type " + std::to_string(choice.type) + ", the smallest of"),
                      std::string::npos)
                << ChoiceText(choice);
        }
    }
    // The loop above accepts whichever type came out smallest. This pins down which one it is for
    // a picture of five colours.
    Bytes source;
    EncodeChoice choice;
    ASSERT_EQ(EncodePicture(fewOpaque, EncodeOptions{}, &source, nullptr, &choice), ConvertResult::Ok);
    EXPECT_EQ(choice.type, 1) << "few colours are smaller as indexes";
}

// The refusals say how far the picture is from what the type holds, and a
// lossy type 0 how many pixels lost their alpha.
TEST(SourceType, RefusalsAndLossesAreCounted) {
    // 300 distinct colours, so the exact message below holds only if counting goes on past the
    // 257th, where the refusal is already certain.
    Picture more = MakePicture(300, 1, [](std::uint32_t x, std::uint32_t) { return 0x10000000u | x; });
    // Three columns of ten rows have alpha 0x40, which gives the 30 pixels in both the refusal and
    // the loss message.
    Picture sprite =
        MakePicture(10, 10, [](std::uint32_t x, std::uint32_t) { return x < 3 ? 0x40112233u : 0xFF112233u; });
    EncodeOptions type1;
    type1.type = 1;
    EncodeFailure failure;
    Bytes source;
    EXPECT_EQ(EncodePicture(more, type1, &source, &failure), ConvertResult::Unsupported);
    EXPECT_EQ(failure.reason, "type 1 holds at most 256 colours; the picture has 300");
    EncodeOptions type0;
    type0.type = 0;
    EXPECT_EQ(EncodePicture(sprite, type0, &source, &failure), ConvertResult::Unsupported);
    EXPECT_NE(failure.reason.find("30 pixels are not opaque"), std::string::npos) << failure.reason;
    // The same picture and type now succeed, and the choice carries the count that the refusal
    // gave. With the type forced, the text is only the loss, without a list of sizes compared.
    type0.lossy = true;
    EncodeChoice choice;
    ASSERT_EQ(EncodePicture(sprite, type0, &source, &failure, &choice), ConvertResult::Ok);
    EXPECT_EQ(ChoiceText(choice), "30 pixels lost their alpha");
}

}  // namespace
