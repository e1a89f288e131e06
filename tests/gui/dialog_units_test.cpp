#include "platform/gtk/dialog_units.h"

#include <climits>

#include <gtest/gtest.h>

namespace {

struct MulDivCase {
    int a, b, c, expected;
};

TEST(DialogUnits, MulDivRoundsHalvesAwayFromZeroInWideArithmetic) {
    const MulDivCase cases[] = {
        {207, 6, 4, 311},              // 310.5
        {199, 12, 8, 299},             // 298.5
        {5, 1, 4, 1},                  // 1.25
        {7, 1, 4, 2},                  // 1.75
        {-3, 1, 2, -2},                // -1.5
        {3, 1, -2, -2},                // a negative divisor
        {-3, -1, -2, -2},              // both signs
        {65536, 65536, 65536, 65536},  // the product needs 64 bits
        {INT_MAX, 2, 1, -1},           // the result does not fit
        {1, 1, 0, -1},                 // no divisor
    };
    for (const MulDivCase& test : cases) {
        EXPECT_EQ(MulDivRounded(test.a, test.b, test.c), test.expected) << test.a << " * " << test.b << " / " << test.c;
    }
}

TEST(DialogUnits, FontHeightAndBaseUnits) {
    EXPECT_EQ(FontPixelHeight(9, 96), 12);
    EXPECT_EQ(FontPixelHeight(9, 120), 15);
    EXPECT_EQ(FontPixelHeight(9, 144), 18);

    // The alphabet's width over 52, rounded; the height as measured.
    EXPECT_EQ(BaseUnitsFromFont(311, 12).x, 6);  // 5.98
    EXPECT_EQ(BaseUnitsFromFont(285, 12).x, 5);  // 5.48
    EXPECT_EQ(BaseUnitsFromFont(286, 12).x, 6);  // 5.5
    EXPECT_EQ(BaseUnitsFromFont(311, 12).y, 12);
    // A font that measures nothing still gives a usable layout.
    EXPECT_EQ(BaseUnitsFromFont(0, 0).x, 1);
    EXPECT_EQ(BaseUnitsFromFont(0, 0).y, 1);
}

TEST(DialogUnits, TemplateRectanglesConvertEachValueByItself) {
    DialogBaseUnits base{6, 12};
    // The whole dialog, 207 x 199 units.
    PixelRect dialog = MapDialogRect(0, 0, 207, 199, base);
    EXPECT_EQ(dialog.width, 311);
    EXPECT_EQ(dialog.height, 299);
    // The Convert button, 44,120 39 x 19: the size is converted on its own,
    // not as the difference of converted edges (which would give 58).
    PixelRect convert = MapDialogRect(44, 120, 39, 19, base);
    EXPECT_EQ(convert.x, 66);
    EXPECT_EQ(convert.y, 180);
    EXPECT_EQ(convert.width, 59);
    EXPECT_EQ(convert.height, 29);

    // A larger font scales the whole layout.
    PixelRect large = MapDialogRect(44, 120, 39, 19, DialogBaseUnits{8, 16});
    EXPECT_EQ(large.x, 88);
    EXPECT_EQ(large.y, 240);
    EXPECT_EQ(large.width, 78);
    EXPECT_EQ(large.height, 38);
}

}  // namespace
