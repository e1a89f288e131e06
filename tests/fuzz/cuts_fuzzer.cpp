// Fuzz target: a composite source as its cuts, and the cut sidecar read
// back. The input takes one of two forms:
//
//   first byte '{'    a sidecar's text: it is read, and when it reads, the
//                     unpacked data are rebuilt from it (with no images);
//                     neither may fault or take memory its text does not
//                     account for;
//   any other byte b  b & 7 regions of 24 bytes, the canvas width and height
//                     (16-bit each), then unpacked data, wrapped into a
//                     source as a stream of literals.
//
// For a source whose layout reads, the round trip must be exact: each part
// drawn as its cut, the sidecar written and read back, and the unpacked data
// rebuilt from the sidecar and the cuts give the source's data byte for byte.
// Its canvas is drawn with every region, and the warnings formed.
#include <algorithm>
#include <string>
#include <vector>

#include "core/bytes.h"
#include "core/size_math.h"
#include "decode/composite_cuts.h"
#include "decode/composite_layout.h"
#include "decode/cuts_sidecar.h"
#include "encode/composite_rebuild.h"
#include "tests/fuzz/fuzz_support.h"
#include "tests/support/composite_builder.h"

namespace {

// The largest cut or canvas drawn: larger ones take the same code path.
constexpr std::uint64_t kMaxDrawnPixels = std::uint64_t{1} << 18;

Bytes WrapData(const std::uint8_t* regions, std::uint32_t regionCount, std::uint16_t width, std::uint16_t height,
               const std::uint8_t* data, std::size_t size) {
    Bytes source{2};
    AppendU16(source, width);
    AppendU16(source, height);
    AppendU32(source, regionCount);
    source.insert(source.end(), regions, regions + 24 * std::size_t{regionCount});
    AppendU32(source, 0);
    AppendU32(source, static_cast<std::uint32_t>(size));
    for (std::size_t k = 0; k < size; ++k) {
        if (k % 8 == 0) source.push_back(0xFF);
        source.push_back(data[k]);
    }
    return source;
}

void Sidecar(const std::uint8_t* data, std::size_t size) {
    CompositeRecord record;
    CutsSidecar sidecar;
    std::string error;
    if (!ReadCutsSidecar(std::string(reinterpret_cast<const char*>(data), size), &record, &sidecar, &error)) {
        FuzzCheck(!error.empty(), "a refused sidecar without a reason");
        return;
    }
    Bytes rebuilt;
    std::vector<const std::uint8_t*> cuts(record.parts.size(), nullptr);
    if (!RebuildCompositeData(record, cuts, &rebuilt, &error)) {
        FuzzCheck(!error.empty(), "a failed rebuild without a reason");
        return;
    }
    FuzzCheck(rebuilt.size() == record.unpackedSize, "rebuilt data of another size");
}

void Source(const std::uint8_t* input, std::size_t size) {
    std::uint32_t regionCount = input[0] & 7u;
    std::size_t head = 1 + 4 + 24 * std::size_t{regionCount};
    if (size < head) return;
    auto width = static_cast<std::uint16_t>(input[1] | input[2] << 8);
    auto height = static_cast<std::uint16_t>(input[3] | input[4] << 8);
    ByteView data{input + head, size - head};
    Bytes source = WrapData(input + 5, regionCount, width, height, data.data, data.size);

    CompositeRecord record;
    ConvertResult result = ReadCompositeRecord(ByteView{source.data(), source.size()}, data, &record);
    FuzzCheck(result == ConvertResult::Ok || result == ConvertResult::Corrupt || result == ConvertResult::Unsupported,
              "an unexpected result");
    if (result != ConvertResult::Ok) return;
    CompositeWarnings(record);

    std::vector<Bytes> cuts(record.parts.size());
    std::vector<const std::uint8_t*> cutPointers(record.parts.size(), nullptr);
    CutsSidecar sidecar;
    sidecar.images.resize(record.parts.size());
    for (std::size_t entry = 0; entry < record.parts.size(); ++entry) {
        const PartRecord& part = record.parts[entry];
        if (!part.used || part.aliasOf != kNoAlias || part.header.width == 0 || part.header.height == 0) continue;
        std::uint64_t pixels = std::uint64_t{part.header.width} * part.header.height;
        if (pixels > kMaxDrawnPixels) return;
        cuts[entry].assign(pixels * 4, 0);
        DrawCompositeCut(data, part, cuts[entry].data());
        cutPointers[entry] = cuts[entry].data();
        sidecar.images[entry].file = "cut" + std::to_string(entry) + ".png";
    }
    if (std::uint64_t{width} * height <= kMaxDrawnPixels) {
        Bytes canvas(std::size_t{width} * height * 4, 0);
        for (std::size_t region = 0; region < record.regions.size(); ++region) {
            std::int32_t shown = ShownPart(record, region);
            if (shown < 0 || cutPointers[std::size_t(shown)] == nullptr) continue;
            const PartHeader& part = record.parts[std::size_t(shown)].header;
            DrawCutOver(canvas.data(), width, height, cutPointers[std::size_t(shown)], part.width, part.height,
                        record.regions[region].x1, record.regions[region].y1);
        }
    }

    // A canvas of 2^26 pixels or more is refused by the sidecar reader, since
    // no conversion can draw it: such a source does not come back through a
    // set, and its sidecar's refusal is what the reader's own tests check.
    if (!PixelCountFits(width, height)) return;
    std::string json = CutsSidecarJson(record, data, sidecar);
    CompositeRecord read;
    CutsSidecar readSidecar;
    std::string error;
    FuzzCheck(ReadCutsSidecar(json, &read, &readSidecar, &error), "a written sidecar does not read back");
    Bytes rebuilt;
    FuzzCheck(RebuildCompositeData(read, cutPointers, &rebuilt, &error), "a written sidecar does not rebuild");
    FuzzCheck(rebuilt.size() == data.size && std::equal(rebuilt.begin(), rebuilt.end(), data.data),
              "the rebuilt data differ from the source's");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    if (data[0] == '{') {
        Sidecar(data, size);
    } else {
        Source(data, size);
    }
    return 0;
}
