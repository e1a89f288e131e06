// BMP files, read through the bounds-checked reader:
//
//   0    2   "BM"
//   10   4   offset of the pixel data
//   14   4   info header size (40, or more for the later headers)
//   18   4   width (signed, > 0)
//   22   4   height (signed: > 0 bottom row first, < 0 top row first)
//   26   2   planes (1)
//   28   2   bits per pixel (24 or 32)
//   30   4   compression (0 BI_RGB; 3 BI_BITFIELDS for 32 bits)
//   54   16  with BI_BITFIELDS: red, green, blue, alpha masks (the alpha
//            mask only in headers of 56 bytes or more)
//
// Rows are padded to a multiple of 4 bytes; pixels are blue, green, red
// (and the fourth byte for 32 bits).
#include <cstring>

#include "core/size_math.h"
#include "encode/image_reader.h"

namespace {

constexpr std::uint32_t kBiRgb = 0;
constexpr std::uint32_t kBiBitfields = 3;

ConvertResult Damaged(EncodeFailure* failure, const std::string& what) {
    return Refuse(failure, ConvertResult::Corrupt, "the BMP is damaged: " + what);
}

}  // namespace

ConvertResult ReadBmpImage(ByteView file, Picture* picture, EncodeFailure* failure) {
    std::uint16_t magic = 0;
    std::uint32_t dataOffset = 0;
    std::uint32_t infoSize = 0;
    std::uint32_t rawWidth = 0;
    std::uint32_t rawHeight = 0;
    std::uint16_t planes = 0;
    std::uint16_t bits = 0;
    std::uint32_t compression = 0;
    if (!ReadU16(file, 0, &magic) || magic != 0x4D42)
        return Refuse(failure, ConvertResult::Unsupported, "not a BMP file");
    if (!ReadU32(file, 10, &dataOffset) || !ReadU32(file, 14, &infoSize) || !ReadU32(file, 18, &rawWidth) ||
        !ReadU32(file, 22, &rawHeight) || !ReadU16(file, 26, &planes) || !ReadU16(file, 28, &bits) ||
        !ReadU32(file, 30, &compression)) {
        return Damaged(failure, "its headers end early");
    }
    if (infoSize < 40 || !HasBytes(file, 14, infoSize)) return Damaged(failure, "the info header does not fit");
    if (planes != 1) return Damaged(failure, "planes is " + std::to_string(planes));
    if (bits != 24 && bits != 32) {
        return Refuse(failure, ConvertResult::Unsupported,
                      "a BMP of " + std::to_string(bits) + " bits per pixel (24 or 32 are read)");
    }
    auto width = static_cast<std::int32_t>(rawWidth);
    auto height = static_cast<std::int32_t>(rawHeight);
    // The BMP of a composite without parts: a picture of no pixels, which
    // only update mode takes (its original is such a composite).
    if (width == 0 && height == 0) {
        *picture = Picture{};
        return ConvertResult::Ok;
    }
    if (width <= 0 || height == 0 || height == INT32_MIN) {
        return Damaged(failure, "its size is " + std::to_string(width) + " x " + std::to_string(height));
    }
    bool topDown = height < 0;
    std::uint32_t rows = static_cast<std::uint32_t>(topDown ? -std::int64_t{height} : height);
    ConvertResult size = CheckPictureSize(static_cast<std::uint32_t>(width), rows, failure);
    if (size != ConvertResult::Ok) return size;

    bool opaque = bits == 24;
    if (compression == kBiBitfields && bits == 32) {
        // Masks behind a 40-byte header, or inside a longer one.
        std::uint32_t red = 0, green = 0, blue = 0, alpha = 0;
        if (!ReadU32(file, 54, &red) || !ReadU32(file, 58, &green) || !ReadU32(file, 62, &blue)) {
            return Damaged(failure, "its colour masks end early");
        }
        if (infoSize >= 56 && !ReadU32(file, 66, &alpha)) return Damaged(failure, "its alpha mask ends early");
        if (red != 0x00FF0000u || green != 0x0000FF00u || blue != 0x000000FFu || (alpha != 0 && alpha != 0xFF000000u)) {
            return Refuse(failure, ConvertResult::Unsupported,
                          "a BMP whose colour masks are not 8 bits each in blue, green, red order");
        }
        opaque = alpha == 0;
    } else if (compression != kBiRgb) {
        return Refuse(failure, ConvertResult::Unsupported,
                      "a compressed BMP (compression " + std::to_string(compression) + ")");
    }

    // The rows lie behind the headers (and the masks that follow a 40-byte
    // one); an offset into them would read header bytes as pixels.
    std::uint64_t headersEnd = 14 + std::uint64_t{infoSize};
    if (compression == kBiBitfields && infoSize < 52) headersEnd = 14 + 40 + 12;
    if (dataOffset < headersEnd) {
        return Damaged(failure, "its pixel data start inside its headers (at byte " + std::to_string(dataOffset) +
                                    ", the headers end at " + std::to_string(headersEnd) + ")");
    }

    std::size_t pixelBytes = bits / 8;
    std::size_t stride = (static_cast<std::size_t>(width) * pixelBytes + 3) & ~std::size_t{3};
    std::size_t dataBytes = 0;
    ByteView data;
    if (!MulSize(stride, rows, &dataBytes) || !SubView(file, dataOffset, dataBytes, &data)) {
        return Damaged(failure, "the file ends before its pixel rows do");
    }

    picture->width = static_cast<std::uint32_t>(width);
    picture->height = rows;
    picture->pixels.assign(std::size_t{picture->width} * rows * 4, 0);
    for (std::uint32_t row = 0; row < rows; ++row) {
        std::uint32_t stored = topDown ? row : rows - 1 - row;
        const std::uint8_t* in = data.data + std::size_t{stored} * stride;
        std::uint8_t* out = picture->pixels.data() + std::size_t{row} * picture->width * 4;
        for (std::uint32_t x = 0; x < picture->width; ++x, in += pixelBytes, out += 4) {
            out[0] = in[0];
            out[1] = in[1];
            out[2] = in[2];
            out[3] = opaque ? 0xFF : in[3];
        }
    }
    return ConvertResult::Ok;
}
