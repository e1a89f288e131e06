// Resource bounds of a conversion, each shown without a clock:
//   - memory: the peak of process-heap bytes stays within a small multiple
//     of what the source can produce (resource_bounds.h), and a tiny source
//     that declares huge sizes is refused before anything large is taken;
//   - time: one progress call per LZ token, and every token produces output,
//     so the decoding work is bounded by the output's size;
//   - defined values: no output depends on what a fresh heap block held, and
//     the part of a picture that its stream never wrote is transparent black.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "decode/lz.h"
#include "tests/robustness/conversion_harness.h"
#include "tests/robustness/resource_bounds.h"
#include "tests/support/composite_builder.h"
#include "tests/support/lz_encoder.h"
#include "tests/support/paletted_builder.h"

namespace {

constexpr std::size_t kBmpHeaderBytes = 54;

std::uint32_t GetU32(const Bytes& bytes, std::size_t at) {
    return bytes.at(at) | bytes.at(at + 1) << 8 | bytes.at(at + 2) << 16 | std::uint32_t{bytes.at(at + 3)} << 24;
}

// The unpacked size in a source's stream header.
std::uint32_t UnpackedSize(const Bytes& source) { return GetU32(source, StreamHeaderOffset(source) + 4); }

// The unpacked size a decoder can act on: none when the stream header lies
// past the end, and never more than the stream can produce.
std::uint64_t ReachableSize(const Bytes& source) {
    std::size_t header = StreamHeaderOffset(source);
    if (header + 8 > source.size()) return 0;
    std::size_t stream = source.size() - header - 8;
    std::uint64_t most = source[0] == 0 ? MaxPixelLzOutput(stream) : MaxByteLzOutput(stream);
    return ReachableUnpackedBytes(UnpackedSize(source), most);
}

// The pixel data of a BMP file, bottom row first.
Bytes BmpPixels(const Bytes& bmp) { return Bytes(bmp.begin() + kBmpHeaderBytes, bmp.end()); }

TEST(HeapBound, EverySampleStaysWithinWhatItsSourceCanProduce) {
    std::vector<Sample> samples = LoadSamples();
    ASSERT_FALSE(samples.empty());
    Converter converter;
    for (const Sample& sample : samples) {
        Conversion bmp = converter.Run(sample.bytes, OutputBmp);
        ASSERT_EQ(bmp.result, ConvertResult::Ok) << sample.name;
        std::uint32_t width = GetU32(bmp.output, 18);
        std::uint32_t height = GetU32(bmp.output, 22);
        std::uint64_t imageBytes = std::uint64_t{width} * height * 4;
        for (OutputMode mode : {OutputBmp, OutputPng, OutputPngFast, OutputPngSmall}) {
            std::uint64_t bound =
                MaxConversionHeapBytes(sample.bytes.size(), UnpackedSize(sample.bytes), width, height, mode);
            SCOPED_TRACE(sample.name + (IsPngMode(mode) ? " to PNG, mode " + std::to_string(mode) : " to BMP"));
            Conversion conversion = converter.Run(sample.bytes, mode);
            EXPECT_EQ(conversion.result, ConvertResult::Ok);
            // The counter sees the image at least; the bound holds at most.
            EXPECT_GE(conversion.peakHeapBytes, imageBytes);
            EXPECT_LE(conversion.peakHeapBytes, bound);
        }
    }
}

struct Hostile {
    const char* what;
    Bytes source;
    ConvertResult result;
};

// Data of `count` index entries that all name one part of `width` × `height`
// with no blocks.
Bytes RepeatedPart(std::size_t count, std::uint32_t width, std::uint32_t height) {
    Bytes data = CompositeData({CompositePart{width, height, {}}}).data;
    data[0] = static_cast<std::uint8_t>(count);
    Bytes part(data.begin() + 12, data.end());
    data.resize(4);
    std::uint32_t offset = static_cast<std::uint32_t>(4 + 8 * count);
    for (std::size_t k = 0; k < count; ++k) {
        AppendU32(data, offset);
        AppendU32(data, static_cast<std::uint32_t>(part.size()));
    }
    data.insert(data.end(), part.begin(), part.end());
    return data;
}

Bytes CompositeHeader(std::uint32_t regions, std::uint32_t unpacked, const Bytes& stream) {
    Bytes source{2, 0, 0, 0, 0};
    AppendU32(source, regions);
    AppendU32(source, 0);
    AppendU32(source, unpacked);
    source.insert(source.end(), stream.begin(), stream.end());
    return source;
}

// Sources of at most a few kilobytes that declare sizes they cannot fill.
// Each is refused before it takes memory for what it declares.
std::vector<Hostile> HostileSources() {
    const Bytes stream{0xFF, 1, 2, 3, 4, 5, 6, 7};  // one flag byte and seven literal bytes
    return {
        {"type 0, unpacked size 2^32 - 1", SourceWithStream(0, 8, 8, 0xFFFFFFFF, stream), ConvertResult::Corrupt},
        {"type 0, unpacked size 2^31", SourceWithStream(0, 8, 8, 0x80000000, stream), ConvertResult::Corrupt},
        {"type 0, 65535 x 65535 pixels", SourceWithStream(0, 0xFFFF, 0xFFFF, 24, stream), ConvertResult::Unsupported},
        {"type 0, 8192 x 8192 pixels (2^26)", SourceWithStream(0, 8192, 8192, 24, stream), ConvertResult::Unsupported},
        {"type 0, 8191 x 8191 pixels from an empty stream", SourceWithStream(0, 8191, 8191, 0, {}),
         ConvertResult::Corrupt},
        {"type 0, unpacked size short of its picture", SourceWithStream(0, 1024, 1024, 24, stream),
         ConvertResult::Corrupt},
        {"type 1, unpacked size 2^32 - 1", SourceWithStream(1, 8, 8, 0xFFFFFFFF, stream), ConvertResult::Corrupt},
        {"type 1, 65535 x 65535 pixels", SourceWithStream(1, 0xFFFF, 0xFFFF, 7, stream), ConvertResult::Unsupported},
        {"type 1, 4096 x 4096 pixels from 7 bytes", SourceWithStream(1, 4096, 4096, 7, stream), ConvertResult::Corrupt},
        {"type 2, 2^32 - 1 regions", CompositeHeader(0xFFFFFFFF, 7, stream), ConvertResult::Corrupt},
        {"type 2, regions whose table wraps 32 bits", CompositeHeader(0x0AAAAAAB, 7, stream), ConvertResult::Corrupt},
        {"type 2, unpacked size 2^32 - 1", CompositeHeader(0, 0xFFFFFFFF, stream), ConvertResult::Corrupt},
        {"type 2, one part of 2^32 - 1 x 2^32 - 1",
         CompositeSource(RepeatedPart(1, 0xFFFFFFFF, 0xFFFFFFFF), CompositeOptions{0, 0, 0}),
         ConvertResult::Unsupported},
        {"type 2, part heights that wrap 32 bits",
         CompositeSource(RepeatedPart(255, 1, 0x01100000), CompositeOptions{0, 0, 0}), ConvertResult::Corrupt},
        {"type 2, 255 parts of 2^26 pixels together",
         CompositeSource(RepeatedPart(255, 8192, 64), CompositeOptions{0, 0, 0}), ConvertResult::Unsupported},
    };
}

TEST(HeapBound, TinySourcesDeclaringHugeSizesTakeNothingLarge) {
    Converter converter;
    for (const Hostile& hostile : HostileSources()) {
        SCOPED_TRACE(hostile.what);
        Conversion conversion = converter.Run(hostile.source, OutputBmp);
        EXPECT_EQ(conversion.result, hostile.result);
        EXPECT_FALSE(conversion.outputLeft);
        // Nothing for the picture: only the source and what its stream can give.
        EXPECT_LE(conversion.peakHeapBytes,
                  MaxConversionHeapBytes(hostile.source.size(), ReachableSize(hostile.source), 0, 0));
    }
}

// A composite picture may be larger than its blocks: the rest is
// transparent black. Then the memory follows the picture and nothing more.
// (A type-0 source must fill its picture, see the hostile sources.)
TEST(HeapBound, ALargePictureFromATinySourceTakesItsImageOnly) {
    constexpr std::uint16_t kSide = 1024;
    std::vector<std::pair<const char*, Bytes>> sources = {
        {"type 2 with one part and no blocks",
         CompositeSource(CompositeData({CompositePart{kSide, kSide, {}}}).data, CompositeOptions{0, 0, 0})},
    };
    Converter converter;
    for (const auto& [what, source] : sources) {
        SCOPED_TRACE(what);
        Conversion conversion = converter.Run(source, OutputBmp);
        ASSERT_EQ(conversion.result, ConvertResult::Ok);
        std::uint64_t imageBytes = std::uint64_t{kSide} * kSide * 4;
        EXPECT_GE(conversion.peakHeapBytes, imageBytes);
        EXPECT_LE(conversion.peakHeapBytes, MaxConversionHeapBytes(source.size(), UnpackedSize(source), kSide, kSide));
        EXPECT_EQ(BmpPixels(conversion.output), Bytes(imageBytes, 0));
    }
}

// One progress call comes before every token, and every token yields at
// least one unit (a pixel of the pixel stream, a byte of the byte stream),
// so the calls, and with them the work, cannot outgrow the output; the
// largest token yields 64 bytes (a pixel reference) or 17 (a byte one).
TEST(LinearWork, TokensAreBoundedByTheOutput) {
    std::vector<std::pair<std::string, Bytes>> sources;
    for (const Sample& sample : LoadSamples()) sources.emplace_back(sample.name, sample.bytes);
    // The most tokens a stream can have for its output: every pixel its own
    // one-pixel reference, every byte its own literal.
    LzTokenWriter pixels;
    pixels.Literal({1, 2, 3});
    for (int k = 1; k < 4096; ++k) pixels.Reference(1, 0);
    sources.emplace_back("one-pixel references", SourceWithStream(0, 64, 64, 4096 * 4, pixels.Bytes()));
    PalettedPicture flat{{1, 2, 3, 4}, Bytes(4096, 0)};
    sources.emplace_back("byte literals", PalettedSource(64, 64, flat, LzStyle::LiteralsOnly));

    Converter converter;
    for (const auto& [name, source] : sources) {
        SCOPED_TRACE(name);
        Conversion conversion = converter.Run(source, OutputBmp);
        ASSERT_EQ(conversion.result, ConvertResult::Ok);
        std::uint64_t unpacked = UnpackedSize(source);
        bool pixelStream = source[0] == 0;
        std::uint64_t most = pixelStream ? (unpacked + 3) / 4 : unpacked + 1;  // the byte stream's closing call
        std::uint64_t largest = pixelStream ? 64 : 17;
        EXPECT_LE(std::uint64_t(conversion.tokenCalls), most);
        EXPECT_GE(std::uint64_t(conversion.tokenCalls) * largest, unpacked);
    }
}

// Fresh blocks filled with 0x00 and then 0xFF must give the same files: a
// byte that a decoder or writer reads before it wrote it would differ. The
// sources include a last token past the unpacked size, an index past the
// palette and uncovered composite pixels.
TEST(DefinedValues, NoOutputDependsOnAFreshBlock) {
    std::vector<std::pair<std::string, Bytes>> sources;
    for (const Sample& sample : LoadSamples()) sources.emplace_back(sample.name, sample.bytes);
    Bytes picture = NaturalPicture(20, 10, 2);
    Bytes fullColour = FullColourSource(20, 10, picture);
    sources.emplace_back("type 0, unpacked size short of its last pixel", WithU32(fullColour, 9, 20 * 10 * 4 - 2));
    PalettedPicture pastPalette{{10, 20, 30, 40, 50, 60, 70, 80}, {0, 1, 2, 200, 1, 0}};
    sources.emplace_back("type 1, indexes past the palette", PalettedSource(3, 2, pastPalette));
    sources.emplace_back(
        "type 2, a part wider than its blocks",
        CompositeSource(
            CompositeData({CompositePart{9, 4, {SolidBlock(2, 1, 3, 2, 0x80402010)}}, CompositePart{5, 3, {}}}).data));
    Converter converter;
    for (const auto& [name, source] : sources) {
        for (OutputMode mode : {OutputBmp, OutputPng, OutputPngFast, OutputPngSmall}) {
            SCOPED_TRACE(name + (IsPngMode(mode) ? " to PNG, mode " + std::to_string(mode) : " to BMP"));
            Conversion zeros;
            Conversion ones;
            {
                HeapFill fill(0x00);
                zeros = converter.Run(source, mode);
            }
            {
                HeapFill fill(0xFF);
                ones = converter.Run(source, mode);
            }
            ASSERT_EQ(zeros.result, ConvertResult::Ok);
            ASSERT_EQ(ones.result, ConvertResult::Ok);
            EXPECT_TRUE(zeros.output == ones.output) << "the output depends on a fresh block's contents";
        }
    }
}

// A type-0 source fills its picture: an unpacked size short of width ×
// height × 4 is a damaged field and is refused, whatever the fresh buffer
// holds, and nothing is written. One that falls short only by part of a
// pixel is whole, because the stream writes whole pixels: the last token
// ends past the unpacked size and gives the last pixel.
TEST(DefinedValues, AFullColourSourceFillsItsPicture) {
    LzTokenWriter stream;
    stream.Literal({0x10, 0x20, 0x30});
    stream.Literal({0x40, 0x50, 0x60});
    stream.Reference(2, 2);  // pixels 2 to 4 repeat from two back: 10 20 30, 40 50 60, 10 20 30
    const Bytes decoded = {0x10, 0x20, 0x30, 0xFF, 0x40, 0x50, 0x60, 0xFF, 0x10, 0x20,
                           0x30, 0xFF, 0x40, 0x50, 0x60, 0xFF, 0x10, 0x20, 0x30, 0xFF};
    struct Case {
        std::uint16_t width;
        std::uint16_t height;
        std::uint32_t unpacked;
        ConvertResult result;
    };
    for (Case c :
         {Case{5, 1, 20, ConvertResult::Ok}, Case{5, 1, 18, ConvertResult::Ok}, Case{5, 1, 17, ConvertResult::Ok},
          Case{5, 1, 16, ConvertResult::Corrupt}, Case{4, 3, 20, ConvertResult::Corrupt},
          Case{4, 3, 8, ConvertResult::Corrupt}, Case{4, 3, 0, ConvertResult::Corrupt}}) {
        SCOPED_TRACE(std::to_string(c.width) + " x " + std::to_string(c.height) + ", unpacked size " +
                     std::to_string(c.unpacked));
        Bytes source = SourceWithStream(0, c.width, c.height, c.unpacked, stream.Bytes());
        Converter converter;
        HeapFill fill(0xAB);
        Conversion conversion = converter.Run(source, OutputBmp);
        ASSERT_EQ(conversion.result, c.result);
        if (c.result == ConvertResult::Ok) {
            EXPECT_EQ(BmpPixels(conversion.output), decoded);
        } else {
            EXPECT_FALSE(conversion.outputLeft);
        }
    }
}

}  // namespace
