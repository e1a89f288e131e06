// Images as an attacker would send them to `g00kit encode`: PNG files put
// together chunk by chunk (each with its own checksum, unless told to spoil
// it) and BMP files whose headers lie. The unit tests of the readers, the
// tool's memory test and the fuzz corpus share them.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

using Bytes = std::vector<std::uint8_t>;

// One PNG chunk: the big-endian length (the data's own unless `length` is
// given), the type, the data and the CRC-32 over type and data (plus
// `crcSpoil`, so that a nonzero value breaks it).
Bytes PngChunk(const char* type, const Bytes& data, std::uint32_t crcSpoil = 0);
Bytes PngChunkDeclaring(const char* type, std::uint32_t length, const Bytes& data);

// The 13 bytes of IHDR.
Bytes PngHeader(std::uint32_t width, std::uint32_t height, std::uint8_t bitDepth, std::uint8_t colourType,
                std::uint8_t interlace = 0);

// The signature followed by `chunks`, in order.
Bytes PngFromChunks(const std::vector<Bytes>& chunks);

// `raw` (filter bytes and rows) through zlib, as IDAT data.
Bytes Deflated(const Bytes& raw);

struct HostileImage {
    std::string name;  // a plain file name, ".png" or ".bmp"
    Bytes file;
    const char* reasonPart;  // in the refusal's reason
};

// Small files that declare huge chunks or pictures, or that carry damage a
// lenient reader would pass by; every one of them is refused, and none may
// take more memory than a few megabytes for it.
std::vector<HostileImage> HostileImages();
