// Peak memory of converting one source: each case runs in a fresh process
// (this program started again with --convert-one), which reads its peak
// resident size (VmHWM) before and after one ImageList::Probe and
// ConvertEntry, and prints both.
//
//   limit = start + source size + 3 × image bytes + 4 MiB
//
// where `start` is the process's peak before the conversion (the program and
// its libraries as loaded) and the 4 MiB are the working memory of the PNG
// and compression libraries (deflate's window and hash tables at level 9,
// libpng's filter rows; 12 MiB for the small PNG profile's compressor). The "ratio" counter is the peak over the limit
// (target: at most 1). The cases are the three source types at 1024 × 1024,
// each to BMP and to PNG (at level 9 a bigger PNG takes many seconds), and
// the full-colour one with the PNG profiles fast and small.
//
// The batch case runs the real tool (../cli/g00kit beside this program's
// build, or G00KIT_CLI) over sixteen 2048 × 2048 full-colour sources at -j 16
// with --memory 64M: its "ratio" is the process's peak resident size over
// the budget (target: at most 1), with the peak of the same run without
// --memory for scale (sixteen pictures at once).
#include <benchmark/benchmark.h>

#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "bench/bench_support.h"
#include "convert/image_list.h"
#include "tests/support/composite_builder.h"
#include "tests/support/paletted_builder.h"
#include "tests/support/progress_recorder.h"
#include "tests/support/source_builder.h"
#include "tests/support/test_files.h"

extern char** environ;

namespace fs = std::filesystem;

namespace {

constexpr std::uint16_t kSide = 1024;
constexpr double kLibraryAllowance = 4.0 * 1024 * 1024;
// The small PNG profile's compressor (libdeflate's near-optimal parser)
// keeps binary trees and a match cache of its own: about 10 MiB, the same
// for any picture.
constexpr double kNearOptimalAllowance = 12.0 * 1024 * 1024;
constexpr double kMiB = 1024.0 * 1024.0;

// ---------------------------------------------------------------------------
// The child: one conversion, its peaks in bytes on stdout.

unsigned long long PeakResidentBytes() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("VmHWM:", 0) == 0) return std::strtoull(line.c_str() + 6, nullptr, 10) * 1024;
    }
    struct rusage usage {};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<unsigned long long>(usage.ru_maxrss) * 1024;
}

int ConvertOne(const char* source, const char* folder, const char* format) {
    unsigned long long start = PeakResidentBytes();
    ImageList list;
    // "png" is the desktop tool's writer; "fast" and "small" the PNG profiles.
    OutputMode mode = std::strcmp(format, "png") == 0     ? OutputPng
                      : std::strcmp(format, "fast") == 0  ? OutputPngFast
                      : std::strcmp(format, "small") == 0 ? OutputPngSmall
                                                          : OutputBmp;
    ConvertResult result = list.Probe(source);
    if (result == ConvertResult::Ok) result = list.ConvertEntry(source, 0, folder, mode, IgnoreProgress, nullptr);
    unsigned long long peak = PeakResidentBytes();
    std::printf("%llu %llu %u\n", start, peak, static_cast<unsigned>(result));
    return result == ConvertResult::Ok ? 0 : 1;
}

// ---------------------------------------------------------------------------
// The parent: sources, one child per measurement.

struct Case {
    std::string path;
    std::uintmax_t sourceBytes;
    double imageBytes;
};

// The scratch folder with a trailing separator, as ConvertEntry takes it.
const std::string& Folder() {
    static const std::string folder = ScratchFolder() + "/";
    return folder;
}

Case MakeCase(int type) {
    Bytes source;
    std::uint32_t width = kSide;
    std::uint32_t height = kSide;
    if (type == 0) {
        source = FullColourSource(kSide, kSide, NaturalPicture(kSide, kSide, 21));
    } else if (type == 1) {
        source = PalettedSource(kSide, kSide, QuantizedPicture(NaturalPicture(kSide, kSide, 22)));
    } else {
        // Two parts of two blocks each, stacked into one square picture.
        std::vector<CompositePart> parts(2);
        for (std::size_t p = 0; p < parts.size(); ++p) {
            parts[p].width = kSide;
            parts[p].height = kSide / 2;
            auto seed = static_cast<std::uint32_t>(23 + p * 2);
            parts[p].blocks = {PictureBlock(0, 0, kSide / 2, kSide / 2, seed),
                               PictureBlock(kSide / 2, 0, kSide / 2, kSide / 2, seed + 1)};
        }
        source = CompositeSource(CompositeData(parts).data);
        CompositePicture picture = CompositeImage(parts);
        width = picture.width;
        height = picture.height;
    }
    Case c;
    c.path = Folder() + "type" + std::to_string(type) + ".g00";
    WriteBytes(c.path, source);
    c.sourceBytes = source.size();
    c.imageBytes = double(width) * height * 4;
    return c;
}

const Case& CaseOfType(int type) {
    static const Case cases[3] = {MakeCase(0), MakeCase(1), MakeCase(2)};
    return cases[type];
}

// Runs this program as a child over one case; false when it failed.
bool MeasureChild(const Case& c, const char* format, unsigned long long* start, unsigned long long* peak) {
    int pipeEnds[2];
    if (pipe(pipeEnds) != 0) return false;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipeEnds[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, pipeEnds[0]);
    std::string self = fs::read_symlink("/proc/self/exe").string();
    std::string output = Folder();
    std::vector<char*> argv{self.data(),   const_cast<char*>("--convert-one"), const_cast<char*>(c.path.c_str()),
                            output.data(), const_cast<char*>(format),          nullptr};
    pid_t pid = 0;
    int spawned = posix_spawn(&pid, self.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(pipeEnds[1]);
    std::string text;
    char buffer[256];
    ssize_t got;
    while ((got = read(pipeEnds[0], buffer, sizeof buffer)) > 0) text.append(buffer, static_cast<std::size_t>(got));
    close(pipeEnds[0]);
    if (spawned != 0) return false;
    int status = 0;
    if (waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) return false;
    unsigned result = 0;
    return std::sscanf(text.c_str(), "%llu %llu %u", start, peak, &result) == 3 && result == 0;
}

void PeakMemory(benchmark::State& state, int type, const char* format) {
    const Case& c = CaseOfType(type);
    unsigned long long start = 0;
    unsigned long long peak = 0;
    for (auto _ : state) {
        if (!MeasureChild(c, format, &start, &peak)) {
            state.SkipWithError("the conversion in the child failed");
            return;
        }
    }
    double allowance = std::strcmp(format, "small") == 0 ? kNearOptimalAllowance : kLibraryAllowance;
    double limit = double(start) + double(c.sourceBytes) + 3 * c.imageBytes + allowance;
    state.counters["start_mib"] = double(start) / kMiB;
    state.counters["peak_mib"] = double(peak) / kMiB;
    state.counters["limit_mib"] = limit / kMiB;
    state.counters["source_mib"] = double(c.sourceBytes) / kMiB;
    state.counters["image_mib"] = c.imageBytes / kMiB;
    state.counters["ratio"] = double(peak) / limit;
}

void BM_PeakFullColourBmp(benchmark::State& state) { PeakMemory(state, 0, "bmp"); }
void BM_PeakFullColourPng(benchmark::State& state) { PeakMemory(state, 0, "png"); }
void BM_PeakPalettedBmp(benchmark::State& state) { PeakMemory(state, 1, "bmp"); }
void BM_PeakPalettedPng(benchmark::State& state) { PeakMemory(state, 1, "png"); }
void BM_PeakCompositeBmp(benchmark::State& state) { PeakMemory(state, 2, "bmp"); }
void BM_PeakCompositePng(benchmark::State& state) { PeakMemory(state, 2, "png"); }
void BM_PeakFullColourPngFast(benchmark::State& state) { PeakMemory(state, 0, "fast"); }
void BM_PeakFullColourPngSmall(benchmark::State& state) { PeakMemory(state, 0, "small"); }

// ---------------------------------------------------------------------------
// The batch budget: the real tool's peak over many large pictures at once.

constexpr std::uint16_t kBatchSide = 2048;  // 16 MiB a picture
constexpr int kBatchSources = 16;
constexpr double kBatchBudget = 64.0 * 1024 * 1024;

// The sixteen sources, in the scratch folder. One picture encoded once is
// written under every name: the encoding of a 2048 × 2048 picture takes a
// while, and the budget looks at each file alone.
const std::vector<std::string>& BatchSources() {
    static const std::vector<std::string> paths = [] {
        Bytes source = FullColourSource(kBatchSide, kBatchSide, NaturalPicture(kBatchSide, kBatchSide, 31));
        std::vector<std::string> made;
        for (int i = 0; i < kBatchSources; ++i) {
            made.push_back(Folder() + "large" + std::to_string(i) + ".g00");
            WriteBytes(made.back(), source);
        }
        return made;
    }();
    return paths;
}

// Runs the tool with `arguments` and gives its peak resident size in bytes
// from wait4; -1 when it did not run or failed. The conversions are threads
// of that one process, so its peak is the whole batch's.
long long ToolPeak(const std::vector<std::string>& arguments) {
    long long peak = -1;
    return RunTool(arguments, &peak) ? peak : -1;
}

std::vector<std::string> BatchArguments(const std::string& output, bool budget) {
    std::vector<std::string> arguments{"convert", "-q", "-f", "bmp", "-j", std::to_string(kBatchSources)};
    if (budget) arguments.insert(arguments.end(), {"--memory", "64M"});
    arguments.insert(arguments.end(), {"-o", output});
    for (const std::string& path : BatchSources()) arguments.push_back(path);
    return arguments;
}

void BM_BatchPeakOverBudget(benchmark::State& state) {
    long long peak = 0;
    long long unbounded = 0;
    for (auto _ : state) {
        peak = ToolPeak(BatchArguments(Folder() + "budget", true));
        unbounded = ToolPeak(BatchArguments(Folder() + "unbounded", false));
        if (peak < 0 || unbounded < 0) {
            state.SkipWithError("the tool did not convert the batch (build it, or set G00KIT_CLI)");
            return;
        }
    }
    state.counters["peak_mib"] = double(peak) / kMiB;
    state.counters["budget_mib"] = kBatchBudget / kMiB;
    state.counters["unbounded_mib"] = double(unbounded) / kMiB;
    state.counters["ratio"] = double(peak) / kBatchBudget;
}

BENCHMARK(BM_PeakFullColourBmp)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);
BENCHMARK(BM_PeakFullColourPng)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);
BENCHMARK(BM_PeakPalettedBmp)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);
BENCHMARK(BM_PeakPalettedPng)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);
BENCHMARK(BM_PeakCompositeBmp)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);
BENCHMARK(BM_PeakCompositePng)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);
BENCHMARK(BM_PeakFullColourPngFast)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);
BENCHMARK(BM_PeakFullColourPngSmall)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);
BENCHMARK(BM_BatchPeakOverBudget)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

}  // namespace

int main(int argc, char** argv) {
    if (argc == 5 && std::strcmp(argv[1], "--convert-one") == 0) return ConvertOne(argv[2], argv[3], argv[4]);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
