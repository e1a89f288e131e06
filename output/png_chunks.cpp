#include "output/png_chunks.h"

#include <zlib.h>

#include <cstring>

namespace {

const std::uint8_t kSignature[kPngSignatureSize] = {0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A};

}  // namespace

std::size_t PutPngSignature(std::uint8_t* out) {
    std::memcpy(out, kSignature, kPngSignatureSize);
    return kPngSignatureSize;
}

std::size_t PutPngU32(std::uint8_t* out, std::uint32_t value) {
    out[0] = static_cast<std::uint8_t>(value >> 24);
    out[1] = static_cast<std::uint8_t>(value >> 16);
    out[2] = static_cast<std::uint8_t>(value >> 8);
    out[3] = static_cast<std::uint8_t>(value);
    return 4;
}

std::size_t PutPngChunkHead(std::uint8_t* out, const char* type, std::uint32_t length) {
    PutPngU32(out, length);
    std::memcpy(out + 4, type, 4);
    return kPngChunkHeadSize;
}

std::uint32_t PngChunkCrc(const char* type, const std::uint8_t* data, std::size_t length) {
    uLong crc = crc32(0L, reinterpret_cast<const Bytef*>(type), 4);
    // crc32_z takes the length as a size_t, however large the chunk.
    if (length > 0) crc = crc32_z(crc, data, length);
    return static_cast<std::uint32_t>(crc);
}

std::size_t PutPngChunk(std::uint8_t* out, const char* type, const std::uint8_t* data, std::uint32_t length) {
    std::size_t at = PutPngChunkHead(out, type, length);
    if (length > 0) std::memcpy(out + at, data, length);
    at += length;
    at += PutPngU32(out + at, PngChunkCrc(type, data, length));
    return at;
}
