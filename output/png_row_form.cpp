/*
 * Turns the decoded image's 32-bit pixels into PNG lines. ShapeOf checks the header and fills a
 * Shape for RGBA rows; the caller then sets `opaque` from EveryAlphaZero, and for the small
 * profile passes SmallestForm's answer to SetForm. `opaque` has to be settled before SmallestForm
 * runs, because the palette is keyed by words with the alpha rule already applied and ConvertRow
 * looks them up the same way. PutLine then builds each line from the source pixels alone, so no
 * line depends on an earlier call.
 */
#include "output/png_row_form.h"

#include <bit>
#include <cstring>

#include "core/size_math.h"

static_assert(std::endian::native == std::endian::little, "pixels are moved as 32-bit words");

namespace png_profile_detail {

const std::uint8_t* SourceRow(const std::uint8_t* pixels, const Shape& shape, std::uint32_t r) {
    // With 3 rows stored bottom-up, PNG row 0 is buffer row 2.
    std::uint32_t row = shape.bottomUp ? shape.height - 1 - r : r;
    return pixels + std::size_t{row} * shape.sourceRowBytes;
}

void ConvertRow(const std::uint8_t* in, std::uint8_t* out, const Shape& shape) {
    const std::uint32_t alpha = shape.opaque ? 0xFF000000u : 0;
    const std::size_t bytes = shape.sourceRowBytes;
    switch (shape.form) {
        case RowForm::Rgba:
            for (std::size_t i = 0; i < bytes; i += 4) {
                std::uint32_t v;
                std::memcpy(&v, in + i, 4);
                // Swaps blue and red, leaving green and alpha in place: bytes 33 22 11 80 load as
                // 0x80112233, become 0x80332211 and are stored as 11 22 33 80.
                v = (v & 0xFF00FF00u) | ((v >> 16) & 0xFFu) | ((v & 0xFFu) << 16) | alpha;
                std::memcpy(out + i, &v, 4);
            }
            return;
        case RowForm::Rgb:
            for (std::size_t i = 0; i < bytes; i += 4, out += 3) {
                out[0] = in[i + 2];
                out[1] = in[i + 1];
                out[2] = in[i];
            }
            return;
        case RowForm::Grey:
            // One byte stands for all three: SmallestForm answers grey only when blue, green and
            // red agree in every pixel.
            for (std::size_t i = 0; i < bytes; i += 4) *out++ = in[i];
            return;
        case RowForm::GreyAlpha:
            for (std::size_t i = 0; i < bytes; i += 4, out += 2) {
                out[0] = in[i];
                out[1] = shape.opaque ? 0xFF : in[i + 3];
            }
            return;
        case RowForm::Indexed: {
            // Pictures of few colours come in runs: the last lookup is kept.
            std::uint32_t last = 0;
            std::uint8_t lastIndex = 0;
            // Without this flag a first pixel whose word is 0 would match the initial `last` and
            // take index 0 without a lookup.
            bool have = false;
            for (std::size_t i = 0; i < bytes; i += 4) {
                std::uint32_t v;
                std::memcpy(&v, in + i, 4);
                v |= alpha;
                if (!have || v != last) {
                    last = v;
                    // The colour must already be in the palette: for an absent one IndexOf would
                    // give 255, not an error.
                    lastIndex = shape.palette->IndexOf(v);
                    have = true;
                }
                *out++ = lastIndex;
            }
            return;
        }
    }
}

void SetForm(Shape* shape, RowForm form, const Palette* palette) {
    // In the order of RowForm's enumerators, which index it; a new form needs its entry at the
    // same place.
    static constexpr std::size_t kPixelBytes[] = {4, 3, 1, 2, 1};
    shape->form = form;
    shape->pixelBytes = kPixelBytes[static_cast<int>(form)];
    shape->rowBytes = std::size_t{shape->width} * shape->pixelBytes;
    // Only the pointer is kept, so the palette must outlive every ConvertRow call on this shape.
    shape->palette = palette;
}

RowForm SmallestForm(const std::uint8_t* pixels, const Shape& shape, const SourcePalette* hint, Palette* palette) {
    const std::uint32_t alpha = shape.opaque ? 0xFF000000u : 0;
    *palette = Palette{};
    // The hint's colours get the same alpha mask as the pixels, or they would not match them. A
    // colour listed twice takes one entry.
    for (std::uint32_t i = 0; hint != nullptr && i < hint->count && i < 256; ++i)
        palette->Add(hint->colours[i] | alpha);
    bool opaque = true;
    bool grey = true;
    bool fits = true;
    std::uint32_t last = 0;
    bool any = false;  // `last` holds a pixel
    for (std::uint32_t r = 0; r < shape.height; ++r) {
        const std::uint8_t* row = SourceRow(pixels, shape, r);
        for (std::size_t i = 0; i < shape.sourceRowBytes; i += 4) {
            std::uint32_t v;
            std::memcpy(&v, row + i, 4);
            v |= alpha;
            opaque = opaque && (v >> 24) == 0xFF;
            grey = grey && row[i] == row[i + 1] && row[i + 1] == row[i + 2];
            if (fits && (v != last || !any)) {
                fits = palette->Add(v);
                last = v;
                any = true;
            }
        }
        // The three flags only ever turn false, so once all have, no later row can change the
        // answer.
        if (!opaque && !grey && !fits) break;
    }
    // The source's colours and the picture's together may pass 256 where
    // the picture's alone do not.
    if (!fits && hint != nullptr) return SmallestForm(pixels, shape, nullptr, palette);
    // Grey goes before indexed: both take one byte per pixel, but grey needs no palette. Grey with
    // varying alpha still becomes indexed while its colours fit, at one byte instead of two.
    if (opaque && grey) return RowForm::Grey;
    if (fits) return RowForm::Indexed;
    if (opaque) return RowForm::Rgb;
    return grey ? RowForm::GreyAlpha : RowForm::Rgba;
}

bool EveryAlphaZero(const std::uint8_t* pixels, std::size_t bytes) {
    for (std::size_t i = 3; i < bytes; i += 4) {
        if (pixels[i] != 0) return false;
    }
    return true;
}

bool ShapeOf(const BITMAPINFOHEADER* header, Shape* shape) {
    // As for the desktop tool's writer: 4-byte pixels, a width the rows can
    // have, fewer than 2^26 pixels. A zero side has no PNG form.
    if (header->biBitCount != 32 || header->biWidth <= 0 || header->biHeight == 0) return false;
    // Widened to 64 bits so that negating the lowest 32-bit height cannot overflow.
    const std::int64_t height = header->biHeight;
    shape->width = static_cast<std::uint32_t>(header->biWidth);
    shape->height = static_cast<std::uint32_t>(height < 0 ? -height : height);
    if (!PixelCountFits(shape->width, shape->height)) return false;
    shape->sourceRowBytes = std::size_t{shape->width} * 4;
    shape->bottomUp = height > 0;
    shape->opaque = false;
    SetForm(shape, RowForm::Rgba, nullptr);
    return true;
}

void PutLine(const std::uint8_t* pixels, const Shape& shape, std::uint32_t r, PngFilter filter, std::uint8_t* scratch,
             std::uint8_t* line) {
    ConvertRow(SourceRow(pixels, shape, r), line + 1, shape);
    std::uint8_t* const above = scratch;
    // Filters predict from the unfiltered row above, so it is converted afresh; above row 0 it
    // counts as zeros.
    if (filter != PngFilterNone) {
        if (r == 0) {
            std::memset(above, 0, shape.rowBytes);
        } else {
            ConvertRow(SourceRow(pixels, shape, r - 1), above, shape);
        }
    }
    if (filter == kEachRowsOwn) {
        std::uint8_t* const trial = scratch + shape.rowBytes;
        filter = PngFilterNone;
        std::uint64_t least = SignedSum(line + 1, shape.rowBytes);
        for (PngFilter f : {PngFilterSub, PngFilterUp, PngFilterAverage, PngFilterPaeth}) {
            // FilterPngRow works in place, so each trial starts from a fresh copy and `line` stays
            // unfiltered until the choice is made.
            std::memcpy(trial, line + 1, shape.rowBytes);
            FilterPngRow(f, trial, above, shape.rowBytes, shape.pixelBytes);
            const std::uint64_t sum = SignedSum(trial, shape.rowBytes);
            // On a tie the earlier filter stays, beginning with none.
            if (sum < least) {
                least = sum;
                filter = f;
            }
        }
    }
    // kEachRowsOwn has been replaced by a real filter by now, so the byte written is one a PNG
    // reader knows.
    line[0] = filter;
    if (filter != PngFilterNone) FilterPngRow(filter, line + 1, above, shape.rowBytes, shape.pixelBytes);
}

}  // namespace png_profile_detail
