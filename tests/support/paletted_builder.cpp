/*
 * Lays out palette, indexes and their count as the plain data of a type-1 source, packs that data,
 * and separately works out the picture it should decode to. The expected image comes straight from
 * the palette and indexes, never from the packed stream, so a decoder can be checked against it.
 */
#include "tests/support/paletted_builder.h"

#include <cstring>

Bytes PalettedData(const PalettedPicture& picture, const Bytes& trailing) {
    Bytes data;
    AppendU16(data, static_cast<std::uint16_t>(picture.palette.size() / 4));
    data.insert(data.end(), picture.palette.begin(), picture.palette.end());
    data.insert(data.end(), picture.indexes.begin(), picture.indexes.end());
    data.insert(data.end(), trailing.begin(), trailing.end());
    return data;
}

Bytes PalettedSourceFromData(std::uint16_t width, std::uint16_t height, const Bytes& data, LzStyle style) {
    Bytes stream = EncodeByteLz(data.data(), data.size(), style);
    // The declared size is taken from `data` itself, so hand-damaged data still gets a header that
    // agrees with its length.
    return SourceWithStream(1, width, height, static_cast<std::uint32_t>(data.size()), stream);
}

Bytes PalettedSource(std::uint16_t width, std::uint16_t height, const PalettedPicture& picture, LzStyle style) {
    return PalettedSourceFromData(width, height, PalettedData(picture), style);
}

Bytes PalettedImage(std::uint16_t width, std::uint16_t height, const PalettedPicture& picture) {
    std::size_t paletteCount = picture.palette.size() / 4;
    Bytes image(std::size_t{width} * height * 4, 0);
    for (std::size_t row = 0; row < height; ++row) {
        std::size_t target = (height - 1 - row) * std::size_t{width} * 4;
        for (std::size_t x = 0; x < width; ++x) {
            // `at` throws when there are fewer indexes than pixels.
            std::size_t index = picture.indexes.at(row * width + x);
            // The image starts zeroed, so skipping an index past the palette leaves transparent
            // black.
            if (index < paletteCount) std::memcpy(&image[target + x * 4], &picture.palette[index * 4], 4);
        }
    }
    return image;
}

PalettedPicture QuantizedPicture(const Bytes& bgr) {
    constexpr unsigned kBlue = 6;
    constexpr unsigned kGreen = 7;
    constexpr unsigned kRed = 6;
    // The result stays below `levels`: 255 with 6 levels gives 1530 / 256 = 5, which `shade` turns
    // back into 255.
    auto level = [](unsigned value, unsigned levels) { return (value * levels) / 256; };
    auto shade = [](unsigned step, unsigned levels) { return static_cast<std::uint8_t>(step * 255 / (levels - 1)); };

    PalettedPicture picture;
    // Blue varies fastest, then green, then red. The index formula below relies on this order:
    // white is (5 * 7 + 6) * 6 + 5 = 251, the last entry.
    for (unsigned r = 0; r < kRed; ++r) {
        for (unsigned g = 0; g < kGreen; ++g) {
            for (unsigned b = 0; b < kBlue; ++b) {
                picture.palette.insert(picture.palette.end(),
                                       {shade(b, kBlue), shade(g, kGreen), shade(r, kRed), 0xFF});
            }
        }
    }
    for (std::size_t i = 0; i + 2 < bgr.size(); i += 3) {
        unsigned index = (level(bgr[i + 2], kRed) * kGreen + level(bgr[i + 1], kGreen)) * kBlue + level(bgr[i], kBlue);
        picture.indexes.push_back(static_cast<std::uint8_t>(index));
    }
    return picture;
}
