#include "decode/cut_set.h"

#include <cinttypes>
#include <cstdio>

#include "output/png_chunks.h"

std::string CutSetIdentity(ByteView source) {
    // FNV-1a over a tag, which a new way of cutting would change, then the
    // bytes: the identity only has to tell sets apart, not withstand
    // anyone who makes two sources collide on purpose (that gains nothing
    // the editing of a cut does not give).
    std::uint64_t hash = 0xCBF29CE484222325u;
    auto take = [&hash](const std::uint8_t* bytes, std::size_t count) {
        for (std::size_t k = 0; k < count; ++k) {
            hash ^= bytes[k];
            hash *= 0x100000001B3u;
        }
    };
    static const char kTag[] = "g00kit cut set 1";
    take(reinterpret_cast<const std::uint8_t*>(kTag), sizeof kTag);
    take(source.data, source.size);
    char text[kCutSetTextLength + 1];
    std::snprintf(text, sizeof text, "%016" PRIx64, hash);
    return text;
}

CutImageState JudgeCutImage(const CutsSidecar& sidecar, const CutImage& image, ByteView file) {
    if (image.recorded && image.size == file.size && image.crc == Crc32Of(file.data, file.size)) {
        return CutImageState::AsWritten;
    }
    // A PNG of a set carries its identity; one that carries another (or one
    // beside a sidecar that has none, written before sets had one) was
    // written by another run.
    std::string identity;
    if (FindPngText(file, kCutSetKeyword, &identity) && identity != sidecar.set) return CutImageState::OfAnotherSet;
    return CutImageState::Edited;
}
