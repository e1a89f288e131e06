// The whole road of one source: ImageList::ConvertEntry of a 2048 × 2048
// full-colour source to BMP, against the sum of its parts measured alone:
//
//   read    open the source, take a buffer of its size, read it whole, close;
//   decode  take the pixel buffer, decode the pixel LZ stream, flip the rows;
//   write   WriteBmpFile of the decoded image.
//
// All four run in every iteration, in an order that rotates, so that drift of
// a shared machine falls on each alike. The "ratio" counter is the road's
// median time over the sum of the parts' medians (target: at most 1.3).
//
// The files lie in /dev/shm when there is one, so that the disk does not
// stand in for the conversion.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "bench/bench_support.h"
#include "convert/image_list.h"
#include "core/heap_block.h"
#include "decode/lz.h"
#include "output/bmp_writer.h"
#include "output/flip_rows.h"
#include "tests/support/progress_recorder.h"
#include "tests/support/source_builder.h"
#include "tests/support/test_files.h"

namespace fs = std::filesystem;

namespace {

constexpr std::uint32_t kSide = 2048;
constexpr std::size_t kStreamOffset = 13;  // behind the common header and the stream header

struct Road {
    std::string folder;  // ends in the separator, as ConvertEntry takes it
    std::string source;
    std::string output;  // where ConvertEntry writes
    std::string partOutput;
    Bytes bytes;
    BITMAPINFOHEADER header{};
    Bytes pixels;  // the decoded image, for the write measured alone

    Road() {
        fs::path base = fs::exists("/dev/shm") ? fs::path("/dev/shm") : fs::temp_directory_path();
        fs::path dir = base / ("g00kit-road-bench-" + std::to_string(getpid()));
        fs::create_directories(dir);
        folder = dir.string() + "/";
        source = folder + "road.g00";
        output = folder + "road.bmp";
        partOutput = folder + "part.bmp";
        Bytes bgr = NaturalPicture(kSide, kSide, 3);
        bytes = FullColourSource(kSide, kSide, bgr);
        WriteBytes(source, bytes);
        FillImageHeader(&header, kSide, kSide);
        pixels = BottomUpOpaque(kSide, kSide, bgr);
    }
    ~Road() {
        std::error_code ignored;
        fs::remove_all(folder, ignored);
    }
};

const Road& TheRoad() {
    static const Road road;
    return road;
}

bool ReadPart(const Road& road) {
    HANDLE file = CreateFileA(road.source.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                              FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
    if (file == INVALID_HANDLE_VALUE) return false;
    DWORD size = GetFileSize(file, nullptr);
    HeapBlock buffer(size);
    DWORD got = 0;
    bool whole = buffer.Get() != nullptr && ReadFile(file, buffer.Get(), size, &got, nullptr) && got == size;
    benchmark::DoNotOptimize(buffer.Get());
    CloseHandle(file);
    return whole;
}

bool DecodePart(const Road& road) {
    std::uint32_t unpackedSize = kSide * kSide * 4;
    HeapBlock pixels(unpackedSize);
    if (pixels.Get() == nullptr) return false;
    ByteView stream{road.bytes.data() + kStreamOffset, road.bytes.size() - kStreamOffset};
    bool decoded =
        UnpackPixelLz(stream, pixels.Get(), unpackedSize, unpackedSize, IgnoreProgress, nullptr) == ConvertResult::Ok &&
        FlipRows(pixels.Get(), kSide, kSide);
    benchmark::DoNotOptimize(pixels.Get());
    return decoded;
}

bool WritePart(const Road& road) { return WriteBmpFile(road.partOutput.c_str(), &road.header, road.pixels.data()); }

bool WholeRoad(const Road& road, const ImageList& list) {
    return list.ConvertEntry(road.source.c_str(), 0, road.folder.c_str(), OutputBmp, IgnoreProgress, nullptr) ==
           ConvertResult::Ok;
}

void BM_ConvertEntryBmp(benchmark::State& state) {
    const Road& road = TheRoad();
    ImageList list;
    if (list.Probe(road.source.c_str()) != ConvertResult::Ok || list.count != 1) {
        state.SkipWithError("the source does not probe");
        return;
    }
    enum { kRoad, kRead, kDecode, kWrite, kSteps };
    std::vector<double> times[kSteps];
    unsigned first = 0;
    for (auto _ : state) {
        for (unsigned k = 0; k < kSteps; ++k) {
            unsigned step = (first + k) % kSteps;
            auto start = std::chrono::steady_clock::now();
            bool ok = step == kRoad     ? WholeRoad(road, list)
                      : step == kRead   ? ReadPart(road)
                      : step == kDecode ? DecodePart(road)
                                        : WritePart(road);
            times[step].push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
            if (!ok) state.SkipWithError("a step failed");
        }
        first = (first + 1) % kSteps;
    }
    double roadMedian = Median(times[kRoad]);
    double parts = Median(times[kRead]) + Median(times[kDecode]) + Median(times[kWrite]);
    state.counters["road_ms"] = roadMedian * 1000;
    state.counters["read_ms"] = Median(times[kRead]) * 1000;
    state.counters["decode_ms"] = Median(times[kDecode]) * 1000;
    state.counters["write_ms"] = Median(times[kWrite]) * 1000;
    state.counters["ratio"] = parts > 0 ? roadMedian / parts : 0;
}
BENCHMARK(BM_ConvertEntryBmp)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(16);

}  // namespace

BENCHMARK_MAIN();
