// Composite sources (type 2): a byte LZ stream holding parts of ready 32-bit
// blocks (the layout is in composite_layout.h). The parts are stacked from the
// top in index order, left-aligned, and every block is copied straight into
// bottom-up rows, so no flip follows. The picture's size comes from the
// parts, not from the common header.
#include "core/heap_block.h"
#include "decode/composite_layout.h"
#include "decode/decoders.h"
#include "decode/lz.h"

ConvertResult DecodeCompositeImage(ByteView source, ProgressCallback callback, CallbackContext* context,
                                   DecodedImage* out) {
    *out = DecodedImage{};
    std::uint32_t regionCount = 0;
    StreamHeader stream;
    ConvertResult checked = CheckCompositeStream(source, &regionCount, &stream);
    if (checked != ConvertResult::Ok) return checked;

    DecodedImage image;
    if (!TakeImageHeader(&image)) return ConvertResult::NoMemory;

    // With room behind the unpacked size for a last token that runs past it.
    const std::size_t capacity = std::size_t{stream.unpackedSize} + kByteLzSpare;
    HeapBlock unpackedBlock(capacity);
    ByteView data{unpackedBlock.Get(), stream.unpackedSize};
    if (data.data == nullptr) return ConvertResult::NoMemory;
    ConvertResult result =
        UnpackByteLz(stream.stream, unpackedBlock.Get(), capacity, stream.unpackedSize, callback, context);
    if (result != ConvertResult::Ok) return result;

    std::uint32_t width = 0;
    std::uint32_t height = 0;
    result = SizeCompositePicture(data, &width, &height);
    if (result != ConvertResult::Ok) return result;
    // Every block is checked before the picture takes memory.
    result = PlaceCompositeBlocks(data, width, height, nullptr);
    if (result != ConvertResult::Ok) return result;

    FillImageHeader(image.Header(), width, height);
    // Zeroed: a pixel that no block covers is transparent black.
    if (!TakeImagePixels(&image, image.Header()->biSizeImage, HEAP_ZERO_MEMORY)) return ConvertResult::NoMemory;
    result = PlaceCompositeBlocks(data, width, height, image.Pixels());
    if (result == ConvertResult::Ok) *out = std::move(image);
    return result;
}
