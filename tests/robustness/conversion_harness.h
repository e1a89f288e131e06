// The road a source file takes through the tools, for the robustness tests:
// the bundled samples, a converter that runs Probe and ConvertEntry in a
// folder of its own and tells what happened, and the split of a source into
// the bytes before its stream and its unpacked data, so a test can damage a
// field inside the compressed data and build the source again.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "convert/image_list.h"
#include "decode/lz.h"
#include "output/png_writer.h"
#include "tests/support/platform_faults.h"
#include "tests/support/source_builder.h"
#include "tests/support/test_files.h"

struct Sample {
    std::string name;
    Bytes bytes;
};

// Every samples/*.g00 of the project, in name order.
inline std::vector<Sample> LoadSamples() {
    std::vector<Sample> samples;
    for (const std::string& path : SamplePaths()) {
        samples.push_back({std::filesystem::path(path).filename().string(), ReadBytes(path)});
    }
    return samples;
}

// What one conversion did.
struct Conversion {
    ConvertResult result = ConvertResult::InternalError;
    bool outputLeft = false;  // an output file exists afterwards
    Bytes output;             // its bytes
    long tokenCalls = 0;      // progress calls without text
    unsigned long long peakHeapBytes = 0;
    bool gaveBack = true;  // every heap block and handle was given back
};

// Converts sources one at a time through Probe and ConvertEntry, as the
// tools do, each in a clean output folder. PNG files are dated by a fixed
// clock, so two conversions of one picture give the same bytes.
class Converter {
public:
    Converter() {
        std::filesystem::create_directories(dir_.File("conv"));
        SetPngTimeSource([]() -> std::time_t { return 1700000000; });
    }
    ~Converter() { SetPngTimeSource(nullptr); }

    Conversion Run(const Bytes& source, OutputMode mode) {
        const std::string path = dir_.File("source.g00");
        const std::string folder = dir_.File("conv") + kPathSeparator;
        const std::string output = folder + (IsPngMode(mode) ? "source.png" : "source.bmp");
        // A new file each time: rewriting one in place makes some file systems
        // flush it to disk on close, which costs more than the conversion.
        std::filesystem::remove(path);
        WriteBytes(path, source);

        Conversion conversion;
        long blocks = PlatformLiveHeapBlocks();
        long handles = PlatformOpenHandles();
        PlatformResetPeakHeapBytes();
        {
            ImageList list;
            conversion.result = list.Probe(path.c_str());
            if (conversion.result == ConvertResult::Ok) {
                Counter counter;
                conversion.result =
                    list.ConvertEntry(path.c_str(), 0, folder.c_str(), mode, Counter::Callback, &counter.context);
                conversion.tokenCalls = counter.tokenCalls;
            }
        }
        conversion.peakHeapBytes = PlatformPeakHeapBytes();
        conversion.gaveBack = PlatformLiveHeapBlocks() == blocks && PlatformOpenHandles() == handles;
        conversion.outputLeft = FileExists(output);
        if (conversion.outputLeft) {
            conversion.output = ReadBytes(output);
            std::filesystem::remove(output);
        }
        return conversion;
    }

private:
    struct Counter {
        CallbackContext context{};  // must stay the first member
        long tokenCalls = 0;
        static int Callback(const char* text, int, int, CallbackContext* context) {
            if (text == nullptr) ++reinterpret_cast<Counter*>(context)->tokenCalls;
            return 0;
        }
    };
    TempDir dir_;
};

// A source of type 1 or 2 cut where its byte LZ stream begins: the bytes in
// front of it (headers, region table, stream header) and what it unpacks to.
struct UnpackedSource {
    Bytes front;
    Bytes data;
};

// Where the stream header lies: byte 5 for types 0 and 1, behind the region
// table for type 2.
inline std::size_t StreamHeaderOffset(const Bytes& source) {
    if (source.at(0) != 2) return 5;
    std::uint32_t regions = source.at(5) | source.at(6) << 8 | source.at(7) << 16 | std::uint32_t{source.at(8)} << 24;
    return 9 + 24 * std::size_t{regions};
}

// Unpacks a well-formed source of type 1 or 2 with the decoders' own
// UnpackByteLz; false when it is not one.
inline bool Unpack(const Bytes& source, UnpackedSource* unpacked) {
    std::size_t header = StreamHeaderOffset(source);
    if (source.size() < header + 8) return false;
    std::uint32_t size = source[header + 4] | source[header + 5] << 8 | source[header + 6] << 16 |
                         std::uint32_t{source[header + 7]} << 24;
    unpacked->front.assign(source.begin(), source.begin() + static_cast<std::ptrdiff_t>(header + 8));
    unpacked->data.assign(std::size_t{size} + 17, 0);  // room for a last token that ends past the size
    ByteView stream{source.data() + header + 8, source.size() - header - 8};
    auto ignore = [](const char*, int, int, CallbackContext*) { return 0; };
    if (UnpackByteLz(stream, unpacked->data.data(), unpacked->data.size(), size, ignore, nullptr) !=
        ConvertResult::Ok) {
        return false;
    }
    unpacked->data.resize(size);
    return true;
}

// The source again, with `data` (of the same size as before) as its stream.
inline Bytes Repack(const UnpackedSource& unpacked, const Bytes& data) {
    Bytes source = unpacked.front;
    Bytes stream = EncodeByteLz(data.data(), data.size(), LzStyle::LiteralsOnly);
    source.insert(source.end(), stream.begin(), stream.end());
    return source;
}

// Restores the heap's ordinary behaviour when a test that fills new blocks ends.
struct HeapFill {
    explicit HeapFill(int value) { PlatformFillNewHeapBlocks(value); }
    ~HeapFill() { PlatformFillNewHeapBlocks(-1); }
    HeapFill(const HeapFill&) = delete;
    HeapFill& operator=(const HeapFill&) = delete;
};
