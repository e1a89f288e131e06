/*
 * Builds small PNG and BMP files in memory, spoiled in chosen ways, and lists each with a file
 * name and a text on what is wrong with it. For a PNG, PngHeader makes the IHDR data, PngChunk
 * wraps data with its length and checksum, and PngFromChunks puts the signature in front. Sizes
 * and checksums can be made to disagree with the bytes that follow, so huge claims need only tiny
 * files.
 */
#include "tests/support/hostile_images.h"

#include <zlib.h>

#include <cstring>

namespace {

// PNG numbers are big-endian: 258 becomes 00 00 01 02.
void AppendU32BE(Bytes* out, std::uint32_t value) {
    for (int shift = 24; shift >= 0; shift -= 8) out->push_back(static_cast<std::uint8_t>(value >> shift));
}

// BMP numbers are little-endian: 258 becomes 02 01 00 00.
void AppendU32LE(Bytes* out, std::uint32_t value) {
    for (int shift = 0; shift < 32; shift += 8) out->push_back(static_cast<std::uint8_t>(value >> shift));
}

void AppendU16LE(Bytes* out, std::uint16_t value) {
    out->push_back(static_cast<std::uint8_t>(value));
    out->push_back(static_cast<std::uint8_t>(value >> 8));
}

// A BMP: the file header (pixel data at `dataOffset`), a 40-byte info
// header, then `rest`.
Bytes Bmp(std::int32_t width, std::int32_t height, std::uint16_t bits, std::uint32_t dataOffset, const Bytes& rest) {
    Bytes file{'B', 'M'};
    AppendU32LE(&file, static_cast<std::uint32_t>(54 + rest.size()));
    AppendU32LE(&file, 0);
    AppendU32LE(&file, dataOffset);
    AppendU32LE(&file, 40);
    AppendU32LE(&file, static_cast<std::uint32_t>(width));
    AppendU32LE(&file, static_cast<std::uint32_t>(height));
    AppendU16LE(&file, 1);
    AppendU16LE(&file, bits);
    // 30 bytes are written so far; the other 24 header bytes stay 0, which includes the
    // compression field (0 means uncompressed).
    file.resize(54, 0);
    file.insert(file.end(), rest.begin(), rest.end());
    return file;
}

}  // namespace

// `length` is written as given, whatever the size of `data`, and no checksum follows. `type` must
// have four characters.
Bytes PngChunkDeclaring(const char* type, std::uint32_t length, const Bytes& data) {
    // One block of the chunk's size, filled by copies: appending behind the
    // length makes GCC 12 at -O3 warn of reads and writes past the bytes
    // that never happen.
    Bytes chunk(8 + data.size());
    for (std::size_t i = 0; i < 4; ++i) chunk[i] = static_cast<std::uint8_t>(length >> (24 - 8 * i));
    std::memcpy(chunk.data() + 4, type, 4);
    // An empty vector's data() may be null, which memcpy must not get even for zero bytes.
    if (!data.empty()) std::memcpy(chunk.data() + 8, data.data(), data.size());
    return chunk;
}

// A `crcSpoil` of 0 leaves the checksum right; any other value flips bits and makes it wrong.
Bytes PngChunk(const char* type, const Bytes& data, std::uint32_t crcSpoil) {
    Bytes chunk = PngChunkDeclaring(type, static_cast<std::uint32_t>(data.size()), data);
    // The checksum covers type and data but not the length, hence the start at byte 4.
    uLong crc = crc32(0L, chunk.data() + 4, static_cast<uInt>(chunk.size() - 4));
    AppendU32BE(&chunk, static_cast<std::uint32_t>(crc) ^ crcSpoil);
    return chunk;
}

Bytes PngHeader(std::uint32_t width, std::uint32_t height, std::uint8_t bitDepth, std::uint8_t colourType,
                std::uint8_t interlace) {
    Bytes data;
    AppendU32BE(&data, width);
    AppendU32BE(&data, height);
    // The two zeros are the compression and filter methods, for which PNG defines only 0.
    data.insert(data.end(), {bitDepth, colourType, 0, 0, interlace});
    return data;
}

Bytes PngFromChunks(const std::vector<Bytes>& chunks) {
    Bytes file{0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    for (const Bytes& chunk : chunks) file.insert(file.end(), chunk.begin(), chunk.end());
    return file;
}

Bytes Deflated(const Bytes& raw) {
    // An upper bound at first; compress2 replaces it with the real length, to which the buffer is
    // then cut.
    uLongf size = compressBound(static_cast<uLong>(raw.size()));
    Bytes out(size);
    compress2(out.data(), &size, raw.data(), static_cast<uLong>(raw.size()), 9);
    out.resize(size);
    return out;
}

std::vector<HostileImage> HostileImages() {
    // A 2 × 1 RGBA picture, whole and valid, to spoil.
    Bytes header = PngChunk("IHDR", PngHeader(2, 1, 8, 6));
    // One row: filter byte 0, then two pixels of four bytes.
    Bytes pixels = PngChunk("IDAT", Deflated({0, 1, 2, 3, 255, 4, 5, 6, 255}));
    Bytes end = PngChunk("IEND", {});
    // Eight-bit indices into a palette of one colour: the second is past it.
    Bytes palette = PngChunk("PLTE", {10, 20, 30});
    Bytes indices = PngChunk("IDAT", Deflated({0, 0, 5}));

    std::vector<HostileImage> images;
    // 0x7FFFFFFF is the largest length PNG allows. Only four bytes of data follow and then the
    // file ends, so a reader that trusts the length asks for 2 GB.
    for (const char* type : {"tEXt", "zTXt", "iTXt", "sPLT", "pCAL", "iCCP", "abCd"}) {
        images.push_back({std::string("declares-2g-") + type + ".png",
                          PngFromChunks({header, PngChunkDeclaring(type, 0x7FFFFFFF, {'k', 'e', 'y', 0})}), "damaged"});
    }
    // At 8 bytes a pixel plus a filter byte per row, the picture needs 65537 × 8191 bytes, about
    // 537 million; the chunk holds 20.
    images.push_back(
        {"huge-picture-tiny-data.png",
         PngFromChunks({PngChunk("IHDR", PngHeader(8192, 8191, 16, 6)), PngChunk("IDAT", Bytes(20, 0)), end}),
         "image data are too short for 8192 x 8191"});
    // This stream inflates properly, but to 4096 bytes: the first interlace pass has rows of 1024
    // × 3 + 1 = 3073 bytes, so the data end in its second row.
    images.push_back({"huge-interlaced-tiny-data.png",
                      PngFromChunks({PngChunk("IHDR", PngHeader(8192, 8191, 8, 2, 1)),
                                     PngChunk("IDAT", Deflated(Bytes(4096, 0))), end}),
                      "image data are too short"});
    images.push_back({"palette-index-past-palette.png",
                      PngFromChunks({PngChunk("IHDR", PngHeader(2, 1, 8, 3)), palette, indices, end}),
                      "palette index"});
    // Only the text chunk's checksum is wrong; the picture's own chunks are intact.
    images.push_back(
        {"ancillary-crc-broken.png", PngFromChunks({header, PngChunk("tEXt", {'a', 0, 'b'}, 1), pixels, end}), "CRC"});
    Bytes behind = PngFromChunks({header, pixels, end});
    behind.insert(behind.end(), {'m', 'o', 'r', 'e'});
    images.push_back({"data-after-iend.png", behind, "4 bytes follow its end"});
    images.push_back({"no-iend.png", PngFromChunks({header, pixels}), "damaged"});

    // BMP: 2 × 2 at 32 bits, 16 bytes of rows.
    Bytes rows(16, 0x40);
    // Offset 20 lies within the 54 bytes of headers.
    images.push_back({"pixels-inside-headers.bmp", Bmp(2, 2, 32, 20, rows), "pixel data start inside"});
    // The negative height means rows stored top-down. They would take 8192 × 4 × 8191 bytes, about
    // 268 million, where the file has 16.
    images.push_back({"huge-bmp-tiny-file.bmp", Bmp(8192, -8191, 32, 54, rows), "ends before its pixel rows"});
    return images;
}
