// The byte LZ stream of paletted and composite sources: tokens, overlapping
// copies, the progress calls around them, and the refusal of damaged streams
// without a read or write outside the buffers given.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "decode/lz.h"
#include "tests/support/lz_encoder.h"
#include "tests/support/progress_recorder.h"
#include "tests/support/source_builder.h"

namespace {

using Calls = std::vector<std::pair<int, int>>;

struct Unpacked {
    ConvertResult result;
    Bytes output;
    std::size_t produced;
    ProgressRecorder recorder;
};

// Unpacks from a heap copy of exactly the stream's bytes into a buffer of
// exactly `capacity` bytes, so the sanitizer sees any access outside them.
void Unpack(const Bytes& stream, std::size_t capacity, std::uint32_t unpackedSize, Unpacked* u, long stopAtCall = -1) {
    auto in = std::make_unique<std::uint8_t[]>(stream.size());
    std::copy(stream.begin(), stream.end(), in.get());
    auto out = std::make_unique<std::uint8_t[]>(capacity);
    u->recorder.stopAtCall = stopAtCall;
    u->produced = 12345;
    u->result = UnpackByteLz(ByteView{in.get(), stream.size()}, out.get(), capacity, unpackedSize,
                             ProgressRecorder::Callback, u->recorder.Context(), &u->produced);
    u->output.assign(out.get(), out.get() + std::min(u->produced, capacity));
}

TEST(ByteLz, TheWorkedExampleAndItsThreeCalls) {
    Unpacked u;
    Unpack({0x01, 0x41, 0x10, 0x00}, 3, 3, &u);
    ASSERT_EQ(u.result, ConvertResult::Ok);
    EXPECT_EQ(u.output, (Bytes{0x41, 0x41, 0x41}));
    EXPECT_EQ(u.produced, 3u);
    EXPECT_EQ(u.recorder.TokenCalls(), (Calls{{0, 3}, {1, 3}, {3, 3}}));
}

TEST(ByteLz, AnUnpackedSizeOfZeroReadsNothingAndCallsOnce) {
    Unpacked u;
    Unpack({}, 1, 0, &u);
    EXPECT_EQ(u.result, ConvertResult::Ok);
    EXPECT_EQ(u.produced, 0u);
    EXPECT_EQ(u.recorder.TokenCalls(), (Calls{{0, 0}}));
}

struct TokenCase {
    const char* name;
    Bytes stream;
    std::uint32_t unpackedSize;
    std::size_t capacity;
    Bytes expected;  // everything produced, also past the unpacked size
};
// Printed as its name: its raw bytes hold pointers, which differ from run to run.
inline void PrintTo(const TokenCase& c, std::ostream* os) { *os << c.name; }

class ByteLzTokens : public testing::TestWithParam<TokenCase> {};

TEST_P(ByteLzTokens, Decode) {
    const TokenCase& c = GetParam();
    Unpacked u;
    Unpack(c.stream, c.capacity, c.unpackedSize, &u);
    ASSERT_EQ(u.result, ConvertResult::Ok);
    EXPECT_EQ(u.output, c.expected);
    EXPECT_EQ(u.produced, c.expected.size());
    // One call per token and the closing one, which reports the unpacked size.
    ASSERT_FALSE(u.recorder.TokenCalls().empty());
    EXPECT_EQ(u.recorder.TokenCalls().back(), (std::pair<int, int>{int(c.unpackedSize), int(c.unpackedSize)}));
}

LzTokenWriter Tokens(std::initializer_list<std::uint8_t> literals) {
    LzTokenWriter w;
    for (std::uint8_t b : literals) w.Literal({b});
    return w;
}

Bytes WithReference(LzTokenWriter w, unsigned distance, unsigned count) {
    w.Reference(distance, count);
    return w.Bytes();
}

Bytes NineLiterals() {
    LzTokenWriter w = Tokens({1, 2, 3, 4, 5, 6, 7, 8, 9});
    return w.Bytes();
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ByteLzTokens,
    testing::Values(
        // Count 15 copies 17 bytes; distance 1 repeats the one byte before.
        TokenCase{"CountFifteenCopiesSeventeen", WithReference(Tokens({7}), 1, 15), 18, 18, Bytes(18, 7)},
        // Distance 3 over a copy longer than 3 repeats the last three bytes.
        TokenCase{
            "OverlapRepeatsThePattern", WithReference(Tokens({1, 2, 3}), 3, 5), 10, 10, {1, 2, 3, 1, 2, 3, 1, 2, 3, 1}},
        // A copy from further back than its length does not overlap.
        TokenCase{"DistantCopy", WithReference(Tokens({1, 2, 3, 4, 5}), 5, 1), 8, 8, {1, 2, 3, 4, 5, 1, 2, 3}},
        // The ninth token stands behind a second flag byte.
        TokenCase{"SecondFlagByte", NineLiterals(), 9, 9, {1, 2, 3, 4, 5, 6, 7, 8, 9}},
        // The last token may end past the unpacked size, inside the capacity.
        TokenCase{"LastTokenEndsPastTheSize", WithReference(Tokens({4}), 1, 3), 2, 8, {4, 4, 4, 4, 4, 4}},
        // Bytes behind the last token are not read.
        TokenCase{"TrailingBytesIgnored", Bytes{0x03, 9, 8, 0xEE, 0xEE}, 2, 2, {9, 8}}),
    [](const testing::TestParamInfo<TokenCase>& test) { return test.param.name; });

TEST(ByteLz, RealDataRoundTripsInBothStyles) {
    Bytes data = NaturalPicture(61, 29, 11);
    data.insert(data.end(), 300, 0x20);  // a long run as well
    for (LzStyle style : {LzStyle::Compressed, LzStyle::LiteralsOnly}) {
        Bytes stream = EncodeByteLz(data.data(), data.size(), style);
        Unpacked u;
        Unpack(stream, data.size(), static_cast<std::uint32_t>(data.size()), &u);
        ASSERT_EQ(u.result, ConvertResult::Ok);
        EXPECT_EQ(u.output, data);
        // Positions rise from 0 and the last call reports the whole size.
        Calls calls = u.recorder.TokenCalls();
        ASSERT_GE(calls.size(), 2u);
        EXPECT_EQ(calls.front().first, 0);
        EXPECT_EQ(calls.back(), (std::pair<int, int>{int(data.size()), int(data.size())}));
        if (style == LzStyle::LiteralsOnly) {
            EXPECT_EQ(calls.size(), data.size() + 1);
        } else {
            EXPECT_LT(stream.size(), data.size() / 2);
        }
    }
}

TEST(ByteLz, CancellingStopsAtOnceWithoutTheClosingCall) {
    // Before the first token: nothing of the stream is read (it is empty
    // here, which would otherwise be refused).
    Unpacked first;
    Unpack({}, 4, 4, &first, 0);
    EXPECT_EQ(first.result, ConvertResult::Cancelled);
    EXPECT_EQ(first.recorder.TokenCalls(), (Calls{{0, 4}}));

    Unpacked later;
    Unpack({0x01, 0x41, 0x10, 0x00}, 3, 3, &later, 1);
    EXPECT_EQ(later.result, ConvertResult::Cancelled);
    EXPECT_EQ(later.recorder.TokenCalls(), (Calls{{0, 3}, {1, 3}}));
    EXPECT_EQ(later.produced, 1u);
}

struct DamageCase {
    const char* name;
    Bytes stream;
    std::uint32_t unpackedSize;
    std::size_t capacity;
};
// Printed as its name: its raw bytes hold pointers, which differ from run to run.
inline void PrintTo(const DamageCase& c, std::ostream* os) { *os << c.name; }

class ByteLzDamage : public testing::TestWithParam<DamageCase> {};

TEST_P(ByteLzDamage, IsCorruptWithoutTheClosingCall) {
    const DamageCase& c = GetParam();
    Unpacked u;
    Unpack(c.stream, c.capacity, c.unpackedSize, &u);
    EXPECT_EQ(u.result, ConvertResult::Corrupt);
    EXPECT_LE(u.produced, c.capacity);
    for (const auto& call : u.recorder.TokenCalls()) EXPECT_LT(call.first, int(c.unpackedSize));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ByteLzDamage,
    testing::Values(DamageCase{"NoFlagByte", {}, 1, 1}, DamageCase{"EndsBeforeALiteral", {0x01}, 1, 1},
                    DamageCase{"EndsAfterTheFirstTokens", {0x03, 1}, 2, 2},
                    DamageCase{"EndsInsideAReference", Truncated(WithReference(Tokens({1}), 1, 0), 3), 3, 3},
                    DamageCase{"EndsBeforeTheNextFlagByte", NineLiterals(), 10, 10},
                    DamageCase{"DistanceZero", WithReference(Tokens({1}), 0, 0), 3, 3},
                    DamageCase{"ReferenceBeforeAnyByte", WithReference(LzTokenWriter{}, 1, 0), 2, 2},
                    DamageCase{"DistanceBeyondTheBytesProduced", WithReference(Tokens({1, 2}), 3, 0), 4, 4},
                    DamageCase{"FarthestDistanceEarly", WithReference(Tokens({1}), 4095, 15), 18, 18},
                    // The copy would end past the buffer, though the size is inside.
                    DamageCase{"ReferenceRunsPastTheBuffer", WithReference(Tokens({1}), 1, 15), 10, 10},
                    // A buffer smaller than the unpacked size is not written past.
                    DamageCase{"LiteralPastTheBuffer", Bytes{0x07, 1, 2, 3}, 3, 2}),
    [](const testing::TestParamInfo<DamageCase>& test) { return test.param.name; });

}  // namespace
