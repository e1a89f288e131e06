// The BMP road against its floor: `g00kit convert -q -j 1 -f bmp` of a
// 2048 × 2048 full-colour source, a real process each time (start, read,
// decode, flip, write, exit), against bmp_floor, a program that only takes
// a block of the BMP file's size, fills it and writes it once. The two run
// in turns in every iteration, the order rotating, over a tmpfs folder when
// there is one, each replacing its file of the previous iteration.
//
// Counters: `road_ms` and `floor_ms`, the medians of the iterations;
// `ratio` = road_ms / floor_ms (target: at most 1.1); `ratio_p25` and
// `ratio_p75`, the quartiles of the ratios of single iterations (the spread).
//
// The tool is found beside this program's build (../cli/g00kit) or through
// G00KIT_CLI; bmp_floor beside this program.
#include <benchmark/benchmark.h>

#if !defined(_WIN32)  // the benchmarks start programs the POSIX way

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "bench/bench_support.h"
#include "tests/support/source_builder.h"
#include "tests/support/test_files.h"

namespace fs = std::filesystem;

namespace {

constexpr std::uint32_t kSide = 2048;
constexpr std::uint64_t kBmpBytes = 54 + std::uint64_t{kSide} * kSide * 4;

// The scratch folder, with the source in in/ and the floor program's file
// in floor/, made on the first call.
const std::string& BenchFolder() {
    static const std::string folder = [] {
        const std::string& path = ScratchFolder();
        fs::create_directories(path + "/in");
        fs::create_directories(path + "/floor");
        WriteBytes(path + "/in/road.g00", FullColourSource(kSide, kSide, NaturalPicture(kSide, kSide, 3)));
        return path;
    }();
    return folder;
}

void BM_BmpRoadOverFloor(benchmark::State& state) {
    const std::string& folder = BenchFolder();
    const std::vector<std::string> road{ToolPath(), "convert",       "-q",          "-j", "1", "-f", "bmp",
                                        "-o",       folder + "/out", folder + "/in"};
    const std::vector<std::string> floor{ProgramFolder() + "/bmp_floor", folder + "/floor/floor.bmp",
                                         std::to_string(kBmpBytes)};
    // Once each beforehand: the files to replace exist from the first
    // measured turn on, and a missing program shows before any timing.
    if (!RunProgram(road) || !RunProgram(floor)) {
        state.SkipWithError("the tool or bmp_floor did not run (build them, or set G00KIT_CLI)");
        return;
    }
    std::vector<double> roadTimes;
    std::vector<double> floorTimes;
    std::vector<double> ratios;
    bool roadFirst = true;
    for (auto _ : state) {
        double seconds[2] = {};
        for (int turn = 0; turn < 2; ++turn) {
            bool isRoad = (turn == 0) == roadFirst;
            auto start = std::chrono::steady_clock::now();
            bool ok = RunProgram(isRoad ? road : floor);
            seconds[isRoad ? 0 : 1] = SecondsSince(start);
            if (!ok) {
                state.SkipWithError("a run failed");
                return;
            }
        }
        roadFirst = !roadFirst;
        roadTimes.push_back(seconds[0]);
        floorTimes.push_back(seconds[1]);
        ratios.push_back(seconds[0] / seconds[1]);
    }
    double roadMedian = Quantile(roadTimes, 0.5);
    double floorMedian = Quantile(floorTimes, 0.5);
    state.counters["road_ms"] = roadMedian * 1000;
    state.counters["floor_ms"] = floorMedian * 1000;
    state.counters["ratio"] = floorMedian > 0 ? roadMedian / floorMedian : 0;
    state.counters["ratio_p25"] = Quantile(ratios, 0.25);
    state.counters["ratio_p75"] = Quantile(ratios, 0.75);
}
BENCHMARK(BM_BmpRoadOverFloor)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(21);

}  // namespace

#endif

BENCHMARK_MAIN();
