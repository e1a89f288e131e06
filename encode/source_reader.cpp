#include "encode/source_reader.h"

#include <algorithm>
#include <cstring>

#include "core/size_math.h"
#include "decode/composite_layout.h"
#include "decode/decoders.h"
#include "decode/flat_source.h"
#include "decode/lz.h"
#include "decode/source_header.h"

namespace {

int NoProgress(const char*, int, int, CallbackContext*) { return 0; }

ConvertResult UnpackFlat(ByteView source, SourceContents* contents) {
    // The decoders' own rules for the headers and what the stream can reach.
    FlatSource flat;
    ConvertResult read = ReadFlatSource(source, contents->type, &flat);
    if (read != ConvertResult::Ok) return read;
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
        if (result != ConvertResult::Ok) return result;
        // The unpacked data are the first unpacked-size bytes, in whole
        // pixels; a last token that runs further writes only spare room.
        std::size_t wholePixels = (std::size_t{flat.stream.unpackedSize} + 3) / 4 * 4;
        contents->unpacked.resize(std::min(produced, wholePixels));
        return ConvertResult::Ok;
    }
    ConvertResult result = UnpackByteLz(flat.stream.stream, contents->unpacked.data(), capacity,
                                        flat.stream.unpackedSize, NoProgress, nullptr, &produced);
    if (result != ConvertResult::Ok) return result;
    contents->unpacked.resize(flat.stream.unpackedSize);
    return ConvertResult::Ok;
}

ConvertResult UnpackComposite(ByteView source, SourceContents* contents) {
    SourceHeader header;
    std::uint32_t regionCount = 0;
    StreamHeader stream;
    if (!ReadSourceHeader(source, &header) || !ReadCompositeStream(source, &regionCount, &stream))
        return ConvertResult::Corrupt;
    if (stream.unpackedSize > MaxByteLzOutput(stream.stream.size)) return ConvertResult::Corrupt;
    contents->width = header.width;
    contents->height = header.height;
    contents->unpackedSize = stream.unpackedSize;
    const std::uint8_t* table = source.data + 9;
    contents->regionTable.assign(table, table + std::size_t{regionCount} * 24);
    // The decoder's room: the unpacked size and the spare bytes a last token
    // may run into; the unpacked data are the first unpacked-size bytes.
    contents->unpacked.assign(std::size_t{stream.unpackedSize} + kByteLzSpare, 0);
    ConvertResult result = UnpackByteLz(stream.stream, contents->unpacked.data(), contents->unpacked.size(),
                                        stream.unpackedSize, NoProgress, nullptr);
    contents->unpacked.resize(stream.unpackedSize);
    return result;
}

}  // namespace

ConvertResult UnpackSource(ByteView source, SourceContents* contents) {
    *contents = SourceContents{};
    if (!ReadU8(source, 0, &contents->type)) return ConvertResult::Corrupt;
    if (contents->type > 2) return ConvertResult::Unsupported;
    return contents->type == 2 ? UnpackComposite(source, contents) : UnpackFlat(source, contents);
}

ConvertResult DecodeSourcePicture(ByteView source, Picture* picture) {
    *picture = Picture{};
    DecodedImage image;
    ConvertResult result = DecodeSourceImage(source, NoProgress, nullptr, &image);
    if (result != ConvertResult::Ok) return result;
    picture->width = image.Width();
    picture->height = image.Height();
    picture->pixels = FlippedRows(image.Pixels(), picture->width, picture->height);
    return ConvertResult::Ok;
}
