/*
 * Checks the size_t multiply and add that report whether the exact result fits. Each table row
 * holds two operands and the expected answer, which both forms must give. The stored result is
 * compared with the plain operator only where it fits, since that operator wraps otherwise.
 */
#include "core/size_math.h"

#include <gtest/gtest.h>

#include <limits>

namespace {

constexpr std::size_t kMax = std::numeric_limits<std::size_t>::max();

struct SizeCase {
    std::size_t a, b;
    bool fits;
};

// Both forms of each check, the one a compiler's built-in gives and the
// portable one, on the edges where a wrong bound shows.
TEST(SizeMath, ProductsFitExactlyUpToTheLargestSize) {
    // With a 64-bit size_t this is 2^32: times 2^32 - 1 it still fits, times itself it is 2^64,
    // one past kMax.
    constexpr std::size_t kHalf = std::size_t{1} << (std::numeric_limits<std::size_t>::digits / 2);
    const SizeCase cases[] = {
        {0, kMax, true},     {kMax, 0, true},          {1, kMax, true},          {kMax, 1, true},
        {2, kMax / 2, true}, {2, kMax / 2 + 1, false}, {kHalf, kHalf - 1, true}, {kHalf, kHalf, false},
        {kMax / 3, 3, true}, {kMax / 3 + 1, 3, false}, {kMax, kMax, false},      {4, 1u << 20, true},
    };
    for (const SizeCase& c : cases) {
        SCOPED_TRACE(testing::Message() << c.a << " * " << c.b);
        // No fitting row yields 7, so a result that was never written shows.
        std::size_t product = 7;
        std::size_t portable = 7;
        EXPECT_EQ(MulSize(c.a, c.b, &product), c.fits);
        EXPECT_EQ(PortableMulSize(c.a, c.b, &portable), c.fits);
        if (c.fits) {
            EXPECT_EQ(product, c.a * c.b);
            EXPECT_EQ(portable, c.a * c.b);
        }
    }
}

TEST(SizeMath, SumsFitExactlyUpToTheLargestSize) {
    const SizeCase cases[] = {
        {0, kMax, true},
        {kMax, 0, true},
        {1, kMax, false},
        {kMax, 1, false},
        {kMax / 2, kMax / 2 + 1, true},
        {kMax / 2 + 1, kMax / 2 + 1, false},
        {kMax, kMax, false},
        {54, 1024, true},
    };
    for (const SizeCase& c : cases) {
        SCOPED_TRACE(testing::Message() << c.a << " + " << c.b);
        std::size_t sum = 7;
        std::size_t portable = 7;
        EXPECT_EQ(AddSize(c.a, c.b, &sum), c.fits);
        EXPECT_EQ(PortableAddSize(c.a, c.b, &portable), c.fits);
        if (c.fits) {
            EXPECT_EQ(sum, c.a + c.b);
            EXPECT_EQ(portable, c.a + c.b);
        }
    }
}

}  // namespace
