/*
 * Assembles source files from a header and a packed stream, paints repeatable pictures to fill
 * them, and makes altered copies of finished bytes. Pictures are top-down rows of blue, green and
 * red, which the full-colour builder packs and `BottomUpOpaque` turns into the expected 32-bit
 * image. All randomness comes from a seeded generator, so the order and number of draws decide
 * every picture: adding, dropping or moving one changes what follows.
 */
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

// The header takes 13 bytes: type at 0, width at 1, height at 3, a zero field at 5, unpacked size
// at 9, then the stream. Nothing checks the size against the stream, so a test can make them
// disagree.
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

// `bgr` must hold 3 bytes for every pixel, but the declared size counts 4, as in the decoded
// image: 2 × 2 pixels read 12 bytes and declare 16.
Bytes FullColourSource(std::uint16_t width, std::uint16_t height, const Bytes& bgr, LzStyle style) {
    std::size_t pixels = std::size_t{width} * height;
    Bytes stream = EncodePixelLz(bgr.data(), pixels, style);
    return SourceWithStream(0, width, height, static_cast<std::uint32_t>(pixels * 4), stream);
}

Bytes BottomUpOpaque(std::uint16_t width, std::uint16_t height, const Bytes& bgr) {
    Bytes image(std::size_t{width} * height * 4);
    for (std::size_t row = 0; row < height; ++row) {
        // Flips the rows: with a height of 3, row 0 lands in the last third of the image and row 2
        // at its start.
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
    // The added 1 keeps seed 0 from giving a zero state, which xorshift can never leave.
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
        // The braces matter: they fix the draws from left to right, which function arguments would
        // not. `max` keeps the modulus above zero for empty pictures. A picture of 100 × 60 gets
        // radii from 8 to 23.
        discs.push_back(Disc{double(random() % std::max(width, 1u)), double(random() % std::max(height, 1u)),
                             double(8 + random() % std::max(std::min(width, height) / 4 + 1, 1u)),
                             std::uint8_t(random()), std::uint8_t(random()), std::uint8_t(random())});
    }
    for (std::uint32_t y = 0; y < height; ++y) {
        for (std::uint32_t x = 0; x < width; ++x) {
            // A single row or column would divide by zero, so it takes the gradient's start.
            double fy = height > 1 ? double(y) / (height - 1) : 0.0;
            double fx = width > 1 ? double(x) / (width - 1) : 0.0;
            auto b = std::uint8_t(200 - 120 * fy);
            auto g = std::uint8_t(120 + 60 * std::sin(fx * 3.1));
            auto r = std::uint8_t(40 + 180 * fy * fx);
            // There is no early exit, so the last disc that covers a pixel wins.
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
            // Shifts blue by -2 to 2 in about one pixel of sixteen. The sum wraps modulo 256, so 0
            // can become 254.
            if (random() % 16 == 0) b = std::uint8_t(b + (random() % 5) - 2);
            std::uint8_t* p = &picture[(std::size_t{y} * width + x) * 3];
            p[0] = b;
            p[1] = g;
            p[2] = r;
        }
    }
    return picture;
}

namespace {

// xorshift32, and its values in [0, 1).
struct Random {
    std::uint32_t state;
    std::uint32_t Next() {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        return state;
    }
    // Keeps the upper 24 bits and divides by 2^24, so the largest result is 16777215 / 16777216,
    // still below 1.
    double Unit() { return (Next() >> 8) * (1.0 / 16777216.0); }
};

// Smooth noise in [0, 1): random values on a lattice of cells × cells over
// the unit square, blended with a smoothstep between them.
class ValueNoise {
public:
    // Two extra nodes a side let `At` read the right and lower neighbours even at coordinate 1:
    // with 3 cells, x = 3 reads nodes 3 and 4 of 0 to 4. Filling the lattice uses (cells + 2)²
    // draws.
    ValueNoise(int cells, Random& random) : cells_(cells), values_(std::size_t(cells + 2) * std::size_t(cells + 2)) {
        for (double& value : values_) value = random.Unit();
    }
    double At(double u, double v) const {
        const double x = u * cells_;
        const double y = v * cells_;
        const int ix = static_cast<int>(x);
        const int iy = static_cast<int>(y);
        const double tx = Smooth(x - ix);
        const double ty = Smooth(y - iy);
        const double top = Lattice(ix, iy) + (Lattice(ix + 1, iy) - Lattice(ix, iy)) * tx;
        const double bottom = Lattice(ix, iy + 1) + (Lattice(ix + 1, iy + 1) - Lattice(ix, iy + 1)) * tx;
        return top + (bottom - top) * ty;
    }

private:
    // The slope is zero at both ends, so neighbouring cells join without a visible crease.
    static double Smooth(double t) { return t * t * (3 - 2 * t); }
    double Lattice(int x, int y) const { return values_[std::size_t(y) * std::size_t(cells_ + 2) + std::size_t(x)]; }
    int cells_;
    std::vector<double> values_;
};

}  // namespace

// Builds all noise and shapes first, then computes each pixel on its own from ground colour,
// texture, shapes and grain, in that order.
Bytes PaintedPicture(std::uint32_t width, std::uint32_t height, std::uint32_t seed, double grain) {
    Random random{seed * 2654435761u + 1};
    std::vector<ValueNoise> octaves;
    // The loops below index exactly these eight: the first four shade broadly, the last four give
    // texture.
    for (int cells : {3, 6, 12, 24, 48, 96, 192, 384}) octaves.emplace_back(cells, random);
    const ValueNoise where(5, random);
    const ValueNoise hue(4, random);
    struct Shape {
        double x, y, rx, ry;
        double b, g, r;
    };
    std::vector<Shape> shapes;
    for (int k = 0; k < 9; ++k) {
        // Radii run from 0.03 to 0.18 of the longer side. They must not reach zero, as the pixel
        // loop divides by them.
        shapes.push_back(Shape{random.Unit(), random.Unit(), 0.03 + 0.15 * random.Unit(), 0.03 + 0.15 * random.Unit(),
                               30 + 200 * random.Unit(), 30 + 200 * random.Unit(), 30 + 200 * random.Unit()});
    }
    Bytes picture(std::size_t{width} * height * 3);
    // One scale for both axes keeps shapes from stretching: a 200 × 100 picture uses v only up to
    // 0.495. The 1 avoids a division by zero.
    const double scale = std::max({width, height, 1u});
    for (std::uint32_t y = 0; y < height; ++y) {
        for (std::uint32_t x = 0; x < width; ++x) {
            const double u = x / scale;
            const double v = y / scale;
            const double down = height > 1 ? double(y) / (height - 1) : 0.0;
            // Broad shading from the coarse octaves, texture from the fine
            // ones, laid only on parts of the ground.
            double broad = 0;
            double fine = 0;
            double weight = 1;
            // Subtracting 0.5 centres the noise, so it darkens as much as it brightens. The
            // weights sum to 2.176, which keeps `broad` within about ±1.09.
            for (int o = 0; o < 4; ++o, weight *= 0.6) broad += weight * (octaves[o].At(u, v) - 0.5);
            weight = 1;
            for (int o = 4; o < 8; ++o, weight *= 0.75) fine += weight * (octaves[o].At(u, v) - 0.5);
            // Texture is absent down to 0.35 of the height and reaches full strength at 0.6.
            const double ground = std::clamp((down - 0.35) * 4, 0.0, 1.0);
            const double texture = 60 * std::clamp((where.At(u, v) - 0.35) * 3, 0.0, 1.0) * ground * fine;
            const double tint = hue.At(u, v);
            // `tint` moves the texture between blue and red; at 0.4 both get a factor of 1.
            double b = 235 - 110 * down + 60 * broad + texture * (0.6 + tint);
            double g = 170 - 30 * down + 80 * broad * (0.5 + down) + texture;
            double r = 110 + 70 * down + 50 * broad + texture * (1.4 - tint);
            for (const Shape& s : shapes) {
                const double dx = (u - s.x) / s.rx;
                const double dy = (v - s.y) / s.ry;
                // Approximates the distance to the shape's edge in pixels, positive inside. For a
                // circle it is exact: radius 0.1 at scale 200 gives 20 in the centre.
                const double inside = (1 - std::sqrt(dx * dx + dy * dy)) * std::min(s.rx, s.ry) * scale;  // pixels
                // Half a pixel either way of the edge blends from 0 to 1, which smooths the
                // outline.
                const double cover = std::clamp(inside + 0.5, 0.0, 1.0);
                if (cover <= 0) continue;
                // Negative `dx` and `dy` brighten, so light seems to fall from the upper left.
                const double shade = 0.8 + 0.3 * (-dx - dy) / 2.8 + 0.15 * broad;
                // Darkens a rim: full strength, 0.85, from 0.5 to 1.5 pixels inside the edge,
                // fading to nothing at 2.5.
                const double line = std::clamp(1.5 - std::fabs(inside - 1.0), 0.0, 1.0) * 0.85;
                b = b * (1 - cover) + (s.b * shade * (1 - line) + 20 * line) * cover;
                g = g * (1 - cover) + (s.g * shade * (1 - line) + 15 * line) * cover;
                r = r * (1 - cover) + (s.r * shade * (1 - line) + 25 * line) * cover;
            }
            std::uint8_t* p = &picture[(std::size_t{y} * width + x) * 3];
            for (double channel : {b, g, r}) {
                // Two draws summed give noise between -grain and grain that favours small values.
                // They are taken even when `grain` is 0, so the picture beneath stays the same at
                // any grain. The clamp that follows is needed because converting an out-of-range
                // double to a byte is undefined.
                const double noise = grain * (random.Unit() + random.Unit() - 1.0);
                *p++ = static_cast<std::uint8_t>(std::clamp(channel + noise + 0.5, 0.0, 255.0));
            }
        }
    }
    return picture;
}

// A length past the end gives a full copy.
Bytes Truncated(const Bytes& bytes, std::size_t length) {
    return Bytes(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(std::min(length, bytes.size())));
}

// Works on a copy, and `at` throws for an offset past the end, so a misplaced patch cannot go
// unnoticed.
Bytes WithByte(const Bytes& bytes, std::size_t offset, std::uint8_t value) {
    Bytes copy = bytes;
    copy.at(offset) = value;
    return copy;
}

// Low byte first, as `AppendU16` writes it; offset 1 replaces a source's width.
Bytes WithU16(const Bytes& bytes, std::size_t offset, std::uint16_t value) {
    Bytes copy = bytes;
    copy.at(offset) = static_cast<std::uint8_t>(value);
    copy.at(offset + 1) = static_cast<std::uint8_t>(value >> 8);
    return copy;
}

// At offset 9 this replaces the unpacked size: 16 is stored as 10 00 00 00 in hex.
Bytes WithU32(const Bytes& bytes, std::size_t offset, std::uint32_t value) {
    Bytes copy = bytes;
    for (int k = 0; k < 4; ++k) copy.at(offset + k) = static_cast<std::uint8_t>(value >> (8 * k));
    return copy;
}
