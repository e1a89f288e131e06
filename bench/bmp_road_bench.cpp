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

#if !defined(_WIN32)  // the command-line tool is built on POSIX only

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/source_builder.h"
#include "tests/support/test_files.h"

extern char** environ;

namespace fs = std::filesystem;

namespace {

constexpr std::uint32_t kSide = 2048;
constexpr std::uint64_t kBmpBytes = 54 + std::uint64_t{kSide} * kSide * 4;

fs::path HereFolder() { return fs::read_symlink("/proc/self/exe").parent_path(); }

std::string ToolPath() {
    if (const char* path = std::getenv("G00KIT_CLI")) return path;
    return (HereFolder() / ".." / "cli" / "g00kit").lexically_normal().string();
}

void RemoveFolder();

const std::string& BenchFolder() {
    static const std::string folder = [] {
        std::string base = fs::exists("/dev/shm") ? "/dev/shm" : fs::temp_directory_path().string();
        std::string path = base + "/g00kit-bmp-road-bench-" + std::to_string(getpid());
        fs::create_directories(path + "/in");
        fs::create_directories(path + "/floor");
        WriteBytes(path + "/in/road.g00", FullColourSource(kSide, kSide, NaturalPicture(kSide, kSide, 3)));
        return path;
    }();
    static const bool removedAtExit = std::atexit(RemoveFolder) == 0;
    (void)removedAtExit;
    return folder;
}

void RemoveFolder() {
    std::error_code ignored;
    fs::remove_all(BenchFolder(), ignored);
}

bool Run(std::vector<std::string> words) {
    std::vector<char*> argv;
    for (std::string& word : words) argv.push_back(word.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    if (posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) return false;
    int status = 0;
    return waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

double Quantile(std::vector<double> values, double q) {
    if (values.empty()) return 0;
    std::sort(values.begin(), values.end());
    double at = q * static_cast<double>(values.size() - 1);
    auto low = static_cast<std::size_t>(at);
    std::size_t high = std::min(low + 1, values.size() - 1);
    return values[low] + (values[high] - values[low]) * (at - static_cast<double>(low));
}

void BM_BmpRoadOverFloor(benchmark::State& state) {
    const std::string& folder = BenchFolder();
    const std::vector<std::string> road{ToolPath(), "convert",       "-q",          "-j", "1", "-f", "bmp",
                                        "-o",       folder + "/out", folder + "/in"};
    const std::vector<std::string> floor{(HereFolder() / "bmp_floor").string(), folder + "/floor/floor.bmp",
                                         std::to_string(kBmpBytes)};
    // Once each beforehand: the files to replace exist from the first
    // measured turn on, and a missing program shows before any timing.
    if (!Run(road) || !Run(floor)) {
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
            bool ok = Run(isRoad ? road : floor);
            seconds[isRoad ? 0 : 1] = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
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
