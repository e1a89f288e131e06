// The PNG container, for the writers that do not go through libpng.
//
//   signature  89 50 4E 47 0D 0A 1A 0A
//   chunk      data length (4, big-endian, at most 2^31 - 1), type (4 ASCII
//              letters), data, CRC-32 (4, big-endian) over type and data
//
// The pieces are put into buffers the caller owns; writing them is the
// caller's business, so a chunk whose data is large (IDAT) can be written
// from where its data already lie, between its head and its CRC.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "core/bytes.h"

inline constexpr std::size_t kPngSignatureSize = 8;
inline constexpr std::size_t kPngChunkHeadSize = 8;  // length and type
inline constexpr std::size_t kPngChunkCrcSize = 4;
inline constexpr std::size_t kPngChunkOverhead = kPngChunkHeadSize + kPngChunkCrcSize;
// The largest data length a chunk may declare.
inline constexpr std::uint32_t kPngMaxChunkData = 0x7FFFFFFFu;

// Puts the 8 signature bytes at `out`; returns 8.
std::size_t PutPngSignature(std::uint8_t* out);

// Puts a chunk's length and type at `out`; returns 8.
std::size_t PutPngChunkHead(std::uint8_t* out, const char* type, std::uint32_t length);

// The CRC-32 of a chunk over its type and data.
std::uint32_t PngChunkCrc(const char* type, const std::uint8_t* data, std::size_t length);

// Puts a 32-bit value big-endian at `out` (a CRC, or a field of IHDR); returns 4.
std::size_t PutPngU32(std::uint8_t* out, std::uint32_t value);

// Puts a whole chunk (head, `length` bytes of data, CRC) at `out`, which has
// room for length + 12 bytes; returns length + 12. `data` may be null when
// `length` is 0.
std::size_t PutPngChunk(std::uint8_t* out, const char* type, const std::uint8_t* data, std::uint32_t length);

// zlib's CRC-32 of `length` bytes, going on from `crc` (0 to start): the
// check of every chunk, and of whole files where a record keeps one.
std::uint32_t Crc32Of(const std::uint8_t* data, std::size_t length, std::uint32_t crc = 0);

// The whole tEXt chunk "keyword", 0, "text" (Latin-1, no zero in either; the
// keyword 1 to 79 bytes).
std::string PngTextChunk(const char* keyword, const std::string& text);

// The text of the first tEXt chunk with this keyword in the PNG file `png`,
// walked chunk by chunk up to IEND. False when the file is not a PNG file
// or holds no such chunk; a chunk that runs past the end ends the walk.
bool FindPngText(ByteView png, const char* keyword, std::string* text);
