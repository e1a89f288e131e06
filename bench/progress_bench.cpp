// The desktop tool's progress callback on the byte LZ stream (the pixel
// stream and the type-0 decoder are in gui_callback_bench): the unpacked data
// of a 2048 × 2048 paletted source, decoded once with OnProgress over an
// empty message queue and once with a callback that does nothing. The byte stream
// yields the fewest bytes per token, so the callback weighs most here.
// OnProgress peeks at the queue before every token; a display is installed
// whose native events cost nothing, polled at its default interval, so what
// is measured is the window model's own cost.
//
// Both sides run in every iteration, alternating which goes first, so that
// drift of a shared machine falls on both alike. The "ratio" counter is the
// median with OnProgress over the median with the quiet callback (target: at
// most 1.25).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <vector>

#include "app/main_dialog.h"
#include "bench/bench_support.h"
#include "bench/quiet_display.h"
#include "decode/lz.h"
#include "tests/support/lz_encoder.h"
#include "tests/support/paletted_builder.h"
#include "tests/support/progress_recorder.h"
#include "tests/support/source_builder.h"

namespace {

constexpr std::uint32_t kSide = 2048;

struct Stream {
    Bytes bytes;
    std::uint32_t unpackedSize;
};

const Stream& ByteStream() {
    static const Stream stream = [] {
        Bytes data = PalettedData(QuantizedPicture(NaturalPicture(kSide, kSide, 11)));
        return Stream{EncodeByteLz(data.data(), data.size(), LzStyle::Compressed),
                      static_cast<std::uint32_t>(data.size())};
    }();
    return stream;
}

void Compare(benchmark::State& state, const Stream& stream) {
    QuietDisplay display;
    DisplayBackend* previous = DisplaySetBackend(&display);
    int running = 1;
    CallbackContext context{nullptr, &running};
    Bytes output(stream.unpackedSize + 64);
    ByteView view{stream.bytes.data(), stream.bytes.size()};
    auto decode = [&](ProgressCallback callback, CallbackContext* withContext) {
        auto start = std::chrono::steady_clock::now();
        ConvertResult result =
            UnpackByteLz(view, output.data(), output.size(), stream.unpackedSize, callback, withContext);
        benchmark::DoNotOptimize(output.data());
        if (result != ConvertResult::Ok) state.SkipWithError("decoding failed");
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    };
    std::vector<double> pumped;
    std::vector<double> quiet;
    bool pumpedFirst = true;
    for (auto _ : state) {
        if (pumpedFirst) {
            pumped.push_back(decode(OnProgress, &context));
            quiet.push_back(decode(IgnoreProgress, nullptr));
        } else {
            quiet.push_back(decode(IgnoreProgress, nullptr));
            pumped.push_back(decode(OnProgress, &context));
        }
        pumpedFirst = !pumpedFirst;
    }
    DisplaySetBackend(previous);
    double pumpedMedian = Median(pumped);
    double quietMedian = Median(quiet);
    state.counters["on_progress_ms"] = pumpedMedian * 1000;
    state.counters["quiet_ms"] = quietMedian * 1000;
    state.counters["ratio"] = quietMedian > 0 ? pumpedMedian / quietMedian : 0;
    state.counters["polls"] = static_cast<double>(display.polls);
}

void BM_ByteLzOnProgress(benchmark::State& state) { Compare(state, ByteStream()); }

BENCHMARK(BM_ByteLzOnProgress)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(60);

}  // namespace

BENCHMARK_MAIN();
