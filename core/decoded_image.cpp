/*
 * Prepares the parts of a decoded image: the header's fields and the two heap blocks that the
 * image owns.
 */
#include "core/decoded_image.h"

#include <cstring>

void FillImageHeader(BITMAPINFOHEADER* header, std::uint32_t width, std::uint32_t height) {
    std::memset(header, 0, sizeof *header);
    header->biSize = sizeof(BITMAPINFOHEADER);
    header->biWidth = static_cast<LONG>(width);
    header->biHeight = static_cast<LONG>(height);
    header->biPlanes = 1;
    header->biBitCount = 32;
    header->biCompression = BI_RGB;
    // The product is 32-bit and relies on the caller's size limit: 640 × 480 gives 1,228,800
    // bytes.
    header->biSizeImage = width * height * 4;
}

bool TakeImageHeader(DecodedImage* image) {
    image->headerBlock = HeapBlock(sizeof(BITMAPINFOHEADER), HEAP_ZERO_MEMORY);
    return image->headerBlock.Get() != nullptr;
}

bool TakeImagePixels(DecodedImage* image, std::size_t bytes, DWORD flags) {
    // A buffer the image already held is freed here, but only after the new one was requested, so
    // both can exist briefly.
    image->pixelBlock = HeapBlock(bytes, flags);
    // A failed allocation records zero, keeping the size in step with the block.
    image->pixelBytes = image->pixelBlock.Get() != nullptr ? bytes : 0;
    return image->pixelBlock.Get() != nullptr;
}
