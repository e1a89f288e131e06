// `g00kit convert --cuts` and `--canvas` end to end: a face sheet of several
// regions (a base, faces drawn over it, an alias, an empty region, a part
// without blocks, a rectangle larger than its part, a region past the index)
// comes out as one image per part, pixel for pixel its part, a sidecar from
// which the unpacked data is rebuilt byte for byte, and canvas pictures with
// the regions drawn in the order asked; `info` names the same odd points.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <set>

#include "decode/cuts_sidecar.h"
#include "encode/composite_rebuild.h"
#include "tests/cli/cli_fixtures.h"
#include "tests/cli/cli_process.h"
#include "tests/support/composite_builder.h"
#include "tests/support/test_files.h"

namespace {

// Opaque pixels of a natural picture, with a diagonal of pixels whose alpha
// is 0 but whose colour is not, so that a writer that drops colour under
// alpha 0 shows.
CompositeBlock OpaqueBlock(std::uint16_t x, std::uint16_t y, std::uint16_t width, std::uint16_t height,
                           std::uint32_t seed) {
    CompositeBlock block{x, y, width, height, {}};
    // Three bytes per pixel, B, G, R, without row padding, as the index below assumes; alpha is
    // added here.
    Bytes bgr = NaturalPicture(width, height, seed);
    for (std::size_t row = 0; row < height; ++row) {
        for (std::size_t column = 0; column < width; ++column) {
            const std::uint8_t* p = &bgr[(row * width + column) * 3];
            // Clear where row + column is a multiple of 5: in row 0 columns 0, 5, 10, in row 1
            // columns 4, 9. Only 0 and 255 occur, which ReferenceCanvas relies on.
            std::uint8_t alpha = (row + column) % 5 == 0 ? 0 : 255;
            // Setting the lowest bit of green keeps it from being 0, so a clear pixel never
            // happens to be black and a lost colour is noticed.
            block.pixels.insert(block.pixels.end(), {p[0], std::uint8_t(p[1] | 1), p[2], alpha});
        }
    }
    return block;
}

// A 48 x 40 face sheet. Entry 3 is an alias of entry 1; entry 2 is empty.
std::vector<CompositePart> SheetParts() {
    CompositePart alias;
    alias.aliasOf = 1;
    // The position in this list is the part's number. The alias, the regions, the expected file
    // names and the `info` lines all count on it, so a new part belongs at the end or those must
    // be changed too.
    return {
        Part(32, 32, {OpaqueBlock(0, 0, 32, 16, 1), OpaqueBlock(0, 16, 32, 16, 2)}),
        Part(12, 8, {OpaqueBlock(0, 0, 8, 8, 3), OpaqueBlock(8, 0, 4, 8, 4)}),
        Part(8, 8, {OpaqueBlock(0, 0, 8, 8, 5)}, EntryKind::ZeroSize),
        alias,
        Part(8, 8, {}),  // a part without blocks
        Part(12, 8, {OpaqueBlock(0, 0, 12, 8, 6), OpaqueBlock(4, 2, 8, 4, 7)}),
    };
}

// Each box holds x1, y1, x2, y2, then the origin. The corners are inclusive: face A spans 10 to 21
// and 8 to 15, which is 12 x 8, the size of part 1. Region i shows part i, so the seventh box has
// no part.
std::vector<CompositeRegionBox> SheetRegions() {
    return {
        {0, 0, 31, 31, 0, 0},     // the base
        {10, 8, 21, 15, 16, 12},  // face A, over the base
        {0, 0, 7, 7, 0, 0},       // its entry is empty
        {26, 20, 37, 27, 0, 0},   // face A again (alias), over the base's edge
        {40, 0, 47, 7, 0, 0},     // the part without blocks
        {10, 8, 25, 19, 0, 0},    // face B on a rectangle of 16 x 12, larger than its part
        {0, 32, 7, 39, 0, 0},     // past the index: no part
    };
}

// Builds the sheet as a source file and, if `data` is given, also hands out its unpacked composite
// data. Both come from the same layout, so the caller can compare rebuilt data with exactly what
// went into the file.
Bytes SheetSource(Bytes* data = nullptr) {
    CompositeLayout layout = CompositeData(SheetParts(), UnreadFields::AsInGames);
    if (data != nullptr) *data = layout.data;
    CompositeOptions options;
    options.width = 48;
    options.height = 40;
    options.regions = SheetRegions();
    return CompositeSource(layout.data, options);
}

// Text and order both matter: the list is compared with the sidecar's as a whole and joined line
// by line for standard error. Region 2 (empty), region 3 (alias) and region 4 (8 x 8, like its
// part) give no warning.
const std::vector<std::string> kSheetWarnings = {
    "7 regions but 6 part index entries: the regions and parts are listed as stored, region i showing part i",
    "region 5: the rectangle is 16 x 12 but its part is 12 x 8",
    "region 6: its part 6 is missing from the index",
};

// `path` must be spelled as the tool prints it: the folder given on the command line followed by
// the file's name.
std::string WarningLines(const std::string& path) {
    std::string text;
    for (const std::string& warning : kSheetWarnings) text += "g00kit: " + path + ": warning: " + warning + "\n";
    return text;
}

// The pixels of a BMP or PNG the tool wrote, bottom-up B, G, R, A as the
// decoded image holds them.
Bytes ImagePixels(const std::string& path, std::uint32_t* width, std::uint32_t* height) {
    // On a file it can't read the result is empty and the sizes stay as the caller set them;
    // callers start them at 0, so their size checks fail too.
    Bytes file = ReadBytes(path);
    if (path.size() > 4 && path.compare(path.size() - 4, 4, ".bmp") == 0) {
        // A BMP starts with 14 bytes of file header and 40 of picture header; the pixels are taken
        // from byte 54 on.
        if (file.size() < 54) return {};
        std::int32_t w = 0;
        std::int32_t h = 0;
        // Width is at byte 18 and height at byte 22, both little-endian, so copying them straight
        // into integers needs a little-endian machine.
        std::memcpy(&w, &file[18], 4);
        std::memcpy(&h, &file[22], 4);
        *width = std::uint32_t(w);
        *height = std::uint32_t(h);
        // The rest of the file is returned as stored. That fits pictures of 32 bits per pixel,
        // whose rows need no padding, stored bottom-up.
        return Bytes(file.begin() + 54, file.end());
    }
    PngFile png = ReadPngFile(path);
    if (!png.readable) return {};
    *width = png.width;
    *height = png.height;
    Bytes pixels(png.rgba.size());
    std::size_t rowBytes = std::size_t{png.width} * 4;
    for (std::size_t row = 0; row < png.height; ++row) {
        for (std::size_t k = 0; k < rowBytes; k += 4) {
            const std::uint8_t* p = &png.rgba[row * rowBytes + k];
            // PNG rows run from the top, so they are turned over: of 40 rows, row 0 goes to row
            // 39.
            std::uint8_t* q = &pixels[(png.height - 1 - row) * rowBytes + k];
            // Red and blue change places, from R, G, B, A to B, G, R, A.
            q[0] = p[2];
            q[1] = p[1];
            q[2] = p[0];
            q[3] = p[3];
        }
    }
    return pixels;
}

// The canvas a run must draw, for cuts whose alpha is 0 or 255 only: a pixel
// over an empty canvas pixel is taken whole, an opaque one replaces, a clear
// one leaves what is there.
Bytes ReferenceCanvas(const std::vector<std::uint32_t>& regions) {
    // A second, simple way to draw the sheet, fed from the same parts and boxes as the source
    // file, so the tool's canvas is checked without using the tool's own drawing.
    std::vector<CompositePart> parts = SheetParts();
    std::vector<CompositeRegionBox> boxes = SheetRegions();
    const std::size_t width = 48, height = 40;
    Bytes canvas(width * height * 4, 0);
    for (std::uint32_t region : regions) {
        // Region 6 meets six parts, 0 to 5, and draws nothing. The check also keeps `boxes` in
        // range, as there are more boxes than parts.
        if (region >= parts.size()) continue;
        const CompositePart* part = &parts[region];
        // An alias lends only the pixels: region 3 draws part 1, but at its own box, (26, 20). One
        // step is followed, which is enough because part 1 is not an alias itself.
        if (part->aliasOf >= 0) part = &parts[std::size_t(part->aliasOf)];
        // The empty entry has a block in SheetParts, yet it must leave the canvas untouched.
        if (part->entry != EntryKind::Used) continue;
        CompositePicture cut = CompositeCutImage(*part);
        for (std::size_t row = 0; row < cut.height; ++row) {
            for (std::size_t column = 0; column < cut.width; ++column) {
                // Only the box's upper left corner places the cut. Its far corner and origin play
                // no part, so region 5 draws its 12 x 8 pixels unscaled at (10, 8) and leaves the
                // rest of its 16 x 12 rectangle alone.
                std::int64_t x = boxes[region][0] + std::int64_t(column);
                std::int64_t y = boxes[region][1] + std::int64_t(row);
                // Signed 64-bit values let a position left of or above the canvas be seen as
                // negative instead of wrapping round.
                if (x < 0 || y < 0 || x >= std::int64_t(width) || y >= std::int64_t(height)) continue;
                // Both pictures are stored bottom-up. For the top left pixel of face A, row 7 of
                // the 8 stored rows is read, and canvas row 40 - 1 - 8 = 31 is written at column
                // 10.
                const std::uint8_t* top = &cut.pixels[((cut.height - 1 - row) * cut.width + column) * 4];
                std::uint8_t* bottom = &canvas[((height - 1 - std::size_t(y)) * width + std::size_t(x)) * 4];
                // A clear pixel over a clear one is copied with its colour, so the colour of the
                // base's clear diagonal reaches the canvas; over an opaque pixel it changes
                // nothing.
                if (top[3] == 255 || bottom[3] == 0) std::memcpy(bottom, top, 4);
            }
        }
    }
    return canvas;
}

// `argument` is the value given to -f, and `extension`, with its dot, ends the expected file
// names. The anonymous namespace keeps this type apart from the one of the same name in the
// convert tests.
struct FormatCase {
    const char* name;
    const char* argument;
    const char* extension;
};

void PrintTo(const FormatCase& c, std::ostream* out) { *out << c.name; }

// GoogleTest makes a new object for each test and format, so every run starts with a fresh
// temporary folder that holds just the sheet in "in".
class CutsRun : public ::testing::TestWithParam<FormatCase> {
protected:
    void SetUp() override {
        std::filesystem::create_directories(dir.File("in"));
        WriteBytes(dir.File("in/sheet.g00"), SheetSource(&data));
    }
    // Matches the -o folder that the tests pass; a test that writes elsewhere can't use it.
    std::string Out(const std::string& name) const { return dir.File("out/" + name); }
    TempDir dir;
    // The sheet's unpacked data, filled in by SetUp and later compared with what the sidecar and
    // the images give back.
    Bytes data;
};

TEST_P(CutsRun, EveryPartComesOutOnItsOwnAndTheSidecarRebuildsTheData) {
    const FormatCase& format = GetParam();
    std::string ext = format.extension;
    CliResult run = RunCli({"convert", "--cuts", "-f", format.argument, "-o", dir.File("out"), dir.File("in")});
    EXPECT_EQ(run.status, 0) << run.err;
    // The warnings come first, in the order of kSheetWarnings, then the summary. They don't make
    // the run fail: the status is 0.
    EXPECT_EQ(run.err, WarningLines(dir.File("in/sheet.g00")) + "g00kit: 1 of 1 sources converted, 0 failed\n");

    // One image per part with pixels: no image for the empty entry, none of
    // its own for the alias, and no stacked picture.
    std::set<std::string> written;
    for (const auto& [name, bytes] : FilesBelow(dir.File("out"))) written.insert(name);
    // The number in a name is that of the part, not a running count, so 002 (empty) and 003
    // (alias) are gaps.
    EXPECT_EQ(written, (std::set<std::string>{"sheet_cut000" + ext, "sheet_cut001" + ext, "sheet_cut004" + ext,
                                              "sheet_cut005" + ext, "sheet.cuts.json"}));
    std::vector<CompositePart> parts = SheetParts();
    std::vector<Bytes> cuts(parts.size());
    // RebuildCompositeData takes one pointer per entry. Those of entries 2 and 3 stay null, since
    // neither has an image of its own.
    std::vector<const std::uint8_t*> cutPointers(parts.size(), nullptr);
    for (std::size_t entry : {0, 1, 4, 5}) {
        std::uint32_t width = 0;
        std::uint32_t height = 0;
        cuts[entry] = ImagePixels(Out("sheet_cut00" + std::to_string(entry) + ext), &width, &height);
        CompositePicture expected = CompositeCutImage(parts[entry]);
        EXPECT_EQ(width, expected.width) << entry;
        EXPECT_EQ(height, expected.height) << entry;
        if (entry == 4 && ext == ".png") {
            // Wholly clear, so the PNG writer's rule for pictures without
            // alpha makes it opaque; the sidecar says so.
            for (std::size_t k = 3; k < expected.pixels.size(); k += 4) expected.pixels[k] = 255;
        }
        EXPECT_EQ(cuts[entry], expected.pixels) << "part " << entry;
        // Points into `cuts`, which must outlive the rebuild and not be resized. The change to
        // part 4's alpha further down is made in place, so it is seen through this pointer.
        cutPointers[entry] = cuts[entry].data();
    }

    CompositeRecord record;
    CutsSidecar sidecar;
    std::string error;
    Bytes json = ReadBytes(Out("sheet.cuts.json"));
    // Fills both the record for the rebuild and the sidecar's own details. The test stops here on
    // failure, as the checks below index into them.
    ASSERT_TRUE(ReadCutsSidecar(std::string(json.begin(), json.end()), &record, &sidecar, &error)) << error;
    EXPECT_EQ(sidecar.source, "sheet.g00");
    EXPECT_EQ(sidecar.warnings, kSheetWarnings);
    EXPECT_EQ(record.canvasWidth, 48);
    EXPECT_EQ(record.canvasHeight, 40);
    // Must hold before the loop, which uses the same index for the record's regions and for the
    // expected ones.
    ASSERT_EQ(record.regions.size(), SheetRegions().size());
    for (std::size_t i = 0; i < record.regions.size(); ++i) {
        const RegionEntry& r = record.regions[i];
        EXPECT_EQ((CompositeRegionBox{r.x1, r.y1, r.x2, r.y2, r.originX, r.originY}), SheetRegions()[i]) << i;
    }
    std::vector<std::string> images;
    for (const CutImage& image : sidecar.images) images.push_back(image.file);
    // One name per entry, in entry order: the empty entry has an empty name, and the alias repeats
    // the file of part 1.
    EXPECT_EQ(images, (std::vector<std::string>{"sheet_cut000" + ext, "sheet_cut001" + ext, "", "sheet_cut001" + ext,
                                                "sheet_cut004" + ext, "sheet_cut005" + ext}));
    EXPECT_EQ(record.parts[3].aliasOf, 1);
    EXPECT_FALSE(record.parts[2].used);
    // Part 0 has clear pixels only on its diagonals, so the flag stays off; part 4 has no blocks
    // at all, so its alpha is 0 throughout.
    EXPECT_FALSE(sidecar.images[0].alphaAllZero);
    EXPECT_TRUE(sidecar.images[4].alphaAllZero);
    // The PNG brought part 4 back with alpha 255, and rebuilding from that would give other bytes.
    // The BMP already holds the zeros.
    if (ext == ".png") {
        // Set the clear part back as the sidecar asks.
        for (std::size_t k = 3; k < cuts[4].size(); k += 4) cuts[4][k] = 0;
    }
    Bytes rebuilt;
    ASSERT_TRUE(RebuildCompositeData(record, cutPointers, &rebuilt, &error)) << error;
    // The strictest check of the chain: the rebuild sees just the record and the images, so
    // whatever the pixels don't carry must have gone through the sidecar.
    EXPECT_EQ(rebuilt, data);
}

TEST_P(CutsRun, TheCanvasHasTheRegionsDrawnInTheOrderAsked) {
    const FormatCase& format = GetParam();
    std::string ext = format.extension;
    // This run and the next two share an output folder. Their pictures don't collide, because
    // --cut adds the chosen regions to the name.
    CliResult all = RunCli({"convert", "--canvas", "-f", format.argument, "-o", dir.File("out"), dir.File("in")});
    EXPECT_EQ(all.status, 0) << all.err;
    EXPECT_EQ(all.err, WarningLines(dir.File("in/sheet.g00")) + "g00kit: 1 of 1 sources converted, 0 failed\n");
    CliResult faceOver = RunCli(
        {"convert", "--canvas", "--cut", "0,5", "-q", "-f", format.argument, "-o", dir.File("out"), dir.File("in")});
    EXPECT_EQ(faceOver.status, 0) << faceOver.err;
    // With -q the sheet's warnings are silenced as well, not just the summary.
    EXPECT_EQ(faceOver.err, "");
    CliResult baseOver = RunCli(
        {"convert", "--canvas", "--cut=5,0,9", "-f", format.argument, "-o", dir.File("out"), dir.File("in/sheet.g00")});
    EXPECT_EQ(baseOver.status, 0) << baseOver.err;
    // Searched for rather than matched whole, as this run is not quiet and may print other lines
    // too. A region that doesn't exist is a warning, not a failure.
    EXPECT_NE(baseOver.err.find(": warning: region 9: not in the source (it has 7), not drawn\n"), std::string::npos)
        << baseOver.err;

    struct Expected {
        std::string file;
        std::vector<std::uint32_t> regions;
    };
    // The name lists the regions as asked, 9 included, while the list beside it holds those to
    // draw. The first picture, made without --cut, has all seven regions in index order.
    for (const Expected& expected :
         {Expected{"sheet" + ext, {0, 1, 2, 3, 4, 5, 6}}, Expected{"sheet_canvas000+005" + ext, {0, 5}},
          Expected{"sheet_canvas005+000+009" + ext, {5, 0}}}) {
        std::uint32_t width = 0;
        std::uint32_t height = 0;
        Bytes pixels = ImagePixels(Out(expected.file), &width, &height);
        EXPECT_EQ(width, 48u) << expected.file;
        EXPECT_EQ(height, 40u) << expected.file;
        EXPECT_EQ(pixels, ReferenceCanvas(expected.regions)) << expected.file;
    }
    // Region 5 lies inside the base, so the order changes pixels. Should the sheet ever lose that
    // overlap, the two pictures would be equal and the test would no longer prove anything about
    // order.
    EXPECT_NE(ReferenceCanvas({0, 5}), ReferenceCanvas({5, 0}));  // the order shows
}

// --cuts and --canvas together write both; the other types convert as usual.
TEST_P(CutsRun, OtherTypesConvertAsUsual) {
    const FormatCase& format = GetParam();
    // These join the sheet that SetUp put in "in", so one run handles all three types.
    WriteBytes(dir.File("in/full.g00"), FullColourFixture(4));
    WriteBytes(dir.File("in/paletted.g00"), PalettedFixture(5));
    CliResult run =
        RunCli({"convert", "--cuts", "--canvas", "-q", "-f", format.argument, "-o", dir.File("out"), dir.File("in")});
    EXPECT_EQ(run.status, 0) << run.err;
    OutputMode mode = std::string(format.extension) == ".png" ? OutputPng : OutputBmp;
    for (const char* name : {"full", "paletted"}) {
        // The references go to "ref", outside "out", so they can't be mistaken for files the run
        // wrote.
        std::string reference = ConvertDirectly(dir.File(std::string("in/") + name + ".g00"), dir.File("ref/"), mode);
        std::string why;
        EXPECT_TRUE(SameOutput(reference, Out(std::string(name) + format.extension), &why)) << name << ": " << why;
    }
    // With both options the sheet's plain name belongs to the canvas, and the cuts and sidecar
    // stand beside it.
    EXPECT_TRUE(FileExists(Out(std::string("sheet") + format.extension)));
    EXPECT_TRUE(FileExists(Out("sheet.cuts.json")));
    EXPECT_TRUE(FileExists(Out(std::string("sheet_cut005") + format.extension)));
}

// Runs each test of the fixture twice, with names that end in /Png and /Bmp.
INSTANTIATE_TEST_SUITE_P(Formats, CutsRun,
                         ::testing::Values(FormatCase{"Png", "png", ".png"}, FormatCase{"Bmp", "bmp", ".bmp"}),
                         [](const auto& test) { return std::string(test.param.name); });

// --no-clobber keeps what a composite source's cuts and canvas would
// replace, judged by their own names: the stacked picture's name does not
// count for them.
TEST(CutsWithNoClobber, KeepTheSidecarAndTheCanvasOfAnEarlierRun) {
    TempDir dir;
    WriteBytes(dir.File("sheet.g00"), SheetSource());
    std::filesystem::create_directories(dir.File("out"));
    // Three bytes that are no picture, so any rewrite would show. --cuts doesn't write this name,
    // and the file must therefore not cause the source to be skipped.
    WriteBytes(dir.File("out/sheet.png"), Bytes{1, 2, 3});
    CliResult first = RunCli({"convert", "--no-clobber", "--cuts", "-q", "-o", dir.File("out"), dir.File("sheet.g00")});
    EXPECT_EQ(first.status, 0) << first.err;
    EXPECT_TRUE(FileExists(dir.File("out/sheet_cut000.png")));
    EXPECT_EQ(ReadBytes(dir.File("out/sheet.png")), (Bytes{1, 2, 3}));

    // Replaces the first run's sidecar by a single byte, so that a second writing can be told from
    // the file being kept.
    WriteBytes(dir.File("out/sheet.cuts.json"), Bytes{4});
    // The name that --canvas --cut 1 would write; it has to follow the tool's naming, or the
    // second pass of the loop would convert instead of skip.
    WriteBytes(dir.File("out/sheet_canvas001.png"), Bytes{5});
    for (const std::vector<std::string>& options :
         {std::vector<std::string>{"--cuts"}, std::vector<std::string>{"--canvas", "--cut", "1"}}) {
        std::vector<std::string> arguments = {"convert", "--no-clobber", "-o", dir.File("out")};
        arguments.insert(arguments.end(), options.begin(), options.end());
        arguments.push_back(dir.File("sheet.g00"));
        CliResult run = RunCli(arguments);
        EXPECT_EQ(run.status, 0) << run.err;
        // A skipped source counts as neither converted nor failed, and the status stays 0. The
        // exact match also rules out the sheet's warnings for a source that is skipped.
        EXPECT_EQ(run.err, "g00kit: 0 of 1 sources converted, 0 failed, 1 skipped\n") << options[0];
    }
    EXPECT_EQ(ReadBytes(dir.File("out/sheet.cuts.json")), Bytes{4});
    EXPECT_EQ(ReadBytes(dir.File("out/sheet_canvas001.png")), Bytes{5});
}

// A source of one region covering its one part on a canvas of the part's
// size: the canvas picture is the stacked picture the desktop tool writes.
TEST(CanvasOfOneRegion, IsTheStackedPicture) {
    TempDir dir;
    // The two blocks overlap in columns 16 to 23 and rows 4 to 19, so the order in which blocks
    // are stacked can show in the picture.
    std::vector<CompositePart> parts = {Part(40, 24, {PictureBlock(0, 0, 24, 24, 3), PictureBlock(16, 4, 24, 16, 8)})};
    CompositeOptions options;
    options.width = 40;
    options.height = 24;
    // The corners are inclusive, so 0 to 39 and 0 to 23 cover the 40 x 24 canvas exactly, and no
    // size warning is due.
    options.regions = {{0, 0, 39, 23, 0, 0}};
    WriteBytes(dir.File("one.g00"), CompositeSource(CompositeData(parts, UnreadFields::AsInGames).data, options));
    for (OutputMode mode : {OutputPng, OutputBmp}) {
        // Serves both as the value of -f and, behind "out/one.", as the file's extension.
        const char* format = mode == OutputPng ? "png" : "bmp";
        CliResult run = RunCli({"convert", "--canvas", "-f", format, "-o", dir.File("out"), dir.File("one.g00")});
        EXPECT_EQ(run.status, 0) << run.err;
        EXPECT_EQ(run.err, "g00kit: 1 of 1 sources converted, 0 failed\n");
        std::string reference = ConvertDirectly(dir.File("one.g00"), dir.File("ref/"), mode);
        std::string why;
        EXPECT_TRUE(SameOutput(reference, dir.File(std::string("out/one.") + format), &why)) << format << ": " << why;
    }
}

// The damage the decoder refuses is refused alike with --cuts and --canvas.
TEST(CutsOfDamagedSources, FailAsTheStackedPictureFails) {
    TempDir dir;
    std::filesystem::create_directories(dir.File("in"));
    Bytes source = SheetSource();
    WriteBytes(dir.File("in/cut_short.g00"), Truncated(source, source.size() - 9));
    WriteBytes(dir.File("in/regions_short.g00"), Truncated(source, 40));
    // One job keeps the order of the failure lines the same in both runs, which the comparison of
    // the whole texts below needs. Failures are reported in spite of -q.
    CliResult stacked = RunCli({"convert", "-q", "-j", "1", "-o", dir.File("a"), dir.File("in")});
    CliResult cuts = RunCli({"convert", "--cuts", "--canvas", "-q", "-j", "1", "-o", dir.File("b"), dir.File("in")});
    EXPECT_EQ(stacked.status, 1);
    EXPECT_EQ(cuts.status, 1);
    EXPECT_EQ(cuts.err, stacked.err);
    EXPECT_NE(cuts.err.find("(Corrupt)"), std::string::npos) << cuts.err;
    // A refused source must leave neither a cut nor a sidecar behind.
    EXPECT_TRUE(FilesBelow(dir.File("b")).empty());
}

TEST(InfoOfASheet, ShowsRegionsPartsAndAliasesAndWarns) {
    TempDir dir;
    WriteBytes(dir.File("sheet.g00"), SheetSource());
    CliResult run = RunCli({"info", dir.File("sheet.g00")});
    EXPECT_EQ(run.status, 0) << run.err;
    // `info` gives the same warnings as `convert`, but no summary line follows them.
    EXPECT_EQ(run.err, WarningLines(dir.File("sheet.g00")));
    std::vector<std::string> lines = Lines(run.out);
    // One heading, the canvas, 7 regions and 6 parts make 15 lines. The heading is left out of the
    // comparison below.
    ASSERT_EQ(lines.size(), 15u) << run.out;
    EXPECT_EQ(std::vector<std::string>(lines.begin() + 1, lines.end()),
              (std::vector<std::string>{
                  "  canvas 48 x 40",
                  "  region 0: (0, 0)-(31, 31), origin (0, 0), part 0",
                  "  region 1: (10, 8)-(21, 15), origin (16, 12), part 1",
                  "  region 2: (0, 0)-(7, 7), origin (0, 0), empty",
                  "  region 3: (26, 20)-(37, 27), origin (0, 0), part 1 (alias)",
                  "  region 4: (40, 0)-(47, 7), origin (0, 0), part 4",
                  "  region 5: (10, 8)-(25, 19), origin (0, 0), part 5",
                  "  region 6: (0, 32)-(7, 39), origin (0, 0), no part",
                  "  part 0: 32 x 32, 2 blocks",
                  "  part 1: 12 x 8, 2 blocks",
                  "  part 2: empty",
                  "  part 3: alias of part 1",
                  "  part 4: 8 x 8, 0 blocks",
                  "  part 5: 12 x 8, 2 blocks",
              }));
    CliResult json = RunCli({"info", "--json", dir.File("sheet.g00")});
    EXPECT_EQ(json.status, 0);
    // An alias is listed under its own entry, 3, with the size and block count of the part it
    // stands for.
    EXPECT_NE(json.out.find("{\"entry\":3,\"width\":12,\"height\":8,\"blocks\":2,\"aliasOf\":1}"), std::string::npos)
        << json.out;
    // "part" is the entry the alias leads to, 1, not the region's own number, 3.
    EXPECT_NE(json.out.find("{\"region\":3,\"x1\":26,\"y1\":20,\"x2\":37,\"y2\":27,\"originX\":0,\"originY\":0,"
                            "\"part\":1}"),
              std::string::npos)
        << json.out;
    EXPECT_NE(json.out.find("\"warnings\":[\"7 regions but 6 part index entries: the regions and parts are listed as "
                            "stored, region i showing part i\",\"region 5: the rectangle is 16 x 12 but its part is "
                            "12 x 8\",\"region 6: its part 6 is missing from the index\"]}"),
              std::string::npos)
        << json.out;
}

struct UsageCase {
    const char* name;
    std::vector<std::string> arguments;
    // A piece of the message, looked for anywhere on standard error, so a case may give just the
    // words that matter.
    const char* error;
};

void PrintTo(const UsageCase& c, std::ostream* out) { *out << c.name; }

class CutsUsage : public ::testing::TestWithParam<UsageCase> {};

TEST_P(CutsUsage, IsRefusedWithStatusTwo) {
    const UsageCase& c = GetParam();
    CliResult run = RunCli(c.arguments);
    // Status 2 stands for a command line that is refused, as opposed to 1 for sources that fail.
    // No x.g00 is made, so the arguments alone must lead to the refusal.
    EXPECT_EQ(run.status, 2);
    EXPECT_NE(run.err.find(c.error), std::string::npos) << run.err;
}

// 4294967296 is 2 to the power of 32, one more than an unsigned 32-bit region number can hold, so
// it must be refused rather than wrap to 0. "1,,2" is quoted whole in the message, not just its
// empty piece.
INSTANTIATE_TEST_SUITE_P(
    Cases, CutsUsage,
    ::testing::Values(UsageCase{"CutWithoutCanvas", {"convert", "--cut", "1", "x.g00"}, "option --cut needs --canvas"},
                      UsageCase{"EmptyNumber",
                                {"convert", "--canvas", "--cut", "1,,2", "x.g00"},
                                "option --cut needs region numbers separated by commas, not '1,,2'"},
                      UsageCase{"NotANumber",
                                {"convert", "--canvas", "--cut=a", "x.g00"},
                                "option --cut needs region numbers separated by commas, not 'a'"},
                      UsageCase{
                          "TooLarge", {"convert", "--canvas", "--cut", "4294967296", "x.g00"}, "not '4294967296'"},
                      UsageCase{"ForInfo", {"info", "--cuts", "x.g00"}, "--cuts"}),
    [](const auto& test) { return std::string(test.param.name); });

}  // namespace
