// What a batch can scale to when the memory is the limit: memcpy of 16 MiB
// buffers (far beyond the caches) in 1 to N threads at once, each its own
// buffers. bytes_per_second is the sum over the threads; its growth with N
// is the most that a memory-bound batch (BMP output: decode, row flip and
// write all stream the image through memory) can gain from N jobs. run-all
// prints it beside the batch figure.
#include <benchmark/benchmark.h>

#include <sched.h>

#include <cstring>
#include <vector>

namespace {

constexpr std::size_t kSize = std::size_t{16} << 20;

void BM_MemcpyThreads(benchmark::State& state) {
    std::vector<std::uint8_t> from(kSize, 1);
    std::vector<std::uint8_t> to(kSize, 2);
    for (auto _ : state) {
        std::memcpy(to.data(), from.data(), kSize);
        benchmark::DoNotOptimize(to.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kSize));
}

// The same thread counts as the batch benchmark: powers of two below the
// processors this process may use, and all of them.
void ThreadCounts(benchmark::internal::Benchmark* benchmark) {
    cpu_set_t set;
    CPU_ZERO(&set);
    int processors = sched_getaffinity(0, sizeof set, &set) == 0 ? CPU_COUNT(&set) : 1;
    for (int threads = 1; threads < processors; threads *= 2) benchmark->Threads(threads);
    benchmark->Threads(processors);
}

BENCHMARK(BM_MemcpyThreads)->Apply(ThreadCounts)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
