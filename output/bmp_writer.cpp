// BMP file layout (little-endian):
//
//   0    2   "BM"
//   2    4   file size: 14 + 40 + pixel data size
//   6    4   reserved, 0
//   10   4   offset of the pixel data: 54
//   14   40  BITMAPINFOHEADER (planes 1, compression 0, the rest as given)
//   54   ..  the rows, bottom row first, as they stand in the buffer
#include "output/bmp_writer.h"

#include "output/output_file.h"
#include "output/png_chunks.h"

#include <bit>
#include <cstdlib>
#include <cstring>

static_assert(std::endian::native == std::endian::little, "the headers are written as they lie in memory");

namespace {

constexpr std::uint32_t kInfoSize = sizeof(BITMAPINFOHEADER);
constexpr std::uint32_t kHeadersSize = sizeof(BITMAPFILEHEADER) + kInfoSize;

// The pixel data size: rows padded to 4 bytes, times |height|. False when the
// file would not fit the header's 32-bit signed sizes.
bool PixelDataSize(const BITMAPINFOHEADER& header, std::uint32_t* size) {
    if (header.biWidth < 0) return false;
    std::int64_t rowBits = std::int64_t{header.biWidth} * header.biBitCount;
    std::int64_t stride = ((rowBits / 8) + 3) & ~std::int64_t{3};
    std::int64_t rows = std::llabs(std::int64_t{header.biHeight});
    std::int64_t bytes = stride * rows;
    if (bytes > 0x7FFFFFFF - std::int64_t{kHeadersSize}) return false;
    *size = static_cast<std::uint32_t>(bytes);
    return true;
}

}  // namespace

bool WriteBmpFile(const char* path, const BITMAPINFOHEADER* header, const std::uint8_t* pixels, WrittenFile* written,
                  FailureReason* reason) {
    std::uint32_t dataSize = 0;
    if (path == nullptr || header == nullptr || pixels == nullptr || !PixelDataSize(*header, &dataSize)) {
        return false;
    }
    // The file is written beside its final name and takes that name only
    // once complete: a failure leaves whatever stood there before.
    OutputFile output;
    if (!OpenOutputFile(path, &output, reason)) return false;

    BITMAPFILEHEADER fileHeader{};
    fileHeader.bfType = 0x4D42;  // "BM"
    fileHeader.bfSize = kHeadersSize + dataSize;
    fileHeader.bfOffBits = kHeadersSize;

    bool done = false;
    auto* info = static_cast<BITMAPINFOHEADER*>(HeapAlloc(GetProcessHeap(), 0, kInfoSize));
    if (info != nullptr) {
        std::memset(info, 0, kInfoSize);
        std::memcpy(info, header, sizeof *header);
        info->biCompression = BI_RGB;
        info->biPlanes = 1;
        done = WriteOutputData(&output, &fileHeader, sizeof fileHeader, reason) &&
               WriteOutputData(&output, info, kInfoSize, reason) && WriteOutputData(&output, pixels, dataSize, reason);
        if (done && written != nullptr) {
            written->size = kHeadersSize + std::uint64_t{dataSize};
            written->crc = Crc32Of(reinterpret_cast<const std::uint8_t*>(&fileHeader), sizeof fileHeader);
            written->crc = Crc32Of(reinterpret_cast<const std::uint8_t*>(info), kInfoSize, written->crc);
            written->crc = Crc32Of(pixels, dataSize, written->crc);
        }
    }
    HeapFree(GetProcessHeap(), 0, info);
    return done && CommitOutputFile(&output, reason);
}
