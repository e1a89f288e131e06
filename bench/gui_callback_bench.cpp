// The desktop tool's progress callback on the decoders' hot path: a large
// full-colour source decoded with OnProgress (the real callback, pumping an
// empty message queue, under a display that is polled at most once a
// millisecond) against a callback that does nothing. The counter "ratio" is
// the time with OnProgress over the time without; it must stay at or below
// 1.25.
//
// Two measures: the pixel LZ stream alone (the strict one: nothing else
// dilutes the callback's cost) and the whole type-0 decoder with its row
// flip and BMP output, written to a file in /dev/shm when there is one (the
// output is a safe file, made beside its final name and moved over it, so
// it cannot be a device such as /dev/null).
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <string>

#include "app/main_dialog.h"
#include "bench/quiet_display.h"
#include "core/heap_block.h"
#include "decode/decoders.h"
#include "decode/lz.h"
#include "tests/support/progress_recorder.h"
#include "tests/support/source_builder.h"

namespace {

constexpr std::uint16_t kSide = 2048;
constexpr std::size_t kStreamOffset = 13;  // behind the common and the stream header

const Bytes& Source() {
    static const Bytes source = FullColourSource(kSide, kSide, NaturalPicture(kSide, kSide));
    return source;
}

std::uint32_t UnpackedSize() { return std::uint32_t{kSide} * kSide * 4; }

using Clock = std::chrono::steady_clock;

// Runs `decode` with each callback in turn, every iteration, so that both
// see the same machine state, and keeps the fastest run of each: on a busy
// machine the fastest is the one least disturbed. Reports both and their
// ratio.
template <typename Decode>
void CompareCallbacks(benchmark::State& state, Decode decode) {
    QuietDisplay display;
    DisplayBackend* previous = DisplaySetBackend(&display);
    int running = 1;
    CallbackContext context{nullptr, &running};
    double ignoring = 1e9, pumping = 1e9;
    auto timed = [&](ProgressCallback callback) {
        Clock::time_point start = Clock::now();
        if (decode(callback, &context) != ConvertResult::Ok) state.SkipWithError("decoding failed");
        return std::chrono::duration<double>(Clock::now() - start).count();
    };
    bool ignoreFirst = true;
    for (auto _ : state) {
        if (ignoreFirst) {
            ignoring = std::min(ignoring, timed(IgnoreProgress));
            pumping = std::min(pumping, timed(OnProgress));
        } else {
            pumping = std::min(pumping, timed(OnProgress));
            ignoring = std::min(ignoring, timed(IgnoreProgress));
        }
        ignoreFirst = !ignoreFirst;
    }
    DisplaySetBackend(previous);
    double iterations = static_cast<double>(state.iterations());
    state.counters["ignore_ms"] = ignoring * 1e3;
    state.counters["onprogress_ms"] = pumping * 1e3;
    state.counters["ratio"] = pumping / ignoring;
    state.counters["polls"] = static_cast<double>(display.polls) / iterations;
}

void BM_PixelLzWithOnProgress(benchmark::State& state) {
    const Bytes& source = Source();
    // The decoder's buffer as the decoders take it: from the heap, which
    // offers a block this large huge pages. Memory placed otherwise makes
    // the figure differ from one start of the program to the next.
    const std::size_t capacity = std::size_t{UnpackedSize()} + 64;
    HeapBlock output(capacity);
    if (output.Get() == nullptr) {
        state.SkipWithError("no memory for the picture");
        return;
    }
    ByteView stream{source.data() + kStreamOffset, source.size() - kStreamOffset};
    CompareCallbacks(state, [&](ProgressCallback callback, CallbackContext* context) {
        ConvertResult result = UnpackPixelLz(stream, output.Get(), capacity, UnpackedSize(), callback, context);
        benchmark::DoNotOptimize(output.Get());
        return result;
    });
}

// The BMP file the whole decoder writes, removed when the program ends.
struct OutputPath {
    std::string path;
    OutputPath() {
        std::filesystem::path base = std::filesystem::exists("/dev/shm") ? std::filesystem::path("/dev/shm")
                                                                         : std::filesystem::temp_directory_path();
        path = (base / ("g00kit-gui-callback-bench-" + std::to_string(getpid()) + ".bmp")).string();
    }
    ~OutputPath() {
        std::error_code ignored;
        std::filesystem::remove(path, ignored);
    }
};

void BM_FullColourDecodeWithOnProgress(benchmark::State& state) {
    const Bytes& source = Source();
    static const OutputPath output;
    CompareCallbacks(state, [&](ProgressCallback callback, CallbackContext* context) {
        return DecodeFullColour(source.data(), static_cast<std::uint32_t>(source.size()), output.path.c_str(),
                                OutputBmp, callback, context);
    });
}

BENCHMARK(BM_PixelLzWithOnProgress)->Unit(benchmark::kMillisecond)->Iterations(30);
BENCHMARK(BM_FullColourDecodeWithOnProgress)->Unit(benchmark::kMillisecond)->Iterations(10);

}  // namespace

BENCHMARK_MAIN();
