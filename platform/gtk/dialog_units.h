// Dialog units to pixels, as the dialog manager converts them: a dialog
// template measures everything in quarters of the font's average character
// width and eighths of its height, so the layout follows the dialog's font.
#pragma once

struct DialogBaseUnits {
    int x;  // average character width in pixels
    int y;  // character height in pixels (the font's full height)
};

// a * b / c rounded to the nearest integer, halves away from zero, computed
// in 64 bits, as the Windows MulDiv does. Division by zero, or a result that
// does not fit an int, gives -1.
int MulDivRounded(int a, int b, int c);

// The pixel height of a font of `points` at `pixelsPerInch`; a font is
// asked for by this height without its internal leading.
int FontPixelHeight(int points, int pixelsPerInch);

// The base units of a dialog font: `alphabetWidth` is the width in pixels of
// the text "A".."Z" "a".."z" (52 letters), `fontHeight` the font's full
// height (ascent plus descent). The width is rounded to the nearest pixel.
// Values below 1 are taken as 1, so a broken font still gives a layout.
DialogBaseUnits BaseUnitsFromFont(int alphabetWidth, int fontHeight);

// Horizontal and vertical dialog units to pixels.
inline int DialogUnitsToPixelsX(int units, DialogBaseUnits base) { return MulDivRounded(units, base.x, 4); }
inline int DialogUnitsToPixelsY(int units, DialogBaseUnits base) { return MulDivRounded(units, base.y, 8); }

// A rectangle of a template (position and size in dialog units) in pixels.
// Each of the four values is converted by itself, as the dialog manager does
// when it creates a control.
struct PixelRect {
    int x, y, width, height;
};
PixelRect MapDialogRect(int x, int y, int width, int height, DialogBaseUnits base);
