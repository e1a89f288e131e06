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
// Real art (bench/real-art, its folder in G00KIT_REAL_ART): the sources made
// from the backgrounds, sprites and interface pictures of two free games,
// `BM_ProfilesReal` all of them as one batch, then each type's on its own
// and the backgrounds at 640 × 480 alone. Without that folder these report
// an error and are not measured.
//
// Beside the profiles, the same batch is converted to BMP (`bmp_ms`) in the
// same iteration, for the whole fast conversion against the BMP one
// (`fast_over_bmp`, the median iteration's quotient).
//
// Targets: fast at most 1/8 of compat's time with at most 3% more bytes,
// and at most twice the BMP conversion's time; small at most 4 times
// compat's time and at least 3% fewer bytes (15% on real art).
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

// The three profiles, then the BMP conversion of the same sources.
const char* const kProfiles[] = {"compat", "fast", "small", "bmp"};
constexpr int kProfileCount = 4;
constexpr int kBmp = 3;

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

// Copies the real-art sources of `kind` (a folder of G00KIT_REAL_ART, or all
// of them) whose names end in `ending` into `in`. False when there are none.
bool CopyRealArt(const std::string& kind, const std::string& ending, const std::string& in) {
    const char* root = std::getenv("G00KIT_REAL_ART");
    if (root == nullptr || !fs::is_directory(root)) return false;
    bool any = false;
    for (const char* folder : {"full-colour", "paletted", "composite"}) {
        if (kind != "all" && kind != folder) continue;
        std::error_code error;
        for (const auto& entry : fs::directory_iterator(fs::path(root) / folder, error)) {
            const std::string name = entry.path().filename().string();
            if (name.size() < ending.size() || name.compare(name.size() - ending.size(), ending.size(), ending) != 0) {
                continue;
            }
            fs::copy_file(entry.path(), in + "/" + name);
            any = true;
        }
    }
    return any;
}

// The source folder of picture `name` (one source in it, or a batch), made
// once; empty when it cannot be made.
std::string Picture(const std::string& name) {
    std::string folder = ScratchFolder() + "/" + name;
    if (fs::exists(folder)) return folder;
    fs::create_directories(folder + "/in");
    if (name.rfind("real-", 0) == 0) {
        const std::string kind = name.substr(5);
        const bool made = kind == "640x480" ? CopyRealArt("full-colour", "_640x480.g00", folder + "/in")
                                            : CopyRealArt(kind, ".g00", folder + "/in");
        if (!made) {
            fs::remove_all(folder);
            return {};
        }
        return folder;
    }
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
    if (folder.empty()) {
        state.SkipWithError("no real art: run bench/real-art and set G00KIT_REAL_ART to its folder");
        return;
    }
    double seconds[kProfileCount] = {};
    double bytes[kProfileCount] = {};
    double timeRatio[kProfileCount] = {};
    double bytesRatio[kProfileCount] = {};
    std::vector<double> fastOverBmp;
    int first = 0;
    for (auto _ : state) {
        double iterationSeconds[kProfileCount] = {};
        for (int k = 0; k < kProfileCount; ++k) {
            int p = (first + k) % kProfileCount;
            std::string out = folder + "/out-" + kProfiles[p];
            const std::vector<std::string> format =
                p == kBmp ? std::vector<std::string>{"-f", "bmp"} : std::vector<std::string>{"--png", kProfiles[p]};
            std::vector<std::string> arguments{"convert", "-q", "-j", "1"};
            arguments.insert(arguments.end(), format.begin(), format.end());
            arguments.insert(arguments.end(), {"-o", out, folder + "/in"});
            auto start = std::chrono::steady_clock::now();
            bool ok = RunTool(arguments);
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
        fastOverBmp.push_back(iterationSeconds[1] / iterationSeconds[kBmp]);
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
    state.counters["bmp_ms"] = seconds[kBmp] / n * 1000;
    state.counters["fast_over_bmp"] = Median(fastOverBmp);
}

void BM_Profiles640x480(benchmark::State& state) { Profiles(state, "640x480"); }
void BM_Profiles1280x720(benchmark::State& state) { Profiles(state, "1280x720"); }
void BM_Profiles1920x1080(benchmark::State& state) { Profiles(state, "1920x1080"); }
void BM_Profiles2048x2048(benchmark::State& state) { Profiles(state, "2048x2048"); }
void BM_ProfilesSet(benchmark::State& state) { Profiles(state, "set"); }
void BM_ProfilesPainted(benchmark::State& state) { Profiles(state, "painted"); }
void BM_ProfilesReal(benchmark::State& state) { Profiles(state, "real-all"); }
void BM_ProfilesRealFullColour(benchmark::State& state) { Profiles(state, "real-full-colour"); }
void BM_ProfilesRealPaletted(benchmark::State& state) { Profiles(state, "real-paletted"); }
void BM_ProfilesRealComposite(benchmark::State& state) { Profiles(state, "real-composite"); }
void BM_ProfilesReal640x480(benchmark::State& state) { Profiles(state, "real-640x480"); }

// compat takes seconds per picture: one iteration (all three profiles) per
// repetition; the medians come from the repetitions.
BENCHMARK(BM_Profiles640x480)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);
BENCHMARK(BM_Profiles1280x720)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);
BENCHMARK(BM_Profiles1920x1080)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);
BENCHMARK(BM_Profiles2048x2048)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);
BENCHMARK(BM_ProfilesSet)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);
BENCHMARK(BM_ProfilesPainted)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);
BENCHMARK(BM_ProfilesReal)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);
BENCHMARK(BM_ProfilesRealFullColour)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);
BENCHMARK(BM_ProfilesRealPaletted)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);
BENCHMARK(BM_ProfilesRealComposite)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);
BENCHMARK(BM_ProfilesReal640x480)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

}  // namespace

#endif

BENCHMARK_MAIN();
