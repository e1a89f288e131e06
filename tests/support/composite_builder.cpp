#include "tests/support/composite_builder.h"

#include <algorithm>
#include <cstring>

namespace {

// Bytes no decoder reads, filled so that reading them by mistake shows.
void AppendFiller(Bytes& bytes, std::size_t count, std::uint8_t seed) {
    for (std::size_t k = 0; k < count; ++k) bytes.push_back(static_cast<std::uint8_t>(seed + 37 * k));
}

void SetU32(Bytes& bytes, std::size_t offset, std::uint32_t value) {
    for (int k = 0; k < 4; ++k) bytes.at(offset + k) = static_cast<std::uint8_t>(value >> (8 * k));
}

}  // namespace

CompositeLayout CompositeData(const std::vector<CompositePart>& parts) {
    CompositeLayout layout;
    Bytes& data = layout.data;
    data.push_back(static_cast<std::uint8_t>(parts.size()));
    data.insert(data.end(), {0, 0, 0});
    data.resize(data.size() + 8 * parts.size(), 0);

    for (std::size_t p = 0; p < parts.size(); ++p) {
        const CompositePart& part = parts[p];
        std::size_t start = data.size();
        layout.partOffsets.push_back(start);
        layout.blockOffsets.emplace_back();

        AppendFiller(data, 2, 0x11);
        AppendU16(data, static_cast<std::uint16_t>(part.blocks.size()));
        AppendFiller(data, 24, 0x22);
        AppendU32(data, part.width);
        AppendU32(data, part.height);
        AppendFiller(data, 80, 0x33);
        for (const CompositeBlock& block : part.blocks) {
            layout.blockOffsets.back().push_back(data.size());
            AppendU16(data, block.x);
            AppendU16(data, block.y);
            AppendFiller(data, 2, 0x44);
            AppendU16(data, block.width);
            AppendU16(data, block.height);
            AppendFiller(data, 82, 0x55);
            data.insert(data.end(), block.pixels.begin(), block.pixels.end());
        }

        std::size_t size = data.size() - start;
        std::size_t entry = IndexEntryOffset(p);
        SetU32(data, entry, part.entry == EntryKind::ZeroOffset ? 0 : static_cast<std::uint32_t>(start));
        SetU32(data, entry + 4, part.entry == EntryKind::ZeroSize ? 0 : static_cast<std::uint32_t>(size));
    }
    return layout;
}

Bytes CompositeSource(const Bytes& data, const CompositeOptions& options) {
    Bytes source;
    source.push_back(2);
    AppendU16(source, options.width);
    AppendU16(source, options.height);
    AppendU32(source, options.regionCount);
    AppendFiller(source, 24 * std::size_t{options.regionCount}, options.regionFill);
    AppendU32(source, 0);
    AppendU32(source, static_cast<std::uint32_t>(data.size()));
    Bytes stream = EncodeByteLz(data.data(), data.size(), options.style);
    source.insert(source.end(), stream.begin(), stream.end());
    return source;
}

CompositePicture CompositeImage(const std::vector<CompositePart>& parts) {
    CompositePicture picture;
    for (const CompositePart& part : parts) {
        if (part.entry != EntryKind::Used) continue;
        picture.width = std::max(picture.width, part.width);
        picture.height += part.height;
    }
    // Composed top row first, then turned bottom-up.
    std::size_t rowBytes = std::size_t{picture.width} * 4;
    Bytes topDown(rowBytes * picture.height, 0);
    std::size_t top = 0;
    for (const CompositePart& part : parts) {
        if (part.entry != EntryKind::Used) continue;
        for (const CompositeBlock& block : part.blocks) {
            for (std::size_t row = 0; row < block.height; ++row) {
                for (std::size_t column = 0; column < block.width; ++column) {
                    std::size_t to = (top + block.y + row) * rowBytes + (block.x + column) * 4;
                    std::memcpy(&topDown.at(to), &block.pixels.at((row * block.width + column) * 4), 4);
                }
            }
        }
        top += part.height;
    }
    picture.pixels.resize(topDown.size());
    for (std::size_t row = 0; row < picture.height; ++row) {
        std::memcpy(&picture.pixels[(picture.height - 1 - row) * rowBytes], &topDown[row * rowBytes], rowBytes);
    }
    return picture;
}

CompositeBlock SolidBlock(std::uint16_t x, std::uint16_t y, std::uint16_t width, std::uint16_t height,
                          std::uint32_t bgra) {
    CompositeBlock block{x, y, width, height, {}};
    for (std::size_t k = 0; k < std::size_t{width} * height; ++k) AppendU32(block.pixels, bgra);
    return block;
}

CompositeBlock PictureBlock(std::uint16_t x, std::uint16_t y, std::uint16_t width, std::uint16_t height,
                            std::uint32_t seed) {
    CompositeBlock block{x, y, width, height, {}};
    Bytes bgr = NaturalPicture(width, height, seed);
    for (std::size_t row = 0; row < height; ++row) {
        for (std::size_t column = 0; column < width; ++column) {
            std::size_t edge = std::min({row, column, height - 1 - row, width - 1 - column});
            auto alpha = static_cast<std::uint8_t>(std::min<std::size_t>(255, 64 + edge * 48));
            const std::uint8_t* p = &bgr[(row * width + column) * 3];
            block.pixels.insert(block.pixels.end(), {p[0], p[1], p[2], alpha});
        }
    }
    return block;
}
