// The BMP writer against the least a write of the same file can cost: one
// write() of all its bytes (headers and pixels, laid out beforehand) to a
// file created the same way (create or truncate, then close). The image is a
// decoded 2048 × 2048 natural-looking picture, 16 MiB of pixels.
//
// Both sides run in every iteration, alternating which goes first, so that
// drift of a shared machine falls on both alike. The "ratio" counter is the
// writer's median time over the single write's (target: at most 1.5).
//
// The files lie in /dev/shm when there is one, so that the disk's writeback
// does not stand in for the writer.
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "bench/bench_support.h"
#include "output/bmp_writer.h"
#include "output/flip_rows.h"
#include "tests/support/source_builder.h"

namespace fs = std::filesystem;

namespace {

constexpr std::uint32_t kSide = 2048;

struct Image {
    BITMAPINFOHEADER header{};
    Bytes pixels;  // bottom-up blue, green, red, alpha
    Bytes file;    // the BMP file those give, for the single write
};

const Image& TheImage() {
    static const Image image = [] {
        Image i;
        FillImageHeader(&i.header, kSide, kSide);
        i.pixels = BottomUpOpaque(kSide, kSide, NaturalPicture(kSide, kSide, 5));
        BITMAPFILEHEADER fileHeader{};
        fileHeader.bfType = 0x4D42;
        fileHeader.bfOffBits = sizeof(BITMAPFILEHEADER) + sizeof(BITMAPINFOHEADER);
        fileHeader.bfSize = static_cast<DWORD>(fileHeader.bfOffBits + i.pixels.size());
        i.file.resize(fileHeader.bfSize);
        std::memcpy(i.file.data(), &fileHeader, sizeof fileHeader);
        std::memcpy(i.file.data() + sizeof fileHeader, &i.header, sizeof i.header);
        std::memcpy(i.file.data() + fileHeader.bfOffBits, i.pixels.data(), i.pixels.size());
        return i;
    }();
    return image;
}

// A folder of this process, removed at exit.
bool SingleWrite(const std::string& path, const Bytes& bytes) {
    int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0) return false;
    bool whole = write(fd, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size());
    return close(fd) == 0 && whole;
}

void BM_WriteBmpFile(benchmark::State& state) {
    const Image& image = TheImage();
    std::string ours = ScratchFolder() + "/ours.bmp";
    std::string single = ScratchFolder() + "/single.bmp";
    std::vector<double> oursTimes;
    std::vector<double> singleTimes;
    bool oursFirst = true;
    for (auto _ : state) {
        for (int side = 0; side < 2; ++side) {
            auto start = std::chrono::steady_clock::now();
            if ((side == 0) == oursFirst) {
                if (!WriteBmpFile(ours.c_str(), &image.header, image.pixels.data())) {
                    state.SkipWithError("WriteBmpFile failed");
                }
                oursTimes.push_back(SecondsSince(start));
            } else {
                if (!SingleWrite(single, image.file)) state.SkipWithError("the single write failed");
                singleTimes.push_back(SecondsSince(start));
            }
        }
        oursFirst = !oursFirst;
    }
    double oursMedian = Median(oursTimes);
    double singleMedian = Median(singleTimes);
    state.counters["ours_ms"] = oursMedian * 1000;
    state.counters["single_ms"] = singleMedian * 1000;
    state.counters["ratio"] = singleMedian > 0 ? oursMedian / singleMedian : 0;
}
BENCHMARK(BM_WriteBmpFile)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(20);

}  // namespace

BENCHMARK_MAIN();
