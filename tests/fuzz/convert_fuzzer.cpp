// Fuzz target: the whole road of one source file, as the tools take it. The
// input is written to a file, probed with ImageList::Probe and converted with
// ImageList::ConvertEntry into the target's folder. Besides the checks of the
// decoder targets it holds the probe to its table (an empty file cannot be
// read, a type byte above 2 is not supported, anything else gives one entry
// of that type) and the announcements to one per output file. Small pictures
// of types 0 and 1 go to PNG when the input's length is odd (the fast
// profile when it is 3 more than a multiple of 4), everything else to BMP.
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <string>
#include <system_error>

#include "convert/image_list.h"
#include "decode/lz.h"
#include "decode/source_header.h"
#include "output/png_writer.h"
#include "tests/fuzz/fuzz_support.h"
#include "tests/robustness/resource_bounds.h"
#include "tests/support/platform_faults.h"

namespace {

constexpr std::uint64_t kPngMaxPixels = std::uint64_t{1} << 14;

void WriteSource(const std::string& path, const std::uint8_t* data, std::size_t size) {
    std::FILE* file = std::fopen(path.c_str(), "wb");
    FuzzCheck(file != nullptr, "cannot write the source file");
    FuzzCheck(size == 0 || std::fwrite(data, 1, size, file) == size, "cannot write the source file");
    std::fclose(file);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    ByteView source{data, size};
    SourceHeader header{};
    StreamHeader stream{};
    bool flat = size > 0 && data[0] <= 1;  // a type whose picture size the header gives
    bool headed = ReadSourceHeader(source, &header) && ReadStreamHeader(source, kCommonHeaderSize, &stream);
    std::uint64_t pixels = std::uint64_t{header.width} * header.height;
    if (flat && headed && pixels > kFuzzMaxPixels) return 0;
    // Odd lengths go to PNG: the desktop tool's writer, or every fourth
    // input the command line's fast profile.
    OutputMode mode = flat && headed && pixels <= kPngMaxPixels && size % 2 == 1
                          ? (size % 4 == 3 ? OutputPngFast : OutputPng)
                          : OutputBmp;

    const std::string& folder = FuzzFolder();
    const std::string path = folder + "source.g00";
    const std::string output = folder + (IsPngMode(mode) ? "source.png" : "source.bmp");
    WriteSource(path, data, size);

    // Two runs of a PNG must date their files alike.
    SetPngTimeSource([]() -> std::time_t { return 1700000000; });
    TokenCounter counter;
    FuzzRun run;
    ConvertResult result = RunWithBothFills(
        [&] {
            counter = TokenCounter{};
            ImageList list;
            ConvertResult probed = list.Probe(path.c_str());
            if (size == 0) {
                FuzzCheck(probed == ConvertResult::ReadFailed && list.count == 0, "an empty file was not refused");
            } else if (data[0] > 2) {
                FuzzCheck(probed == ConvertResult::Unsupported && list.count == 0, "an unknown type was not refused");
            } else {
                FuzzCheck(probed == ConvertResult::Ok && list.count == 1 && list.entries[0].type == data[0],
                          "the probe missed its type");
            }
            if (list.count == 0) return probed;
            ConvertResult converted =
                list.ConvertEntry(path.c_str(), 0, folder.c_str(), mode, TokenCounter::Callback, counter.Context());
            FuzzCheck(converted == ConvertResult::Ok || converted == ConvertResult::Corrupt ||
                          converted == ConvertResult::Unsupported || converted == ConvertResult::WriteFailed ||
                          (converted == ConvertResult::NoMemory && flat && header.height == 0),
                      "an unexpected result");  // NoMemory: no rows to flip
            // ConvertEntry names the file first; the PNG stage names it again.
            long expected =
                IsPngMode(mode) && (converted == ConvertResult::Ok || converted == ConvertResult::WriteFailed) ? 2 : 1;
            FuzzCheck(counter.announcements == expected, "the output file was not announced once");
            return converted;
        },
        output);
    if (flat && headed) {
        std::uint64_t reach = data[0] == 0 ? MaxPixelLzOutput(stream.stream.size) : MaxByteLzOutput(stream.stream.size);
        std::uint64_t unpacked = ReachableUnpackedBytes(stream.unpackedSize, reach);
        FuzzCheck(PlatformPeakHeapBytes() <= MaxConversionHeapBytes(size, unpacked, header.width, header.height, mode),
                  "heap memory beyond what the source can produce");
    }
    run.Finish(result, output);
    std::error_code ignored;
    std::filesystem::remove(path, ignored);
    return 0;
}
