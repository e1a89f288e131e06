// Makes one source of real art for the benchmarks, through our own encoder:
//
//   real_art_sources OUTPUT.g00 0 IMAGE         full colour (alpha dropped)
//   real_art_sources OUTPUT.g00 1 IMAGE         paletted (at most 256 colours)
//   real_art_sources OUTPUT.g00 2 BASE [FACE...]
//
// A composite is laid out as character sprites are stored: the whole sprite
// (BASE) as the first part, shown by a region over the canvas, and for each
// FACE (an expression of the same sprite, the same size) the smallest
// rectangle on the 8-pixel grid that holds every pixel where it differs from
// BASE, cut out as a part of its own and shown by a region at that place.
// Every part is tiled on the 8-pixel grid, tiles of nothing but zero bytes
// left out. The source is decoded again and compared with the stacked
// picture of its parts before it is written.
//
// The images are PNG or BMP files, as `g00kit encode` reads them. Exit
// status 0 when the source was written, 1 otherwise, with the reason.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "encode/encode.h"
#include "encode/image_reader.h"
#include "encode/source_writer.h"

namespace {

bool ReadPicture(const char* path, Picture* picture) {
    std::ifstream in(path, std::ios::binary);
    Bytes file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EncodeFailure failure;
    if (!in.eof() && !in.good()) {
        std::fprintf(stderr, "real_art_sources: %s: cannot be read\n", path);
        return false;
    }
    if (ReadImage(ByteView{file.data(), file.size()}, picture, &failure) != ConvertResult::Ok) {
        std::fprintf(stderr, "real_art_sources: %s: %s\n", path, failure.reason.c_str());
        return false;
    }
    return true;
}

struct Box {
    std::uint32_t x = 0, y = 0, width = 0, height = 0;
};

// The smallest rectangle on the 8-pixel grid (clipped to the picture) that
// holds every pixel where `face` differs from `base`; empty when none does.
Box DifferenceBox(const Picture& base, const Picture& face) {
    std::uint32_t left = base.width, top = base.height, right = 0, bottom = 0;
    for (std::uint32_t y = 0; y < base.height; ++y) {
        for (std::uint32_t x = 0; x < base.width; ++x) {
            const std::size_t at = (std::size_t{y} * base.width + x) * 4;
            if (std::memcmp(&base.pixels[at], &face.pixels[at], 4) == 0) continue;
            left = std::min(left, x);
            top = std::min(top, y);
            right = std::max(right, x + 1);
            bottom = std::max(bottom, y + 1);
        }
    }
    if (right == 0) return {};
    left &= ~7U;
    top &= ~7U;
    right = std::min(base.width, (right + 7) & ~7U);
    bottom = std::min(base.height, (bottom + 7) & ~7U);
    return {left, top, right - left, bottom - top};
}

void AppendRegion(Bytes* table, const Box& box) {
    for (std::uint32_t value : {box.x, box.y, box.x + box.width - 1, box.y + box.height - 1, box.x, box.y}) {
        AppendU32(table, value);
    }
}

bool Composite(const std::vector<Picture>& pictures, Bytes* source, EncodeFailure* failure) {
    const Picture& base = pictures[0];
    std::vector<Box> boxes{{0, 0, base.width, base.height}};
    std::vector<const Picture*> cutFrom{&base};
    for (std::size_t i = 1; i < pictures.size(); ++i) {
        if (pictures[i].width != base.width || pictures[i].height != base.height) {
            Refuse(failure, ConvertResult::Unsupported, "a face is not the size of its sprite");
            return false;
        }
        const Box box = DifferenceBox(base, pictures[i]);
        if (box.width == 0) continue;
        boxes.push_back(box);
        cutFrom.push_back(&pictures[i]);
    }
    // The unpacked data: part count, index, then the parts.
    Bytes data(4 + 8 * boxes.size(), 0);
    data[0] = static_cast<std::uint8_t>(boxes.size());
    Bytes regions;
    Picture stacked{base.width, 0, {}};
    for (std::size_t i = 0; i < boxes.size(); ++i) {
        const Box& box = boxes[i];
        const Picture& from = *cutFrom[i];
        const std::uint8_t* corner = &from.pixels[(std::size_t{box.y} * from.width + box.x) * 4];
        const std::size_t offset = data.size();
        if (!AppendTiledPart(corner, box.width, box.height, std::size_t{from.width} * 4, &data)) {
            Refuse(failure, ConvertResult::Unsupported, "too many blocks for one part");
            return false;
        }
        PutU32(&data, 4 + 8 * i, static_cast<std::uint32_t>(offset));
        PutU32(&data, 8 + 8 * i, static_cast<std::uint32_t>(data.size() - offset));
        AppendRegion(&regions, box);
        // Parts stack from the top, left-aligned, as the decoder lays them out.
        stacked.height += box.height;
        stacked.pixels.resize(std::size_t{stacked.width} * stacked.height * 4, 0);
        for (std::uint32_t row = 0; row < box.height; ++row) {
            std::copy_n(corner + std::size_t{row} * from.width * 4, std::size_t{box.width} * 4,
                        &stacked.pixels[(std::size_t{stacked.height - box.height + row} * stacked.width) * 4]);
        }
    }
    *source = PackCompositeSource(static_cast<std::uint16_t>(base.width), static_cast<std::uint16_t>(base.height),
                                  regions, data, LzParse::Optimal);
    return VerifySource(ByteView{source->data(), source->size()}, stacked, failure) == ConvertResult::Ok;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 4 || std::strlen(argv[2]) != 1 || argv[2][0] < '0' || argv[2][0] > '2') {
        std::fprintf(stderr, "usage: real_art_sources OUTPUT.g00 0|1|2 IMAGE [FACE...]\n");
        return 1;
    }
    const int type = argv[2][0] - '0';
    std::vector<Picture> pictures;
    for (int i = 3; i < argc; ++i) {
        pictures.emplace_back();
        if (!ReadPicture(argv[i], &pictures.back())) return 1;
    }
    Bytes source;
    EncodeFailure failure;
    bool ok = false;
    if (type == 2) {
        ok = Composite(pictures, &source, &failure);
    } else {
        EncodeOptions options;
        options.type = type;
        options.lossy = true;
        ok = pictures.size() == 1 && EncodePicture(pictures[0], options, &source, &failure) == ConvertResult::Ok;
    }
    if (!ok) {
        std::fprintf(stderr, "real_art_sources: %s: %s\n", argv[1],
                     failure.reason.empty() ? "cannot be made" : failure.reason.c_str());
        return 1;
    }
    std::ofstream out(argv[1], std::ios::binary);
    out.write(reinterpret_cast<const char*>(source.data()), static_cast<std::streamsize>(source.size()));
    out.close();
    if (!out) {
        std::fprintf(stderr, "real_art_sources: %s: cannot be written\n", argv[1]);
        return 1;
    }
    return 0;
}
