/*
 * Lays PNG chunks into the caller's buffers and finds a text chunk in a PNG file already in
 * memory. Each Put function returns the bytes it put down, so a caller advances an offset by the
 * results, as PutPngChunk does for head, data and CRC. None of them checks the room at `out`, and
 * no state is kept between calls.
 */
#include "output/png_chunks.h"

#include <zlib.h>

#include <cstring>
#include <vector>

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

std::uint32_t Crc32Of(const std::uint8_t* data, std::size_t length, std::uint32_t crc) {
    // crc32_z takes the length as a size_t, however large the chunk.
    return length > 0 ? static_cast<std::uint32_t>(crc32_z(crc, data, length)) : crc;
}

std::uint32_t PngChunkCrc(const char* type, const std::uint8_t* data, std::size_t length) {
    // The type's CRC seeds the data's, so the two need not be adjacent in memory.
    return Crc32Of(data, length, Crc32Of(reinterpret_cast<const std::uint8_t*>(type), 4));
}

std::size_t PutPngChunk(std::uint8_t* out, const char* type, const std::uint8_t* data, std::uint32_t length) {
    std::size_t at = PutPngChunkHead(out, type, length);
    if (length > 0) std::memcpy(out + at, data, length);
    at += length;
    at += PutPngU32(out + at, PngChunkCrc(type, data, length));
    return at;
}

std::string PngTextChunk(const char* keyword, const std::string& text) {
    std::string data = std::string(keyword) + '\0' + text;
    std::vector<std::uint8_t> chunk(data.size() + kPngChunkOverhead);
    PutPngChunk(chunk.data(), "tEXt", reinterpret_cast<const std::uint8_t*>(data.data()),
                static_cast<std::uint32_t>(data.size()));
    return std::string(chunk.begin(), chunk.end());
}

bool FindPngText(ByteView png, const char* keyword, std::string* text) {
    if (!HasBytes(png, 0, kPngSignatureSize) || std::memcmp(png.data, kSignature, kPngSignatureSize) != 0) {
        return false;
    }
    const std::size_t keywordLength = std::strlen(keyword);
    std::size_t at = kPngSignatureSize;
    while (HasBytes(png, at, kPngChunkHeadSize)) {
        const std::uint8_t* head = png.data + at;
        // Widened before shifting: a top byte of 0x80 or more would not fit a signed int.
        const std::size_t length = (std::size_t{head[0]} << 24) | (std::size_t{head[1]} << 16) |
                                   (std::size_t{head[2]} << 8) | std::size_t{head[3]};
        ByteView data;
        if (!SubView(png, at + kPngChunkHeadSize, length, &data)) return false;
        if (std::memcmp(head + 4, "IEND", 4) == 0) return false;
        // The longer length keeps the zero's position inside the data, and the zero stops
        // "Created" from matching "Created Time".
        if (std::memcmp(head + 4, "tEXt", 4) == 0 && length > keywordLength &&
            std::memcmp(data.data, keyword, keywordLength) == 0 && data.data[keywordLength] == 0) {
            text->assign(reinterpret_cast<const char*>(data.data) + keywordLength + 1, length - keywordLength - 1);
            return true;
        }
        // From IHDR at 8 with 13 data bytes, the next head is at 8 + 8 + 13 + 4 = 33.
        at += kPngChunkHeadSize + length + kPngChunkCrcSize;
    }
    return false;
}
