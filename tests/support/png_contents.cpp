/*
 * Decodes a PNG with libpng into one plain record. The header fields and chunks are copied first,
 * then transforms bring the pixels to RGBA, and the rows are read into a single buffer. The outer
 * function owns the file handle and clears the record on failure, so a caller never sees a
 * half-filled one.
 */
#include "tests/support/png_contents.h"

#include <png.h>

#include <csetjmp>
#include <cstdio>

namespace {

// The library reports a damaged file by longjmp: everything that changes
// after setjmp lives in *out or in the library's structures, outside this
// frame's locals.
bool ReadOpenPng(FILE* file, PngContents* out) {
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png != nullptr ? png_create_info_struct(png) : nullptr;
    // A failed allocation is caught before `png_jmpbuf` touches a null pointer. Later library
    // errors land here again, and this branch frees both structures.
    if (info == nullptr || setjmp(png_jmpbuf(png)) != 0) {
        png_destroy_read_struct(&png, &info, nullptr);
        return false;
    }
    png_init_io(png, file);
    png_read_info(png, info);
    png_uint_32 width = 0;
    png_uint_32 height = 0;
    int compression = 0;
    int filter = 0;
    // Must come before the transforms are applied, since png_read_update_info changes the info
    // structure to describe the converted rows.
    png_get_IHDR(png, info, &width, &height, &out->bitDepth, &out->colourType, &out->interlace, &compression, &filter);
    out->width = width;
    out->height = height;
    png_timep time = nullptr;
    if (png_get_tIME(png, info, &time) != 0) {
        out->hasTime = true;
        out->time.year = time->year;
        out->time.month = time->month;
        out->time.day = time->day;
        out->time.hour = time->hour;
        out->time.minute = time->minute;
        out->time.second = time->second;
    }
    png_textp text = nullptr;
    int count = 0;
    png_get_text(png, info, &text, &count);
    for (int i = 0; i < count; ++i) {
        out->textKeys.emplace_back(text[i].key);
        out->texts.emplace_back(text[i].text, text[i].text_length);
    }

    // Every form becomes 8-bit RGBA: palettes and low depths expanded,
    // transparency chunks made alpha, grey made colour, 16 bits cut to 8,
    // a missing alpha channel filled opaque.
    png_set_expand(png);
    png_set_strip_16(png);
    png_set_gray_to_rgb(png);
    png_set_add_alpha(png, 0xFF, PNG_FILLER_AFTER);
    // Gives 7 passes for an Adam7 file and 1 otherwise. It has to be asked for before
    // png_read_update_info.
    const int passes = png_set_interlace_handling(png);
    png_read_update_info(png, info);
    const std::size_t rowBytes = png_get_rowbytes(png, info);
    // The buffer and `Rows` count on 4 bytes a pixel, so a width of 5 must give 20. Any other size
    // jumps back to the setjmp branch.
    if (rowBytes != std::size_t{width} * 4) png_error(png, "not RGBA after the transforms");
    out->rgba.assign(rowBytes * height, 0);
    // Every pass goes over the same rows, because each one adds pixels to what the earlier passes
    // left in the buffer.
    for (int pass = 0; pass < passes; ++pass) {
        for (png_uint_32 r = 0; r < height; ++r) png_read_row(png, out->rgba.data() + r * rowBytes, nullptr);
    }
    // Reads on to the end of the file's chunks, so an error raised behind the pixels still fails
    // the read.
    png_read_end(png, nullptr);
    png_destroy_read_struct(&png, &info, nullptr);
    return true;
}

}  // namespace

std::vector<Bytes> PngContents::Rows() const {
    const std::size_t rowBytes = std::size_t{width} * 4;
    std::vector<Bytes> rows;
    // A zero width would never advance `at`, hence the check on `rowBytes`.
    for (std::size_t at = 0; rowBytes > 0 && at + rowBytes <= rgba.size(); at += rowBytes) {
        rows.emplace_back(rgba.begin() + static_cast<std::ptrdiff_t>(at),
                          rgba.begin() + static_cast<std::ptrdiff_t>(at + rowBytes));
    }
    return rows;
}

bool ReadPng(const std::string& path, PngContents* out) {
    *out = PngContents{};
    FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr) return false;
    bool read = ReadOpenPng(file, out);
    std::fclose(file);
    if (!read) *out = PngContents{};
    return read;
}
