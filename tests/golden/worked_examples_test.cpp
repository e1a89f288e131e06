// The format's worked examples, computed by hand and written here as literal
// bytes: whole sources in, pixels and progress calls out. Every other test
// builds its sources with our own encoder, so a misreading of the format
// shared by the encoder and the decoders would pass them; it cannot pass
// these.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "decode/decoders.h"
#include "decode/lz.h"
#include "tests/support/progress_recorder.h"
#include "tests/support/source_builder.h"

namespace {

using Calls = std::vector<std::pair<int, int>>;

struct WorkedExample {
    const char* name;
    Bytes source;
    std::uint32_t width;
    std::uint32_t height;
    Bytes pixels;  // the decoded image: bottom-up rows of blue, green, red, alpha
    Calls calls;   // the progress calls without text: (position, total)
};
// Printed as its name: its raw bytes hold pointers, which differ from run to run.
inline void PrintTo(const WorkedExample& c, std::ostream* os) { *os << c.name; }

// Positions 0, step, 2 × step, ... below `total`, each with that total.
Calls EveryToken(int step, int total) {
    Calls calls;
    for (int position = 0; position < total; position += step) calls.emplace_back(position, total);
    return calls;
}

Calls Then(Calls calls, std::pair<int, int> last) {
    calls.push_back(last);
    return calls;
}

// Type 2 laid out by hand: a 1 × 2 picture of one part with one block.
// Three regions of 24 bytes that no field of is read put the stream header
// at byte 81, the unpacked size D at byte 85 and the stream at byte 89. The
// unpacked data (228 bytes): part count 1; its index entry at 4 (offset 12,
// size 116 + 92 + 8); the part header at 12 (block count at +2, width at
// +28, height at +32); the block header at 128 (x, y 0; width at +6, height
// at +8); the pixels at 220, top row first. The stream is all literals: a
// flag byte before every eight bytes, its low bits set for the bytes that
// follow. The width and height of the common header are not read.
Bytes CompositeByHand() {
    Bytes data(228, 0x00);
    data[0] = 1;
    data[4] = 12;
    data[8] = 216;
    data[12 + 2] = 1;
    data[12 + 28] = 1;
    data[12 + 32] = 2;
    data[128 + 6] = 1;
    data[128 + 8] = 2;
    const Bytes pixels = {0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08};
    std::copy(pixels.begin(), pixels.end(), data.begin() + 220);

    Bytes source = {0x02, 0x34, 0x12, 0x78, 0x56, 0x03, 0x00, 0x00, 0x00};
    source.insert(source.end(), 72, 0xEE);
    source.insert(source.end(), {0x00, 0x00, 0x00, 0x00, 0xE4, 0x00, 0x00, 0x00});
    for (std::size_t at = 0; at < data.size(); at += 8) {
        const std::size_t count = std::min<std::size_t>(8, data.size() - at);
        source.push_back(static_cast<std::uint8_t>((1u << count) - 1));
        source.insert(source.end(), data.begin() + static_cast<std::ptrdiff_t>(at),
                      data.begin() + static_cast<std::ptrdiff_t>(at + count));
    }
    return source;
}

const std::vector<WorkedExample>& Examples() {
    static const std::vector<WorkedExample> examples = {
        // Type 0, 2 × 1, unpacked size 8: flag byte 0x03 (two literals), then
        // the pixels 10 20 30 and 40 50 60; each becomes 4 bytes with alpha FF.
        {"FullColourTwoLiterals",
         {0x00, 0x02, 0x00, 0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x08, 0x00, 0x00, 0x00,  //
          0x03, 0x10, 0x20, 0x30, 0x40, 0x50, 0x60},
         2,
         1,
         {0x10, 0x20, 0x30, 0xFF, 0x40, 0x50, 0x60, 0xFF},
         {{0, 8}, {4, 8}}},
        // The same stream as a 1 × 2 picture: the first pixel is the top row,
        // which the bottom-up image holds last.
        {"FullColourTwoRowsFlipped",
         {0x00, 0x01, 0x00, 0x02, 0x00, 0x00, 0x00, 0x00, 0x00, 0x08, 0x00, 0x00, 0x00,  //
          0x03, 0x10, 0x20, 0x30, 0x40, 0x50, 0x60},
         1,
         2,
         {0x40, 0x50, 0x60, 0xFF, 0x10, 0x20, 0x30, 0xFF},
         {{0, 8}, {4, 8}}},
        // Type 0, 5 × 1: one literal, then 0x13 0x00 (distance 1, count 3):
        // four copies of the pixel before, each byte read after the one before
        // it was written. Flag byte 0x01: bit 0 literal, bit 1 reference.
        {"FullColourDistanceOneRun",
         {0x00, 0x05, 0x00, 0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x14, 0x00, 0x00, 0x00,  //
          0x01, 0xAA, 0xBB, 0xCC, 0x13, 0x00},
         5,
         1,
         {0xAA, 0xBB, 0xCC, 0xFF, 0xAA, 0xBB, 0xCC, 0xFF, 0xAA, 0xBB,
          0xCC, 0xFF, 0xAA, 0xBB, 0xCC, 0xFF, 0xAA, 0xBB, 0xCC, 0xFF},
         {{0, 20}, {4, 20}}},
        // Type 0, 9 × 1: flag byte 0xFF, eight literals, then the second flag
        // byte 0x00 directly before the ninth token, a reference 0x10 0x00
        // (distance 1, count 0) that copies the eighth pixel.
        {"FullColourSecondFlagByte",
         {0x00, 0x09, 0x00, 0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x24, 0x00, 0x00, 0x00,  //
          0xFF, 0x01, 0x02, 0x03, 0x11, 0x12, 0x13, 0x21, 0x22, 0x23, 0x31, 0x32, 0x33,
          0x41, 0x42, 0x43, 0x51, 0x52, 0x53, 0x61, 0x62, 0x63, 0x71, 0x72, 0x73,  //
          0x00, 0x10, 0x00},
         9,
         1,
         {0x01, 0x02, 0x03, 0xFF, 0x11, 0x12, 0x13, 0xFF, 0x21, 0x22, 0x23, 0xFF, 0x31, 0x32, 0x33, 0xFF, 0x41, 0x42,
          0x43, 0xFF, 0x51, 0x52, 0x53, 0xFF, 0x61, 0x62, 0x63, 0xFF, 0x71, 0x72, 0x73, 0xFF, 0x71, 0x72, 0x73, 0xFF},
         EveryToken(4, 36)},
        // Type 1, 2 × 1: unpacked data 02 00 (two entries), 00 00 FF 80 and
        // FF 00 00 FF, indexes 01 00; twelve literals under the flag bytes
        // 0xFF and 0x0F. The palette gives alpha: the second pixel has 0x80.
        {"PalettedTwoEntries",
         {0x01, 0x02, 0x00, 0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x0C, 0x00, 0x00, 0x00,  //
          0xFF, 0x02, 0x00, 0x00, 0x00, 0xFF, 0x80, 0xFF, 0x00,                          //
          0x0F, 0x00, 0xFF, 0x01, 0x00},
         2,
         1,
         {0xFF, 0x00, 0x00, 0xFF, 0x00, 0x00, 0xFF, 0x80},
         Then(EveryToken(1, 12), {12, 12})},
        // The hand-made composite: the block's top row (01 02 03 04) is the
        // picture's top row, which the bottom-up image holds last; no alpha
        // rule touches the block's bytes. One call per literal, then the
        // closing call.
        {"CompositeOneBlockByHand",
         CompositeByHand(),
         1,
         2,
         {0x05, 0x06, 0x07, 0x08, 0x01, 0x02, 0x03, 0x04},
         Then(EveryToken(1, 228), {228, 228})},
    };
    return examples;
}

class WorkedExamples : public testing::TestWithParam<WorkedExample> {};

TEST_P(WorkedExamples, DecodeToTheHandComputedImage) {
    const WorkedExample& example = GetParam();
    // A heap block of exactly the source, so the sanitizer sees a read past it.
    std::unique_ptr<std::uint8_t[]> source(new std::uint8_t[example.source.size()]);
    std::memcpy(source.get(), example.source.data(), example.source.size());
    ProgressRecorder recorder;
    DecodedImage image;
    ASSERT_EQ(DecodeSourceImage(ByteView{source.get(), example.source.size()}, ProgressRecorder::Callback,
                                recorder.Context(), &image),
              ConvertResult::Ok);
    ASSERT_NE(image.Header(), nullptr);
    EXPECT_EQ(image.Width(), example.width);
    EXPECT_EQ(image.Height(), example.height);
    ASSERT_EQ(image.Header()->biSizeImage, example.pixels.size());
    EXPECT_EQ(Bytes(image.Pixels(), image.Pixels() + example.pixels.size()), example.pixels);
    EXPECT_EQ(recorder.TokenCalls(), example.calls);
}

INSTANTIATE_TEST_SUITE_P(Cases, WorkedExamples, testing::ValuesIn(Examples()),
                         [](const testing::TestParamInfo<WorkedExample>& test) { return test.param.name; });

// The byte stream's own example: 0x01 0x41 0x10 0x00 with unpacked size 3 is
// a literal 0x41, then a reference of distance 1 and count 0 that copies two
// bytes; then the one call after the stream.
TEST(WorkedExamples, ByteStreamLiteralThenTwoByteCopy) {
    const Bytes stream = {0x01, 0x41, 0x10, 0x00};
    std::unique_ptr<std::uint8_t[]> in(new std::uint8_t[stream.size()]);
    std::memcpy(in.get(), stream.data(), stream.size());
    Bytes out(3 + 16, 0xEE);  // room for a last token that ends past the unpacked size
    ProgressRecorder recorder;
    ASSERT_EQ(UnpackByteLz(ByteView{in.get(), stream.size()}, out.data(), out.size(), 3, ProgressRecorder::Callback,
                           recorder.Context()),
              ConvertResult::Ok);
    EXPECT_EQ(Bytes(out.begin(), out.begin() + 3), (Bytes{0x41, 0x41, 0x41}));
    EXPECT_EQ(recorder.TokenCalls(), (Calls{{0, 3}, {1, 3}, {3, 3}}));
}

}  // namespace
