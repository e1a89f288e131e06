// Composite sources as their cuts: every field of the layout read as stored,
// each part decoded on its own, cuts drawn onto the canvas with the "over"
// rule, the warnings on odd layouts, and the sidecar's round trip: the
// unpacked data rebuilt from the sidecar and the cut images equals the
// source's, byte for byte.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "decode/composite_cuts.h"
#include "decode/composite_layout.h"
#include "decode/cut_set.h"
#include "decode/cuts_sidecar.h"
#include "encode/composite_rebuild.h"
#include "output/png_chunks.h"
#include "tests/support/composite_builder.h"

namespace {

// Points into `bytes` without copying, so the buffer has to outlive the view and must not grow
// while the view is in use. A temporary passed straight into a call lives until that full
// expression ends, which is long enough.
ByteView View(const Bytes& bytes) { return ByteView{bytes.data(), bytes.size()}; }

// Expected pixels come from the part's own description, not from the packed bytes, so a mistake in
// reading the layout cannot appear on both sides of the comparison.
Bytes ReferenceCut(const CompositePart& part) { return CompositeCutImage(part).pixels; }

// Decodes one part into a buffer of its own at 4 bytes per pixel. The buffer starts at zero, so a
// pixel that the drawing leaves alone reads as clear with colour 0.
Bytes DrawnCut(ByteView data, const PartRecord& part) {
    // Widening the first factor makes the whole product `std::size_t`; the 16-bit sides alone
    // would be multiplied as `int`.
    Bytes pixels(std::size_t{part.header.width} * part.header.height * 4, 0);
    DrawCompositeCut(data, part, pixels.data());
    return pixels;
}

// Pixels whose four bytes all differ, so a misplaced byte shows.
CompositeBlock Numbered(std::uint16_t x, std::uint16_t y, std::uint16_t width, std::uint16_t height,
                        std::uint8_t first) {
    // The position is relative to the part the block is put into. Nothing here checks that the
    // block fits, which the overlapping and outside cases rely on.
    CompositeBlock block{x, y, width, height, {}};
    // Counts on from `first`, modulo 256: with `first` = 1 the pixels are 1,2,3,4, then 5,6,7,8.
    // The count repeats after 64 pixels, so an 8 x 8 block has no two equal pixels while row 8 of
    // an 8 pixel wide block would equal row 0.
    for (std::size_t k = 0; k < std::size_t{width} * height * 4; ++k) block.pixels.push_back(std::uint8_t(first + k));
    return block;
}

// `of` is an index into the list of parts the alias is placed in. Size and blocks stay at their
// defaults, since the alias shows the pixels of the entry it names.
CompositePart Alias(int of) {
    CompositePart part;
    part.aliasOf = of;
    return part;
}

// One layout to build and take through the whole round trip. `unread` picks how the builder fills
// the fields the decoder does not read; the patterned filling is the default, so a field lost on
// the way shows up in the byte comparison.
struct LayoutCase {
    const char* name;
    std::vector<CompositePart> parts;
    UnreadFields unread = UnreadFields::Pattern;
    std::size_t trailingBytes = 0;  // behind the last part
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of the
// type. Without it a failing case would be printed as a dump of the object's bytes.
void PrintTo(const LayoutCase& c, std::ostream* out) { *out << c.name; }

// Names become part of the test names, so they must be unique and made of letters and digits.
// Aliases name an earlier entry: in AliasesAndEmptyEntries, entry 2 shows part 0 and entry 5 shows
// part 3. In BlocksOverlapping the second block hides 4 x 4 pixels of the first (columns 6 to 9,
// rows 2 to 5), and in BlockOutsideItsPart 8 of the 12 columns fall outside the part. Such pixels
// are in no cut image, yet the rebuilt data must contain them.
std::vector<LayoutCase> LayoutCases() {
    return {
        {"OnePartAsInGames",
         {Part(16, 16, {PictureBlock(0, 0, 16, 8, 1), PictureBlock(0, 8, 16, 8, 2)})},
         UnreadFields::AsInGames},
        {"UnreadFieldsPatterned", {Part(24, 8, {PictureBlock(0, 0, 8, 8, 3), PictureBlock(8, 0, 16, 8, 4)})}},
        {"AliasesAndEmptyEntries",
         {Part(12, 10, {Numbered(0, 0, 12, 10, 1)}),
          Part(9, 9, {SolidBlock(0, 0, 9, 9, 0xFF0000FF)}, EntryKind::ZeroSize), Alias(0),
          Part(8, 6, {Numbered(2, 1, 4, 4, 9)}), Part(5, 5, {SolidBlock(0, 0, 5, 5, 7)}, EntryKind::ZeroOffset),
          Alias(3)}},
        {"PartWithoutBlocks", {Part(10, 4, {}), Part(6, 6, {Numbered(0, 0, 6, 6, 40)})}},
        {"BlocksOverlapping", {Part(16, 8, {Numbered(0, 0, 10, 8, 1), Numbered(6, 2, 10, 4, 77)})}},
        // Fits the stacked picture (as wide as the wider part) but not its part.
        {"BlockOutsideItsPart", {Part(20, 6, {Numbered(0, 0, 20, 6, 5)}), Part(8, 6, {Numbered(4, 2, 12, 4, 99)})}},
        {"PartWithAZeroSide", {Part(16, 6, {Numbered(0, 0, 16, 6, 5)}), Part(0, 4, {Numbered(0, 0, 8, 4, 33)})}},
        {"BytesBehindTheLastPart", {Part(8, 8, {Numbered(0, 0, 8, 8, 3)})}, UnreadFields::Pattern, 13},
        {"ColourUnderZeroAlphaAndAllZeroAlpha",
         {Part(4, 4, {SolidBlock(0, 0, 4, 4, 0x00123456)}), Part(4, 2, {SolidBlock(1, 0, 2, 2, 0x80FFFFFF)})}},
    };
}

// Holds no state; each test instance works from its parameter alone.
class CompositeRoundTrip : public ::testing::TestWithParam<LayoutCase> {};

// Goes full circle: build the layout, wrap it as a source, read the record, draw a cut per part,
// write the sidecar, read it back, and rebuild the data from what was read. The comparisons along
// the way narrow down which step lost something if the last one fails.
TEST_P(CompositeRoundTrip, CutsAreTheirPartsAndTheSidecarRebuildsEveryByte) {
    const LayoutCase& c = GetParam();
    CompositeLayout layout = CompositeData(c.parts, c.unread);
    // Each extra byte has its own value, 0xA0 to 0xAC for the 13 of BytesBehindTheLastPart, so a
    // tail that is dropped, shortened or reordered is noticed.
    for (std::size_t k = 0; k < c.trailingBytes; ++k) layout.data.push_back(std::uint8_t(0xA0 + k));
    CompositeOptions options;
    options.width = 320;
    options.height = 200;
    // The 320 here is the same as the canvas width set above; keep the two in step.
    options.regions = RegionsForParts(c.parts, 320);
    Bytes source = CompositeSource(layout.data, options);
    // Taken after the trailing bytes are appended, because `push_back` may move the buffer and
    // leave an earlier view dangling.
    ByteView data = View(layout.data);

    CompositeRecord record;
    // The record draws on two inputs, the source file and its unpacked data. This is an ASSERT,
    // like the size checks below, because the loops index into what was read.
    ASSERT_EQ(ReadCompositeRecord(View(source), data, &record), ConvertResult::Ok);
    ASSERT_EQ(record.parts.size(), c.parts.size());
    EXPECT_EQ(record.canvasWidth, 320);
    EXPECT_EQ(record.canvasHeight, 200);
    ASSERT_EQ(record.regions.size(), options.regions.size());
    for (std::size_t i = 0; i < record.regions.size(); ++i) {
        const RegionEntry& r = record.regions[i];
        // Building a box from the six stored fields allows one comparison with the region that was
        // asked for. The extra parentheses keep the commas inside the braces from splitting the
        // macro's arguments.
        EXPECT_EQ((CompositeRegionBox{r.x1, r.y1, r.x2, r.y2, r.originX, r.originY}), options.regions[i]) << i;
    }

    // Every cut is its part's pixels, each part decoded on its own.
    std::vector<Bytes> cuts(record.parts.size());
    // One pointer per index entry, null where an entry has no image of its own. The pointers refer
    // to buffers held by `cuts`, which gets its full length up front, so they stay valid until the
    // rebuild.
    std::vector<const std::uint8_t*> cutPointers(record.parts.size(), nullptr);
    CutsSidecar sidecar;
    sidecar.source = "case.g00";
    // Images are matched to index entries by position, so empty entries and aliases need a slot
    // too.
    sidecar.images.resize(record.parts.size());
    for (std::size_t entry = 0; entry < record.parts.size(); ++entry) {
        const PartRecord& part = record.parts[entry];
        const CompositePart& built = c.parts[entry];
        EXPECT_EQ(part.used, built.entry == EntryKind::Used) << entry;
        EXPECT_EQ(part.aliasOf, built.aliasOf) << entry;
        // Empty entries, aliases and parts with a zero side have no image of their own. Their
        // slots keep a null pointer and an unrecorded image, and the rebuild has to manage without
        // pixels from them.
        if (!part.used || part.aliasOf != kNoAlias || part.header.width == 0 || part.header.height == 0) continue;
        EXPECT_EQ(part.header.width, built.width);
        EXPECT_EQ(part.header.height, built.height);
        EXPECT_EQ(part.blocks.size(), built.blocks.size());
        cuts[entry] = DrawnCut(data, part);
        EXPECT_EQ(cuts[entry], ReferenceCut(built)) << "part " << entry;
        cutPointers[entry] = cuts[entry].data();
        sidecar.images[entry].file = "case_cut" + std::to_string(entry) + ".png";
        // The image file as written: sizes past 32 bits and CRCs with the
        // top bit set come back too.
        sidecar.images[entry].recorded = true;
        // 2^33 plus the entry number: cut to 32 bits, only the entry number would be left.
        sidecar.images[entry].size = (std::uint64_t{1} << 33) + entry;
        // Entry 0 gets 0x80000001 and entry 3 gets 0x83030304. The top bit catches a signed
        // conversion, and the differing bytes catch a swapped order or a mix-up between entries.
        sidecar.images[entry].crc = 0x80000001u + std::uint32_t(entry) * 0x01010101u;
    }
    // Taken over the whole source file, not over the unpacked data.
    sidecar.set = CutSetIdentity(View(source));

    // The sidecar, read back, gives the record and the bytes back.
    std::string json = CutsSidecarJson(record, data, sidecar);
    // Fresh objects receive the parsed sidecar, so nothing can be carried over from `record` or
    // `sidecar` by accident.
    CompositeRecord read;
    CutsSidecar readSidecar;
    std::string error;
    // The JSON is printed along with the error, since messages about its syntax refer to byte
    // positions in it.
    ASSERT_TRUE(ReadCutsSidecar(json, &read, &readSidecar, &error)) << error << "\n" << json;
    EXPECT_EQ(read.canvasWidth, record.canvasWidth);
    EXPECT_EQ(read.canvasHeight, record.canvasHeight);
    EXPECT_EQ(read.packedLength, record.packedLength);
    EXPECT_EQ(read.unpackedSize, record.unpackedSize);
    ASSERT_EQ(read.regions.size(), record.regions.size());
    for (std::size_t i = 0; i < read.regions.size(); ++i) {
        // Comparing raw bytes covers the entire entry without naming its fields, so a field added
        // to RegionEntry is included.
        EXPECT_EQ(std::memcmp(&read.regions[i], &record.regions[i], sizeof(RegionEntry)), 0) << i;
    }
    // Aliases name the image of the part they show; the images of their own
    // parts come back as written.
    EXPECT_EQ(readSidecar.set, sidecar.set);
    for (std::size_t entry = 0; entry < read.parts.size(); ++entry) {
        // Gives the index of the part whose pixels an entry shows, or a negative value when it
        // shows none. For entry 2 of AliasesAndEmptyEntries that is 0, so the alias is expected to
        // name "case_cut0.png".
        std::int32_t shown = ShownPart(record, entry);
        EXPECT_EQ(readSidecar.images[entry].file, shown < 0 ? "" : sidecar.images[std::size_t(shown)].file) << entry;
        // The recorded size and CRC are compared for non-alias entries. An alias repeats just the
        // file name of the part it shows, while its own slot in `sidecar` was left empty.
        if (read.parts[entry].aliasOf != kNoAlias) continue;
        const CutImage& image = readSidecar.images[entry];
        const CutImage& written = sidecar.images[entry];
        // For empty entries both sides hold defaults, so this also checks that reading does not
        // invent a recorded image.
        EXPECT_EQ(image.recorded, written.recorded) << entry;
        EXPECT_EQ(image.size, written.size) << entry;
        EXPECT_EQ(image.crc, written.crc) << entry;
    }
    Bytes rebuilt;
    // Uses `read`, not `record`: whatever the JSON failed to carry would be missing here. The cut
    // pointers give the visible pixels, so everything else has to come out of the sidecar.
    ASSERT_TRUE(RebuildCompositeData(read, cutPointers, &rebuilt, &error)) << error;
    // Covers the complete unpacked data, including hidden pixels, unread fields and bytes behind
    // the last part.
    EXPECT_EQ(rebuilt, layout.data);
}

// The generator uses the case's own name as the test suffix, so a failure reads as a layout and
// not as a number.
INSTANTIATE_TEST_SUITE_P(Layouts, CompositeRoundTrip, ::testing::ValuesIn(LayoutCases()),
                         [](const auto& test) { return std::string(test.param.name); });

// Plants known values in fields that do not affect the picture and compares the record with the
// raw bytes at fixed offsets. These offsets are written out here on purpose: a reader that shifted
// a field would otherwise agree with itself.
TEST(CompositeRecordFields, UnreadFieldsAreKeptAsStored) {
    CompositeLayout layout = CompositeData({Part(8, 8, {Numbered(0, 0, 8, 8, 1)})});
    Bytes& data = layout.data;
    // The builder reports where it placed each part header and, per part, each block header, so
    // the offsets below count from these two.
    std::size_t part = layout.partOffsets[0];
    std::size_t block = layout.blockOffsets[0][0];
    // The first and third of the three bytes are changed and the middle one stays 0, so a reversed
    // order would pass for neither value.
    data[1] = 0xB1;  // the three bytes behind the part count
    data[3] = 0xB3;
    // Wrapped only after the bytes are changed, so that source and unpacked data describe the same
    // layout.
    Bytes source = CompositeSource(data);
    // The stream header's first field, which the decoder does not read.
    source[CompositeStreamHeaderOffset(1)] = 0x78;
    // Sets the highest byte of the little-endian field. With 0x78 in the lowest and zeros between,
    // the value reads 0x12000078.
    source[CompositeStreamHeaderOffset(1) + 3] = 0x12;
    CompositeRecord record;
    ASSERT_EQ(ReadCompositeRecord(View(source), View(data), &record), ConvertResult::Ok);
    EXPECT_EQ(record.packedLength, 0x12000078u);
    EXPECT_EQ(record.countTail, (std::array<std::uint8_t, 3>{0xB1, 0x00, 0xB3}));
    const PartHeader& h = record.parts[0].header;
    // Two little-endian bytes put together by hand: the second is shifted up by 8.
    EXPECT_EQ(h.field0, data[part] | data[part + 1] << 8);
    // Six 32-bit values in a row, starting 4 bytes into the part header: `k` = 0 is at +4 and `k`
    // = 5 at +24.
    for (std::size_t k = 0; k < 6; ++k) {
        std::uint32_t stored = 0;
        // Copied instead of read through a cast pointer, because the offset need not be aligned
        // for a 32-bit value.
        std::memcpy(&stored, &data[part + 4 + 4 * k], 4);  // little-endian host
        EXPECT_EQ(h.values[k], stored) << k;
    }
    // The tail starts 36 bytes into the part header and is kept as raw bytes.
    EXPECT_EQ(0, std::memcmp(h.tail.data(), &data[part + 36], kPartHeaderTailSize));
    const BlockHeader& b = record.parts[0].blocks[0].header;
    // The block header is checked the same way: a 16-bit field at +4 and the raw tail from +10.
    EXPECT_EQ(b.field4, data[block + 4] | data[block + 5] << 8);
    EXPECT_EQ(0, std::memcmp(b.tail.data(), &data[block + 10], kBlockHeaderTailSize));
}

// The decoder's judgement, unchanged: what it refuses, the record refuses.
TEST(CompositeRecordFields, DamageIsRefusedAsTheDecoderRefusesIt) {
    CompositeLayout layout = CompositeData({Part(8, 8, {Numbered(0, 0, 8, 8, 1)})});
    Bytes outside = layout.data;
    // This is the only part, so the stacked picture is 8 wide as well and a block ending at 12
    // fits nowhere. With a wider part beside it the same overhang would be accepted, as in the
    // BlockOutsideItsPart layout.
    outside[layout.blockOffsets[0][0] + kBlockXField] = 4;  // 4 + 8 > 8
    Bytes source = CompositeSource(outside);
    CompositeRecord record;
    EXPECT_EQ(ReadCompositeRecord(View(source), View(outside), &record), ConvertResult::Corrupt);
    // Loses the last 5 bytes. The source is built from the shortened data, so the two inputs agree
    // and the refusal has to come from the layout itself.
    Bytes cut(layout.data.begin(), layout.data.end() - 5);
    EXPECT_EQ(ReadCompositeRecord(View(CompositeSource(cut)), View(cut), &record), ConvertResult::Corrupt);
    // Keeps just the first 20 bytes of the source and pairs them with undamaged unpacked data, so
    // the refusal can come only from the source side.
    Bytes shortRegions = Bytes(source.begin(), source.begin() + 20);
    EXPECT_EQ(ReadCompositeRecord(View(shortRegions), View(layout.data), &record), ConvertResult::Corrupt);
}

// A sidecar whose unpacked size its fields cannot fill is refused before
// the memory is taken, so a hostile sidecar cannot ask for gigabytes.
TEST(CompositeRebuild, RefusesAnUnpackedSizeTheFieldsDoNotHold) {
    std::vector<CompositePart> parts = {Part(8, 8, {Numbered(0, 0, 8, 8, 1)})};
    CompositeLayout layout = CompositeData(parts);
    Bytes source = CompositeSource(layout.data);
    CompositeRecord record;
    // The undamaged record is read and rebuilt first. That shows the starting point is good, so
    // each refusal further down is caused by the single thing changed before it.
    ASSERT_EQ(ReadCompositeRecord(View(source), View(layout.data), &record), ConvertResult::Ok);
    Bytes cut = DrawnCut(View(layout.data), record.parts[0]);
    // One pointer per index entry, here a single one.
    std::vector<const std::uint8_t*> cuts = {cut.data()};
    Bytes rebuilt;
    std::string error;
    ASSERT_TRUE(RebuildCompositeData(record, cuts, &rebuilt, &error)) << error;
    EXPECT_EQ(rebuilt, layout.data);

    // 0xFFFFFFF0 is the 4294967280 in the expected message. The size is compared with what the
    // fields add up to, and the message gives both numbers.
    record.unpackedSize = 0xFFFFFFF0u;
    EXPECT_FALSE(RebuildCompositeData(record, cuts, &rebuilt, &error));
    EXPECT_EQ(error,
              "the fields hold " + std::to_string(layout.data.size()) + " bytes, not the 4294967280 unpacked bytes");
    // Without the image its block's pixels are not at hand either.
    record.unpackedSize = static_cast<std::uint32_t>(layout.data.size());
    // The true size has just been put back, so the null image is the one thing left to refuse. The
    // braces make a list of one null pointer.
    EXPECT_FALSE(RebuildCompositeData(record, {nullptr}, &rebuilt, &error));
}

// Regions vary from case to case while the parts stay the same. `warnings` lists what the regions
// cause; the warning about part 2's block is added by the test.
struct WarningCase {
    const char* name;
    std::vector<CompositeRegionBox> regions;
    std::vector<std::string> warnings;
};

void PrintTo(const WarningCase& c, std::ostream* out) { *out << c.name; }

class CompositeWarning : public ::testing::TestWithParam<WarningCase> {};

// Parts on a 64 x 32 canvas: part 0 is 16 x 8, entry 1 is empty, part 2 is
// 8 x 8 with a block reaching 4 pixels past its right edge (it fits the
// stacked picture, 16 wide), entry 3 an alias of part 0.
TEST_P(CompositeWarning, EachOddPointIsNamed) {
    // Each case must produce its warnings in this exact order and no others, since whole lists are
    // compared.
    const WarningCase& c = GetParam();
    std::vector<CompositePart> parts = {Part(16, 8, {Numbered(0, 0, 16, 8, 1)}), Part(4, 4, {}, EntryKind::ZeroSize),
                                        Part(8, 8, {Numbered(0, 0, 12, 2, 5)}), Alias(0)};
    CompositeLayout layout = CompositeData(parts);
    CompositeOptions options;
    options.width = 64;
    options.height = 32;
    // Taken as given and not fitted to the parts, so the counts may disagree and corners may be
    // reversed.
    options.regions = c.regions;
    Bytes source = CompositeSource(layout.data, options);
    CompositeRecord record;
    ASSERT_EQ(ReadCompositeRecord(View(source), View(layout.data), &record), ConvertResult::Ok);
    std::vector<std::string> expected = c.warnings;
    // Part 2's overhang is the same in each case, so even Clean expects this one warning. It goes
    // last: warnings about regions precede those about parts.
    expected.push_back("part 2: block 0 (12 x 2 at 0, 0) reaches outside the part's 8 x 8, which clips its cut");
    EXPECT_EQ(CompositeWarnings(record), expected);
}

// Shared ending of the count messages, which differ before it in "1 region" and "5 regions".
const char kCounts[] = ": the regions and parts are listed as stored, region i showing part i";

// Corners are inclusive: x 0 to 15 is 16 wide, and x 20 to 35 with y 0 to 9 is the 16 x 10
// reported for region 2. An alias is measured by the part it shows, so region 3 is held against 16
// x 8 and its x 0 to 16 makes 17. On the 64 x 32 canvas the last valid corner is 63, 31, which x
// 67 and y 35 pass. Clean gives region 3 an origin of 3, 3 to show that this alone is no reason
// for a warning.
INSTANTIATE_TEST_SUITE_P(
    Layouts, CompositeWarning,
    ::testing::Values(
        WarningCase{
            "Clean", {{0, 0, 15, 7, 0, 0}, {16, 0, 19, 3, 0, 0}, {20, 0, 27, 7, 0, 0}, {0, 8, 15, 15, 3, 3}}, {}},
        WarningCase{
            "FewerRegions", {{0, 0, 15, 7, 0, 0}}, {std::string("1 region but 4 part index entries") + kCounts}},
        WarningCase{
            "RegionWithoutPart",
            {{0, 0, 15, 7, 0, 0}, {0, 0, 0, 0, 0, 0}, {20, 0, 27, 7, 0, 0}, {0, 8, 15, 15, 0, 0}, {30, 0, 33, 3, 0, 0}},
            {std::string("5 regions but 4 part index entries") + kCounts,
             "region 4: its part 4 is missing from the index"}},
        WarningCase{"CornersTheWrongWayRound",
                    {{15, 0, 0, 7, 0, 0}, {16, 0, 19, 3, 0, 0}, {20, 7, 27, 0, 0, 0}, {0, 8, 15, 15, 0, 0}},
                    {"region 0: x2 0 is less than x1 15", "region 2: y2 0 is less than y1 7"}},
        WarningCase{"RectangleLargerThanItsPart",
                    {{0, 0, 15, 7, 0, 0}, {16, 0, 19, 3, 0, 0}, {20, 0, 35, 9, 0, 0}, {0, 8, 16, 15, 0, 0}},
                    {"region 2: the rectangle is 16 x 10 but its part is 8 x 8",
                     "region 3: the rectangle is 17 x 8 but its part is 16 x 8"}},
        WarningCase{"OutsideTheCanvas",
                    {{-4, 0, 11, 7, 0, 0}, {16, 0, 19, 3, 0, 0}, {60, 0, 67, 7, 0, 0}, {0, 28, 15, 35, 0, 0}},
                    {"region 0: reaches outside the 64 x 32 canvas, which clips it",
                     "region 2: reaches outside the 64 x 32 canvas, which clips it",
                     "region 3: reaches outside the 64 x 32 canvas, which clips it"}}),
    [](const auto& test) { return std::string(test.param.name); });

// `top` is drawn onto `bottom`, and `result` is what `bottom` must then hold.
struct OverCase {
    const char* name;
    std::array<std::uint8_t, 4> bottom;
    std::array<std::uint8_t, 4> top;
    std::array<std::uint8_t, 4> result;  // worked out by hand
};

void PrintTo(const OverCase& c, std::ostream* out) { *out << c.name; }

class PixelOver : public ::testing::TestWithParam<OverCase> {};

// The bottom pixel is overwritten in place, so the test draws on a copy of it.
// HalfWhiteOverHalfBlack is the case that tells rounding from truncation: the alpha comes to
// 191.75, which must be stored as 192 and not 191.
TEST_P(PixelOver, StraightAlphaRoundedToNearest) {
    const OverCase& c = GetParam();
    std::array<std::uint8_t, 4> pixel = c.bottom;
    DrawPixelOver(pixel.data(), c.top.data());
    EXPECT_EQ(pixel, c.result);
}

// Pixels are blue, green, red, alpha.
INSTANTIATE_TEST_SUITE_P(
    Cases, PixelOver,
    ::testing::Values(OverCase{"OpaqueTopReplaces", {1, 2, 3, 200}, {10, 20, 30, 255}, {10, 20, 30, 255}},
                      OverCase{"ClearTopLeavesTheBottom", {1, 2, 3, 200}, {10, 20, 30, 0}, {1, 2, 3, 200}},
                      // Over nothing the top is taken whole, its colour under alpha 0 too.
                      OverCase{"AnythingOverClearIsTakenWhole", {1, 2, 3, 0}, {10, 20, 30, 0}, {10, 20, 30, 0}},
                      OverCase{"HalfOverClear", {9, 9, 9, 0}, {10, 20, 30, 128}, {10, 20, 30, 128}},
                      // 255 × 128/255 = 128 and 255 × 127/255 = 127.
                      OverCase{"HalfBlueOverOpaqueRed", {0, 0, 255, 255}, {255, 0, 0, 128}, {128, 0, 127, 255}},
                      // alpha 0.502 + 0.502 × 0.498 = 0.752 (191.8); white's share 0.502 / 0.752
                      // = 0.668 (170.2).
                      OverCase{"HalfWhiteOverHalfBlack", {0, 0, 0, 128}, {255, 255, 255, 128}, {170, 170, 170, 192}}),
    [](const auto& test) { return std::string(test.param.name); });

// Where the cut's top left corner goes on the canvas, with y counted downwards. The 64-bit type is
// needed for FarOutside, whose 3000000000 does not fit in 32 signed bits.
struct PlaceCase {
    const char* name;
    std::int64_t x;
    std::int64_t y;
};

void PrintTo(const PlaceCase& c, std::ostream* out) { *out << c.name; }

class CutOnCanvas : public ::testing::TestWithParam<PlaceCase> {};

// A 3 x 2 cut of opaque numbered pixels on an empty 5 x 4 canvas: what lands
// inside is the cut's pixel, everything else stays 0.
TEST_P(CutOnCanvas, IsClippedToTheCanvas) {
    // The expected canvas is built by a plain loop over the cut's pixels, independent of how
    // DrawCutOver works out its clipping.
    const PlaceCase& c = GetParam();
    constexpr std::uint32_t kCanvasWidth = 5, kCanvasHeight = 4, kCutWidth = 3, kCutHeight = 2;
    Bytes cut(kCutWidth * kCutHeight * 4);
    // Pixel 0 is 1,2,3,255 and pixel 1 is 5,6,7,255. With alpha 255 drawing "over" amounts to
    // replacing, which is why the expected canvas can be filled by copying.
    for (std::size_t k = 0; k < cut.size(); ++k) cut[k] = k % 4 == 3 ? 255 : std::uint8_t(k + 1);
    Bytes canvas(kCanvasWidth * kCanvasHeight * 4, 0);
    DrawCutOver(canvas.data(), kCanvasWidth, kCanvasHeight, cut.data(), kCutWidth, kCutHeight, c.x, c.y);
    Bytes expected(canvas.size(), 0);
    // `row` counts from the top, while both buffers store their bottom row first, hence the
    // `height - 1 - ...` in the two indices. For Inside, row 0 and column 0 land at x 1, y 1:
    // canvas pixel (4 - 1 - 1) * 5 + 1 = 11, taken from cut pixel (2 - 1 - 0) * 3 + 0 = 3.
    for (std::int64_t row = 0; row < kCutHeight; ++row) {
        for (std::int64_t column = 0; column < kCutWidth; ++column) {
            std::int64_t x = c.x + column;
            std::int64_t y = c.y + row;
            // Has to come before the index is formed: a negative coordinate converted to
            // `std::size_t` would become a huge offset.
            if (x < 0 || y < 0 || x >= kCanvasWidth || y >= kCanvasHeight) continue;
            std::memcpy(&expected[std::size_t((kCanvasHeight - 1 - y) * kCanvasWidth + x) * 4],
                        &cut[std::size_t((kCutHeight - 1 - row) * kCutWidth + column) * 4], 4);
        }
    }
    EXPECT_EQ(canvas, expected);
}

// Each edge is crossed so that a strip stays visible: x -2 leaves the cut's last column, x 4 its
// first, y -1 its lower row and y 3 its upper one. FarOutside checks that the clipping arithmetic
// copes with positions beyond 32 bits.
INSTANTIATE_TEST_SUITE_P(Places, CutOnCanvas,
                         ::testing::Values(PlaceCase{"Inside", 1, 1}, PlaceCase{"TopLeftCorner", 0, 0},
                                           PlaceCase{"LeftOfTheCanvas", -2, 1}, PlaceCase{"AboveTheCanvas", 1, -1},
                                           PlaceCase{"PastTheRightEdge", 4, 0}, PlaceCase{"PastTheBottom", 0, 3},
                                           PlaceCase{"WhollyOutside", 7, -9},
                                           PlaceCase{"FarOutside", -3000000000LL, 3000000000LL}),
                         [](const auto& test) { return std::string(test.param.name); });

// The record of the sidecar cases' source, a part and an alias of it, and
// its unpacked data in `data`.
CompositeRecord SidecarCaseRecord(Bytes* data) {
    // An 8 x 8 part of 64 pixels plus an alias, two index entries in total. The expected messages
    // in the BadSidecar cases depend on these numbers, so changing the layout means changing them
    // too.
    std::vector<CompositePart> parts = {Part(8, 8, {Numbered(0, 0, 8, 8, 1)}), Alias(0)};
    CompositeLayout layout = CompositeData(parts);
    CompositeOptions options;
    options.regions = RegionsForParts(parts, 64);
    Bytes source = CompositeSource(layout.data, options);
    CompositeRecord record;
    // EXPECT and not ASSERT, because ASSERT returns without a value and so cannot be used in a
    // function that returns one.
    EXPECT_EQ(ReadCompositeRecord(View(source), View(layout.data), &record), ConvertResult::Ok);
    *data = layout.data;
    return record;
}

// The source's name tells encode --like FOLDER which file of the folder is
// the original: one that would reach elsewhere is not used, and the
// sidecar's own name stands in for it.
TEST(CutsSidecarSource, ANameThatIsNoPlainFileNameIsNotUsed) {
    // The names tried cover a path upwards, a drive prefix, the parent folder and a Windows device
    // name with an extension. An empty result means that the name was dropped.
    Bytes data;
    const CompositeRecord record = SidecarCaseRecord(&data);
    const std::pair<const char*, const char*> cases[] = {
        {"case.g00", "case.g00"}, {"../hidden.g00", ""}, {"Z:hidden.g00", ""}, {"..", ""}, {"CON.g00", ""}};
    for (const auto& [given, kept] : cases) {
        CutsSidecar sidecar;
        // Two slots, one for the part and one for its alias.
        sidecar.images.resize(2);
        sidecar.source = given;
        CompositeRecord read;
        CutsSidecar readSidecar;
        std::string error;
        // Reading must still succeed: an unusable source name is dropped without failing the
        // sidecar. An unusable image name is treated differently and makes the whole sidecar
        // refused, as the BadSidecar cases show.
        ASSERT_TRUE(ReadCutsSidecar(CutsSidecarJson(record, View(data), sidecar), &read, &readSidecar, &error))
            << given << ": " << error;
        EXPECT_EQ(readSidecar.source, kept) << given;
    }
}

// One edit to an otherwise good sidecar and the exact message it must lead to.
struct BadSidecarCase {
    const char* name;
    // Must match the written JSON literally, spacing included. Only the first match is replaced,
    // so a text that occurs several times changes its earliest place.
    std::string from;  // replaced in a good sidecar
    std::string to;
    std::string error;
};

void PrintTo(const BadSidecarCase& c, std::ostream* out) { *out << c.name; }

class BadSidecar : public ::testing::TestWithParam<BadSidecarCase> {};

TEST_P(BadSidecar, IsRefusedWithItsReason) {
    const BadSidecarCase& c = GetParam();
    Bytes data;
    const CompositeRecord record = SidecarCaseRecord(&data);
    CutsSidecar sidecar;
    // No file names are set, so the sidecar says `"image": null`, the text that the image cases
    // search for.
    sidecar.images.resize(2);
    std::string json = CutsSidecarJson(record, View(data), sidecar);
    std::size_t at = json.find(c.from);
    // Stops a case whose text no longer occurs in the JSON. Without it, `replace` would throw for
    // a position past the end.
    ASSERT_NE(at, std::string::npos) << json;
    json.replace(at, c.from.size(), c.to);
    CompositeRecord read;
    CutsSidecar readSidecar;
    std::string error;
    EXPECT_FALSE(ReadCutsSidecar(json, &read, &readSidecar, &error));
    // The whole message is compared, so a sidecar refused for some other reason than the intended
    // one fails the test.
    EXPECT_EQ(error, c.error);
}

// Byte positions in messages (25, 215, 1229) hold for the JSON exactly as written now; new keys,
// spacing or values move them. Traced numbers: two 8 x 8 blocks take 128 pixels from a part of 64;
// a 65535 x 65535 block covers 4294836225 pixels, 64 of them inside the part, leaving 4294836161.
// In PartsStackBeyondAPicture one height of 67108864 becomes 134217728 because the alias is
// stacked as well. SetNotHex has 16 digits in capitals, so lower case is required.
INSTANTIATE_TEST_SUITE_P(
    Cases, BadSidecar,
    ::testing::Values(
        BadSidecarCase{"UnknownFormat", "\"format\": 1", "\"format\": 2", "format 2 is not known"},
        BadSidecarCase{"NotJson", "\"format\": 1,", "\"format\": 1",
                       "syntax error while parsing object - unexpected string literal; expected '}' at byte 25"},
        BadSidecarCase{"Fraction", "\"x1\": 0", "\"x1\": 0.5", "not an integer at byte 215"},
        BadSidecarCase{"FieldOutOfRange", "\"x\": 0", "\"x\": 65536",
                       "parts[0].blocks[0]: \"x\" is not a number in its range"},
        BadSidecarCase{"MissingField", "\"field0\"", "\"field9\"", "parts[0]: \"field0\" is missing"},
        BadSidecarCase{"TailTooLong", "\"tail\": \"", "\"tail\": \"" + std::string(200, 'a'),
                       "parts[0]: \"tail\" is longer than its field"},
        BadSidecarCase{"NotHex", "\"countTail\": \"", "\"countTail\": \"zz", "\"countTail\" is not hex"},
        BadSidecarCase{"AliasOfNothing", "\"aliasOf\": 0", "\"aliasOf\": 1",
                       "parts[1]: \"aliasOf\" names no earlier entry"},
        BadSidecarCase{"PartCountDisagrees", "\"partCount\": 2", "\"partCount\": 3",
                       "\"parts\" does not hold partCount entries"},
        BadSidecarCase{"NameTwice", "\"format\": 1,", "\"format\": 1, \"format\": 1,",
                       "\"format\" given twice in the object that ends at byte 1229"},
        BadSidecarCase{"ImageUpward", "\"image\": null, \"alphaAllZero\"",
                       "\"image\": \"../outside.png\", \"alphaAllZero\"",
                       "parts[0]: \"image\" is not a plain file name: it holds '/'"},
        BadSidecarCase{"ImageOnADrive", "\"image\": null, \"alphaAllZero\"",
                       "\"image\": \"Z:outside.png\", \"alphaAllZero\"",
                       "parts[0]: \"image\" is not a plain file name: it holds ':'"},
        BadSidecarCase{"ImageBehindABackslash", "\"image\": null, \"alphaAllZero\"",
                       "\"image\": \"..\\\\outside.png\", \"alphaAllZero\"",
                       "parts[0]: \"image\" is not a plain file name: it holds '\\'"},
        BadSidecarCase{"ImageIsTheParent", "\"image\": null, \"alphaAllZero\"", "\"image\": \"..\", \"alphaAllZero\"",
                       "parts[0]: \"image\" is not a plain file name: it names a folder"},
        BadSidecarCase{"ImageIsADevice", "\"image\": null, \"alphaAllZero\"", "\"image\": \"Com1\", \"alphaAllZero\"",
                       "parts[0]: \"image\" is not a plain file name: it is a device's name on Windows"},
        BadSidecarCase{"ImageIsADeviceWithAnExtension", "\"image\": null, \"alphaAllZero\"",
                       "\"image\": \"nul .png\", \"alphaAllZero\"",
                       "parts[0]: \"image\" is not a plain file name: it is a device's name on Windows"},
        BadSidecarCase{"ImageHoldsANul", "\"image\": null, \"alphaAllZero\"",
                       "\"image\": \"a\\u0000b.png\", \"alphaAllZero\"",
                       "parts[0]: \"image\" is not a plain file name: it holds a NUL"},
        BadSidecarCase{"ImageEndsInADot", "\"image\": null, \"alphaAllZero\"",
                       "\"image\": \"a.png.\", \"alphaAllZero\"",
                       "parts[0]: \"image\" is not a plain file name: it ends in a dot or a space"},
        BadSidecarCase{"HiddenBlockWithoutItsPixels", "{\"x\": 0, \"y\": 0, \"width\": 8, \"height\": 8",
                       "{\"x\": 0, \"y\": 0, \"width\": 8, \"height\": 8, \"field4\": 0, \"tail\": \"\"}, "
                       "{\"x\": 0, \"y\": 0, \"width\": 8, \"height\": 8",
                       "parts[0]: its blocks take 128 pixels from a part of 64: a block that a later one covers must "
                       "carry its pixels"},
        // A block may reach past a part made smaller (it is tiled anew), by
        // no more than a picture holds.
        BadSidecarCase{"BlocksFarPastThePart", "{\"x\": 0, \"y\": 0, \"width\": 8, \"height\": 8",
                       "{\"x\": 0, \"y\": 0, \"width\": 65535, \"height\": 65535, \"field4\": 0, \"tail\": \"\"}, "
                       "{\"x\": 0, \"y\": 0, \"width\": 8, \"height\": 8",
                       "parts[0]: its blocks reach past the part by 4294836161 pixels, more than a picture can hold "
                       "(2^26)"},
        BadSidecarCase{"CanvasBeyondAPicture", "\"canvas\": {",
                       "\"canvas\": {\"width\": 65535, \"height\": 65535}, \"old\": {",
                       "the canvas of 65535 x 65535 pixels is more than a picture can hold (2^26)"},
        BadSidecarCase{"PartsStackBeyondAPicture", "\"width\": 8, \"height\": 8, \"field0\"",
                       "\"width\": 8, \"height\": 67108864, \"field0\"",
                       "the parts stack to 8 x 134217728 pixels, more than a picture can hold (2^26)"},
        BadSidecarCase{"SetNotHex", "\"format\": 1,", "\"format\": 1, \"set\": \"0123456789ABCDEF\",",
                       "\"set\" is not 16 hex digits"},
        BadSidecarCase{"SetTooShort", "\"format\": 1,", "\"format\": 1, \"set\": \"0123\",",
                       "\"set\" is not 16 hex digits"},
        BadSidecarCase{"SizeWithoutCrc", "\"alphaAllZero\": false", "\"alphaAllZero\": false, \"imageSize\": 5",
                       "parts[0]: \"imageSize\" and \"imageCrc32\" go together"},
        BadSidecarCase{"CrcNotHex", "\"alphaAllZero\": false",
                       "\"alphaAllZero\": false, \"imageSize\": 5, \"imageCrc32\": \"1234567g\"",
                       "parts[0]: \"imageCrc32\" is not 8 hex digits"},
        BadSidecarCase{"CrcAsANumber", "\"alphaAllZero\": false",
                       "\"alphaAllZero\": false, \"imageSize\": 5, \"imageCrc32\": 12345678",
                       "parts[0]: \"imageCrc32\" is not a string"},
        BadSidecarCase{"NegativeImageSize", "\"alphaAllZero\": false",
                       "\"alphaAllZero\": false, \"imageSize\": -1, \"imageCrc32\": \"12345678\"",
                       "parts[0]: \"imageSize\" is not a number in its range"},
        BadSidecarCase{"AliasImageUpward", "\"aliasOf\": 0, \"image\": null", "\"aliasOf\": 0, \"image\": \"a/b.png\"",
                       "parts[1]: \"image\" is not a plain file name: it holds '/'"}),
    [](const auto& test) { return std::string(test.param.name); });

// The identity of a set: the same bytes give the same one, a byte changed
// anywhere another; always 16 hex digits.
TEST(CutSet, IdentityFollowsTheSourceBytes) {
    Bytes source = CompositeSource(CompositeData({Part(8, 8, {Numbered(0, 0, 8, 8, 1)})}).data, CompositeOptions{});
    // Kept as the reference that the changed copies below are compared with.
    const std::string identity = CutSetIdentity(View(source));
    EXPECT_EQ(identity.size(), kCutSetTextLength);
    // Finding no other character means lower-case digits throughout, the form the sidecar reader
    // asks of "set".
    EXPECT_EQ(identity.find_first_not_of("0123456789abcdef"), std::string::npos) << identity;
    EXPECT_EQ(CutSetIdentity(View(source)), identity);
    // First, middle and last byte, so an identity computed from just the head or the tail of the
    // file would be caught.
    for (std::size_t at : {std::size_t{0}, source.size() / 2, source.size() - 1}) {
        Bytes other = source;
        // Flips a single bit, the smallest change possible, and leaves the length alone.
        other[at] ^= 1;
        EXPECT_NE(CutSetIdentity(View(other)), identity) << at;
    }
    // An appended zero byte must count too, which a plain sum of the bytes would miss.
    Bytes longer = source;
    longer.push_back(0);
    EXPECT_NE(CutSetIdentity(View(longer)), identity);
}

// A small PNG file's chunks (their contents need not make a picture: only
// the chunks are walked), with a tEXt chunk of the set when `set` is given.
Bytes PngWithSet(const char* set, const std::string& created = "1 Jan 2000 00:00:00 +0000") {
    // Assembled in file order: signature, IHDR, a "Created Time" text, the set's text if there is
    // one, IEND. The other text comes first so that a search has to walk past a tEXt chunk with a
    // different keyword.
    Bytes file(kPngSignatureSize);
    PutPngSignature(file.data());
    auto add = [&file](const std::string& chunk) { file.insert(file.end(), chunk.begin(), chunk.end()); };
    // IHDR data are 13 bytes long in PNG; zeros will do here.
    const std::uint8_t fields[13] = {};
    // The overhead is what a chunk adds around its data: length, type and CRC.
    std::uint8_t header[sizeof fields + kPngChunkOverhead];
    PutPngChunk(header, "IHDR", fields, sizeof fields);
    add(std::string(reinterpret_cast<const char*>(header), sizeof header));
    add(PngTextChunk("Created Time", created));
    // Null leaves the chunk out altogether, which differs from a chunk with empty text.
    if (set != nullptr) add(PngTextChunk(kCutSetKeyword, set));
    std::uint8_t end[kPngChunkOverhead];
    PutPngChunk(end, "IEND", nullptr, 0);
    add(std::string(reinterpret_cast<const char*>(end), sizeof end));
    return file;
}

// Works on its own copy, so the caller's bytes stay whole. `count` should not exceed the length,
// since `resize` would then pad with zeros.
Bytes FirstBytes(Bytes bytes, std::size_t count) {
    bytes.resize(count);
    return bytes;
}

// `file` is the image as recorded; with `edit` set, the test judges a changed copy of it against
// that record.
struct JudgeCase {
    const char* name;
    const char* sidecarSet;  // null: a sidecar written before sets had one
    bool recorded;           // the sidecar records the image as written
    Bytes file;
    bool edit;  // the file differs from the one recorded
    CutImageState state;
};

void PrintTo(const JudgeCase& c, std::ostream* out) { *out << c.name; }

class CutImageJudged : public ::testing::TestWithParam<JudgeCase> {};

TEST_P(CutImageJudged, AsWrittenEditedOrOfAnotherSet) {
    const JudgeCase& c = GetParam();
    // A null `sidecarSet` leaves `sidecar.set` as constructed, which stands for a sidecar without
    // a set.
    CutsSidecar sidecar;
    if (c.sidecarSet != nullptr) sidecar.set = c.sidecarSet;
    CutImage image;
    image.recorded = c.recorded;
    // Size and CRC are filled in even when `recorded` is false. OlderSidecarOlderImage therefore
    // has matching values and must still come out as Edited: they count only when marked as
    // recorded.
    image.size = c.file.size();
    image.crc = Crc32Of(c.file.data(), c.file.size());
    Bytes file = c.file;
    // Changes one bit in the last byte. The length stays the same, so the CRC alone gives the edit
    // away, and in a whole PNG that byte belongs to IEND's CRC, which leaves the set's chunk
    // readable.
    if (c.edit) file.back() ^= 0x40;
    EXPECT_EQ(JudgeCutImage(sidecar, image, View(file)), c.state);
    // A file of another size is no longer the one recorded either.
    if (c.recorded && !c.edit) {
        // The contents and their CRC still match here, so the size must be compared as well.
        image.size += 1;
        EXPECT_NE(JudgeCutImage(sidecar, image, View(file)), CutImageState::AsWritten);
    }
}

// Two different sets in the form CutSetIdentity produces: 16 lower-case hex digits.
const char kOurs[] = "0123456789abcdef";
const char kTheirs[] = "fedcba9876543210";

// A file matching its record is AsWritten; otherwise the set named in the file decides. Another
// set's name gives OfAnotherSet, also when the sidecar has no set itself, and no name or our own
// gives Edited. In CutOffBeforeTheChunk the signature and IHDR take 8 + 25 = 33 bytes and the
// "Created Time" chunk the next 50, up to 83. A cut at 60 thus falls inside that chunk and the set
// behind it is out of reach.
INSTANTIATE_TEST_SUITE_P(
    Cases, CutImageJudged,
    ::testing::Values(
        JudgeCase{"Unchanged", kOurs, true, PngWithSet(kOurs), false, CutImageState::AsWritten},
        JudgeCase{"EditedKeepingTheChunk", kOurs, true, PngWithSet(kOurs), true, CutImageState::Edited},
        JudgeCase{"EditedDroppingTheChunk", kOurs, true, PngWithSet(nullptr), true, CutImageState::Edited},
        JudgeCase{"BmpEdited", kOurs, true, Bytes{'B', 'M', 1, 2, 3}, true, CutImageState::Edited},
        JudgeCase{"OfAnotherSet", kOurs, true, PngWithSet(kTheirs), true, CutImageState::OfAnotherSet},
        JudgeCase{"OfAnotherSetThoughUnrecorded", kOurs, false, PngWithSet(kTheirs), false,
                  CutImageState::OfAnotherSet},
        JudgeCase{"OlderSidecarOlderImage", nullptr, false, PngWithSet(nullptr), false, CutImageState::Edited},
        JudgeCase{"OlderSidecarBesideASetImage", nullptr, false, PngWithSet(kOurs), false, CutImageState::OfAnotherSet},
        // The walk stops at a chunk that runs past the end.
        JudgeCase{"CutOffBeforeTheChunk", kOurs, true, FirstBytes(PngWithSet(kTheirs), 60), true,
                  CutImageState::Edited}),
    [](const auto& test) { return std::string(test.param.name); });

TEST(CutSet, TheChunkIsFoundOnlyWhole) {
    Bytes file = PngWithSet(kTheirs);
    std::string text;
    // ASSERT, because the text is compared right after. It also shows that the search gets past
    // the "Created Time" chunk.
    ASSERT_TRUE(FindPngText(View(file), kCutSetKeyword, &text));
    EXPECT_EQ(text, kTheirs);
    // A keyword that only begins the same is another keyword.
    EXPECT_FALSE(FindPngText(View(file), "g00kit", &text));
    // Tries each shorter length, from an empty file up to one that lacks a byte of the set's
    // chunk. IEND takes the last 12 bytes and the set chunk's CRC the 4 before them, so the text
    // must be found at the last four lengths and at none below.
    for (std::size_t size = 0; size < file.size() - kPngChunkOverhead; ++size) {
        Bytes cut(file.begin(), file.begin() + static_cast<std::ptrdiff_t>(size));
        // Found once the chunk's data are all there (its CRC is the reader's
        // business).
        EXPECT_EQ(FindPngText(View(cut), kCutSetKeyword, &text),
                  size >= file.size() - kPngChunkOverhead - kPngChunkCrcSize)
            << size;
    }
}

}  // namespace
