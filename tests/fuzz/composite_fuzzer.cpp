// Fuzz target: a composite source (type 2) into its decoder and on to a BMP
// file. The picture of a composite source is built from offsets and sizes
// inside its unpacked data, which mutations of a compressed stream rarely
// reach intact, so the input takes one of two forms:
//
//   first byte 2      the whole source, as a file holds it;
//   any other byte b  unpacked data: the rest of the input, wrapped as a
//                     stream of literals into a source of b & 3 regions, so
//                     that every mutation lands on a field.
//
// The checks are those of the other decoder targets; the picture's size,
// which only the unpacked data give, is read back from the BMP file.
#include <cstdio>
#include <string>

#include "core/bytes.h"
#include "core/decoded_image.h"
#include "decode/decoders.h"
#include "decode/lz.h"
#include "decode/source_header.h"
#include "tests/fuzz/fuzz_support.h"
#include "tests/robustness/resource_bounds.h"
#include "tests/support/composite_builder.h"
#include "tests/support/platform_faults.h"

namespace {

// A type-2 source of `regions` regions whose byte LZ stream is `data` as
// literals: a flag byte of eight literal bits in front of every eight bytes.
// (The fixture builders' encoder would do the same, but it prepares its
// match search first, which costs more than the decoding.)
Bytes WrapData(const std::uint8_t* data, std::size_t size, std::uint32_t regions) {
    Bytes source{2, 0, 0, 0, 0};
    AppendU32(source, regions);
    for (std::size_t k = 0; k < 24 * std::size_t{regions}; ++k) source.push_back(static_cast<std::uint8_t>(0x5A + k));
    AppendU32(source, 0);
    AppendU32(source, static_cast<std::uint32_t>(size));
    source.reserve(source.size() + size + size / 8 + 1);
    for (std::size_t k = 0; k < size; ++k) {
        if (k % 8 == 0) source.push_back(0xFF);
        source.push_back(data[k]);
    }
    return source;
}

// Width and height from the info header of a BMP file, and whether the file
// is as long as its header says.
bool ReadBmpSize(const std::string& path, std::uint32_t* width, std::uint32_t* height, bool* whole) {
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr) return false;
    std::uint8_t bytes[54];
    bool read = std::fread(bytes, 1, sizeof bytes, file) == sizeof bytes;
    std::fclose(file);
    ByteView view{bytes, sizeof bytes};
    std::uint32_t fileSize = 0;
    if (!read || !ReadU32(view, 2, &fileSize) || !ReadU32(view, 18, width) || !ReadU32(view, 22, height)) {
        return false;
    }
    *whole = FileBytes(path) == fileSize && fileSize == BmpFileBytes(*width, *height);
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    Bytes wrapped;
    if (size > 0 && data[0] != 2) {
        wrapped = WrapData(data + 1, size - 1, data[0] & 3u);
        data = wrapped.data();
        size = wrapped.size();
    }
    ByteView source{data, size};
    std::uint32_t regionCount = 0;
    StreamHeader stream{};
    bool headed =
        ReadU32(source, 5, &regionCount) && ReadStreamHeader(source, CompositeStreamHeaderOffset(regionCount), &stream);

    const std::string output = FuzzFolder() + "composite.bmp";
    TokenCounter counter;
    FuzzRun run;
    ConvertResult result = RunWithBothFills(
        [&] {
            counter = TokenCounter{};
            return DecodeComposite(data, static_cast<std::uint32_t>(size), output.c_str(), OutputBmp,
                                   TokenCounter::Callback, counter.Context());
        },
        output);
    FuzzCheck(result == ConvertResult::Ok || result == ConvertResult::Corrupt || result == ConvertResult::Unsupported ||
                  result == ConvertResult::WriteFailed,
              "an unexpected result");
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    if (result == ConvertResult::Ok) {
        bool whole = false;
        FuzzCheck(ReadBmpSize(output, &width, &height, &whole), "no BMP header written");
        FuzzCheck(whole, "the BMP file does not hold its picture");
        FuzzCheck(counter.closed, "a decoded stream without its closing call");
    } else if (result == ConvertResult::WriteFailed) {
        // A failed write leaves nothing at the output path; the picture's
        // size, for the heap bound, comes from decoding it in memory.
        FuzzCheck(FileBytes(output) < 0, "a failed write left a file");
        FuzzCheck(counter.closed, "a decoded stream without its closing call");
        DecodedImage image;
        TokenCounter again;
        FuzzCheck(DecodeCompositeImage(source, TokenCounter::Callback, again.Context(), &image) == ConvertResult::Ok,
                  "a picture that failed to write does not decode in memory");
        width = image.Width();
        height = image.Height();
    }
    if (headed) {
        FuzzCheck(std::uint64_t(counter.tokenCalls) <= std::uint64_t{stream.unpackedSize} + 1,
                  "more tokens than bytes");
        std::uint64_t unpacked = ReachableUnpackedBytes(stream.unpackedSize, MaxByteLzOutput(stream.stream.size));
        FuzzCheck(PlatformPeakHeapBytes() <= MaxConversionHeapBytes(0, unpacked, width, height),
                  "heap memory beyond what the source can produce");
    } else {
        FuzzCheck(result == ConvertResult::Corrupt && PlatformPeakHeapBytes() <= kHeapSlack,
                  "a headless source was not refused");
    }
    run.Finish(result, output);
    return 0;
}
