// LZ decoding against the memory limit: each stream form decoded with a
// callback that does nothing, next to memcpy of a buffer of the same size.
// Sources come from our own encoder over a natural-looking 2048 × 2048
// picture, so the tokens are those a real encoder makes.
#include <benchmark/benchmark.h>

#include <cstring>

#include "decode/lz.h"
#include "tests/support/lz_encoder.h"
#include "tests/support/progress_recorder.h"
#include "tests/support/source_builder.h"

namespace {

constexpr std::uint32_t kSide = 2048;

struct Stream {
    Bytes bytes;
    std::uint32_t unpackedSize;
};

const Stream& PixelStream() {
    static const Stream stream = [] {
        Bytes bgr = NaturalPicture(kSide, kSide, 11);
        return Stream{EncodePixelLz(bgr.data(), std::size_t{kSide} * kSide, LzStyle::Compressed), kSide * kSide * 4};
    }();
    return stream;
}

// The unpacked data of a paletted source of the same picture: palette and
// one index byte per pixel, as the byte stream carries them.
const Stream& ByteStream() {
    static const Stream stream = [] {
        Bytes bgr = NaturalPicture(kSide, kSide, 11);
        Bytes data;
        AppendU16(data, 256);
        for (int i = 0; i < 256; ++i) data.insert(data.end(), {std::uint8_t(i), std::uint8_t(255 - i), 0x40, 0xFF});
        for (std::size_t p = 0; p < std::size_t{kSide} * kSide; ++p) {
            // Quantise to 256 colours: 3 bits red, 3 green, 2 blue.
            data.push_back(std::uint8_t((bgr[p * 3 + 2] & 0xE0) | ((bgr[p * 3 + 1] >> 3) & 0x1C) | (bgr[p * 3] >> 6)));
        }
        return Stream{EncodeByteLz(data.data(), data.size(), LzStyle::Compressed),
                      static_cast<std::uint32_t>(data.size())};
    }();
    return stream;
}

void Decode(benchmark::State& state, const Stream& stream, bool pixels) {
    Bytes output(stream.unpackedSize + 64);
    ByteView view{stream.bytes.data(), stream.bytes.size()};
    for (auto _ : state) {
        ConvertResult result =
            pixels ? UnpackPixelLz(view, output.data(), output.size(), stream.unpackedSize, IgnoreProgress, nullptr)
                   : UnpackByteLz(view, output.data(), output.size(), stream.unpackedSize, IgnoreProgress, nullptr);
        if (result != Ok) state.SkipWithError("decoding failed");
        benchmark::DoNotOptimize(output.data());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * stream.unpackedSize);
}

void Memcpy(benchmark::State& state, std::uint32_t size) {
    Bytes from(size, 1);
    Bytes to(size);
    for (auto _ : state) {
        std::memcpy(to.data(), from.data(), size);
        benchmark::DoNotOptimize(to.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * size);
}

void BM_PixelLz(benchmark::State& state) { Decode(state, PixelStream(), true); }
void BM_PixelLzMemcpy(benchmark::State& state) { Memcpy(state, PixelStream().unpackedSize); }
void BM_ByteLz(benchmark::State& state) { Decode(state, ByteStream(), false); }
void BM_ByteLzMemcpy(benchmark::State& state) { Memcpy(state, ByteStream().unpackedSize); }

BENCHMARK(BM_PixelLz)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PixelLzMemcpy)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ByteLz)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ByteLzMemcpy)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
