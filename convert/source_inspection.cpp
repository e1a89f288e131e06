#include "convert/source_inspection.h"

#include "convert/image_list.h"
#include "convert/source_file.h"
#include "decode/flat_source.h"
#include "decode/lz.h"
#include "platform/win32.h"

namespace {

// Unpacks a stream into a buffer of `capacity` bytes taken for the purpose,
// with the same capacity as the decoder takes, so that a last token running
// past the unpacked size is judged alike. `check` looks at the unpacked data
// before the buffer goes back.
template <typename Check>
ConvertResult Unpack(bool pixelStream, const StreamHeader& stream, std::size_t capacity, ProgressCallback callback,
                     CallbackContext* context, Check check) {
    HANDLE heap = GetProcessHeap();
    auto* buffer = static_cast<std::uint8_t*>(HeapAlloc(heap, 0, capacity));
    if (buffer == nullptr) return ConvertResult::NoMemory;
    ConvertResult result = pixelStream
                               ? UnpackPixelLz(stream.stream, buffer, capacity, stream.unpackedSize, callback, context)
                               : UnpackByteLz(stream.stream, buffer, capacity, stream.unpackedSize, callback, context);
    if (result == ConvertResult::Ok) result = check(ByteView{buffer, stream.unpackedSize});
    HeapFree(heap, 0, buffer);
    return result;
}

ConvertResult NothingMore(ByteView) { return ConvertResult::Ok; }

// Types 0 and 1: the flat-source rules the decoders apply, then the stream
// unpacked into a buffer of the decoders' size.
ConvertResult InspectFlat(ByteView source, ProgressCallback callback, CallbackContext* context, SourceInfo* info) {
    FlatSource flat;
    ConvertResult result = ReadFlatSource(source, info->type, &flat);
    if (result != ConvertResult::Ok) return result;
    info->unpackedSize = flat.stream.unpackedSize;
    if (info->type == 0) return Unpack(true, flat.stream, flat.bufferBytes, callback, context, NothingMore);
    return Unpack(false, flat.stream, flat.bufferBytes, callback, context, [&flat](ByteView data) {
        PaletteAndIndexes paletted;
        return ReadPalettedData(data, flat.pixelCount, &paletted);
    });
}

// Type 2: the stream behind the region table, unpacked into a buffer of the
// decoder's size (the unpacked size and the last token's room).
ConvertResult InspectComposite(ByteView source, ProgressCallback callback, CallbackContext* context, SourceInfo* info) {
    StreamHeader stream{};
    ConvertResult checked = CheckCompositeStream(source, &info->regionCount, &stream);
    info->unpackedSize = stream.unpackedSize;
    if (checked != ConvertResult::Ok) return checked;
    return Unpack(false, stream, std::size_t{stream.unpackedSize} + kByteLzSpare, callback, context,
                  [source, info](ByteView data) {
                      ConvertResult read = ReadCompositeRecord(source, data, &info->composite);
                      if (read == ConvertResult::Ok) info->warnings = CompositeWarnings(info->composite);
                      return read;
                  });
}

}  // namespace

ConvertResult InspectSource(ByteView source, ProgressCallback callback, CallbackContext* context, SourceInfo* info) {
    *info = SourceInfo{};
    SourceHeader header;
    if (!ReadSourceHeader(source, &header)) return ConvertResult::Corrupt;
    info->type = header.type;
    info->width = header.width;
    info->height = header.height;
    switch (header.type) {
        case 0:
        case 1: return InspectFlat(source, callback, context, info);
        case 2: return InspectComposite(source, callback, context, info);
        default: return ConvertResult::Unsupported;
    }
}

ConvertResult ReadSourceInfo(const char* path, ProgressCallback callback, CallbackContext* context, SourceInfo* info,
                             FailureReason* reason) {
    *info = SourceInfo{};
    // One open for the probe and the read, so that both see the same file.
    HeldFile file(OpenSourceFile(path, reason));
    if (file.Get() == INVALID_HANDLE_VALUE) return ConvertResult::ReadFailed;
    {
        ImageList list;
        ConvertResult probed = list.ProbeOpen(file.Get(), path, reason);
        if (probed != ConvertResult::Ok) return probed;
    }
    if (!RewindSourceFile(file.Get(), path, reason)) return ConvertResult::ReadFailed;
    WholeSource source;
    ConvertResult result = ReadWholeSource(file.Get(), &source, reason);
    if (result != ConvertResult::Ok) return result;
    return InspectSource(source.View(), callback, context, info);
}
