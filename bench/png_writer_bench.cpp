// PNG output costs, over a natural-looking 1024 × 1024 picture:
//
// - WritePngFile against a bare libpng write of the same rows with the same
//   settings (all five filters, level 9, IHDR, tIME, tEXt, IDAT, IEND) into a
//   runtime file stream. Our write goes through WriteFile and a return point
//   of its own; the "ratio" counter of WriteOverhead is our median time over
//   the library's, "ratio_best" the same for the fastest run of each
//   (target: at most 1.05).
// - BuildPngRows' own work (the two buffers and the pixel conversion) as a
//   share of the output stage's fast PNG branch, the one the command-line
//   tool takes by default (compat's level 9 would hide any cost beside it);
//   the "share" counter of BuildShare (target: at most 0.05).
//
// The paired benchmarks time both sides in every iteration (the write pair
// alternating which goes first), so that drift of the machine falls on both
// alike, and compare the medians.
#include <benchmark/benchmark.h>
#include <png.h>

#include <algorithm>
#include <chrono>
#include <csetjmp>
#include <cstdio>
#include <ctime>
#include <string>
#include <vector>

#include "bench/bench_support.h"
#include "output/output_image.h"
#include "output/png_writer.h"
#include "tests/support/image_record.h"
#include "tests/support/source_builder.h"
#include "tests/support/test_files.h"

namespace {

constexpr std::uint32_t kSize = 1024;

struct Picture {
    Image image;  // decoded: bottom-up blue, green, red, alpha
    Bytes rgba;   // as BuildPngRows makes it
    std::vector<std::uint8_t*> rows;
};

const Picture& ThePicture() {
    static const Picture picture = [] {
        Picture p;
        p.image = MakeImage(kSize, kSize, BottomUpOpaque(kSize, kSize, NaturalPicture(kSize, kSize, 7)));
        p.rgba.resize(p.image.pixels.size());
        p.rows.resize(kSize);
        ConvertPngRows(p.image.pixels.data(), kSize, kSize, true, p.rgba.data(), p.rows.data());
        return p;
    }();
    return picture;
}

TempDir& Folder() {
    static TempDir dir;
    return dir;
}

// The library used as its own documentation shows, with our settings.
// Everything changed after setjmp lives outside this frame.
bool BareLibpngWrite(const char* path, std::uint8_t** rows, std::uint32_t width, std::uint32_t height) {
    FILE* file = std::fopen(path, "wb");
    if (file == nullptr) return false;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png != nullptr ? png_create_info_struct(png) : nullptr;
    png_time moment;
    png_text text{};
    char created[29];
    if (info == nullptr || setjmp(png_jmpbuf(png)) != 0) {
        png_destroy_write_struct(&png, &info);
        std::fclose(file);
        return false;
    }
    png_init_io(png, file);
    png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_ALL_FILTERS);
    png_set_compression_level(png, 9);
    png_set_IHDR(png, info, width, height, 8, PNG_COLOR_TYPE_RGB_ALPHA, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_BASE,
                 PNG_FILTER_TYPE_BASE);
    png_convert_from_time_t(&moment, std::time(nullptr));
    png_set_tIME(png, info, &moment);
    png_convert_to_rfc1123_buffer(created, &moment);
    text.compression = PNG_TEXT_COMPRESSION_NONE;
    text.key = const_cast<char*>("Created Time");
    text.text = created;
    png_set_text(png, info, &text, 1);
    png_write_info(png, info);
    png_write_image(png, rows);
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    return std::fclose(file) == 0;
}

int Quiet(const char*, int, int, CallbackContext*) { return 0; }

void WriteOverhead(benchmark::State& state) {
    const Picture& p = ThePicture();
    std::string ours = Folder().File("ours.png");
    std::string bare = Folder().File("bare.png");
    auto** rows = const_cast<std::uint8_t**>(p.rows.data());
    std::vector<double> oursTimes;
    std::vector<double> bareTimes;
    bool oursFirst = true;
    for (auto _ : state) {
        for (int side = 0; side < 2; ++side) {
            auto start = std::chrono::steady_clock::now();
            if ((side == 0) == oursFirst) {
                if (WritePngFile(ours.c_str(), rows, kSize, kSize) != ConvertResult::Ok)
                    state.SkipWithError("WritePngFile failed");
                oursTimes.push_back(SecondsSince(start));
            } else {
                if (!BareLibpngWrite(bare.c_str(), rows, kSize, kSize)) state.SkipWithError("bare write failed");
                bareTimes.push_back(SecondsSince(start));
            }
        }
        oursFirst = !oursFirst;
    }
    double oursMedian = Median(oursTimes);
    double bareMedian = Median(bareTimes);
    state.counters["ours_ms"] = oursMedian * 1000;
    state.counters["bare_ms"] = bareMedian * 1000;
    state.counters["ratio"] = oursMedian / bareMedian;
    // The quietest run of each side: the cost without interference.
    state.counters["ratio_best"] =
        *std::min_element(oursTimes.begin(), oursTimes.end()) / *std::min_element(bareTimes.begin(), bareTimes.end());
}
BENCHMARK(WriteOverhead)->Unit(benchmark::kMillisecond)->Iterations(10);

// BuildPngRows' own work: both buffers from the process heap and the
// conversion, without the write it hands on to.
void BuildOwnWork(const Picture& p) {
    HANDLE heap = GetProcessHeap();
    auto* rgba = static_cast<std::uint8_t*>(HeapAlloc(heap, 0, p.image.pixels.size()));
    auto** rows = static_cast<std::uint8_t**>(HeapAlloc(heap, 0, kSize * sizeof(std::uint8_t*)));
    ConvertPngRows(p.image.pixels.data(), kSize, kSize, true, rgba, rows);
    benchmark::DoNotOptimize(rgba);
    benchmark::ClobberMemory();
    HeapFree(heap, 0, rows);
    HeapFree(heap, 0, rgba);
}

void BuildRows(benchmark::State& state) {
    const Picture& p = ThePicture();
    for (auto _ : state) BuildOwnWork(p);
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * p.image.pixels.size()));
}
BENCHMARK(BuildRows)->Unit(benchmark::kMillisecond);

void BuildShare(benchmark::State& state) {
    const Picture& p = ThePicture();
    std::string path = Folder().File("branch.png");
    std::vector<double> ownTimes;
    std::vector<double> branchTimes;
    for (auto _ : state) {
        auto start = std::chrono::steady_clock::now();
        BuildOwnWork(p);
        ownTimes.push_back(SecondsSince(start));
        start = std::chrono::steady_clock::now();
        if (OutputImage(&p.image.header, p.image.pixels.data(), path.c_str(), OutputPngFast, Quiet, nullptr) !=
            ConvertResult::Ok) {
            state.SkipWithError("the PNG branch failed");
        }
        branchTimes.push_back(SecondsSince(start));
    }
    double ownMedian = Median(ownTimes);
    double branchMedian = Median(branchTimes);
    state.counters["own_ms"] = ownMedian * 1000;
    state.counters["branch_ms"] = branchMedian * 1000;
    state.counters["share"] = ownMedian / branchMedian;
}
BENCHMARK(BuildShare)->Unit(benchmark::kMillisecond)->Iterations(10);

}  // namespace

BENCHMARK_MAIN();
