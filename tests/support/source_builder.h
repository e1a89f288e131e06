// Whole "g00" sources for tests, samples and benchmarks, made by our own
// encoder, plus helpers to damage them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "tests/support/lz_encoder.h"

using Bytes = std::vector<std::uint8_t>;

// A source of any type whose stream header is followed by `stream` as given:
// type, width, height, the unread field (0), the unpacked size, the stream.
Bytes SourceWithStream(std::uint8_t type, std::uint16_t width, std::uint16_t height, std::uint32_t unpackedSize,
                       const Bytes& stream);

// A full-colour source (type 0) of width × height pixels, `bgr` holding 3
// bytes per pixel, top row first.
Bytes FullColourSource(std::uint16_t width, std::uint16_t height, const Bytes& bgr,
                       LzStyle style = LzStyle::Compressed);

// The 32-bit image (blue, green, red, 0xFF per pixel) that a type-0 source of
// `bgr` decodes to, in bottom-up row order, as a BMP stores it.
Bytes BottomUpOpaque(std::uint16_t width, std::uint16_t height, const Bytes& bgr);

// A natural-looking picture of 3 bytes per pixel (blue, green, red), top row
// first: smooth gradients, flat shapes with hard edges, some fine texture and
// noise, so that the encoder makes the mix of literals, runs and distant
// references that real game art gives. The same seed gives the same picture.
Bytes NaturalPicture(std::uint32_t width, std::uint32_t height, std::uint32_t seed = 1);

// A painted scene of 3 bytes per pixel (blue, green, red), top row first:
// a sky and a ground shaded by smooth noise at several scales, fine texture
// on parts of the ground, soft-shaded shapes with anti-aliased dark
// outlines, and grain of about `grain` levels in every channel of every
// pixel. Where NaturalPicture is flat colour and exact repeats, this is the
// scattered small differences of photographs and painted backgrounds: with
// a grain of 2 or more, string matching finds little in its filtered rows.
// The same seed gives the same picture.
Bytes PaintedPicture(std::uint32_t width, std::uint32_t height, std::uint32_t seed, double grain);

// Damage.
Bytes Truncated(const Bytes& bytes, std::size_t length);
Bytes WithByte(const Bytes& bytes, std::size_t offset, std::uint8_t value);
Bytes WithU16(const Bytes& bytes, std::size_t offset, std::uint16_t value);
Bytes WithU32(const Bytes& bytes, std::size_t offset, std::uint32_t value);

// Little-endian appends, for building layouts by hand.
void AppendU16(Bytes& bytes, std::uint16_t value);
void AppendU32(Bytes& bytes, std::uint32_t value);
