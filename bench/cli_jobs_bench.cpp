// `g00kit convert -j N` on batches of 64 sources, to BMP and to PNG with the
// profiles compat (the desktop tool's writer) and fast: the throughput in sources
// per second for 1 job and for N jobs up to the processors this process may
// use, each run a real process of the tool over the same batch. `speedup` is
// the mean one-job time over the N-job time, `goal` 0.7 × N. The figures mean
// something only on an otherwise idle machine: N jobs need N free processors.
//
// The batch lies in /dev/shm when there is one, so that disk writes do not
// stand in for the conversion. The tool is found beside this program's build
// (../cli/g00kit) or through G00KIT_CLI.
#include <benchmark/benchmark.h>

#if !defined(_WIN32)  // the benchmarks start programs the POSIX way

#include <sched.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "bench/bench_support.h"
#include "tests/support/composite_builder.h"
#include "tests/support/paletted_builder.h"
#include "tests/support/source_builder.h"
#include "tests/support/test_files.h"

namespace fs = std::filesystem;

namespace {

constexpr int kSources = 64;

// 64 sources of the three types, width × height pixels each, in
// <bench folder>/<name>/in.
std::string MakeBatch(const std::string& name, std::uint16_t width, std::uint16_t height) {
    std::string path = ScratchFolder() + "/" + name;
    fs::create_directories(path + "/in");
    auto half = static_cast<std::uint16_t>(height / 2);
    auto left = static_cast<std::uint16_t>(width / 2);
    for (int k = 0; k < kSources; ++k) {
        Bytes source;
        auto seed = static_cast<std::uint32_t>(k + 1);
        if (k % 3 == 0) {
            source = FullColourSource(width, height, NaturalPicture(width, height, seed));
        } else if (k % 3 == 1) {
            source = PalettedSource(width, height, QuantizedPicture(NaturalPicture(width, height, seed)));
        } else {
            std::vector<CompositePart> parts(2);
            parts[0].width = width;
            parts[0].height = half;
            parts[0].blocks = {PictureBlock(0, 0, width, half, seed)};
            parts[1].width = width;
            parts[1].height = half;
            parts[1].blocks = {PictureBlock(0, 0, left, half, seed + 1),
                               PictureBlock(left, 0, static_cast<std::uint16_t>(width - left), half, seed + 2)};
            source = CompositeSource(CompositeData(parts).data);
        }
        WriteBytes(path + "/in/source" + std::to_string(k) + ".g00", source);
    }
    return path;
}

// The compat PNG writer compresses at level 9 with every filter tried, so
// its batch is pure computing already at 320 × 240. The BMP branch and the
// fast PNG profile do little besides the decode and a write (or one
// libdeflate call), so their sources are larger, for the work per source to
// stand out over starting the tool.
const std::string& Batch(const std::string& format) {
    static const std::string png = MakeBatch("png", 320, 240);
    static const std::string bmp = MakeBatch("bmp", 1024, 768);
    return format == "png" ? png : bmp;
}

// The tool's words for each format of this benchmark.
std::vector<std::string> FormatArguments(const std::string& format) {
    if (format == "png") return {"-f", "png", "--png", "compat"};
    if (format == "fast") return {"-f", "png", "--png", "fast"};
    return {"-f", "bmp"};
}

// Seconds per batch of one job, per format: the sum and the count of the
// one-job runs so far (repetitions of a benchmark run one after another, so
// every N-job run sees all of them).
struct OneJob {
    double seconds = 0;
    int runs = 0;
};
std::map<std::string, OneJob> oneJob;

void ConvertBatch(benchmark::State& state, const std::string& format) {
    const std::string& folder = Batch(format);
    std::string jobs = std::to_string(state.range(0));
    std::vector<std::string> arguments{"convert", "-q"};
    for (const std::string& word : FormatArguments(format)) arguments.push_back(word);
    arguments.insert(arguments.end(), {"-j", jobs, "-o", folder + "/out-" + format, folder + "/in"});
    if (!RunTool(arguments)) {
        state.SkipWithError("the tool did not convert the batch (build it, or set G00KIT_CLI)");
        return;
    }
    double seconds = 0;
    for (auto _ : state) {
        auto start = std::chrono::steady_clock::now();
        if (!RunTool(arguments)) {
            state.SkipWithError("a run failed");
            return;
        }
        seconds += SecondsSince(start);
    }
    double perBatch = seconds / static_cast<double>(state.iterations());
    if (state.range(0) == 1) {
        oneJob[format].seconds += perBatch;
        ++oneJob[format].runs;
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) * kSources);
    if (oneJob[format].runs > 0) {
        state.counters["speedup"] = oneJob[format].seconds / oneJob[format].runs / perBatch;
        state.counters["goal"] = 0.7 * static_cast<double>(state.range(0));
    }
}

void JobCounts(benchmark::internal::Benchmark* benchmark) {
    cpu_set_t set;
    CPU_ZERO(&set);
    int processors = sched_getaffinity(0, sizeof set, &set) == 0 ? CPU_COUNT(&set) : 1;
    for (int jobs = 1; jobs < processors; jobs *= 2) benchmark->Arg(jobs);
    benchmark->Arg(processors);
}

void BM_ConvertBatchPng(benchmark::State& state) { ConvertBatch(state, "png"); }
void BM_ConvertBatchBmp(benchmark::State& state) { ConvertBatch(state, "bmp"); }
void BM_ConvertBatchPngFast(benchmark::State& state) { ConvertBatch(state, "fast"); }

BENCHMARK(BM_ConvertBatchPng)->Apply(JobCounts)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ConvertBatchBmp)->Apply(JobCounts)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ConvertBatchPngFast)->Apply(JobCounts)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

#endif

BENCHMARK_MAIN();
