// Source encoding: the optimal and the greedy (--fast) parse of each LZ
// stream form on natural-looking 1024 × 1024 pictures, with the stream sizes
// as counters beside zlib at level 9 on the same unpacked bytes (for scale
// only: the format cannot hold a zlib stream) and beside the stream our
// fixture encoder makes (greedy over the whole window, as an encoder of
// this format would make the originals; `of_fixture` is the quotient).
// Speed is counted in bytes of picture (width × height × 4) and in bytes of
// unpacked data (what the stream carries) per second.
//
//   pixel form  the 24-bit pixels of a type-0 source
//   byte form   the unpacked data of a type-1 source (palette and indexes of
//               the picture quantised to 252 colours) and of a type-2
//               source (the picture as tiles of 32-bit pixels)
//
// BM_Real{Optimal,Greedy} pack the unpacked data of every real-art source
// (bench/real-art, in $G00KIT_REAL_ART; without it they are skipped) and
// weigh each new source against an original. There are no game sources
// here: the originals are the sources our fixture encoder makes of the same
// unpacked data (tests/support/lz_encoder: greedy over the whole window, as
// an encoder of this format would write them), standing in for the game's
// own encoder. Counters: the median over the sources of new size / the
// original's, for all of them and per type, and MB of unpacked data per
// second over the whole set.
#include <benchmark/benchmark.h>
#include <zlib.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "bench/bench_support.h"
#include "encode/lz_pack.h"
#include "encode/source_reader.h"
#include "encode/source_writer.h"
#include "tests/support/lz_encoder.h"
#include "tests/support/paletted_builder.h"
#include "tests/support/source_builder.h"

namespace {

constexpr std::uint32_t kSide = 1024;
constexpr std::size_t kPictureBytes = std::size_t{kSide} * kSide * 4;

struct Input {
    Bytes data;  // the bytes the stream carries (4-byte pixels for the pixel form)
    double zlibBytes;
    double fixtureBytes;
};

double ZlibSize(const Bytes& data) {
    uLongf size = compressBound(static_cast<uLong>(data.size()));
    Bytes out(size);
    if (compress2(out.data(), &size, data.data(), static_cast<uLong>(data.size()), 9) != Z_OK) return 0;
    return static_cast<double>(size);
}

double FixtureSize(const Bytes& data) {
    return static_cast<double>(EncodeByteLz(data.data(), data.size(), LzStyle::Compressed).size());
}

Bytes Bgr() { return NaturalPicture(kSide, kSide, 21); }

const Input& PixelInput() {
    static const Input input = [] {
        Bytes bgr = Bgr();
        Bytes pixels;
        pixels.reserve(kPictureBytes);
        for (std::size_t i = 0; i < bgr.size(); i += 3)
            pixels.insert(pixels.end(), {bgr[i], bgr[i + 1], bgr[i + 2], 0xFF});
        // zlib gets the 24-bit pixels, as the stream holds them.
        double fixture = static_cast<double>(EncodePixelLz(bgr.data(), bgr.size() / 3, LzStyle::Compressed).size());
        return Input{pixels, ZlibSize(bgr), fixture};
    }();
    return input;
}

const Input& PalettedInput() {
    static const Input input = [] {
        Bytes data = PalettedData(QuantizedPicture(Bgr()));
        return Input{data, ZlibSize(data), FixtureSize(data)};
    }();
    return input;
}

const Input& CompositeInput() {
    static const Input input = [] {
        Bytes bgr = Bgr();
        Bytes pixels;
        for (std::size_t i = 0; i < bgr.size(); i += 3) {
            // Alpha fading with the row, as sprites over a background fade.
            pixels.insert(pixels.end(), {bgr[i], bgr[i + 1], bgr[i + 2], static_cast<std::uint8_t>(i / 3 / kSide / 4)});
        }
        Bytes data(12, 0);
        data[0] = 1;
        AppendTiledPart(pixels.data(), kSide, kSide, std::size_t{kSide} * 4, &data);
        return Input{data, ZlibSize(data), FixtureSize(data)};
    }();
    return input;
}

void Pack(benchmark::State& state, const Input& input, bool pixels, LzParse parse) {
    std::size_t size = 0;
    for (auto _ : state) {
        Bytes stream = pixels ? PackPixelLz(input.data.data(), input.data.size() / 4, parse)
                              : PackByteLz(input.data.data(), input.data.size(), parse);
        size = stream.size();
        benchmark::DoNotOptimize(stream.data());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kPictureBytes));
    state.counters["stream_bytes"] = static_cast<double>(size);
    state.counters["zlib9_bytes"] = input.zlibBytes;
    state.counters["fixture_bytes"] = input.fixtureBytes;
    state.counters["of_fixture"] = static_cast<double>(size) / input.fixtureBytes;
    state.counters["picture_MBps"] =
        benchmark::Counter(static_cast<double>(kPictureBytes) / 1e6, benchmark::Counter::kIsIterationInvariantRate);
    state.counters["unpacked_MBps"] =
        benchmark::Counter(static_cast<double>(input.data.size()) / 1e6, benchmark::Counter::kIsIterationInvariantRate);
}

void BM_PixelOptimal(benchmark::State& state) { Pack(state, PixelInput(), true, LzParse::Optimal); }
void BM_PixelGreedy(benchmark::State& state) { Pack(state, PixelInput(), true, LzParse::Greedy); }
void BM_PalettedOptimal(benchmark::State& state) { Pack(state, PalettedInput(), false, LzParse::Optimal); }
void BM_PalettedGreedy(benchmark::State& state) { Pack(state, PalettedInput(), false, LzParse::Greedy); }
void BM_CompositeOptimal(benchmark::State& state) { Pack(state, CompositeInput(), false, LzParse::Optimal); }
void BM_CompositeGreedy(benchmark::State& state) { Pack(state, CompositeInput(), false, LzParse::Greedy); }

BENCHMARK(BM_PixelOptimal)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_PixelGreedy)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_PalettedOptimal)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_PalettedGreedy)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_CompositeOptimal)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_CompositeGreedy)->Unit(benchmark::kMillisecond)->UseRealTime();

// One real-art source: the stream form, the bytes its stream carries, the
// bytes in front of the stream (header and region table) and the size of
// the original, that header with the fixture encoder's stream.
struct RealSource {
    std::uint8_t type = 0;
    Bytes data;  // 4-byte pixels for type 0
    std::size_t header = 0;
    double originalBytes = 0;
};

const std::vector<RealSource>& RealSources() {
    static const std::vector<RealSource> sources = [] {
        std::vector<RealSource> list;
        const char* root = std::getenv("G00KIT_REAL_ART");
        if (root == nullptr) return list;
        for (const char* folder : {"full-colour", "paletted", "composite"}) {
            std::vector<std::filesystem::path> paths;
            std::error_code error;
            for (const auto& entry : std::filesystem::directory_iterator(std::filesystem::path(root) / folder, error)) {
                if (entry.path().extension() == ".g00") paths.push_back(entry.path());
            }
            std::sort(paths.begin(), paths.end());
            for (const auto& path : paths) {
                std::ifstream in(path, std::ios::binary);
                Bytes file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
                SourceContents contents;
                if (UnpackSource(ByteView{file.data(), file.size()}, &contents) != ConvertResult::Ok) continue;
                RealSource source;
                source.type = contents.type;
                source.header = 13 + contents.regionTable.size() + (contents.type == 2 ? 4 : 0);
                if (contents.type == 0) {
                    contents.unpacked.resize(contents.unpacked.size() / 4 * 4);
                    Bytes bgr;
                    bgr.reserve(contents.unpacked.size() / 4 * 3);
                    for (std::size_t i = 0; i < contents.unpacked.size(); i += 4)
                        bgr.insert(bgr.end(), contents.unpacked.begin() + static_cast<std::ptrdiff_t>(i),
                                   contents.unpacked.begin() + static_cast<std::ptrdiff_t>(i + 3));
                    source.originalBytes = static_cast<double>(
                        source.header + EncodePixelLz(bgr.data(), bgr.size() / 3, LzStyle::Compressed).size());
                } else {
                    source.originalBytes = static_cast<double>(source.header) + FixtureSize(contents.unpacked);
                }
                source.data = std::move(contents.unpacked);
                list.push_back(std::move(source));
            }
        }
        return list;
    }();
    return sources;
}

void PackReal(benchmark::State& state, LzParse parse) {
    const std::vector<RealSource>& sources = RealSources();
    if (sources.empty()) {
        state.SkipWithError("no real art (G00KIT_REAL_ART)");
        return;
    }
    std::vector<double> sizes(sources.size());
    double unpacked = 0;
    for (const RealSource& source : sources) unpacked += static_cast<double>(source.data.size());
    for (auto _ : state) {
        for (std::size_t i = 0; i < sources.size(); ++i) {
            const RealSource& source = sources[i];
            Bytes stream = source.type == 0 ? PackPixelLz(source.data.data(), source.data.size() / 4, parse)
                                            : PackByteLz(source.data.data(), source.data.size(), parse);
            sizes[i] = static_cast<double>(source.header + stream.size());
            benchmark::DoNotOptimize(stream.data());
        }
    }
    std::vector<double> all;
    std::vector<double> byType[3];
    for (std::size_t i = 0; i < sources.size(); ++i) {
        double ratio = sizes[i] / sources[i].originalBytes;
        all.push_back(ratio);
        byType[sources[i].type].push_back(ratio);
    }
    state.counters["sources"] = static_cast<double>(sources.size());
    state.counters["of_original"] = Median(all);
    state.counters["of_original_max"] = Quantile(all, 1.0);
    for (int type = 0; type < 3; ++type) {
        state.counters["of_original_type" + std::to_string(type)] = Median(byType[type]);
    }
    state.counters["unpacked_MBps"] = benchmark::Counter(unpacked / 1e6, benchmark::Counter::kIsIterationInvariantRate);
}

void BM_RealOptimal(benchmark::State& state) { PackReal(state, LzParse::Optimal); }
void BM_RealGreedy(benchmark::State& state) { PackReal(state, LzParse::Greedy); }

BENCHMARK(BM_RealOptimal)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);
BENCHMARK(BM_RealGreedy)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
