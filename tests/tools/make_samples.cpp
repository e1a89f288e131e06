// Writes the bundled sample sources into the folder given (samples/ of the
// project): small, good-looking pictures of each source type, made by our own
// encoder. Run by hand when the samples change; the results are committed.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>

#include "tests/support/composite_builder.h"
#include "tests/support/paletted_builder.h"
#include "tests/support/source_builder.h"
#include "tests/support/test_files.h"

namespace {

// A round badge: a natural picture in 252 colours inside a disc whose rim
// fades out in three steps of alpha, transparent outside.
Bytes PalettedBadge(std::uint16_t size) {
    PalettedPicture picture = QuantizedPicture(NaturalPicture(size, size, 5));
    constexpr std::uint8_t kClear = 252;
    picture.palette.insert(picture.palette.end(), {0, 0, 0, 0});
    for (std::uint8_t alpha : {std::uint8_t{0xC0}, std::uint8_t{0x80}, std::uint8_t{0x40}})
        picture.palette.insert(picture.palette.end(), {60, 30, 20, alpha});
    double centre = (size - 1) / 2.0;
    double radius = size / 2.0 - 1;
    for (std::uint32_t y = 0; y < size; ++y) {
        for (std::uint32_t x = 0; x < size; ++x) {
            double outside = std::hypot(x - centre, y - centre) - (radius - 3);
            std::uint8_t& index = picture.indexes[std::size_t{y} * size + x];
            if (outside >= 3) {
                index = kClear;
            } else if (outside > 0) {
                index = static_cast<std::uint8_t>(kClear + 1 + static_cast<int>(outside));
            }
        }
    }
    return PalettedSource(size, size, picture);
}

// `width` × `height` pixels of `bgr` from (left, top), opaque.
CompositeBlock Tile(const Bytes& bgr, std::uint32_t pictureWidth, std::uint16_t left, std::uint16_t top,
                    std::uint16_t width, std::uint16_t height) {
    CompositeBlock block{left, top, width, height, {}};
    for (std::size_t y = top; y < std::size_t{top} + height; ++y) {
        for (std::size_t x = left; x < std::size_t{left} + width; ++x) {
            const std::uint8_t* p = &bgr[(y * pictureWidth + x) * 3];
            block.pixels.insert(block.pixels.end(), {p[0], p[1], p[2], 0xFF});
        }
    }
    return block;
}

// A shaded disc, transparent around it, with a soft edge.
CompositeBlock Disc(std::uint16_t x, std::uint16_t y, std::uint16_t size, std::uint8_t blue, std::uint8_t green,
                    std::uint8_t red) {
    CompositeBlock block{x, y, size, size, {}};
    double centre = (size - 1) / 2.0;
    double radius = size / 2.0;
    for (std::uint32_t row = 0; row < size; ++row) {
        for (std::uint32_t column = 0; column < size; ++column) {
            double d = std::hypot(column - centre, row - centre);
            double light = 1.0 - 0.5 * std::hypot(column - centre * 0.6, row - centre * 0.6) / size;
            double edge = std::fmin(std::fmax(radius - d, 0.0), 1.0);
            block.pixels.insert(block.pixels.end(), {std::uint8_t(blue * light), std::uint8_t(green * light),
                                                     std::uint8_t(red * light), std::uint8_t(255 * edge)});
        }
    }
    return block;
}

// A caption bar: a horizontal gradient, slightly see-through.
CompositeBlock Bar(std::uint16_t x, std::uint16_t y, std::uint16_t width, std::uint16_t height) {
    CompositeBlock block{x, y, width, height, {}};
    for (std::uint32_t row = 0; row < height; ++row) {
        for (std::uint32_t column = 0; column < width; ++column) {
            auto shade = std::uint8_t(60 + 150 * column / std::max<std::uint32_t>(width - 1, 1));
            block.pixels.insert(block.pixels.end(), {shade, std::uint8_t(40 + row * 4), 30, 0xC0});
        }
    }
    return block;
}

// A 128 × 128 scene of three parts: a landscape in four tiles, a band of
// sprites that overlap, and a caption bar narrower than the picture.
Bytes CompositeScene() {
    Bytes landscape = NaturalPicture(128, 64, 9);
    std::vector<CompositePart> parts = {
        {128,
         64,
         {Tile(landscape, 128, 0, 0, 64, 32), Tile(landscape, 128, 64, 0, 64, 32), Tile(landscape, 128, 0, 32, 64, 32),
          Tile(landscape, 128, 64, 32, 64, 32)}},
        {96, 40, {PictureBlock(4, 4, 44, 32, 12), Disc(34, 2, 36, 40, 90, 220), Disc(70, 10, 24, 200, 120, 40)}},
        {112, 24, {Bar(4, 4, 104, 16)}},
    };
    return CompositeSource(CompositeData(parts).data, CompositeOptions{128, 128, 1, 0x5A, LzStyle::Compressed});
}

// The opaque pixels of `bgra` (width × height, top row first) in 8-pixel
// tiles of `tileWidth` × `tileHeight`, as game files cut their parts.
std::vector<CompositeBlock> Tiles(const Bytes& bgra, std::uint16_t width, std::uint16_t height, std::uint16_t tileWidth,
                                  std::uint16_t tileHeight) {
    std::vector<CompositeBlock> tiles;
    for (std::uint16_t top = 0; top < height; top = std::uint16_t(top + tileHeight)) {
        for (std::uint16_t left = 0; left < width; left = std::uint16_t(left + tileWidth)) {
            CompositeBlock tile{left, top, tileWidth, tileHeight, {}};
            for (std::size_t y = top; y < std::size_t{top} + tileHeight; ++y) {
                const std::uint8_t* row = &bgra[(y * width + left) * 4];
                tile.pixels.insert(tile.pixels.end(), row, row + std::size_t{tileWidth} * 4);
            }
            tiles.push_back(std::move(tile));
        }
    }
    return tiles;
}

// A round face on a soft background, 96 × 96, opaque: the base every
// expression is drawn over.
Bytes FaceBase() {
    constexpr int kSide = 96;
    Bytes bgr = NaturalPicture(kSide, kSide, 21);
    Bytes bgra;
    for (int y = 0; y < kSide; ++y) {
        for (int x = 0; x < kSide; ++x) {
            const std::uint8_t* p = &bgr[std::size_t(y * kSide + x) * 3];
            double d = std::hypot(x - 47.5, y - 50.0);
            double skin = std::fmin(std::fmax(36.0 - d, 0.0), 1.0);
            double shade = 1.0 - 0.4 * std::hypot(x - 38.0, y - 40.0) / 48.0;
            auto mix = [&](double face, std::uint8_t back) {
                return std::uint8_t(face * shade * skin + back * 0.5 * (1 - skin));
            };
            bgra.insert(bgra.end(), {mix(150, p[0]), mix(190, p[1]), mix(240, p[2]), 0xFF});
        }
    }
    return bgra;
}

// An expression of 32 × 16 pixels: two eyes and a mouth, transparent around
// them with soft edges. `eyes` is their height in pixels (1: closed), `mouth`
// the mouth's curve (positive: a smile, negative: open in surprise).
Bytes Expression(double eyes, double mouth) {
    constexpr int kWidth = 32, kHeight = 16;
    Bytes bgra;
    for (int y = 0; y < kHeight; ++y) {
        for (int x = 0; x < kWidth; ++x) {
            double eye = std::fmin(std::hypot((x - 8.5) / 3.0, (y - 4.0) / (eyes / 2)),
                                   std::hypot((x - 23.5) / 3.0, (y - 4.0) / (eyes / 2)));
            double mouthY = mouth >= 0 ? 11.0 + mouth - mouth * std::pow((x - 15.5) / 8.0, 2) : 12.0;
            double lip = mouth >= 0 ? std::fabs(y - mouthY) / 1.2 + (std::fabs(x - 15.5) > 8 ? 9 : 0)
                                    : std::hypot((x - 15.5) / 3.0, (y - 12.0) / 2.5);
            double ink =
                std::fmax(std::fmin(std::fmax(1.5 - eye, 0.0), 1.0), std::fmin(std::fmax(1.5 - lip, 0.0), 1.0));
            bool isEye = eye < lip;
            bgra.insert(bgra.end(), {std::uint8_t(isEye ? 60 : 70), std::uint8_t(isEye ? 40 : 50),
                                     std::uint8_t(isEye ? 30 : 160), std::uint8_t(255 * ink)});
        }
    }
    return bgra;
}

// A 96 × 96 face sheet as a game stores one: a base and three expressions of
// 32 × 16 on the base's face, each its own region and part, all cut into
// tiles on an 8-pixel grid; region 4 shows the same part as region 1 (an
// alias in the index), as games give one picture several numbers.
Bytes CompositeFaces() {
    CompositePart alias;
    alias.aliasOf = 1;
    std::vector<CompositePart> parts = {
        {96, 96, Tiles(FaceBase(), 96, 96, 32, 16)},
        {32, 16, Tiles(Expression(5, 2), 32, 16, 32, 8)},
        {32, 16, Tiles(Expression(1, 2), 32, 16, 32, 8)},
        {32, 16, Tiles(Expression(7, -1), 32, 16, 32, 8)},
        alias,
    };
    CompositeOptions options;
    options.width = 96;
    options.height = 96;
    options.regions = {{0, 0, 95, 95, 0, 0},
                       {32, 44, 63, 59, 48, 52},
                       {32, 44, 63, 59, 48, 52},
                       {32, 44, 63, 59, 48, 52},
                       {32, 44, 63, 59, 48, 52}};
    options.packedLength = true;
    return CompositeSource(CompositeData(parts, UnreadFields::AsInGames).data, options);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s FOLDER\n", argv[0]);
        return 2;
    }
    std::string folder = argv[1];
    WriteBytes(folder + "/fullcolour_landscape.g00", FullColourSource(160, 120, NaturalPicture(160, 120, 7)));
    WriteBytes(folder + "/fullcolour_badge.g00", FullColourSource(64, 64, NaturalPicture(64, 64, 3)));
    WriteBytes(folder + "/paletted_badge.g00", PalettedBadge(96));
    WriteBytes(folder + "/composite_scene.g00", CompositeScene());
    WriteBytes(folder + "/composite_faces.g00", CompositeFaces());
    return 0;
}
