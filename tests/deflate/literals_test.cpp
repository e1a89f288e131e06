// The literal-only deflate coder: every stream it writes must inflate (with
// zlib) to exactly its input, have the length DeflateLiteralsSize works out,
// and fit the bound, whatever the spread of byte values.
#include "deflate/literals.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "tests/deflate/inflate_check.h"

namespace {

Bytes Repeated(std::size_t count, std::uint8_t value) { return Bytes(count, value); }

// Value k 2^k times: a Huffman code for these counts is 24 bits deep, and
// the coder must cut it to deflate's 15.
Bytes Doubling() {
    Bytes bytes;
    for (int k = 0; k < 24; ++k) bytes.insert(bytes.end(), std::size_t{1} << k, static_cast<std::uint8_t>(k));
    return bytes;
}

// Small differences around 0, as filtered rows of a grainy picture give.
Bytes Grain(std::size_t count) {
    Bytes noise = Noise(count, 99);
    for (std::uint8_t& byte : noise) byte = static_cast<std::uint8_t>((byte % 7) - 3);
    return noise;
}

TEST(DeflateLiterals, EveryInputComesBackFromZlibAtTheWorkedOutLength) {
    const std::size_t block = kDeflateLiteralsBlock;
    struct Case {
        const char* name;
        Bytes data;
    };
    const Case cases[] = {
        {"Empty", {}},
        {"OneByte", {0x2A}},
        {"OneValueOnly", Repeated(100000, 0)},
        {"OneValueNotZero", Repeated(3 * block, 0xFF)},
        {"TwoValues", {1, 2, 1, 2, 2}},
        {"EveryValue",
         [] {
             Bytes bytes;
             for (int round = 0; round < 3; ++round) {
                 for (int v = 0; v < 256; ++v) bytes.push_back(static_cast<std::uint8_t>(v));
             }
             return bytes;
         }()},
        {"DeeperThan15Bits", Doubling()},
        {"NoiseIsStored", Noise(3 * block + 17, 7)},
        {"GrainBlockEnds", Grain(2 * block)},
        {"GrainOneOver", Grain(2 * block + 1)},
        {"GrainOneShort", Grain(block - 1)},
        {"NoiseThenGrain",
         [] {
             Bytes bytes = Noise(block + 5, 3);  // a stored block that ends off a byte boundary
             Bytes grain = Grain(block);
             bytes.insert(bytes.end(), grain.begin(), grain.end());
             Bytes more = Noise(block, 4);
             bytes.insert(bytes.end(), more.begin(), more.end());
             return bytes;
         }()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::size_t bound = 0;
        ASSERT_TRUE(DeflateLiteralsBound(c.data.size(), &bound));
        Bytes stream(bound);
        const std::size_t length = DeflateLiterals(c.data.data(), c.data.size(), stream.data(), stream.size());
        ASSERT_GT(length, 0u);
        EXPECT_EQ(length, DeflateLiteralsSize(c.data.data(), c.data.size()));
        stream.resize(length);
        EXPECT_TRUE(InflatesTo(stream, c.data));
    }
}

// Many spreads at random: a few values or all, evenly or steeply skewed,
// runs of one value, sizes across block ends.
TEST(DeflateLiterals, RandomSpreadsComeBackFromZlib) {
    XorShift next{12345};
    for (int round = 0; round < 60; ++round) {
        const std::size_t size = next() % (3 * kDeflateLiteralsBlock);
        const unsigned values = 1 + next() % 256;
        const unsigned steepness = next() % 4;  // how many times a draw is narrowed
        Bytes data(size);
        for (std::size_t i = 0; i < size; ++i) {
            unsigned value = next() % values;
            for (unsigned k = 0; k < steepness; ++k) value = next() % (value + 1);
            data[i] = static_cast<std::uint8_t>(value);
            if (next() % 64 == 0) {  // a run
                const std::size_t end = std::min(size, i + 1 + next() % 300);
                for (++i; i < end; ++i) data[i] = static_cast<std::uint8_t>(value);
                --i;
            }
        }
        std::size_t bound = 0;
        ASSERT_TRUE(DeflateLiteralsBound(size, &bound));
        Bytes stream(bound);
        const std::size_t length = DeflateLiterals(data.data(), size, stream.data(), stream.size());
        ASSERT_EQ(length, DeflateLiteralsSize(data.data(), size)) << "round " << round;
        stream.resize(length);
        ASSERT_TRUE(InflatesTo(stream, data)) << "round " << round;
    }
}

TEST(DeflateLiterals, CodesSkewedBytesInFarFewerBitsAndNoiseAsStored) {
    const Bytes grain = Grain(200000);
    // 7 values evenly: under 3 bits a byte.
    EXPECT_LT(DeflateLiteralsSize(grain.data(), grain.size()), grain.size() * 3 / 8 + 1000);
    const Bytes noise = Noise(200000, 11);
    std::size_t bound = 0;
    ASSERT_TRUE(DeflateLiteralsBound(noise.size(), &bound));
    EXPECT_LE(DeflateLiteralsSize(noise.data(), noise.size()), bound);
    EXPECT_LE(DeflateLiteralsSize(noise.data(), noise.size()), noise.size() + 64);
}

TEST(DeflateLiterals, ARoomShortOfTheBoundWritesNothing) {
    const Bytes grain = Grain(5000);
    std::size_t bound = 0;
    ASSERT_TRUE(DeflateLiteralsBound(grain.size(), &bound));
    Bytes stream(bound - 1, 0xEE);
    EXPECT_EQ(DeflateLiterals(grain.data(), grain.size(), stream.data(), stream.size()), 0u);
    EXPECT_EQ(stream, Bytes(bound - 1, 0xEE));
    EXPECT_FALSE(DeflateLiteralsBound(~std::size_t{0} - 8, &bound));
}

}  // namespace
