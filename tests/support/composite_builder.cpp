#include "tests/support/composite_builder.h"

#include <algorithm>
#include <cstring>
#include <utility>

namespace {

// Bytes no decoder reads, filled so that reading them by mistake shows.
void AppendFiller(Bytes& bytes, std::size_t count, std::uint8_t seed) {
    for (std::size_t k = 0; k < count; ++k) bytes.push_back(static_cast<std::uint8_t>(seed + 37 * k));
}

void SetU32(Bytes& bytes, std::size_t offset, std::uint32_t value) {
    for (int k = 0; k < 4; ++k) bytes.at(offset + k) = static_cast<std::uint8_t>(value >> (8 * k));
}

}  // namespace

CompositePart Part(std::uint32_t width, std::uint32_t height, std::vector<CompositeBlock> blocks, EntryKind entry) {
    CompositePart part;
    part.width = width;
    part.height = height;
    part.blocks = std::move(blocks);
    part.entry = entry;
    return part;
}

CompositeLayout CompositeData(const std::vector<CompositePart>& parts, UnreadFields unread) {
    CompositeLayout layout;
    Bytes& data = layout.data;
    // The part count as a 32-bit little-endian value, then the index.
    data.resize(4 + 8 * parts.size(), 0);
    SetU32(data, 0, static_cast<std::uint32_t>(parts.size()));
    bool pattern = unread == UnreadFields::Pattern;
    auto filler = [&](std::size_t count, std::uint8_t seed) {
        if (pattern) {
            AppendFiller(data, count, seed);
        } else {
            data.resize(data.size() + count, 0);
        }
    };

    for (std::size_t p = 0; p < parts.size(); ++p) {
        const CompositePart& part = parts[p];
        std::size_t entry = IndexEntryOffset(p);
        if (part.aliasOf >= 0) {
            auto target = static_cast<std::size_t>(part.aliasOf);
            layout.partOffsets.push_back(layout.partOffsets.at(target));
            layout.blockOffsets.push_back(layout.blockOffsets.at(target));
            std::memcpy(&data.at(entry), &data.at(IndexEntryOffset(target)), 8);
            continue;
        }
        std::size_t start = data.size();
        layout.partOffsets.push_back(start);
        layout.blockOffsets.emplace_back();

        if (pattern) {
            AppendFiller(data, 2, 0x11);
        } else {
            AppendU16(data, 1);
        }
        AppendU16(data, static_cast<std::uint16_t>(part.blocks.size()));
        filler(24, 0x22);
        AppendU32(data, part.width);
        AppendU32(data, part.height);
        filler(80, 0x33);
        for (const CompositeBlock& block : part.blocks) {
            layout.blockOffsets.back().push_back(data.size());
            AppendU16(data, block.x);
            AppendU16(data, block.y);
            filler(2, 0x44);
            AppendU16(data, block.width);
            AppendU16(data, block.height);
            filler(82, 0x55);
            data.insert(data.end(), block.pixels.begin(), block.pixels.end());
        }

        std::size_t size = data.size() - start;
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
    if (options.regions.empty()) {
        AppendU32(source, options.regionCount);
        AppendFiller(source, 24 * std::size_t{options.regionCount}, options.regionFill);
    } else {
        AppendU32(source, static_cast<std::uint32_t>(options.regions.size()));
        for (const CompositeRegionBox& region : options.regions) {
            for (std::int32_t value : region) AppendU32(source, static_cast<std::uint32_t>(value));
        }
    }
    Bytes stream = EncodeByteLz(data.data(), data.size(), options.style);
    AppendU32(source, options.packedLength ? static_cast<std::uint32_t>(stream.size() + 8) : 0);
    AppendU32(source, static_cast<std::uint32_t>(data.size()));
    source.insert(source.end(), stream.begin(), stream.end());
    return source;
}

std::vector<CompositeRegionBox> RegionsForParts(const std::vector<CompositePart>& parts, std::uint32_t canvasWidth,
                                                std::uint32_t* canvasHeight) {
    std::vector<CompositeRegionBox> regions;
    std::int32_t x = 0;
    std::int32_t y = 0;
    std::int32_t rowHeight = 0;
    for (const CompositePart& entry : parts) {
        const CompositePart& part = entry.aliasOf >= 0 ? parts.at(static_cast<std::size_t>(entry.aliasOf)) : entry;
        auto width = static_cast<std::int32_t>(part.width);
        auto height = static_cast<std::int32_t>(part.height);
        if (x > 0 && x + width > static_cast<std::int32_t>(canvasWidth)) {
            x = 0;
            y += rowHeight;
            rowHeight = 0;
        }
        regions.push_back({x, y, x + width - 1, y + height - 1, x, y});
        x += width;
        rowHeight = std::max(rowHeight, height);
    }
    if (canvasHeight != nullptr) *canvasHeight = static_cast<std::uint32_t>(y + rowHeight);
    return regions;
}

CompositePicture CompositeImage(const std::vector<CompositePart>& parts) {
    CompositePicture picture;
    for (const CompositePart& entry : parts) {
        const CompositePart& part = entry.aliasOf >= 0 ? parts.at(static_cast<std::size_t>(entry.aliasOf)) : entry;
        if (part.entry != EntryKind::Used) continue;
        picture.width = std::max(picture.width, part.width);
        picture.height += part.height;
    }
    // Composed top row first, then turned bottom-up.
    std::size_t rowBytes = std::size_t{picture.width} * 4;
    Bytes topDown(rowBytes * picture.height, 0);
    std::size_t top = 0;
    for (const CompositePart& entry : parts) {
        const CompositePart& part = entry.aliasOf >= 0 ? parts.at(static_cast<std::size_t>(entry.aliasOf)) : entry;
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

CompositePicture CompositeCutImage(const CompositePart& part) {
    CompositePicture picture{part.width, part.height, Bytes(std::size_t{part.width} * part.height * 4, 0)};
    for (const CompositeBlock& block : part.blocks) {
        for (std::size_t row = 0; row < block.height; ++row) {
            for (std::size_t column = 0; column < block.width; ++column) {
                std::size_t x = block.x + column;
                std::size_t y = block.y + row;
                if (x >= part.width || y >= part.height) continue;
                std::memcpy(&picture.pixels[((part.height - 1 - y) * part.width + x) * 4],
                            &block.pixels[(row * block.width + column) * 4], 4);
            }
        }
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
