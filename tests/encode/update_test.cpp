// Update mode: a new source like an original, only the pixels changed. The
// originals come from the fixture builders (an encoder independent of ours),
// with every field the decoders skip filled with a pattern, so any byte the
// update loses or moves shows.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstring>

#include "decode/composite_layout.h"
#include "encode/encode.h"
#include "encode/source_reader.h"
#include "tests/support/composite_builder.h"
#include "tests/support/decode_harness.h"
#include "tests/support/paletted_builder.h"
#include "tests/support/source_builder.h"

namespace {

std::uint32_t U32At(const Bytes& bytes, std::size_t offset) {
    std::uint32_t value = 0;
    for (unsigned i = 0; i < 4; ++i) value |= std::uint32_t{bytes[offset + i]} << (8 * i);
    return value;
}

std::size_t StreamHeaderAt(const Bytes& source) { return source[0] == 2 ? 9 + 24 * U32At(source, 5) : 5; }

ByteView View(const Bytes& bytes) { return ByteView{bytes.data(), bytes.size()}; }

struct OriginalCase {
    const char* name;
    Bytes source;
    // A pixel inside what the source draws, to change.
    std::uint32_t x;
    std::uint32_t y;
};
// Printed as its name: its raw bytes hold pointers, which differ from run to run.
inline void PrintTo(const OriginalCase& c, std::ostream* os) { *os << c.name; }

Bytes OpaqueBgr(std::uint32_t width, std::uint32_t height) { return NaturalPicture(width, height, 9); }

std::vector<OriginalCase> Originals() {
    // Type 0 whose unpacked size reaches 3 pixels past the picture: the
    // extra pixels are kept.
    Bytes bgr = OpaqueBgr(30, 20);
    Bytes longer = bgr;
    for (int i = 0; i < 12; ++i) longer.push_back(static_cast<std::uint8_t>(i * 20));
    Bytes longStream = EncodePixelLz(longer.data(), longer.size() / 3, LzStyle::Compressed);

    // Type 1 with a repeated palette entry (both copies in use), an entry no
    // pixel uses, an index past the palette and bytes behind the indexes.
    PalettedPicture paletted;
    paletted.palette = {1, 2, 3, 0xFF, 9, 9, 9, 0x00, 1, 2, 3, 0xFF, 7, 7, 7, 0x80};
    for (std::uint32_t i = 0; i < 24 * 10; ++i)
        paletted.indexes.push_back(static_cast<std::uint8_t>(i % 7 == 6 ? 5 : i % 3 == 2 ? 3 : i % 3 == 1 ? 2 : 0));

    // Type 2: three regions, two used parts of different widths with
    // overlapping blocks, an empty entry between them, an uncovered corner.
    std::vector<CompositePart> parts(3);
    parts[0].width = 40;
    parts[0].height = 16;
    parts[0].blocks = {PictureBlock(0, 0, 24, 16, 3), PictureBlock(16, 4, 24, 8, 4)};
    parts[1].entry = EntryKind::ZeroSize;
    parts[1].width = 8;
    parts[1].height = 8;
    parts[1].blocks = {SolidBlock(0, 0, 8, 8, 0xFF0000FFu)};
    parts[2].width = 20;
    parts[2].height = 10;
    parts[2].blocks = {SolidBlock(0, 0, 8, 10, 0x00ABCDEFu), PictureBlock(8, 2, 12, 8, 5)};
    CompositeOptions options;
    options.width = 640;
    options.height = 480;
    options.regionCount = 3;

    return {
        {"FullColour", FullColourSource(30, 20, bgr), 4, 7},
        {"FullColourLongerStream", SourceWithStream(0, 30, 20, 30 * 20 * 4 + 12, longStream), 29, 19},
        {"Paletted", PalettedSourceFromData(24, 10, PalettedData(paletted, {0xDE, 0xAD, 0xBE, 0xEF})), 5, 5},
        {"Composite", CompositeSource(CompositeData(parts).data, options), 20, 6},
    };
}

class Update : public ::testing::TestWithParam<OriginalCase> {};

// The original's own picture gives the original itself, never a copy packed
// again; a picture that changes one pixel to another colour the picture
// already has keeps every byte but the stream and its packed length.
TEST_P(Update, UnchangedPixelsGiveTheOriginalAndChangedOnesKeepEveryByteButTheStream) {
    const OriginalCase& c = GetParam();
    const Bytes& original = c.source;
    Picture picture;
    ASSERT_EQ(DecodeSourcePicture(View(original), &picture), ConvertResult::Ok);
    for (LzParse parse : {LzParse::Optimal, LzParse::Greedy}) {
        EncodeOptions options;
        options.parse = parse;
        Bytes same;
        EncodeFailure failure;
        EncodeChoice choice;
        ASSERT_EQ(UpdatePicture(View(original), picture, options, &same, &failure, &choice), ConvertResult::Ok)
            << failure.reason;
        EXPECT_TRUE(choice.unchanged);
        EXPECT_TRUE(same == original);

        Picture edited = picture;
        std::size_t at = (std::size_t{c.y} * picture.width + c.x) * 4;
        std::size_t other = 0;
        while (other < picture.pixels.size() &&
               std::equal(&picture.pixels[other], &picture.pixels[other] + 4, &picture.pixels[at])) {
            other += 4;
        }
        ASSERT_LT(other, picture.pixels.size()) << "the picture has a second colour";
        std::copy(&picture.pixels[other], &picture.pixels[other] + 4, &edited.pixels[at]);
        Bytes updated;
        choice = EncodeChoice{};
        ASSERT_EQ(UpdatePicture(View(original), edited, options, &updated, &failure, &choice), ConvertResult::Ok)
            << failure.reason;
        EXPECT_FALSE(choice.unchanged);
        std::size_t header = StreamHeaderAt(original);
        ASSERT_EQ(StreamHeaderAt(updated), header);
        EXPECT_TRUE(
            std::equal(original.begin(), original.begin() + static_cast<std::ptrdiff_t>(header), updated.begin()));
        EXPECT_EQ(U32At(updated, header), updated.size() - header) << "packed length";
        EXPECT_EQ(U32At(updated, header + 4), U32At(original, header + 4)) << "unpacked size";
    }
}

TEST_P(Update, ChangedPixelsDecodeToTheNewPictureThroughTheDecoder) {
    const OriginalCase& c = GetParam();
    Picture picture;
    ASSERT_EQ(DecodeSourcePicture(View(c.source), &picture), ConvertResult::Ok);
    // A colour the original does not have, opaque for type 0.
    std::uint8_t* p = &picture.pixels[(std::size_t{c.y} * picture.width + c.x) * 4];
    p[0] = 0x13;
    p[1] = 0x57;
    p[2] = 0x9B;
    p[3] = c.source[0] == 0 ? 0xFF : 0x42;
    // (--retile asks a composite for a fresh tiling; the flat types have no
    // blocks and are not touched by it.)
    for (bool retile : {false, true}) {
        EncodeOptions options;
        options.retile = retile;
        Bytes updated;
        EncodeFailure failure;
        ASSERT_EQ(UpdatePicture(View(c.source), picture, options, &updated, &failure), ConvertResult::Ok)
            << failure.reason;
        DecoderFunction decoders[3] = {DecodeFullColour, DecodePaletted, DecodeComposite};
        DecodedBmp bmp;
        DecodeToBmp(decoders[c.source[0]], updated, &bmp);
        ASSERT_EQ(bmp.result, ConvertResult::Ok);
        EXPECT_TRUE(bmp.Pixels() == FlippedRows(picture.pixels.data(), picture.width, picture.height)) << retile;
    }
}

// A wider image (a translated title often is): types 0 and 1 keep their type
// and type 1 its palette in its order, with the new size; a composite takes
// a new size only through its cuts' sidecar, and is refused with both sizes.
TEST_P(Update, AnImageOfAnotherSizeKeepsTheFlatTypesAndIsRefusedForAComposite) {
    const Bytes& original = GetParam().source;
    Picture picture;
    ASSERT_EQ(DecodeSourcePicture(View(original), &picture), ConvertResult::Ok);
    // Each row once more its last pixel; and a new colour in the corner.
    Picture wider{picture.width + 1, picture.height, {}};
    for (std::uint32_t y = 0; y < picture.height; ++y) {
        auto row = picture.pixels.begin() + static_cast<std::ptrdiff_t>(std::size_t{y} * picture.width * 4);
        wider.pixels.insert(wider.pixels.end(), row, row + static_cast<std::ptrdiff_t>(picture.width * 4));
        wider.pixels.insert(wider.pixels.end(), row + static_cast<std::ptrdiff_t>((picture.width - 1) * 4),
                            row + static_cast<std::ptrdiff_t>(picture.width * 4));
    }
    std::uint8_t* corner = &wider.pixels[wider.pixels.size() - 4];
    corner[0] = 0x31;
    corner[1] = 0x41;
    corner[2] = 0x59;
    corner[3] = 0xFF;
    Bytes updated;
    EncodeFailure failure;
    ConvertResult result = UpdatePicture(View(original), wider, EncodeOptions{}, &updated, &failure);
    if (original[0] == 2) {
        EXPECT_EQ(result, ConvertResult::Unsupported);
        std::string expected = "the image is " + std::to_string(wider.width) + " x " + std::to_string(wider.height) +
                               ", the original " + std::to_string(picture.width) + " x " +
                               std::to_string(picture.height);
        EXPECT_EQ(failure.reason.substr(0, expected.size()), expected);
        return;
    }
    ASSERT_EQ(result, ConvertResult::Ok) << failure.reason;
    Picture back;
    ASSERT_EQ(DecodeSourcePicture(View(updated), &back), ConvertResult::Ok);
    EXPECT_TRUE(back.pixels == wider.pixels);
    EXPECT_EQ(updated[0], original[0]);
    SourceContents before;
    SourceContents after;
    ASSERT_EQ(UnpackSource(View(original), &before), ConvertResult::Ok);
    ASSERT_EQ(UnpackSource(View(updated), &after), ConvertResult::Ok);
    EXPECT_EQ(after.width, wider.width);
    EXPECT_EQ(after.height, wider.height);
    if (original[0] == 1) {
        std::size_t count = before.unpacked[0] | (before.unpacked[1] << 8);
        // (The original's index past its palette shows a colour the palette
        // lacks, which takes an entry too.)
        EXPECT_GT(after.unpacked[0] | (after.unpacked[1] << 8), count) << "new colours behind the old ones";
        EXPECT_TRUE(std::equal(before.unpacked.begin() + 2,
                               before.unpacked.begin() + static_cast<std::ptrdiff_t>(2 + count * 4),
                               after.unpacked.begin() + 2));
        // The bytes behind the indexes stay.
        EXPECT_TRUE(std::equal(before.unpacked.end() - 4, before.unpacked.end(), after.unpacked.end() - 4));
    }
}

INSTANTIATE_TEST_SUITE_P(Originals, Update, ::testing::ValuesIn(Originals()),
                         [](const auto& test) { return std::string(test.param.name); });

// Pixels that no block of the original shows. Inside a part, they get
// blocks of their own on the part's 8-pixel grid, the original's blocks and
// their headers kept; outside every part, or in a part shown twice, the
// edit is refused with the place named. A part shown twice must also show
// the same pixels in both places.
TEST(UpdateComposite, PixelsPastTheBlocksGetBlocksOrAreRefusedWithThePlace) {
    std::vector<CompositePart> parts(3);
    parts[0].width = 20;
    parts[0].height = 8;
    parts[0].blocks = {SolidBlock(0, 0, 8, 8, 0xFF102030u)};
    parts[1].width = 8;
    parts[1].height = 8;
    parts[1].blocks = {SolidBlock(0, 0, 4, 4, 0xFF405060u)};
    parts[2].aliasOf = 1;  // rows 16 to 23 show part 1 again
    CompositeLayout layout = CompositeData(parts);
    Bytes original = CompositeSource(layout.data);
    Picture before;
    ASSERT_EQ(DecodeSourcePicture(View(original), &before), ConvertResult::Ok);
    ASSERT_EQ(before.width, 20u);
    ASSERT_EQ(before.height, 24u);
    struct Case {
        const char* name;
        std::vector<std::pair<std::uint32_t, std::uint32_t>> pixels;  // set to green 1 under alpha 0
        ConvertResult result;
        std::size_t blocksAdded;
        const char* reason;
    };
    const Case cases[] = {
        {"one tile past the block", {{12, 3}}, ConvertResult::Ok, 1, ""},
        {"two tiles of one band, one run", {{9, 0}, {19, 7}}, ConvertResult::Ok, 1, ""},
        {"right of a narrower part",
         {{12, 10}},
         ConvertResult::Unsupported,
         0,
         "pixel (12, 10) is not transparent black, but lies "
         "outside every part"},
        {"past the blocks of a part shown twice", {{6, 10}}, ConvertResult::Unsupported, 0, "shown again as entry 2"},
        {"one copy of a part shown twice",
         {{1, 17}},
         ConvertResult::Unsupported,
         0,
         "pixels (1, 9) and (1, 17) are one stored pixel"},
    };
    for (const Case& c : cases) {
        Picture picture = before;
        for (auto [x, y] : c.pixels) picture.pixels[(std::size_t{y} * picture.width + x) * 4 + 1] = 1;
        Bytes updated;
        EncodeFailure failure;
        EncodeChoice choice;
        ASSERT_EQ(UpdatePicture(View(original), picture, EncodeOptions{}, &updated, &failure, &choice), c.result)
            << c.name << ": " << failure.reason;
        if (c.result != ConvertResult::Ok) {
            EXPECT_NE(failure.reason.find(c.reason), std::string::npos) << c.name << ": " << failure.reason;
            continue;
        }
        EXPECT_EQ(choice.blocksAdded, c.blocksAdded) << c.name;
        Picture after;
        ASSERT_EQ(DecodeSourcePicture(View(updated), &after), ConvertResult::Ok) << c.name;
        EXPECT_TRUE(after.pixels == picture.pixels) << c.name;
        // The original's block and its header are where they were.
        SourceContents contents;
        ASSERT_EQ(UnpackSource(View(updated), &contents), ConvertResult::Ok);
        std::size_t block = layout.blockOffsets[0][0];
        EXPECT_TRUE(std::equal(layout.data.begin() + static_cast<std::ptrdiff_t>(block),
                               layout.data.begin() + static_cast<std::ptrdiff_t>(block + kBlockHeaderBytes),
                               contents.unpacked.begin() + static_cast<std::ptrdiff_t>(block)))
            << c.name;
    }
}

// --retile: each part is tiled anew from the picture, so blocks that an edit
// emptied are gone and new pixels are covered, while the part headers, the
// regions, the empty entry and the alias stay, and a block that keeps its
// place and size keeps its header. Without it the emptied blocks stay.
TEST(UpdateComposite, RetileTilesEachPartAnewAndDropsWhatTheEditEmptied) {
    std::vector<CompositePart> parts(4);
    parts[0].width = 40;
    parts[0].height = 16;
    parts[0].blocks = {SolidBlock(0, 0, 16, 8, 0xFF102030u), SolidBlock(16, 0, 8, 8, 0xFF405060u),
                       SolidBlock(24, 0, 8, 8, 0x00708090u), PictureBlock(0, 8, 40, 8, 5)};
    parts[1].entry = EntryKind::ZeroSize;
    parts[1].width = 8;
    parts[1].height = 8;
    parts[2].width = 8;
    parts[2].height = 8;
    parts[2].blocks = {SolidBlock(0, 0, 8, 8, 0xFFA0B0C0u)};
    parts[3].aliasOf = 2;
    CompositeOptions options;
    options.regionCount = 4;
    Bytes original = CompositeSource(CompositeData(parts).data, options);
    Picture picture;
    ASSERT_EQ(DecodeSourcePicture(View(original), &picture), ConvertResult::Ok);
    // Blocks 1 and 2 of part 0 emptied, a pixel past every block set.
    for (std::uint32_t y = 0; y < 8; ++y) {
        std::fill_n(picture.pixels.begin() + static_cast<std::ptrdiff_t>((std::size_t{y} * picture.width + 16) * 4),
                    16 * 4, 0);
    }
    picture.pixels[(std::size_t{2} * picture.width + 36) * 4 + 2] = 0x77;

    auto record = [](const Bytes& source, SourceContents* contents, CompositeRecord* read) {
        ASSERT_EQ(UnpackSource(View(source), contents), ConvertResult::Ok);
        ASSERT_EQ(ReadCompositeRecord(View(source), View(contents->unpacked), read), ConvertResult::Ok);
    };
    SourceContents beforeContents;
    CompositeRecord before;
    record(original, &beforeContents, &before);
    using Place = std::array<std::uint32_t, 4>;
    auto places = [](const PartRecord& part) {
        std::vector<Place> list;
        for (const BlockRecord& b : part.blocks)
            list.push_back({b.header.x, b.header.y, b.header.width, b.header.height});
        return list;
    };

    for (bool retile : {false, true}) {
        EncodeOptions encode;
        encode.retile = retile;
        Bytes updated;
        EncodeFailure failure;
        EncodeChoice choice;
        ASSERT_EQ(UpdatePicture(View(original), picture, encode, &updated, &failure, &choice), ConvertResult::Ok)
            << failure.reason;
        Picture back;
        ASSERT_EQ(DecodeSourcePicture(View(updated), &back), ConvertResult::Ok);
        EXPECT_TRUE(back.pixels == picture.pixels) << retile;
        SourceContents contents;
        CompositeRecord after;
        record(updated, &contents, &after);
        EXPECT_TRUE(contents.regionTable == beforeContents.regionTable);
        ASSERT_EQ(after.parts.size(), 4u);
        if (!retile) {
            EXPECT_EQ(choice.blocksAdded, 1u);
            EXPECT_EQ(after.parts[0].blocks.size(), 5u) << "the emptied blocks stay";
            continue;
        }
        EXPECT_EQ(ChoiceText(choice), "retiled into 4 blocks, the original 5");
        EXPECT_EQ(places(after.parts[0]), (std::vector<Place>{{0, 0, 16, 8}, {32, 0, 8, 8}, {0, 8, 40, 8}}));
        EXPECT_EQ(places(after.parts[2]), places(before.parts[2]));
        // The headers that no decoder reads, as they were.
        const PartRecord& was = before.parts[0];
        const PartRecord& now = after.parts[0];
        EXPECT_EQ(now.header.field0, was.header.field0);
        EXPECT_EQ(now.header.values, was.header.values);
        EXPECT_EQ(now.header.tail, was.header.tail);
        EXPECT_EQ(now.blocks[0].header.field4, was.blocks[0].header.field4);
        EXPECT_EQ(now.blocks[0].header.tail, was.blocks[0].header.tail);
        EXPECT_EQ(now.blocks[2].header.tail, was.blocks[3].header.tail);
        EXPECT_EQ(after.parts[2].blocks[0].header.tail, before.parts[2].blocks[0].header.tail);
        EXPECT_FALSE(after.parts[1].used);
        EXPECT_EQ(after.parts[1].offset, before.parts[1].offset);
        EXPECT_EQ(after.parts[3].aliasOf, 2);
        EXPECT_EQ(after.parts[3].size, after.parts[2].size);
        EXPECT_EQ(after.unpackedSize, contents.unpacked.size());
    }
}

// A picture whose every alpha is 0 comes back from its PNG opaque (the PNG
// writer's rule): against such an original, the zeros are restored, so the
// unchanged picture gives the original itself and an edited one keeps alpha 0.
TEST(UpdatePaletted, AnAllTransparentOriginalGetsItsZerosBackFromAnOpaquePicture) {
    PalettedPicture paletted;
    paletted.palette = {1, 2, 3, 0, 9, 8, 7, 0};
    for (std::uint32_t i = 0; i < 8 * 4; ++i) paletted.indexes.push_back(static_cast<std::uint8_t>(i % 3 == 0));
    Bytes original = PalettedSource(8, 4, paletted);
    Picture picture;
    ASSERT_EQ(DecodeSourcePicture(View(original), &picture), ConvertResult::Ok);
    for (std::size_t i = 3; i < picture.pixels.size(); i += 4) picture.pixels[i] = 0xFF;
    Bytes updated;
    EncodeFailure failure;
    EncodeChoice choice;
    ASSERT_EQ(UpdatePicture(View(original), picture, EncodeOptions{}, &updated, &failure, &choice), ConvertResult::Ok)
        << failure.reason;
    EXPECT_TRUE(choice.unchanged);
    EXPECT_TRUE(updated == original);
    picture.pixels[0] = 0x55;  // an edit, still opaque in the PNG
    ASSERT_EQ(UpdatePicture(View(original), picture, EncodeOptions{}, &updated, &failure, &choice), ConvertResult::Ok)
        << failure.reason;
    Picture back;
    ASSERT_EQ(DecodeSourcePicture(View(updated), &back), ConvertResult::Ok);
    for (std::size_t i = 3; i < back.pixels.size(); i += 4) EXPECT_EQ(back.pixels[i], 0) << "pixel " << i / 4;
    EXPECT_EQ(back.pixels[0], 0x55);
}

// A full palette with a new colour in place of one that disappears: the
// palette is made anew and the picture still comes out exact.
TEST(UpdatePaletted, AFullPaletteIsMadeAnewWhenANewColourNeedsRoom) {
    PalettedPicture paletted;
    for (std::uint32_t i = 0; i < 256; ++i) {
        paletted.palette.insert(paletted.palette.end(), {static_cast<std::uint8_t>(i), 0, 0, 0x80});
        paletted.indexes.push_back(static_cast<std::uint8_t>(i));
    }
    Bytes original = PalettedSource(16, 16, paletted);
    Picture picture;
    ASSERT_EQ(DecodeSourcePicture(View(original), &picture), ConvertResult::Ok);
    picture.pixels[0] = 0x00;
    picture.pixels[1] = 0x77;
    Bytes updated;
    EncodeFailure failure;
    ASSERT_EQ(UpdatePicture(View(original), picture, EncodeOptions{}, &updated, &failure), ConvertResult::Ok)
        << failure.reason;
    Picture back;
    ASSERT_EQ(DecodeSourcePicture(View(updated), &back), ConvertResult::Ok);
    EXPECT_TRUE(back.pixels == picture.pixels);
}

// A type-0 original whose stored size is short of its picture is damaged
// (real sources always fill their picture), also when its last token runs
// past that size: it is refused, as converting it is.
TEST(UpdateRefusals, AFullColourOriginalShortOfItsPictureIsDamaged) {
    Bytes bgr = OpaqueBgr(10, 10);
    LzTokenWriter passing;
    for (std::uint8_t i = 0; i < 20; ++i) passing.Literal({i, std::uint8_t(i * 3), std::uint8_t(200 - i)});
    passing.Reference(20, 9);  // 10 pixels, past the stored size of 22
    const Bytes originals[] = {
        SourceWithStream(0, 10, 10, 90 * 4, EncodePixelLz(bgr.data(), 90, LzStyle::Compressed)),
        SourceWithStream(0, 10, 5, 22 * 4, passing.Bytes()),
    };
    Picture picture;
    picture.width = 10;
    picture.height = 10;
    picture.pixels.assign(10 * 10 * 4, 0);
    for (const Bytes& original : originals) {
        Bytes updated;
        EncodeFailure failure;
        EXPECT_EQ(UpdatePicture(View(original), picture, EncodeOptions{}, &updated, &failure), ConvertResult::Corrupt);
        EXPECT_NE(failure.reason.find("original"), std::string::npos) << failure.reason;
    }
}

TEST(UpdateRefusals, WhatTheOriginalsTypeCannotHold) {
    Bytes fullColour = FullColourSource(4, 4, OpaqueBgr(4, 4));
    Picture picture;
    ASSERT_EQ(DecodeSourcePicture(View(fullColour), &picture), ConvertResult::Ok);
    picture.pixels[3] = 0x10;
    Bytes updated;
    EncodeFailure failure;
    EXPECT_EQ(UpdatePicture(View(fullColour), picture, EncodeOptions{}, &updated, &failure),
              ConvertResult::Unsupported);
    EXPECT_NE(failure.reason.find("alpha"), std::string::npos);
    EncodeOptions lossy;
    lossy.lossy = true;
    EXPECT_EQ(UpdatePicture(View(fullColour), picture, lossy, &updated, &failure), ConvertResult::Ok) << failure.reason;

    Bytes damaged = Truncated(fullColour, fullColour.size() - 3);
    EXPECT_EQ(UpdatePicture(View(damaged), picture, lossy, &updated, &failure), ConvertResult::Corrupt);
    EXPECT_NE(failure.reason.find("original"), std::string::npos);
}

}  // namespace
