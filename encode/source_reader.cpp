#include "encode/source_reader.h"

#include <algorithm>
#include <cstring>

#include "core/size_math.h"
#include "decode/composite_layout.h"
#include "decode/flat_source.h"
#include "decode/lz.h"
#include "decode/source_header.h"

namespace {

int NoProgress(const char*, int, int, CallbackContext*) { return 0; }

ConvertResult UnpackFlat(ByteView source, SourceContents* contents) {
    // The decoders' own rules for the headers and what the stream can reach.
    FlatSource flat;
    ConvertResult read = ReadFlatSource(source, contents->type, &flat);
    if (read != Ok) return read;
    contents->width = flat.header.width;
    contents->height = flat.header.height;
    contents->unpackedSize = flat.stream.unpackedSize;
    std::size_t produced = 0;
    // The room the decoders give the stream: the picture or the unpacked
    // size, whichever is larger. A stream that needs more is refused, by
    // them and so here.
    std::size_t capacity = flat.bufferBytes;
    contents->unpacked.assign(capacity, 0);
    if (contents->type == 0) {
        ConvertResult result = UnpackPixelLz(flat.stream.stream, contents->unpacked.data(), capacity,
                                             flat.stream.unpackedSize, NoProgress, nullptr, &produced);
        if (result != Ok) return result;
        contents->unpacked.resize(produced);
        return Ok;
    }
    ConvertResult result = UnpackByteLz(flat.stream.stream, contents->unpacked.data(), capacity,
                                        flat.stream.unpackedSize, NoProgress, nullptr, &produced);
    if (result != Ok) return result;
    contents->unpacked.resize(flat.stream.unpackedSize);
    return Ok;
}

ConvertResult UnpackComposite(ByteView source, SourceContents* contents) {
    SourceHeader header;
    std::uint32_t regionCount = 0;
    StreamHeader stream;
    if (!ReadSourceHeader(source, &header) || !ReadCompositeStream(source, &regionCount, &stream)) return Corrupt;
    if (stream.unpackedSize > MaxByteLzOutput(stream.stream.size)) return Corrupt;
    contents->width = header.width;
    contents->height = header.height;
    contents->unpackedSize = stream.unpackedSize;
    const std::uint8_t* table = source.data + 9;
    contents->regionTable.assign(table, table + std::size_t{regionCount} * 24);
    // The decoder's room is exactly the unpacked size.
    contents->unpacked.assign(stream.unpackedSize, 0);
    ConvertResult result = UnpackByteLz(stream.stream, contents->unpacked.data(), contents->unpacked.size(),
                                        stream.unpackedSize, NoProgress, nullptr);
    return result;
}

}  // namespace

ConvertResult UnpackSource(ByteView source, SourceContents* contents) {
    *contents = SourceContents{};
    if (!ReadU8(source, 0, &contents->type)) return Corrupt;
    if (contents->type > 2) return Unsupported;
    return contents->type == 2 ? UnpackComposite(source, contents) : UnpackFlat(source, contents);
}

ConvertResult PictureOfContents(const SourceContents& contents, Picture* picture) {
    *picture = Picture{};
    ByteView data{contents.unpacked.data(), contents.unpacked.size()};
    if (contents.type == 2) {
        std::uint32_t width = 0;
        std::uint32_t height = 0;
        ConvertResult result = SizeCompositePicture(data, &width, &height);
        if (result != Ok) return result;
        result = PlaceCompositeBlocks(data, width, height, nullptr);
        if (result != Ok) return result;
        Bytes bottomUp(std::size_t{width} * height * 4, 0);
        result = PlaceCompositeBlocks(data, width, height, bottomUp.data());
        if (result != Ok) return result;
        picture->width = width;
        picture->height = height;
        picture->pixels = FlippedRows(bottomUp.data(), width, height);
        return Ok;
    }

    if (!PixelCountFits(contents.width, contents.height)) return Unsupported;
    std::size_t pixelCount = std::size_t{contents.width} * contents.height;
    picture->width = contents.width;
    picture->height = contents.height;
    picture->pixels.assign(pixelCount * 4, 0);
    if (contents.type == 0) {
        // A stream shorter than the picture leaves the rest transparent black.
        std::memcpy(picture->pixels.data(), data.data, std::min(data.size, pixelCount * 4));
        return Ok;
    }
    PaletteAndIndexes paletted;
    if (ReadPalettedData(data, pixelCount, &paletted) != Ok) return Corrupt;
    const std::uint16_t paletteCount = paletted.paletteCount;
    const ByteView palette = paletted.palette;
    const ByteView indexes = paletted.indexes;
    for (std::size_t i = 0; i < pixelCount; ++i) {
        // An index past the palette gives transparent black, as in the decoder.
        std::uint8_t index = indexes.data[i];
        if (index < paletteCount) std::memcpy(&picture->pixels[i * 4], palette.data + std::size_t{index} * 4, 4);
    }
    return Ok;
}

ConvertResult DecodeSourcePicture(ByteView source, Picture* picture) {
    SourceContents contents;
    ConvertResult result = UnpackSource(source, &contents);
    if (result != Ok) return result;
    return PictureOfContents(contents, picture);
}
