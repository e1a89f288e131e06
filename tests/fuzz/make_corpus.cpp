// Writes the fuzz targets' seed corpora: small sources made by our own
// fixture builders, one folder per target, covering each stream token, each
// layout feature and the edges that the decoders treat specially. Run by hand
// when the seeds change (the results are committed):
//   g00kit_make_fuzz_corpus tests/fuzz/corpus
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/composite_builder.h"
#include "tests/support/hostile_images.h"
#include "tests/support/lz_encoder.h"
#include "tests/support/paletted_builder.h"
#include "tests/support/source_builder.h"
#include "tests/support/test_files.h"

namespace {

struct Seed {
    std::string name;
    Bytes bytes;
};

// 4100 pixels whose last five repeat the first five from 4095 pixels back:
// the compressed stream reaches for the farthest distance.
Bytes FarRepeat() {
    Bytes bgr = NaturalPicture(100, 41, 9);
    for (std::size_t i = 4095; i < 4100; ++i) {
        for (int c = 0; c < 3; ++c) bgr[i * 3 + c] = bgr[(i - 4095) * 3 + c];
    }
    return bgr;
}

std::vector<Seed> FullColourSeeds() {
    std::vector<Seed> seeds;
    seeds.push_back({"natural_8x8", FullColourSource(8, 8, NaturalPicture(8, 8, 1))});
    seeds.push_back({"natural_8x8_literals", FullColourSource(8, 8, NaturalPicture(8, 8, 1), LzStyle::LiteralsOnly)});
    seeds.push_back({"natural_32x16", FullColourSource(32, 16, NaturalPicture(32, 16, 2))});
    seeds.push_back({"one_pixel", FullColourSource(1, 1, Bytes{0x10, 0x20, 0x30})});
    seeds.push_back({"far_reference", FullColourSource(100, 41, FarRepeat())});
    seeds.push_back({"no_stream", SourceWithStream(0, 0, 0, 0, {})});

    // A run: one literal repeated by a reference of distance 1 and count 15.
    LzTokenWriter run;
    run.Literal({0x01, 0x02, 0x03});
    run.Reference(1, 15);
    seeds.push_back({"run", SourceWithStream(0, 17, 1, 68, run.Bytes())});

    // Nine tokens: the ninth stands behind a second flag byte.
    LzTokenWriter nine;
    for (std::uint8_t k = 0; k < 8; ++k) nine.Literal({k, static_cast<std::uint8_t>(k * 2), 0xFF});
    nine.Reference(8, 0);
    seeds.push_back({"nine_tokens", SourceWithStream(0, 3, 3, 36, nine.Bytes())});

    // A stream shorter than the picture, and one longer.
    LzTokenWriter short_;
    short_.Literal({0xAA, 0xBB, 0xCC});
    short_.Reference(1, 2);
    seeds.push_back({"short_stream", SourceWithStream(0, 4, 4, 16, short_.Bytes())});
    seeds.push_back({"long_stream", SourceWithStream(0, 2, 1, 16, short_.Bytes())});
    return seeds;
}

std::vector<Seed> PalettedSeeds() {
    std::vector<Seed> seeds;
    PalettedPicture natural = QuantizedPicture(NaturalPicture(16, 16, 4));
    seeds.push_back({"natural_16x16", PalettedSource(16, 16, natural)});
    seeds.push_back({"natural_16x16_literals", PalettedSource(16, 16, natural, LzStyle::LiteralsOnly)});

    // Two entries, one half transparent, and an index past the palette.
    PalettedPicture small{{0x00, 0x00, 0xFF, 0x80, 0xFF, 0x00, 0x00, 0xFF}, {0x01, 0x00, 0x05, 0x01}};
    seeds.push_back({"two_entries", PalettedSource(2, 2, small, LzStyle::LiteralsOnly)});
    seeds.push_back({"trailing_bytes",
                     PalettedSourceFromData(2, 2, PalettedData(small, Bytes{9, 8, 7, 6, 5}), LzStyle::LiteralsOnly)});

    // Every index of a full palette.
    PalettedPicture full;
    for (unsigned k = 0; k < 256; ++k) {
        full.palette.insert(full.palette.end(), {static_cast<std::uint8_t>(k), static_cast<std::uint8_t>(255 - k),
                                                 static_cast<std::uint8_t>(k * 7), static_cast<std::uint8_t>(k)});
        full.indexes.push_back(static_cast<std::uint8_t>(k));
    }
    seeds.push_back({"full_palette", PalettedSource(16, 16, full)});
    seeds.push_back({"empty_palette", PalettedSource(1, 1, PalettedPicture{{}, {0}}, LzStyle::LiteralsOnly)});
    seeds.push_back({"no_pixels", PalettedSourceFromData(0, 0, Bytes{0, 0}, LzStyle::LiteralsOnly)});
    return seeds;
}

std::vector<std::vector<CompositePart>> CompositeLayouts() {
    std::vector<std::vector<CompositePart>> layouts;
    layouts.push_back({CompositePart{4, 2, {SolidBlock(1, 0, 2, 2, 0x80402010)}}});
    // The worked example: parts of 10 × 5 and 8 × 3.
    layouts.push_back({CompositePart{10, 5, {PictureBlock(0, 0, 10, 5, 1)}},
                       CompositePart{8, 3, {PictureBlock(2, 1, 3, 2, 2), SolidBlock(0, 0, 1, 1, 0xFF00FF00)}}});
    // Empty entries of both kinds between used parts, one used part with no
    // blocks, overlapping blocks.
    CompositePart zeroOffset{6, 6, {SolidBlock(0, 0, 6, 6, 0x11111111)}, EntryKind::ZeroOffset};
    CompositePart zeroSize{6, 6, {SolidBlock(0, 0, 6, 6, 0x22222222)}, EntryKind::ZeroSize};
    layouts.push_back({CompositePart{3, 2, {SolidBlock(0, 0, 3, 2, 0xFF0000FF)}}, zeroOffset, zeroSize,
                       CompositePart{5, 2, {}},
                       CompositePart{5, 3, {SolidBlock(0, 0, 4, 3, 0xFFFF0000), SolidBlock(2, 1, 3, 2, 0x7F00FF00)}}});
    layouts.push_back({});  // no parts: a picture of 0 × 0
    return layouts;
}

std::vector<Seed> CompositeSeeds() {
    std::vector<Seed> seeds;
    std::vector<std::vector<CompositePart>> layouts = CompositeLayouts();
    for (std::size_t k = 0; k < layouts.size(); ++k) {
        Bytes data = CompositeData(layouts[k]).data;
        CompositeOptions options;
        options.regionCount = static_cast<std::uint32_t>(k % 4);
        seeds.push_back({"source_" + std::to_string(k), CompositeSource(data, options)});
        // The unpacked form that the target wraps itself: region count byte, data.
        Bytes wrapped{static_cast<std::uint8_t>(k % 2)};
        wrapped.insert(wrapped.end(), data.begin(), data.end());
        seeds.push_back({"data_" + std::to_string(k), wrapped});
    }
    return seeds;
}

std::vector<Seed> ConvertSeeds() {
    std::vector<Seed> seeds;
    Bytes fullColour = FullColourSource(12, 9, NaturalPicture(12, 9, 5));
    seeds.push_back({"full_colour", fullColour});
    // An odd length goes to PNG, an even one to BMP.
    Bytes oddFullColour = fullColour;
    if (oddFullColour.size() % 2 == 0) oddFullColour.push_back(0);
    seeds.push_back({"full_colour_png", oddFullColour});
    seeds.push_back({"paletted", PalettedSource(10, 10, QuantizedPicture(NaturalPicture(10, 10, 6)))});
    seeds.push_back({"composite", CompositeSource(CompositeData(CompositeLayouts()[1]).data)});
    seeds.push_back({"unknown_type", SourceWithStream(3, 1, 1, 4, {0x01, 1, 2, 3})});
    seeds.push_back({"empty", {}});
    return seeds;
}

// The cuts target's source form: region count, canvas width and height,
// the regions, then unpacked data; and a sidecar's text.
std::vector<Seed> CutsSeeds() {
    std::vector<Seed> seeds;
    std::vector<std::vector<CompositePart>> layouts = CompositeLayouts();
    for (std::size_t k = 0; k < layouts.size() && k < 3; ++k) {
        std::vector<CompositeRegionBox> regions = RegionsForParts(layouts[k], 64);
        regions.resize(std::min<std::size_t>(regions.size(), 7));
        Bytes seed{static_cast<std::uint8_t>(regions.size())};
        AppendU16(seed, 64);
        AppendU16(seed, 48);
        for (const CompositeRegionBox& region : regions) {
            for (std::int32_t value : region) AppendU32(seed, static_cast<std::uint32_t>(value));
        }
        Bytes data = CompositeData(layouts[k]).data;
        seed.insert(seed.end(), data.begin(), data.end());
        seeds.push_back({"source_" + std::to_string(k), seed});
    }
    const char sidecar[] =
        "{\"format\": 1, \"type\": 2, \"canvas\": {\"width\": 8, \"height\": 8},\n"
        " \"stream\": {\"packedLength\": 0, \"unpackedSize\": 12}, \"partCount\": 1, \"countTail\": \"\",\n"
        " \"regions\": [{\"region\": 0, \"x1\": 0, \"y1\": 0, \"x2\": 7, \"y2\": 7, \"originX\": 0, \"originY\": 0}],\n"
        " \"parts\": [{\"entry\": 0, \"offset\": 0, \"size\": 0, \"used\": false}],\n"
        " \"gaps\": [{\"offset\": 4, \"bytes\": \"0102030405060708\"}], \"warnings\": [\"\\u00e9\"]}\n";
    seeds.push_back({"sidecar", Bytes(sidecar, sidecar + sizeof sidecar - 1)});
    return seeds;
}

// The images target: images that read, the hostile ones, and a sidecar
// with a part whose block takes the image's pixels.
std::vector<Seed> ImagesSeeds() {
    std::vector<Seed> seeds;
    seeds.push_back({"rgba_2x1.png",
                     PngFromChunks({PngChunk("IHDR", PngHeader(2, 1, 8, 6)),
                                    PngChunk("IDAT", Deflated({0, 1, 2, 3, 255, 4, 5, 6, 0})), PngChunk("IEND", {})})});
    seeds.push_back(
        {"palette_3x1.png",
         PngFromChunks({PngChunk("IHDR", PngHeader(3, 1, 4, 3)), PngChunk("PLTE", {1, 2, 3, 4, 5, 6}),
                        PngChunk("tRNS", {0}), PngChunk("IDAT", Deflated({0, 0x01, 0x00})), PngChunk("IEND", {})})});
    seeds.push_back(
        {"interlaced_3x3.png", PngFromChunks({PngChunk("IHDR", PngHeader(3, 3, 8, 0, 1)),
                                              PngChunk("IDAT", Deflated(Bytes(16, 0))), PngChunk("IEND", {})})});
    Bytes bmp{'B', 'M'};
    AppendU32(bmp, 54 + 8);
    AppendU32(bmp, 0);
    AppendU32(bmp, 54);
    AppendU32(bmp, 40);
    AppendU32(bmp, 2);
    AppendU32(bmp, 0xFFFFFFFFu);  // one row, top down
    AppendU16(bmp, 1);
    AppendU16(bmp, 32);
    bmp.resize(54, 0);
    bmp.insert(bmp.end(), {1, 2, 3, 4, 5, 6, 7, 8});
    seeds.push_back({"top_down_32.bmp", bmp});
    for (const HostileImage& image : HostileImages()) seeds.push_back({"hostile_" + image.name, image.file});
    const char sidecar[] =
        "\xEF\xBB\xBF{\"format\": 1, \"type\": 2, \"canvas\": {\"width\": 2, \"height\": 2},\n"
        " \"stream\": {\"packedLength\": 0, \"unpackedSize\": 230}, \"partCount\": 1, \"countTail\": \"\",\n"
        " \"regions\": [{\"region\": 0, \"x1\": 0, \"y1\": 0, \"x2\": 1, \"y2\": 1, \"originX\": 0, \"originY\": 0}],\n"
        " \"parts\": [{\"entry\": 0, \"offset\": 12, \"size\": 218, \"used\": true, \"image\": null,\n"
        "   \"alphaAllZero\": false, \"width\": 2, \"height\": 2, \"field0\": 1, \"values\": [0, 0, 0, 0, 0, 0],\n"
        "   \"tail\": \"\", \"blocks\": [{\"x\": 0, \"y\": 0, \"width\": 1, \"height\": 2, \"field4\": 0, \"tail\": "
        "\"\",\n"
        "   \"pixels\": \"0102030405060708\"}]}],\n"
        " \"gaps\": [{\"offset\": 4, \"bytes\": \"0000000000000000\"}], \"warnings\": []}\n";
    seeds.push_back({"sidecar", Bytes(sidecar, sidecar + sizeof sidecar - 1)});
    return seeds;
}

// The deflate target's form: a byte of coder and repeat, then the bytes.
std::vector<Seed> DeflateSeeds() {
    std::vector<Seed> seeds;
    auto seed = [&](const std::string& name, std::uint8_t form, const Bytes& bytes) {
        Bytes input{form};
        input.insert(input.end(), bytes.begin(), bytes.end());
        seeds.push_back({name, input});
    };
    const Bytes picture = NaturalPicture(64, 32, 4);
    // Bit 0: the matcher (0) or the literal coder (1); bits 1 to 3: 2^n
    // repeats of the rest.
    seed("matcher_picture", 0x00, picture);
    seed("literals_picture", 0x01, picture);
    seed("matcher_picture_repeated", 0x0E, picture);
    seed("matcher_zeros", 0x08, Bytes(4096, 0));
    seed("literals_one_byte", 0x01, Bytes{7});
    seed("matcher_one_byte", 0x00, Bytes{7});
    return seeds;
}

void WriteSeeds(const std::string& folder, const std::vector<Seed>& seeds) {
    std::filesystem::create_directories(folder);
    for (const Seed& seed : seeds) WriteBytes(folder + "/" + seed.name, seed.bytes);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s CORPUS_FOLDER\n", argv[0]);
        return 2;
    }
    std::string root = argv[1];
    WriteSeeds(root + "/full_colour", FullColourSeeds());
    WriteSeeds(root + "/paletted", PalettedSeeds());
    WriteSeeds(root + "/composite", CompositeSeeds());
    WriteSeeds(root + "/convert", ConvertSeeds());
    // The way back starts from whole sources of every type.
    std::vector<Seed> encode;
    for (const auto& [prefix, seeds] :
         {std::pair{"full_colour_", FullColourSeeds()}, std::pair{"paletted_", PalettedSeeds()},
          std::pair{"composite_", CompositeSeeds()}}) {
        for (const Seed& seed : seeds) {
            if (!seed.bytes.empty() && seed.bytes[0] <= 2 && seed.name.rfind("data_", 0) != 0) {
                encode.push_back({prefix + seed.name, seed.bytes});
            }
        }
    }
    WriteSeeds(root + "/encode", encode);
    WriteSeeds(root + "/cuts", CutsSeeds());
    WriteSeeds(root + "/images", ImagesSeeds());
    WriteSeeds(root + "/deflate", DeflateSeeds());
    return 0;
}
