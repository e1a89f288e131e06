#include "tests/support/source_builder.h"

#include <algorithm>
#include <cmath>

void AppendU16(Bytes& bytes, std::uint16_t value) {
    bytes.push_back(static_cast<std::uint8_t>(value));
    bytes.push_back(static_cast<std::uint8_t>(value >> 8));
}

void AppendU32(Bytes& bytes, std::uint32_t value) {
    for (int shift = 0; shift < 32; shift += 8) bytes.push_back(static_cast<std::uint8_t>(value >> shift));
}

Bytes SourceWithStream(std::uint8_t type, std::uint16_t width, std::uint16_t height, std::uint32_t unpackedSize,
                       const Bytes& stream) {
    Bytes source;
    source.push_back(type);
    AppendU16(source, width);
    AppendU16(source, height);
    AppendU32(source, 0);
    AppendU32(source, unpackedSize);
    source.insert(source.end(), stream.begin(), stream.end());
    return source;
}

Bytes FullColourSource(std::uint16_t width, std::uint16_t height, const Bytes& bgr, LzStyle style) {
    std::size_t pixels = std::size_t{width} * height;
    Bytes stream = EncodePixelLz(bgr.data(), pixels, style);
    return SourceWithStream(0, width, height, static_cast<std::uint32_t>(pixels * 4), stream);
}

Bytes BottomUpOpaque(std::uint16_t width, std::uint16_t height, const Bytes& bgr) {
    Bytes image(std::size_t{width} * height * 4);
    for (std::size_t row = 0; row < height; ++row) {
        std::size_t target = (height - 1 - row) * std::size_t{width} * 4;
        for (std::size_t x = 0; x < width; ++x) {
            const std::uint8_t* from = &bgr[(row * width + x) * 3];
            std::uint8_t* to = &image[target + x * 4];
            to[0] = from[0];
            to[1] = from[1];
            to[2] = from[2];
            to[3] = 0xFF;
        }
    }
    return image;
}

Bytes NaturalPicture(std::uint32_t width, std::uint32_t height, std::uint32_t seed) {
    Bytes picture(std::size_t{width} * height * 3);
    std::uint32_t state = seed * 2654435761u + 1;
    auto random = [&state] {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        return state;
    };
    // A few flat discs and bars with hard edges over a sky-like gradient.
    struct Disc {
        double x, y, r;
        std::uint8_t b, g, r8;
    };
    std::vector<Disc> discs;
    for (int k = 0; k < 6; ++k) {
        discs.push_back(Disc{double(random() % std::max(width, 1u)), double(random() % std::max(height, 1u)),
                             double(8 + random() % std::max(std::min(width, height) / 4 + 1, 1u)),
                             std::uint8_t(random()), std::uint8_t(random()), std::uint8_t(random())});
    }
    for (std::uint32_t y = 0; y < height; ++y) {
        for (std::uint32_t x = 0; x < width; ++x) {
            double fy = height > 1 ? double(y) / (height - 1) : 0.0;
            double fx = width > 1 ? double(x) / (width - 1) : 0.0;
            auto b = std::uint8_t(200 - 120 * fy);
            auto g = std::uint8_t(120 + 60 * std::sin(fx * 3.1));
            auto r = std::uint8_t(40 + 180 * fy * fx);
            for (const Disc& d : discs) {
                double dx = x - d.x;
                double dy = y - d.y;
                if (dx * dx + dy * dy < d.r * d.r) {
                    b = d.b;
                    g = d.g;
                    r = d.r8;
                }
            }
            // Fine texture in the lower third, light noise everywhere.
            if (y > height * 2 / 3 && ((x / 3 + y / 3) % 2) == 0) g = std::uint8_t(g + 24);
            if (random() % 16 == 0) b = std::uint8_t(b + (random() % 5) - 2);
            std::uint8_t* p = &picture[(std::size_t{y} * width + x) * 3];
            p[0] = b;
            p[1] = g;
            p[2] = r;
        }
    }
    return picture;
}

Bytes Truncated(const Bytes& bytes, std::size_t length) {
    return Bytes(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(std::min(length, bytes.size())));
}

Bytes WithByte(const Bytes& bytes, std::size_t offset, std::uint8_t value) {
    Bytes copy = bytes;
    copy.at(offset) = value;
    return copy;
}

Bytes WithU16(const Bytes& bytes, std::size_t offset, std::uint16_t value) {
    Bytes copy = bytes;
    copy.at(offset) = static_cast<std::uint8_t>(value);
    copy.at(offset + 1) = static_cast<std::uint8_t>(value >> 8);
    return copy;
}

Bytes WithU32(const Bytes& bytes, std::size_t offset, std::uint32_t value) {
    Bytes copy = bytes;
    for (int k = 0; k < 4; ++k) copy.at(offset + k) = static_cast<std::uint8_t>(value >> (8 * k));
    return copy;
}
