// The LZ packers: every stream unpacks through the decoders' own loop to the
// exact input, within a buffer of exactly the input's size (no token reaches
// past the end), for both parses; the optimal parse is never larger than the
// greedy one and reaches the true minimum of bits on inputs small enough to
// search completely.
#include <gtest/gtest.h>

#include <algorithm>
#include <limits>
#include <memory>

#include "decode/lz.h"
#include "encode/lz_pack.h"
#include "tests/support/lz_encoder.h"
#include "tests/support/source_builder.h"

namespace {

int NoProgress(const char*, int, int, CallbackContext*) { return 0; }

std::uint32_t Random(std::uint32_t* state) {
    *state ^= *state << 13;
    *state ^= *state >> 17;
    *state ^= *state << 5;
    return *state;
}

Bytes RandomBytes(std::size_t size, std::uint32_t alphabet, std::uint32_t seed) {
    Bytes bytes(size);
    for (std::uint8_t& b : bytes) b = static_cast<std::uint8_t>(Random(&seed) % alphabet);
    return bytes;
}

// Units repeated at exactly `distance` units: a random prefix of `distance`
// units, then its first `repeat` units again.
Bytes RepeatAt(std::size_t distance, std::size_t repeat, std::size_t unitBytes) {
    Bytes bytes = RandomBytes(distance * unitBytes, 256, 99);
    bytes.insert(bytes.end(), bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(repeat * unitBytes));
    return bytes;
}

Bytes UnpackBytes(const Bytes& stream, std::size_t size, ConvertResult* result) {
    auto in = std::make_unique<std::uint8_t[]>(stream.size() + 1);
    std::copy(stream.begin(), stream.end(), in.get());
    auto out = std::make_unique<std::uint8_t[]>(size + 1);
    *result = UnpackByteLz(ByteView{in.get(), stream.size()}, out.get(), size, static_cast<std::uint32_t>(size),
                           NoProgress, nullptr);
    return Bytes(out.get(), out.get() + size);
}

Bytes UnpackPixels(const Bytes& stream, std::size_t pixels, ConvertResult* result) {
    auto in = std::make_unique<std::uint8_t[]>(stream.size() + 1);
    std::copy(stream.begin(), stream.end(), in.get());
    auto out = std::make_unique<std::uint8_t[]>(pixels * 4 + 1);
    *result = UnpackPixelLz(ByteView{in.get(), stream.size()}, out.get(), pixels * 4,
                            static_cast<std::uint32_t>(pixels * 4), NoProgress, nullptr);
    return Bytes(out.get(), out.get() + pixels * 4);
}

// 4-byte pixels from 3-byte ones, the fourth byte `alpha`; what the pixel
// stream decodes them to has alpha 0xFF.
Bytes Pixels4(const Bytes& bgr, std::uint8_t alpha) {
    Bytes pixels;
    for (std::size_t i = 0; i + 3 <= bgr.size(); i += 3) {
        pixels.insert(pixels.end(), bgr.begin() + static_cast<std::ptrdiff_t>(i),
                      bgr.begin() + static_cast<std::ptrdiff_t>(i + 3));
        pixels.push_back(alpha);
    }
    return pixels;
}

struct DataCase {
    const char* name;
    Bytes data;  // for the pixel stream: 3 bytes per pixel
};
// Printed as its name: its raw bytes hold pointers, which differ from run to run.
inline void PrintTo(const DataCase& c, std::ostream* os) { *os << c.name; }

std::vector<DataCase> DataCases() {
    Bytes alternating;
    for (int i = 0; i < 3000; ++i) alternating.push_back(i % 2 ? 0xAA : 0x55);
    Bytes ramp;
    for (int i = 0; i < 9000; ++i) ramp.push_back(static_cast<std::uint8_t>(i / 7));
    return {
        {"Empty", {}},
        {"OneUnit", {1, 2, 3}},
        {"TwoUnits", {1, 2, 3, 1, 2, 3}},
        {"LongRun", Bytes(30000, 0x7E)},
        {"Alternating", alternating},
        {"Ramp", ramp},
        {"Noise", RandomBytes(20000, 256, 7)},
        {"FewSymbols", RandomBytes(20000, 3, 11)},
        {"Natural", NaturalPicture(160, 120, 3)},
        // 4095 and 4096 are the distances just inside and just past the
        // window in bytes; 1365 pixels (4095 bytes / 3) for the pixel form.
        {"RepeatAtWindowEdge", RepeatAt(4095, 40, 3)},
        {"RepeatPastWindow", RepeatAt(4096, 40, 3)},
        {"RepeatAtWindowEdgeBytes", RepeatAt(4095, 40, 1)},
        {"RepeatPastWindowBytes", RepeatAt(4096, 40, 1)},
    };
}

class LzRoundTrip : public ::testing::TestWithParam<DataCase> {};

TEST_P(LzRoundTrip, ByteStreamUnpacksToItsInputWithBothParses) {
    const Bytes& data = GetParam().data;
    for (LzParse parse : {LzParse::Optimal, LzParse::Greedy}) {
        Bytes stream = PackByteLz(data.data(), data.size(), parse);
        ConvertResult result;
        Bytes back = UnpackBytes(stream, data.size(), &result);
        ASSERT_EQ(result, ConvertResult::Ok) << (parse == LzParse::Optimal ? "optimal" : "greedy");
        EXPECT_EQ(back, data) << (parse == LzParse::Optimal ? "optimal" : "greedy");
    }
}

TEST_P(LzRoundTrip, PixelStreamUnpacksToItsInputWithBothParses) {
    // The fourth byte varies to show that it never reaches the stream.
    Bytes pixels = Pixels4(GetParam().data, 0x00);
    for (std::size_t i = 3; i < pixels.size(); i += 8) pixels[i] = 0x80;
    Bytes expected = Pixels4(GetParam().data, 0xFF);
    for (LzParse parse : {LzParse::Optimal, LzParse::Greedy}) {
        Bytes stream = PackPixelLz(pixels.data(), pixels.size() / 4, parse);
        ConvertResult result;
        Bytes back = UnpackPixels(stream, pixels.size() / 4, &result);
        ASSERT_EQ(result, ConvertResult::Ok) << (parse == LzParse::Optimal ? "optimal" : "greedy");
        EXPECT_EQ(back, expected) << (parse == LzParse::Optimal ? "optimal" : "greedy");
    }
}

TEST_P(LzRoundTrip, OptimalIsNeverLargerThanGreedyNorThanTheFixtureEncoder) {
    const Bytes& data = GetParam().data;
    Bytes optimal = PackByteLz(data.data(), data.size(), LzParse::Optimal);
    EXPECT_LE(optimal.size(), PackByteLz(data.data(), data.size(), LzParse::Greedy).size());
    EXPECT_LE(optimal.size(), EncodeByteLz(data.data(), data.size(), LzStyle::Compressed).size());

    Bytes pixels = Pixels4(data, 0xFF);
    Bytes optimalPixels = PackPixelLz(pixels.data(), pixels.size() / 4, LzParse::Optimal);
    EXPECT_LE(optimalPixels.size(), PackPixelLz(pixels.data(), pixels.size() / 4, LzParse::Greedy).size());
    EXPECT_LE(optimalPixels.size(), EncodePixelLz(data.data(), data.size() / 3, LzStyle::Compressed).size());
}

INSTANTIATE_TEST_SUITE_P(Data, LzRoundTrip, ::testing::ValuesIn(DataCases()),
                         [](const auto& test) { return std::string(test.param.name); });

// A reference at distance 4095 is used; one at 4096 cannot be written, so
// the same 17-byte repeat one byte farther back costs about a byte per byte
// instead of 2 bytes in all (the random prefixes are alike but for their
// last byte).
TEST(LzPack, TheWindowEndsAt4095Units) {
    Bytes inside = RepeatAt(4095, 17, 1);
    Bytes outside = RepeatAt(4096, 17, 1);
    std::size_t insideSize = PackByteLz(inside.data(), inside.size(), LzParse::Optimal).size();
    std::size_t outsideSize = PackByteLz(outside.data(), outside.size(), LzParse::Optimal).size();
    EXPECT_GE(outsideSize, insideSize + 12);
}

// The fewest bits over every parse, by a search of every distance and
// length: literal 1 + 8 × literal bytes, reference 17.
std::uint64_t FewestBits(const Bytes& units, std::size_t unitBytes, std::size_t shortest, std::size_t longest,
                         std::uint32_t literalBits) {
    std::size_t n = units.size() / unitBytes;
    std::vector<std::uint32_t> symbols(n, 0);
    for (std::size_t i = 0; i < n; ++i) {
        for (std::size_t k = 0; k < unitBytes; ++k) symbols[i] = (symbols[i] << 8) | units[i * unitBytes + k];
    }
    auto same = [&symbols](std::size_t a, std::size_t b) { return symbols[a] == symbols[b]; };
    std::vector<std::uint64_t> best(n + 1, std::numeric_limits<std::uint64_t>::max());
    best[0] = 0;
    for (std::size_t i = 0; i < n; ++i) {
        best[i + 1] = std::min(best[i + 1], best[i] + literalBits);
        for (std::size_t d = 1; d <= std::min<std::size_t>(i, 4095); ++d) {
            for (std::size_t len = 1; len <= longest && i + len <= n && same(i + len - 1 - d, i + len - 1); ++len) {
                if (len >= shortest) best[i + len] = std::min(best[i + len], best[i] + 17);
            }
        }
    }
    return best[n];
}

// The bits a stream spends: its bytes less the flag bytes, times 8, plus one
// flag bit per token. Tokens are counted by walking the stream.
std::uint64_t StreamBits(const Bytes& stream, std::size_t literalBytes) {
    std::uint64_t bits = 0;
    std::size_t at = 0;
    while (at < stream.size()) {
        std::uint8_t flags = stream[at++];
        for (unsigned bit = 0; bit < 8 && at < stream.size(); ++bit) {
            std::size_t payload = (flags >> bit) & 1 ? literalBytes : 2;
            bits += 1 + 8 * payload;
            at += payload;
        }
    }
    return bits;
}

// Two- or three-symbol data with a single pixel colour or byte value
// standing out: every position has hundreds of candidates inside the window,
// so a search that gives up after some of them misses the longest match.
Bytes FewSymbols(std::size_t units, std::size_t unitBytes, std::uint32_t alphabet, std::uint32_t seed) {
    Bytes bytes(units * unitBytes, 0);
    for (std::size_t i = 0; i < units; ++i) bytes[i * unitBytes] = static_cast<std::uint8_t>(Random(&seed) % alphabet);
    return bytes;
}

struct FewestBitsCase {
    const char* name;
    Bytes data;  // for the pixel stream: 3 bytes per pixel
    bool pixels;
};

std::vector<FewestBitsCase> FewestBitsCases() {
    std::vector<FewestBitsCase> cases;
    // Short random inputs of a few symbols: every parse shape.
    for (std::uint32_t seed = 1; seed <= 24; ++seed) {
        cases.push_back({"short bytes", RandomBytes(120 + seed * 3, 2 + seed % 4, seed), false});
        cases.push_back({"short pixels", FewSymbols(60 + seed, 3, 2, seed + 100), true});
    }
    // Past the window, with long candidate lists everywhere.
    cases.push_back({"two byte values past the window", FewSymbols(6000, 1, 2, 5), false});
    cases.push_back({"three byte values past the window", FewSymbols(5000, 1, 3, 6), false});
    cases.push_back({"two colours past the window", FewSymbols(5000, 3, 2, 7), true});
    // A pattern whose period lies just inside the window, under noise of
    // two values.
    Bytes periodic = FewSymbols(4095, 1, 2, 8);
    Bytes again(periodic.begin(), periodic.begin() + 1500);
    for (std::size_t i = 0; i < again.size(); i += 97) again[i] ^= 1;
    periodic.insert(periodic.end(), again.begin(), again.end());
    cases.push_back({"a period of 4095 bytes", periodic, false});
    return cases;
}

TEST(LzPack, OptimalParseReachesTheFewestBits) {
    for (const FewestBitsCase& test : FewestBitsCases()) {
        if (test.pixels) {
            Bytes pixels = Pixels4(test.data, 0xFF);
            Bytes stream = PackPixelLz(pixels.data(), pixels.size() / 4, LzParse::Optimal);
            EXPECT_EQ(StreamBits(stream, 3), FewestBits(test.data, 3, 1, 16, 25)) << test.name;
        } else {
            Bytes stream = PackByteLz(test.data.data(), test.data.size(), LzParse::Optimal);
            EXPECT_EQ(StreamBits(stream, 1), FewestBits(test.data, 1, 2, 17, 9)) << test.name;
        }
    }
}

// Runs take the longest references: 17 bytes or 16 pixels per token after
// the first literal, the count field at its highest.
TEST(LzPack, RunsUseTheLongestReference) {
    Bytes run(1 + 17 * 8, 0x42);
    Bytes stream = PackByteLz(run.data(), run.size(), LzParse::Greedy);
    // Flag byte, literal, 7 references; flag byte, 1 reference.
    ASSERT_EQ(stream.size(), 1 + 1 + 7 * 2 + 1 + 2u);
    EXPECT_EQ(stream[0], 0x01);
    EXPECT_EQ(stream[2], 0x1F);  // distance 1, count 15
    EXPECT_EQ(stream[3], 0x00);

    Bytes pixels(4 * (1 + 16 * 3), 0x33);
    Bytes pixelStream = PackPixelLz(pixels.data(), pixels.size() / 4, LzParse::Optimal);
    ASSERT_EQ(pixelStream.size(), 1 + 3 + 3 * 2u);
    EXPECT_EQ(pixelStream[4], 0x1F);
}

}  // namespace
