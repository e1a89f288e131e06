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
    char message[160];  // the first error or warning libpng gave, for the reason
    bool warned;
};

void ReadFromMemory(png_structp png, png_bytep out, png_size_t length) {
    auto* input = static_cast<PngInput*>(png_get_io_ptr(png));
    if (!HasBytes(input->file, input->offset, length)) png_error(png, "the file ends early");
    std::memcpy(out, input->file.data + input->offset, length);
    input->offset += length;
}

void OnError(png_structp png, png_const_charp message) {
    auto* input = static_cast<PngInput*>(png_get_error_ptr(png));
    if (!input->warned) {
        std::snprintf(input->message, sizeof input->message, "%s", message != nullptr ? message : "unknown error");
    }
    png_longjmp(png, 1);
}

// libpng warns of damage it can read past: a failed check of an ancillary
// chunk, a palette index beyond the palette (drawn as opaque black), a
// chunk out of place. Any of them means the file is not what it claims, so
// the warning ends the read, in libpng's words.
void OnWarning(png_structp png, png_const_charp message) {
    auto* input = static_cast<PngInput*>(png_get_error_ptr(png));
    if (input->warned) return;
    std::snprintf(input->message, sizeof input->message, "%s", message != nullptr ? message : "unknown warning");
    input->warned = true;
}

// The bytes of all IDAT chunks, walking the chunk list as stored; the walk
// stops where a length runs past the file (libpng then reports it).
std::uint64_t ImageDataBytes(ByteView file) {
    std::uint64_t total = 0;
    std::size_t at = 8;
    std::uint32_t length = 0;
    while (ReadU32(file, at, &length) && HasBytes(file, at + 4, 4)) {
        length = (length >> 24) | ((length >> 8) & 0xFF00u) | ((length << 8) & 0xFF0000u) | (length << 24);
        if (std::memcmp(file.data + at + 4, "IDAT", 4) == 0) total += length;
        if (!HasBytes(file, at, std::size_t{length} + 12)) break;
        at += std::size_t{length} + 12;
    }
    return total;
}

struct PngShape {
    png_uint_32 width;
    png_uint_32 height;
    int bitDepth;
    int storedBits;  // per pixel, as the image data hold them
    bool indexed;    // palette images are read as one index byte per pixel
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
    shape->storedBits = shape->bitDepth * png_get_channels(png, info);
    if (colourType == PNG_COLOR_TYPE_PALETTE) {
        // The indices as they are, so that one past the palette is found
        // (libpng would draw it as opaque black).
        shape->indexed = true;
        png_set_packing(png);
        png_set_interlace_handling(png);
        png_read_update_info(png, info);
        shape->bitDepth = 8;
        return png_get_rowbytes(png, info) == shape->width;
    }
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

// Deflate cannot expand its input more than 1032 times (a length code of
// 258 bytes in two bits), so image data of N bytes hold at most about
// 1032 N filtered bytes: every row's filter byte and its pixels. A picture
// that needs more is refused before its rows take memory.
bool ImageDataCanHold(ByteView file, const PngShape& shape) {
    std::uint64_t pixelBits = std::uint64_t{shape.width} * shape.height * static_cast<unsigned>(shape.storedBits);
    std::uint64_t needed = (pixelBits + 7) / 8 + shape.height;
    return needed <= (ImageDataBytes(file) + 8) * 1032;
}

ConvertResult Damaged(const PngInput& input, EncodeFailure* failure) {
    return Refuse(failure, ConvertResult::Corrupt, std::string("the PNG is damaged: ") + input.message);
}

// Whatever follows IEND is no part of the image: a file that carries more is
// not the image it claims to be.
ConvertResult CheckEnd(const PngInput& input, EncodeFailure* failure) {
    if (input.offset == input.file.size) return ConvertResult::Ok;
    return Refuse(
        failure, ConvertResult::Corrupt,
        "the PNG is damaged: " + std::to_string(input.file.size - input.offset) + " bytes follow its end (IEND)");
}

// A palette image: its indices, then each looked up in the palette and the
// transparency chunk's alphas (opaque past their end).
ConvertResult ReadIndexed(png_structp png, png_infop info, const PngShape& shape, PngInput* input, Picture* picture,
                          EncodeFailure* failure) {
    std::vector<std::uint8_t> indices(std::size_t{shape.width} * shape.height);
    std::vector<png_bytep> rows(shape.height);
    for (png_uint_32 r = 0; r < shape.height; ++r) rows[r] = indices.data() + std::size_t{r} * shape.width;
    if (!ReadRows(png, rows.data()) || input->warned) return Damaged(*input, failure);
    if (CheckEnd(*input, failure) != ConvertResult::Ok) return failure->result;
    png_colorp palette = nullptr;
    int colours = 0;
    png_bytep alphas = nullptr;
    int alphaCount = 0;
    png_get_PLTE(png, info, &palette, &colours);
    if (png_get_valid(png, info, PNG_INFO_tRNS)) png_get_tRNS(png, info, &alphas, &alphaCount, nullptr);
    picture->width = shape.width;
    picture->height = shape.height;
    picture->pixels.assign(indices.size() * 4, 0);
    for (std::size_t i = 0; i < indices.size(); ++i) {
        int index = indices[i];
        if (index >= colours) {
            return Refuse(failure, ConvertResult::Corrupt,
                          "the PNG is damaged: pixel (" + std::to_string(i % shape.width) + ", " +
                              std::to_string(i / shape.width) + ") has palette index " + std::to_string(index) +
                              ", past the palette's " + std::to_string(colours) + " colours");
        }
        std::uint8_t* out = &picture->pixels[4 * i];
        out[0] = palette[index].blue;
        out[1] = palette[index].green;
        out[2] = palette[index].red;
        out[3] = index < alphaCount ? alphas[index] : 0xFF;
    }
    return ConvertResult::Ok;
}

}  // namespace

ConvertResult ReadPngImage(ByteView file, Picture* picture, EncodeFailure* failure) {
    if (file.size < 8 || png_sig_cmp(file.data, 0, 8) != 0)
        return Refuse(failure, ConvertResult::Unsupported, "not a PNG file");
    PngInput input{file, 0, {}, false};
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &input, OnError, OnWarning);
    if (png == nullptr) return Refuse(failure, ConvertResult::NoMemory, "");
    png_infop info = png_create_info_struct(png);
    if (info == nullptr) {
        png_destroy_read_struct(&png, nullptr, nullptr);
        return Refuse(failure, ConvertResult::NoMemory, "");
    }
    png_set_read_fn(png, &input, ReadFromMemory);
    // Larger than any source can be: refused before the rows take memory.
    png_set_user_limits(png, 0x7FFFFFFF, 0x7FFFFFFF);
    // No chunk can hold more than the file, whatever its length field says;
    // and the ancillary chunks other than tRNS (text, profiles, palettes
    // suggested, animation frames) are skipped, their checksums checked,
    // without memory taken for them: they mean nothing to a source.
    png_set_chunk_malloc_max(png, file.size);
    png_set_keep_unknown_chunks(png, PNG_HANDLE_CHUNK_NEVER, nullptr, -1);

    ConvertResult result = ConvertResult::Ok;
    PngShape shape{};
    std::vector<std::uint8_t> wide;  // 16-bit rows, when the image has them
    std::vector<png_bytep> rows;
    if (!ReadShape(png, info, &shape) || input.warned) {
        result = Damaged(input, failure);
    } else {
        result = CheckPictureSize(shape.width, shape.height, failure);
    }
    if (result == ConvertResult::Ok && !ImageDataCanHold(file, shape)) {
        result = Refuse(failure, ConvertResult::Corrupt,
                        "the PNG is damaged: its image data are too short for " + std::to_string(shape.width) + " x " +
                            std::to_string(shape.height) + " pixels");
    }
    if (result == ConvertResult::Ok && shape.indexed) {
        result = ReadIndexed(png, info, shape, &input, picture, failure);
    } else if (result == ConvertResult::Ok) {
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
        if (!ReadRows(png, rows.data()) || input.warned) {
            result = Damaged(input, failure);
        } else {
            result = CheckEnd(input, failure);
        }
    }
    png_destroy_read_struct(&png, &info, nullptr);
    if (result != ConvertResult::Ok) picture->pixels = Bytes();
    if (result != ConvertResult::Ok || wide.empty()) return result;

    // 16-bit samples, most significant byte first: exact only as v × 257.
    for (std::size_t i = 0; i < picture->pixels.size(); ++i) {
        std::uint8_t high = wide[2 * i];
        if (wide[2 * i + 1] != high) {
            std::size_t pixel = i / 4;
            return Refuse(failure, ConvertResult::Unsupported,
                          "a 16-bit PNG whose pixel (" + std::to_string(pixel % shape.width) + ", " +
                              std::to_string(pixel / shape.width) +
                              ") is not an 8-bit value; save the image with 8 bits per channel");
        }
        picture->pixels[i] = high;
    }
    return ConvertResult::Ok;
}

ConvertResult ReadImage(ByteView file, Picture* picture, EncodeFailure* failure) {
    static const std::uint8_t kPngSignature[4] = {0x89, 'P', 'N', 'G'};
    if (file.size >= 4 && std::memcmp(file.data, kPngSignature, 4) == 0) return ReadPngImage(file, picture, failure);
    if (file.size >= 2 && file.data[0] == 'B' && file.data[1] == 'M') return ReadBmpImage(file, picture, failure);
    return Refuse(failure, ConvertResult::Unsupported, "not a PNG or BMP image");
}
