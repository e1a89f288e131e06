// The writers of "g00" sources, one per type, from a picture in memory.
//
// Every source begins with the type, the width and the height, then the
// stream header (types 0 and 1 at byte 5; type 2 behind its region table):
// the packed length of the stream including these 8 header bytes, as real
// sources hold it, and the unpacked size. The LZ stream follows and ends the
// file.
//
//   type 0  the pixels' blue, green and red, top row first, in the pixel
//           stream; alpha cannot be stored (every pixel decodes opaque).
//   type 1  unpacked: palette count N (16-bit), N colours of blue, green,
//           red, alpha, then one index byte per pixel; at most 256 colours.
//           The palette lists the colours in order of first appearance.
//   type 2  one region covering the picture (0, 0, width - 1, height - 1,
//           origin 0, 0) showing one part, whose blocks are tiles on the
//           8-pixel grid joined into runs along each 8-row band. A tile is
//           left out only when every byte of its pixels is 0: it decodes as
//           transparent black anyway, while any other colour under alpha 0
//           is kept.
#pragma once

#include <cstdint>
#include <vector>

#include "encode/lz_pack.h"
#include "encode/picture.h"

// True when every pixel's alpha is 255.
bool AllOpaque(const Picture& picture);

// The distinct pixels (all four bytes) of the picture, counting stops once
// it passes `limit`.
std::size_t CountColours(const Picture& picture, std::size_t limit);

// The pixels whose alpha is not 255.
std::size_t TranslucentPixels(const Picture& picture);

// The distinct pixels (all four bytes) of the picture, every one counted.
std::size_t AllColours(const Picture& picture);

// Each returns Ok with the whole source in `source`, or a refusal with its
// reason: a picture no source can describe (see CheckPictureSize), more than
// 256 colours for type 1, a layout beyond the 16-bit block fields for type 2.
// Type 0 drops alpha; the caller decides whether that is allowed.
ConvertResult WriteFullColourSource(const Picture& picture, LzParse parse, Bytes* source, EncodeFailure* failure);
ConvertResult WritePalettedSource(const Picture& picture, LzParse parse, Bytes* source, EncodeFailure* failure);
ConvertResult WriteCompositeSource(const Picture& picture, LzParse parse, Bytes* source, EncodeFailure* failure);

// Type 0 or 1 from its unpacked data: header, stream header, stream. For
// type 0 `unpacked` holds whole 4-byte pixels; `unpackedSize`, when given,
// is the size field to store (a stored size that is not a multiple of 4 is
// reached by the last pixel, as the decoder reads it).
Bytes PackFlatSource(std::uint8_t type, std::uint16_t width, std::uint16_t height, const Bytes& unpacked,
                     LzParse parse);
Bytes PackFlatSource(std::uint8_t type, std::uint16_t width, std::uint16_t height, const Bytes& unpacked,
                     std::uint32_t unpackedSize, LzParse parse);

// Type 2 from its pieces: the canvas size, the region table as stored (24
// bytes per region) and the unpacked data.
Bytes PackCompositeSource(std::uint16_t width, std::uint16_t height, const Bytes& regionTable, const Bytes& unpacked,
                          LzParse parse);

// The fixed-size headers of a composite part and block.
inline constexpr std::size_t kCompositePartHeaderSize = 116;
inline constexpr std::size_t kCompositeBlockHeaderSize = 92;

// The blocks a part's `width` × `height` picture (top-down rows of 4-byte
// pixels, `stride` bytes apart) is stored in: tiles on the 8-pixel grid,
// joined into runs along each 8-row band, in band order, a tile left out
// only when every byte of its pixels is 0. Where the runs pass the 16-bit
// block count, each band is one block from its first to its last tile with
// data. False when even that does not fit.
struct TileBlock {
    std::uint32_t x;
    std::uint32_t y;
    std::uint32_t width;
    std::uint32_t height;
};
bool TilePart(const std::uint8_t* pixels, std::uint32_t width, std::uint32_t height, std::size_t stride,
              std::vector<TileBlock>* blocks);

// The part of a `width` × `height` picture (top-down rows of 4-byte pixels,
// `stride` bytes apart) as tiles joined into runs, appended to `data`: the
// part header as real sources fill it, then every block. Blocks are placed
// relative to the part. False, with nothing appended, when the blocks do not
// fit the 16-bit block count.
bool AppendTiledPart(const std::uint8_t* pixels, std::uint32_t width, std::uint32_t height, std::size_t stride,
                     Bytes* data);

// A block of the `width` × `height` rectangle at (x, y) of a picture (top-
// down rows of 4-byte pixels, `stride` bytes apart), appended to `data`: its
// header (x, y, width, height, every other byte 0) and its pixels.
void AppendBlock(const std::uint8_t* pixels, std::size_t stride, std::uint32_t x, std::uint32_t y, std::uint32_t width,
                 std::uint32_t height, Bytes* data);

// Little-endian stores.
void PutU16(Bytes* bytes, std::size_t offset, std::uint16_t value);
void PutU32(Bytes* bytes, std::size_t offset, std::uint32_t value);
void AppendU16(Bytes* bytes, std::uint16_t value);
void AppendU32(Bytes* bytes, std::uint32_t value);
