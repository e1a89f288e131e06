// The rows of a decoded image as the fast and small PNG profiles write them:
// the PNG form of a row (RGBA, RGB, grey, grey with alpha or indexed), the
// smallest form that holds a picture exactly, and one row as a line of the
// filtered picture (its filter byte, then its bytes filtered).
#pragma once

#include <cstddef>
#include <cstdint>

#include "output/output_image.h"
#include "output/png_filters.h"
#include "output/png_profiles.h"
#include "platform/win32.h"

namespace png_profile_detail {

// The PNG form of the rows. fast (like compat) writes RGBA always: scripts
// rely on four channels. small writes the smallest form that holds every
// pixel exactly, so that a reader expanding it to RGBA sees the same pixels
// as from the others.
enum class RowForm : std::uint8_t { Rgba, Rgb, Grey, GreyAlpha, Indexed };

// The colours of an indexed picture: at most 256 pixels (all four bytes of
// the decoded image's word, the alpha rule applied) in the order they first
// appear from the top row, and a table from colour to index: open
// addressing over kPaletteSlots, a quarter full at most.
constexpr unsigned kPaletteSlots = 1024;

struct Palette {
    unsigned count = 0;
    std::uint32_t colours[256] = {};
    std::uint32_t keys[kPaletteSlots] = {};
    std::uint16_t values[kPaletteSlots] = {};  // the index + 1; 0 for a free slot

    static unsigned Slot(std::uint32_t colour) { return (colour * 0x9E3779B1u) >> 22; }

    // The colour's slot: where it stands, or the free one it would take.
    unsigned Find(std::uint32_t colour) const {
        unsigned slot = Slot(colour);
        while (values[slot] != 0 && keys[slot] != colour) slot = (slot + 1) % kPaletteSlots;
        return slot;
    }
    // False when the colour is new and 256 are taken.
    bool Add(std::uint32_t colour) {
        const unsigned slot = Find(colour);
        if (values[slot] != 0) return true;
        if (count == 256) return false;
        keys[slot] = colour;
        values[slot] = static_cast<std::uint16_t>(++count);
        colours[count - 1] = colour;
        return true;
    }
    std::uint8_t IndexOf(std::uint32_t colour) const { return static_cast<std::uint8_t>(values[Find(colour)] - 1); }
};

// The picture as the PNG rows see it.
struct Shape {
    std::uint32_t width;
    std::uint32_t height;
    std::size_t sourceRowBytes;  // width × 4
    bool bottomUp;               // a positive biHeight: buffer row 0 is the picture's last
    bool opaque;                 // the alpha rule: every alpha is written as 255
    RowForm form;
    std::size_t pixelBytes;  // of a PNG row: 4, 3, 2 or 1
    std::size_t rowBytes;    // of a PNG row: width × pixelBytes
    const Palette* palette;  // for Indexed
};

// The source row of PNG row r (counted from the top).
const std::uint8_t* SourceRow(const std::uint8_t* pixels, const Shape& shape, std::uint32_t r);

// One source row (blue, green, red, alpha) in the PNG form: red, green,
// blue, alpha for RGBA.
void ConvertRow(const std::uint8_t* in, std::uint8_t* out, const Shape& shape);

// Sets the form of the rows, and their bytes with it.
void SetForm(Shape* shape, RowForm form, const Palette* palette);

// The smallest form that holds every pixel exactly, in bytes per pixel:
// grey when opaque and every pixel's red, green and blue agree; indexed
// (with the alphas in a tRNS chunk) for at most 256 colours, where the
// colour under an alpha of 0 counts as well, so that it is kept; RGB when
// opaque; grey with alpha; else RGBA. `palette` receives the colours, the
// source's (`hint`, when given) first.
RowForm SmallestForm(const std::uint8_t* pixels, const Shape& shape, const SourcePalette* hint, Palette* palette);

// The alpha rule: a picture whose every alpha is 0 carries no transparency
// (its source had none to give) and is written opaque.
bool EveryAlphaZero(const std::uint8_t* pixels, std::size_t bytes);

// The picture's shape, as RGBA rows; false when the header gives no PNG form.
bool ShapeOf(const BITMAPINFOHEADER* header, Shape* shape);

// Not a filter of its own: each row of a band so marked takes the filter
// whose bytes, taken as signed, sum the least (libpng's choice for every
// row). On the sprites of real art (figures on a clear ground) it made
// fast's files 1.2% smaller than the best single filter for each band, on
// backgrounds 0.6%; on flat colour it makes them far larger, so the trials
// decide for each band.
constexpr auto kEachRowsOwn = static_cast<PngFilter>(kPngFilterEachRow);

// One PNG row r as a line: its filter byte, then its RGBA bytes filtered in
// place. `scratch` (two rows) receives row r - 1 (zeros above the first
// row) and, for kEachRowsOwn, each filter's trial. Converting the row above
// again costs less than keeping a second row, and keeps the writer's memory
// at the filtered picture and its compressed form, whatever the picture's
// shape.
void PutLine(const std::uint8_t* pixels, const Shape& shape, std::uint32_t r, PngFilter filter, std::uint8_t* scratch,
             std::uint8_t* line);

}  // namespace png_profile_detail
