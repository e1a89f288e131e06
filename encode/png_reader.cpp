// PNG files through libpng, from memory.
//
// libpng reports errors by longjmp. The two functions that set the jump
// point hold only plain values, so a jump out of libpng skips no destructor;
// the C++ objects (the picture, the row pointers) are made outside them and
// reached through plain pointers.
#include <png.h>

#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <vector>

#include "encode/image_reader.h"

namespace {

struct PngInput {
    ByteView file;
    std::size_t offset;
    char message[160];  // the last error libpng gave, for the reason
};

void ReadFromMemory(png_structp png, png_bytep out, png_size_t length) {
    auto* input = static_cast<PngInput*>(png_get_io_ptr(png));
    if (!HasBytes(input->file, input->offset, length)) png_error(png, "the file ends early");
    std::memcpy(out, input->file.data + input->offset, length);
    input->offset += length;
}

void OnError(png_structp png, png_const_charp message) {
    auto* input = static_cast<PngInput*>(png_get_error_ptr(png));
    std::snprintf(input->message, sizeof input->message, "%s", message != nullptr ? message : "unknown error");
    png_longjmp(png, 1);
}

void OnWarning(png_structp, png_const_charp) {}

struct PngShape {
    png_uint_32 width;
    png_uint_32 height;
    int bitDepth;
};

// Reads the header and sets the transforms: 8 or 16 bits per channel,
// four channels in the order blue, green, red, alpha. False after an error.
bool ReadShape(png_structp png, png_infop info, PngShape* shape) {
    if (setjmp(png_jmpbuf(png))) return false;
    png_read_info(png, info);
    int colourType = png_get_color_type(png, info);
    shape->width = png_get_image_width(png, info);
    shape->height = png_get_image_height(png, info);
    shape->bitDepth = png_get_bit_depth(png, info);
    if (colourType == PNG_COLOR_TYPE_PALETTE) png_set_palette_to_rgb(png);
    if (colourType == PNG_COLOR_TYPE_GRAY && shape->bitDepth < 8) png_set_expand_gray_1_2_4_to_8(png);
    if (png_get_valid(png, info, PNG_INFO_tRNS)) png_set_tRNS_to_alpha(png);
    if (colourType == PNG_COLOR_TYPE_GRAY || colourType == PNG_COLOR_TYPE_GRAY_ALPHA) png_set_gray_to_rgb(png);
    // Fill alpha where the image has none: opaque.
    png_set_filler(png, shape->bitDepth == 16 ? 0xFFFF : 0xFF, PNG_FILLER_AFTER);
    png_set_bgr(png);
    png_set_interlace_handling(png);
    png_read_update_info(png, info);
    if (shape->bitDepth < 8) shape->bitDepth = 8;
    return png_get_rowbytes(png, info) == std::size_t{shape->width} * (shape->bitDepth == 16 ? 8 : 4);
}

// Reads every row, then the chunks behind them up to IEND, so that damage
// anywhere in the file is found. False after an error.
bool ReadRows(png_structp png, png_bytepp rows) {
    if (setjmp(png_jmpbuf(png))) return false;
    png_read_image(png, rows);
    png_read_end(png, nullptr);
    return true;
}

}  // namespace

ConvertResult ReadPngImage(ByteView file, Picture* picture, EncodeFailure* failure) {
    if (file.size < 8 || png_sig_cmp(file.data, 0, 8) != 0) return Refuse(failure, Unsupported, "not a PNG file");
    PngInput input{file, 0, {}};
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &input, OnError, OnWarning);
    if (png == nullptr) return Refuse(failure, NoMemory, "");
    png_infop info = png_create_info_struct(png);
    if (info == nullptr) {
        png_destroy_read_struct(&png, nullptr, nullptr);
        return Refuse(failure, NoMemory, "");
    }
    png_set_read_fn(png, &input, ReadFromMemory);
    // Larger than any source can be: refused before the rows take memory.
    png_set_user_limits(png, 0x7FFFFFFF, 0x7FFFFFFF);

    ConvertResult result = Ok;
    PngShape shape{};
    std::vector<std::uint8_t> wide;  // 16-bit rows, when the image has them
    std::vector<png_bytep> rows;
    if (!ReadShape(png, info, &shape)) {
        result = Refuse(failure, Corrupt, std::string("the PNG is damaged: ") + input.message);
    } else {
        result = CheckPictureSize(shape.width, shape.height, failure);
    }
    if (result == Ok) {
        std::size_t pixelBytes = shape.bitDepth == 16 ? 8 : 4;
        std::size_t rowBytes = std::size_t{shape.width} * pixelBytes;
        picture->width = shape.width;
        picture->height = shape.height;
        picture->pixels.assign(std::size_t{shape.width} * shape.height * 4, 0);
        std::uint8_t* target = picture->pixels.data();
        if (pixelBytes == 8) {
            wide.assign(rowBytes * shape.height, 0);
            target = wide.data();
        }
        rows.resize(shape.height);
        for (png_uint_32 r = 0; r < shape.height; ++r) rows[r] = target + r * rowBytes;
        if (!ReadRows(png, rows.data())) {
            result = Refuse(failure, Corrupt, std::string("the PNG is damaged: ") + input.message);
        }
    }
    png_destroy_read_struct(&png, &info, nullptr);
    if (result != Ok || wide.empty()) return result;

    // 16-bit samples, most significant byte first: exact only as v × 257.
    for (std::size_t i = 0; i < picture->pixels.size(); ++i) {
        std::uint8_t high = wide[2 * i];
        if (wide[2 * i + 1] != high) {
            std::size_t pixel = i / 4;
            return Refuse(failure, Unsupported,
                          "a 16-bit PNG whose pixel (" + std::to_string(pixel % shape.width) + ", " +
                              std::to_string(pixel / shape.width) +
                              ") is not an 8-bit value; save the image with 8 bits per channel");
        }
        picture->pixels[i] = high;
    }
    return Ok;
}

ConvertResult ReadImage(ByteView file, Picture* picture, EncodeFailure* failure) {
    static const std::uint8_t kPngSignature[4] = {0x89, 'P', 'N', 'G'};
    if (file.size >= 4 && std::memcmp(file.data, kPngSignature, 4) == 0) return ReadPngImage(file, picture, failure);
    if (file.size >= 2 && file.data[0] == 'B' && file.data[1] == 'M') return ReadBmpImage(file, picture, failure);
    return Refuse(failure, Unsupported, "not a PNG or BMP image");
}
