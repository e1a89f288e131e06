// Fuzz target: a full-colour source (type 0) straight into its decoder and on
// to a BMP file. Checks the promises of the decoder beyond "no fault": a
// known result, everything given back, no file left by a refused source, a
// file of the right size for a good one, progress calls that each mark new
// output, heap memory within the bound of what the source can produce, and
// the same result and file whatever fresh heap blocks held.
#include <string>

#include "decode/decoders.h"
#include "decode/lz.h"
#include "decode/source_header.h"
#include "tests/fuzz/fuzz_support.h"
#include "tests/robustness/resource_bounds.h"
#include "tests/support/platform_faults.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    ByteView source{data, size};
    SourceHeader header{};
    StreamHeader stream{};
    bool headed = ReadSourceHeader(source, &header) && ReadStreamHeader(source, kCommonHeaderSize, &stream);
    if (headed && std::uint64_t{header.width} * header.height > kFuzzMaxPixels) return 0;

    const std::string output = FuzzFolder() + "full_colour.bmp";
    TokenCounter counter;
    FuzzRun run;
    ConvertResult result = RunWithBothFills(
        [&] {
            counter = TokenCounter{};
            return DecodeFullColour(data, static_cast<std::uint32_t>(size), output.c_str(), OutputBmp,
                                    TokenCounter::Callback, counter.Context());
        },
        output);
    if (result == Ok) {
        FuzzCheck(BmpFileBytes(header.width, header.height) == static_cast<std::uint64_t>(FileBytes(output)),
                  "the BMP file does not hold the header's picture");
    }
    FuzzCheck(result == Ok || result == Corrupt || result == Unsupported || result == WriteFailed ||
                  (result == NoMemory && header.height == 0),
              "an unexpected result");  // NoMemory: no rows to flip
    if (headed) {
        // Every pixel token yields at least one pixel, and no closing call.
        FuzzCheck(!counter.closed, "the pixel stream made a closing call");
        FuzzCheck(std::uint64_t(counter.tokenCalls) <= stream.unpackedSize / 4 + 1, "more tokens than pixels");
        std::uint64_t unpacked = ReachableUnpackedBytes(stream.unpackedSize, MaxPixelLzOutput(stream.stream.size));
        FuzzCheck(PlatformPeakHeapBytes() <= MaxConversionHeapBytes(0, unpacked, header.width, header.height),
                  "heap memory beyond what the source can produce");
    } else {
        FuzzCheck(result == Corrupt && PlatformPeakHeapBytes() <= kHeapSlack, "a headless source was not refused");
    }
    run.Finish(result, output);
    return 0;
}
