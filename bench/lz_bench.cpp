// LZ decoding against the memory limit: each stream form decoded with a
// callback that does nothing, next to memcpy of a buffer of the same size.
// Sources come from our own encoder over a natural-looking 2048 × 2048
// picture, so the tokens are those a real encoder makes.
//
// BM_PixelLz and the others below time each alone; a memcpy of 4 MiB stays
// in the cache then, and one of 16 MiB may or may not, so their quotient
// moves from run to run. BM_*AgainstMemcpy measure the decode and a memcpy
// of the same number of output bytes in turns, each after the caches were
// flushed by writing a block twice the size of the last-level cache, and
// report the quotient of the medians (`ratio`, memcpy time over decode time,
// so that 1 means memcpy's speed) with the quartiles of the single turns'
// quotients (`ratio_p25`, `ratio_p75`).
//
// BM_*LzRealAgainstMemcpy do the same over the streams of real art
// (bench/real-art, its folder in G00KIT_REAL_ART), which compress far less
// than the made-up picture: every full-colour source's pixel stream, or every
// paletted and composite source's byte stream, decoded one after another in
// a turn against one memcpy of all their output bytes.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "bench/bench_support.h"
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

// The streams of the real-art sources in `folders`: types 0 and 1 carry
// theirs at byte 5, type 2 behind its region table.
std::vector<Stream> RealStreams(std::initializer_list<const char*> folders) {
    std::vector<Stream> streams;
    const char* root = std::getenv("G00KIT_REAL_ART");
    if (root == nullptr) return streams;
    for (const char* folder : folders) {
        std::error_code error;
        for (const auto& entry : std::filesystem::directory_iterator(std::filesystem::path(root) / folder, error)) {
            std::ifstream in(entry.path(), std::ios::binary);
            Bytes file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
            ByteView view{file.data(), file.size()};
            std::uint8_t type = 0;
            std::uint32_t regions = 0;
            if (!ReadU8(view, 0, &type) || (type == 2 && !ReadU32(view, 5, &regions))) continue;
            const std::size_t header = type == 2 ? 9 + std::size_t{24} * regions : 5;
            std::uint32_t unpacked = 0;
            if (!ReadU32(view, header + 4, &unpacked) || file.size() < header + 8) continue;
            streams.push_back(
                Stream{Bytes(file.begin() + static_cast<std::ptrdiff_t>(header + 8), file.end()), unpacked});
        }
    }
    return streams;
}

void Decode(benchmark::State& state, const Stream& stream, bool pixels) {
    Bytes output(stream.unpackedSize + 64);
    ByteView view{stream.bytes.data(), stream.bytes.size()};
    for (auto _ : state) {
        ConvertResult result =
            pixels ? UnpackPixelLz(view, output.data(), output.size(), stream.unpackedSize, IgnoreProgress, nullptr)
                   : UnpackByteLz(view, output.data(), output.size(), stream.unpackedSize, IgnoreProgress, nullptr);
        if (result != ConvertResult::Ok) state.SkipWithError("decoding failed");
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

// Twice a 32 MiB last-level cache: written over before each timed turn.
constexpr std::size_t kFlushBytes = std::size_t{64} << 20;

void FlushCaches(Bytes* flush) {
    static std::uint8_t value = 0;
    std::memset(flush->data(), ++value, flush->size());
    benchmark::DoNotOptimize(flush->data());
    benchmark::ClobberMemory();
}

void AgainstMemcpy(benchmark::State& state, const std::vector<Stream>& streams, bool pixels) {
    if (streams.empty()) {
        state.SkipWithError("no real art: run bench/real-art and set G00KIT_REAL_ART to its folder");
        return;
    }
    std::size_t total = 0;
    std::vector<Bytes> outputs;
    for (const Stream& stream : streams) {
        total += stream.unpackedSize;
        outputs.emplace_back(stream.unpackedSize + 64);
    }
    Bytes from(total, 1);
    Bytes to(total);
    Bytes flush(kFlushBytes);
    std::vector<double> decodeTimes;
    std::vector<double> copyTimes;
    std::vector<double> ratios;
    bool decodeFirst = true;
    for (auto _ : state) {
        double seconds[2] = {};
        for (int turn = 0; turn < 2; ++turn) {
            bool decode = (turn == 0) == decodeFirst;
            FlushCaches(&flush);
            auto start = std::chrono::steady_clock::now();
            if (decode) {
                for (std::size_t i = 0; i < streams.size(); ++i) {
                    const Stream& stream = streams[i];
                    ByteView view{stream.bytes.data(), stream.bytes.size()};
                    Bytes& output = outputs[i];
                    ConvertResult result = pixels ? UnpackPixelLz(view, output.data(), output.size(),
                                                                  stream.unpackedSize, IgnoreProgress, nullptr)
                                                  : UnpackByteLz(view, output.data(), output.size(),
                                                                 stream.unpackedSize, IgnoreProgress, nullptr);
                    if (result != ConvertResult::Ok) state.SkipWithError("decoding failed");
                    benchmark::DoNotOptimize(output.data());
                }
            } else {
                std::memcpy(to.data(), from.data(), total);
                benchmark::DoNotOptimize(to.data());
            }
            benchmark::ClobberMemory();
            seconds[decode ? 0 : 1] = SecondsSince(start);
        }
        decodeFirst = !decodeFirst;
        decodeTimes.push_back(seconds[0]);
        copyTimes.push_back(seconds[1]);
        ratios.push_back(seconds[1] / seconds[0]);
        state.SetIterationTime(seconds[0]);
    }
    std::size_t packed = 0;
    for (const Stream& stream : streams) packed += stream.bytes.size();
    double decodeMedian = Quantile(decodeTimes, 0.5);
    state.counters["decode_ms"] = decodeMedian * 1000;
    state.counters["memcpy_ms"] = Quantile(copyTimes, 0.5) * 1000;
    state.counters["ratio"] = decodeMedian > 0 ? Quantile(copyTimes, 0.5) / decodeMedian : 0;
    state.counters["ratio_p25"] = Quantile(ratios, 0.25);
    state.counters["ratio_p75"] = Quantile(ratios, 0.75);
    state.counters["unpacked_MB"] = static_cast<double>(total) / 1e6;
    state.counters["compression"] = static_cast<double>(total) / static_cast<double>(packed);
}

void BM_PixelLzAgainstMemcpy(benchmark::State& state) { AgainstMemcpy(state, {PixelStream()}, true); }
void BM_ByteLzAgainstMemcpy(benchmark::State& state) { AgainstMemcpy(state, {ByteStream()}, false); }
void BM_PixelLzRealAgainstMemcpy(benchmark::State& state) {
    static const std::vector<Stream> streams = RealStreams({"full-colour"});
    AgainstMemcpy(state, streams, true);
}
void BM_ByteLzRealAgainstMemcpy(benchmark::State& state) {
    static const std::vector<Stream> streams = RealStreams({"paletted", "composite"});
    AgainstMemcpy(state, streams, false);
}

BENCHMARK(BM_PixelLzAgainstMemcpy)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(15);
BENCHMARK(BM_ByteLzAgainstMemcpy)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(31);
BENCHMARK(BM_PixelLzRealAgainstMemcpy)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(15);
BENCHMARK(BM_ByteLzRealAgainstMemcpy)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(31);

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
