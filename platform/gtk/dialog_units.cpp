/*
 * Converts dialog units and font points to pixels through MulDivRounded, so both share its
 * rounding and its -1 on failure.
 */
#include "platform/gtk/dialog_units.h"

#include <cstdint>

int MulDivRounded(int a, int b, int c) {
    if (c == 0) return -1;
    std::int64_t product = static_cast<std::int64_t>(a) * b;
    // In 64 bits even INT_MIN can be negated below.
    std::int64_t divisor = c;
    // Round halves away from zero: work on magnitudes, then restore the sign.
    bool negative = (product < 0) != (divisor < 0);
    if (product < 0) product = -product;
    if (divisor < 0) divisor = -divisor;
    // For -5 * 1 / 2 the magnitudes give (5 + 1) / 2 = 3, returned as -3.
    std::int64_t quotient = (product + divisor / 2) / divisor;
    std::int64_t result = negative ? -quotient : quotient;
    if (result > INT32_MAX || result < INT32_MIN) return -1;
    return static_cast<int>(result);
}

int FontPixelHeight(int points, int pixelsPerInch) { return MulDivRounded(points, pixelsPerInch, 72); }

DialogBaseUnits BaseUnitsFromFont(int alphabetWidth, int fontHeight) {
    // Adding half of 52 rounds: 338 gives 364 / 52 = 7, 337 gives 6.
    DialogBaseUnits base{(alphabetWidth + 26) / 52, fontHeight};
    if (base.x < 1) base.x = 1;
    if (base.y < 1) base.y = 1;
    return base;
}

PixelRect MapDialogRect(int x, int y, int width, int height, DialogBaseUnits base) {
    return PixelRect{DialogUnitsToPixelsX(x, base), DialogUnitsToPixelsY(y, base), DialogUnitsToPixelsX(width, base),
                     DialogUnitsToPixelsY(height, base)};
}
