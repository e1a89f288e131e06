// Composite sources (type 2): a byte LZ stream holding parts of ready 32-bit
// blocks (the layout is in composite_layout.h). The parts are stacked from the
// top in index order, left-aligned, and every block is copied straight into
// bottom-up rows, so no flip follows. The picture's size comes from the
// parts, not from the common header.
#include "core/heap_block.h"
#include "decode/composite_layout.h"
#include "decode/decoders.h"
#include "decode/lz.h"
#include "output/flip_rows.h"
#include "output/output_image.h"


ConvertResult DecodeComposite(const std::uint8_t* source, std::uint32_t sourceLength, const char* outputPath,
                              OutputMode mode, ProgressCallback callback, CallbackContext* context) {
    if (source == nullptr || outputPath == nullptr) return InternalError;

    ByteView file{source, sourceLength};
    std::uint32_t regionCount = 0;
    StreamHeader stream;
    ConvertResult checked = CheckCompositeStream(file, &regionCount, &stream);
    if (checked != Ok) return checked;

    HeapBlock infoBlock(sizeof(BITMAPINFOHEADER));
    auto* info = infoBlock.As<BITMAPINFOHEADER>();
    if (info == nullptr) return NoMemory;

    HeapBlock unpackedBlock(stream.unpackedSize);
    ByteView data{unpackedBlock.Get(), stream.unpackedSize};
    if (data.data == nullptr) return NoMemory;
    ConvertResult result = UnpackByteLz(stream.stream, unpackedBlock.Get(), stream.unpackedSize,
                                        stream.unpackedSize, callback, context);
    if (result != Ok) return result;

    std::uint32_t width = 0;
    std::uint32_t height = 0;
    result = SizeCompositePicture(data, &width, &height);
    if (result != Ok) return result;
    // Every block is checked before the picture takes memory.
    result = PlaceCompositeBlocks(data, width, height, nullptr);
    if (result != Ok) return result;

    FillImageHeader(info, width, height);
    // Zeroed: a pixel that no block covers is transparent black.
    HeapBlock pixelBlock(info->biSizeImage, HEAP_ZERO_MEMORY);
    std::uint8_t* pixels = pixelBlock.Get();
    if (pixels == nullptr) return NoMemory;
    result = PlaceCompositeBlocks(data, width, height, pixels);
    if (result != Ok) return result;
    return OutputImage(info, pixels, outputPath, mode, callback, context);
}
