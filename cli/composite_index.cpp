#include "cli/composite_index.h"

ConvertResult WalkCompositeData(ByteView data, CompositeInfo* info) {
    *info = CompositeInfo{};
    // Sizing first, as the decoder does, so that a picture too large for the
    // image header is Unsupported even when a block is damaged as well.
    ConvertResult result = SizeCompositePicture(data, &info->pictureWidth, &info->pictureHeight);
    if (result != Ok) return result;
    std::uint8_t partCount = 0;
    ReadCompositePartCount(data, &partCount);
    for (std::uint32_t entry = 0; entry < partCount; ++entry) {
        StackedPart part;
        ReadCompositePart(data, entry, &part);
        if (part.used) info->parts.push_back(CompositePartInfo{entry, part.width, part.height, part.blockCount});
    }
    return PlaceCompositeBlocks(data, info->pictureWidth, info->pictureHeight, nullptr);
}
