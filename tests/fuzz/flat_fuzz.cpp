/*
 * Runs one input through a flat type's decoder and holds the outcome to limits computed from the
 * input's own headers. The headers are parsed here first, apart from the decoder, and give the
 * expected BMP size, token count and heap limit. Both conversions report to one TokenCounter, and
 * FuzzRun closes with the checks on leaks and files.
 */
#include "tests/fuzz/flat_fuzz.h"

#include <string>

#include "decode/source_header.h"
#include "tests/fuzz/fuzz_support.h"
#include "tests/robustness/resource_bounds.h"
#include "tests/support/platform_faults.h"

int FuzzFlatSource(const FlatFuzzType& type, const std::uint8_t* data, std::size_t size) {
    ByteView source{data, size};
    SourceHeader header{};
    StreamHeader stream{};
    bool headed = ReadSourceHeader(source, &header) && ReadStreamHeader(source, kCommonHeaderSize, &stream);
    if (headed && std::uint64_t{header.width} * header.height > kFuzzMaxPixels) return 0;

    const std::string output = FuzzFolder() + type.outputName;
    TokenCounter counter;
    // Takes the heap baseline, so it comes after the output path, whose string (and the folder's,
    // on a first call) is still allocated when Finish compares the counts.
    FuzzRun run;
    ConvertResult result = RunWithBothFills(
        [&] {
            // Each conversion starts its positions afresh; with the first run's state left in, the
            // second run's calls would fail the order checks.
            counter = TokenCounter{};
            return type.decoder(data, static_cast<std::uint32_t>(size), output.c_str(), OutputBmp,
                                TokenCounter::Callback, counter.Context(), nullptr);
        },
        output);
    if (result == ConvertResult::Ok) {
        FuzzCheck(BmpFileBytes(header.width, header.height) == static_cast<std::uint64_t>(FileBytes(output)),
                  "the BMP file does not hold the header's picture");
        if (type.closingCall) FuzzCheck(counter.closed, "a decoded stream without its closing call");
    }
    FuzzCheck(result == ConvertResult::Ok || result == ConvertResult::Corrupt || result == ConvertResult::Unsupported ||
                  result == ConvertResult::WriteFailed || (result == ConvertResult::NoMemory && header.height == 0),
              "an unexpected result");  // NoMemory: no rows to flip
    if (headed) {
        // Every token yields at least its least bytes; one closing call where
        // the stream form makes one, none where it does not.
        if (!type.closingCall) FuzzCheck(!counter.closed, "a stream without a closing call made one");
        // The closing call is counted too, hence the + 1: 16 unpacked bytes at 4 per token allow 5
        // calls.
        FuzzCheck(std::uint64_t(counter.tokenCalls) <= std::uint64_t{stream.unpackedSize} / type.leastTokenBytes + 1,
                  "more tokens than the unpacked size allows");
        std::uint64_t unpacked = ReachableUnpackedBytes(stream.unpackedSize, type.maxStreamOutput(stream.stream.size));
        FuzzCheck(PlatformPeakHeapBytes() <= MaxConversionHeapBytes(0, unpacked, header.width, header.height),
                  "heap memory beyond what the source can produce");
    } else {
        FuzzCheck(result == ConvertResult::Corrupt && PlatformPeakHeapBytes() <= kHeapSlack,
                  "a headless source was not refused");
    }
    run.Finish(result, output);
    return 0;
}
