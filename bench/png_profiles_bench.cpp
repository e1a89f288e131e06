// The PNG profiles against compat: for each picture, one real process of
// `g00kit convert -j 1 --png PROFILE` per profile (process start, read,
// decode and write included), the three profiles in an order that rotates
// from one iteration to the next so that drift of a shared machine falls on
// each alike. Counters, per picture: each profile's time and bytes as a ratio
// to compat's in the same iteration (`fast_time`, `fast_bytes`, `small_time`,
// `small_bytes`), and compat's own time and bytes.
//
// The pictures: three of the sizes games use, one of each source type
// (640 × 480 full colour, 1280 × 720 paletted, 1920 × 1080 composite), and a
// 2048 × 2048 natural full-colour picture, all of NaturalPicture's flat
// colour and exact repeats. `BM_ProfilesSet` converts the three real-sized
// ones as one batch per profile, for the figure of a whole conversion.
// `BM_ProfilesPainted` converts three 1280 × 720 pictures of PaintedPicture
// as one batch, the other kind of picture: two full-colour backgrounds with
// grain (3 and 1.5), the scattered small differences of photographs and
// painted backgrounds, and a composite sprite without grain, clean shading
// inside an anti-aliased outline on a clear ground.
//
// Targets: fast at most 1/8 of compat's time with at most 3% more bytes;
// small at most 4 times compat's time and at least 3% fewer bytes.
//
// The files lie in /dev/shm when there is one. The tool is found beside this
// program's build (../cli/g00kit) or through G00KIT_CLI.
#include <benchmark/benchmark.h>

#if !defined(_WIN32)  // the benchmarks start programs the POSIX way

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "bench/bench_support.h"
#include "tests/support/composite_builder.h"
#include "tests/support/paletted_builder.h"
#include "tests/support/source_builder.h"
#include "tests/support/test_files.h"

namespace fs = std::filesystem;

namespace {

const char* const kProfiles[] = {"compat", "fast", "small"};
constexpr int kProfileCount = 3;

Bytes CompositeScene(std::uint16_t width, std::uint16_t height, std::uint32_t seed) {
    auto half = static_cast<std::uint16_t>(height / 2);
    auto left = static_cast<std::uint16_t>(width / 2);
    std::vector<CompositePart> parts(2);
    parts[0].width = width;
    parts[0].height = half;
    parts[0].blocks = {PictureBlock(0, 0, width, half, seed)};
    parts[1].width = width;
    const auto lower = static_cast<std::uint16_t>(height - half);
    parts[1].height = lower;
    parts[1].blocks = {PictureBlock(0, 0, left, lower, seed + 1),
                       PictureBlock(left, 0, static_cast<std::uint16_t>(width - left), lower, seed + 2)};
    return CompositeSource(CompositeData(parts).data);
}

// A figure in the middle of a clear picture: PaintedPicture without grain
// inside an anti-aliased ellipse, every pixel outside it 0 (colour and
// alpha alike), as sprites are stored.
Bytes PaintedSprite(std::uint16_t width, std::uint16_t height, std::uint32_t seed) {
    const Bytes bgr = PaintedPicture(width, height, seed, 0.0);
    CompositeBlock block{0, 0, width, height, {}};
    for (std::uint32_t y = 0; y < height; ++y) {
        for (std::uint32_t x = 0; x < width; ++x) {
            const double dx = (x - width / 2.0) / (width * 0.3);
            const double dy = (y - height * 0.55) / (height * 0.45);
            const double inside = (1 - std::sqrt(dx * dx + dy * dy)) * width * 0.3;  // pixels
            const auto alpha = static_cast<std::uint8_t>(std::lround(std::clamp(inside + 0.5, 0.0, 1.0) * 255));
            const std::uint8_t* p = &bgr[(std::size_t{y} * width + x) * 3];
            if (alpha == 0) {
                block.pixels.insert(block.pixels.end(), {0, 0, 0, 0});
            } else {
                block.pixels.insert(block.pixels.end(), {p[0], p[1], p[2], alpha});
            }
        }
    }
    std::vector<CompositePart> parts(1);
    parts[0].width = width;
    parts[0].height = height;
    parts[0].blocks = {block};
    return CompositeSource(CompositeData(parts).data);
}

// The source folder of picture `name` (one source in it), made once.
std::string Picture(const std::string& name) {
    std::string folder = ScratchFolder() + "/" + name;
    if (fs::exists(folder)) return folder;
    fs::create_directories(folder + "/in");
    if (name == "640x480") {
        WriteBytes(folder + "/in/a.g00", FullColourSource(640, 480, NaturalPicture(640, 480, 21)));
    } else if (name == "1280x720") {
        WriteBytes(folder + "/in/b.g00", PalettedSource(1280, 720, QuantizedPicture(NaturalPicture(1280, 720, 22))));
    } else if (name == "1920x1080") {
        WriteBytes(folder + "/in/c.g00", CompositeScene(1920, 1080, 23));
    } else if (name == "2048x2048") {
        WriteBytes(folder + "/in/d.g00", FullColourSource(2048, 2048, NaturalPicture(2048, 2048, 11)));
    } else if (name == "painted") {
        WriteBytes(folder + "/in/e.g00", FullColourSource(1280, 720, PaintedPicture(1280, 720, 24, 3.0)));
        WriteBytes(folder + "/in/f.g00", FullColourSource(1280, 720, PaintedPicture(1280, 720, 26, 1.5)));
        WriteBytes(folder + "/in/g.g00", PaintedSprite(1280, 720, 27));
    } else if (name == "set") {
        // The three real-sized pictures as one batch.
        for (const char* one : {"640x480", "1280x720", "1920x1080"}) {
            for (const auto& entry : fs::directory_iterator(Picture(one) + "/in")) {
                fs::copy_file(entry.path(), folder + "/in/" + entry.path().filename().string());
            }
        }
    }
    return folder;
}

std::uintmax_t BytesBelow(const std::string& folder) {
    std::uintmax_t bytes = 0;
    for (const auto& entry : fs::directory_iterator(folder)) bytes += entry.file_size();
    return bytes;
}

void Profiles(benchmark::State& state, const std::string& name) {
    const std::string folder = Picture(name);
    double seconds[kProfileCount] = {};
    double bytes[kProfileCount] = {};
    double timeRatio[kProfileCount] = {};
    double bytesRatio[kProfileCount] = {};
    int first = 0;
    for (auto _ : state) {
        double iterationSeconds[kProfileCount] = {};
        for (int k = 0; k < kProfileCount; ++k) {
            int p = (first + k) % kProfileCount;
            std::string out = folder + "/out-" + kProfiles[p];
            auto start = std::chrono::steady_clock::now();
            bool ok = RunTool({"convert", "-q", "-j", "1", "--png", kProfiles[p], "-o", out, folder + "/in"});
            iterationSeconds[p] = SecondsSince(start);
            if (!ok) {
                state.SkipWithError("the tool did not convert (build it, or set G00KIT_CLI)");
                return;
            }
            bytes[p] = static_cast<double>(BytesBelow(out));
        }
        first = (first + 1) % kProfileCount;
        for (int p = 0; p < kProfileCount; ++p) {
            seconds[p] += iterationSeconds[p];
            timeRatio[p] += iterationSeconds[p] / iterationSeconds[0];
            bytesRatio[p] = bytes[p] / bytes[0];
        }
    }
    const double n = static_cast<double>(state.iterations());
    state.counters["compat_ms"] = seconds[0] / n * 1000;
    state.counters["compat_bytes"] = bytes[0];
    state.counters["fast_ms"] = seconds[1] / n * 1000;
    state.counters["small_ms"] = seconds[2] / n * 1000;
    state.counters["fast_time"] = timeRatio[1] / n;
    state.counters["fast_bytes"] = bytesRatio[1];
    state.counters["small_time"] = timeRatio[2] / n;
    state.counters["small_bytes"] = bytesRatio[2];
}

void BM_Profiles640x480(benchmark::State& state) { Profiles(state, "640x480"); }
void BM_Profiles1280x720(benchmark::State& state) { Profiles(state, "1280x720"); }
void BM_Profiles1920x1080(benchmark::State& state) { Profiles(state, "1920x1080"); }
void BM_Profiles2048x2048(benchmark::State& state) { Profiles(state, "2048x2048"); }
void BM_ProfilesSet(benchmark::State& state) { Profiles(state, "set"); }
void BM_ProfilesPainted(benchmark::State& state) { Profiles(state, "painted"); }

// compat takes seconds per picture: one iteration (all three profiles) per
// repetition; the medians come from the repetitions.
BENCHMARK(BM_Profiles640x480)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);
BENCHMARK(BM_Profiles1280x720)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);
BENCHMARK(BM_Profiles1920x1080)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);
BENCHMARK(BM_Profiles2048x2048)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);
BENCHMARK(BM_ProfilesSet)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);
BENCHMARK(BM_ProfilesPainted)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

}  // namespace

#endif

BENCHMARK_MAIN();
