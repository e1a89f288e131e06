// The row flip of the flat decoders: rows exchanged around the middle, and
// a failure that leaves the buffer as it was.
#include "output/flip_rows.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "tests/support/platform_faults.h"
#include "tests/support/source_builder.h"

namespace {

Bytes Sequence(std::size_t size) {
    Bytes bytes(size);
    for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<std::uint8_t>(i + 1);
    return bytes;
}

TEST(FlipRows, ExchangesRowsAroundTheMiddle) {
    struct Case {
        std::uint32_t rows;
        std::vector<int> expectedOrder;
    };
    const Case cases[] = {{1, {0}}, {2, {1, 0}}, {3, {2, 1, 0}}, {4, {3, 2, 1, 0}}};
    for (const Case& c : cases) {
        const std::uint32_t width = 3;
        Bytes pixels(std::size_t{width} * 4 * c.rows);
        for (std::uint32_t r = 0; r < c.rows; ++r) std::memset(&pixels[r * width * 4], int(r), width * 4);
        ASSERT_TRUE(FlipRows(pixels.data(), width, c.rows));
        for (std::uint32_t r = 0; r < c.rows; ++r) {
            for (std::uint32_t k = 0; k < width * 4; ++k) ASSERT_EQ(pixels[r * width * 4 + k], c.expectedOrder[r]);
        }
    }
}

TEST(FlipRows, FailsForZeroRowsOrNoScratchAndTouchesNothing) {
    Bytes pixels = Sequence(16);
    EXPECT_FALSE(FlipRows(pixels.data(), 2, 0));
    EXPECT_FALSE(FlipRows(nullptr, 2, 2));
    PlatformInjectFault(FaultPoint::HeapAlloc, 0);
    EXPECT_FALSE(FlipRows(pixels.data(), 2, 2));
    PlatformClearFaults();
    EXPECT_EQ(pixels, Sequence(16));
    // Width 0: a scratch row of zero bytes still counts as obtained.
    EXPECT_TRUE(FlipRows(pixels.data(), 0, 3));
}

}  // namespace
