// The sidecar's writer: JSON laid out one region, part or block per line.
#include "decode/cuts_sidecar.h"

#include <cinttypes>
#include <cstdio>

#include "core/json_string.h"

namespace {

std::string Number(std::int64_t value) { return std::to_string(value); }

// Widths, offsets and sizes of narrower integer types all widen to 64 bits here, so the number is
// printed as a value and never as a character.
std::string Field(const char* name, std::int64_t value) { return std::string("\"") + name + "\": " + Number(value); }

// Inserts its text unchanged, so the value must already be valid JSON: callers add the quotes
// around hex strings themselves, and pass null, true and false bare.
std::string Field(const char* name, const std::string& json) { return std::string("\"") + name + "\": " + json; }

// Nine characters hold eight digits and the closing zero. Leading zeros are kept, so 0x1A2B
// becomes 00001a2b.
std::string Crc32Text(std::uint32_t crc) {
    char text[9];
    std::snprintf(text, sizeof text, "%08" PRIx32, crc);
    return text;
}

// Gives finished JSON: the quoted file name, or a bare null when the entry is negative, lies
// beyond the images or has no file. Callers can therefore pass an index without testing it first.
std::string ImageOf(const CutsSidecar& sidecar, std::int32_t entry) {
    if (entry < 0 || static_cast<std::size_t>(entry) >= sidecar.images.size()) return "null";
    const std::string& file = sidecar.images[static_cast<std::size_t>(entry)].file;
    return file.empty() ? "null" : JsonString(file);
}

// The part number and the image name both come from the one index ShownPart returns, so a negative
// result makes both of them null.
std::string RegionLine(const CompositeRecord& record, const CutsSidecar& sidecar, std::size_t i) {
    const RegionEntry& r = record.regions[i];
    std::int32_t shown = ShownPart(record, i);
    return "{" + Field("region", static_cast<std::int64_t>(i)) + ", " + Field("x1", r.x1) + ", " + Field("y1", r.y1) +
           ", " + Field("x2", r.x2) + ", " + Field("y2", r.y2) + ", " + Field("originX", r.originX) + ", " +
           Field("originY", r.originY) + ", " + Field("part", shown < 0 ? "null" : Number(shown)) + ", " +
           Field("image", ImageOf(sidecar, shown)) + "}";
}

// The block's offset counts from the start of `data`, so `data` must be the same bytes the record
// was made from.
std::string BlockLine(ByteView data, const PartRecord& part, std::size_t k) {
    const BlockHeader& b = part.blocks[k].header;
    std::string line = "{" + Field("x", b.x) + ", " + Field("y", b.y) + ", " + Field("width", b.width) + ", " +
                       Field("height", b.height) + ", " + Field("field4", b.field4) + ", " +
                       Field("tail", "\"" + HexBytesTrimmed(b.tail.data(), b.tail.size()) + "\"");
    // The pixels start right behind the block's header and take 4 bytes each, written as two
    // digits a byte: a 16 by 16 block adds 1024 bytes, or 2048 digits. The read has no bounds
    // check here, so the block must lie wholly inside `data`.
    if (BlockPixelsHidden(part, k)) {
        // Some of these pixels are not in the part's image (outside the part,
        // or under a later block): they are kept here.
        line += ", " + Field("pixels", "\"" +
                                           HexBytes(data.data + part.blocks[k].offset + kBlockHeaderSize,
                                                    std::size_t{b.width} * b.height * 4) +
                                           "\"");
    }
    return line + "}";
}

// An entry takes one of three shapes: unused, alias or full. Each return closes the object it
// opened, and the caller adds the commas between entries.
std::string PartLines(ByteView data, const CompositeRecord& record, const CutsSidecar& sidecar, std::size_t entry) {
    const PartRecord& part = record.parts[entry];
    std::string text = "    {" + Field("entry", static_cast<std::int64_t>(entry)) + ", " +
                       Field("offset", part.offset) + ", " + Field("size", part.size) + ", " +
                       Field("used", part.used ? "true" : "false");
    // An unused part ends here, without image, header fields or blocks.
    if (!part.used) return text + "}";
    // An alias names the entry it repeats and shows that entry's image; its own header and blocks
    // are not written.
    if (part.aliasOf != kNoAlias) {
        return text + ", " + Field("aliasOf", part.aliasOf) + ", " + Field("image", ImageOf(sidecar, part.aliasOf)) +
               "}";
    }
    const PartHeader& h = part.header;
    // The image list may be shorter than the part list, so the index is tested before each direct
    // access; a part without an image entry counts as false.
    bool alphaAllZero = entry < sidecar.images.size() && sidecar.images[entry].alphaAllZero;
    std::string values;
    for (std::size_t k = 0; k < h.values.size(); ++k) values += (k == 0 ? "" : ", ") + Number(h.values[k]);
    text += ", " + Field("image", ImageOf(sidecar, static_cast<std::int32_t>(entry))) + ", " +
            Field("alphaAllZero", alphaAllZero ? "true" : "false");
    // Size and checksum appear only for a recorded image, so a reader must accept a part without
    // them.
    if (entry < sidecar.images.size() && sidecar.images[entry].recorded) {
        const CutImage& image = sidecar.images[entry];
        text += ", " + Field("imageSize", static_cast<std::int64_t>(image.size)) + ", " +
                Field("imageCrc32", "\"" + Crc32Text(image.crc) + "\"");
    }
    text += ",\n     " + Field("width", h.width) + ", " + Field("height", h.height) + ", " + Field("field0", h.field0) +
            ", " + Field("values", "[" + values + "]") + ", " +
            Field("tail", "\"" + HexBytesTrimmed(h.tail.data(), h.tail.size()) + "\"") + ",\n     " + "\"blocks\": [";
    for (std::size_t k = 0; k < part.blocks.size(); ++k) {
        text += (k == 0 ? "\n       " : ",\n       ") + BlockLine(data, part, k);
    }
    // With no blocks the bracket closes on the same line, giving an empty array.
    return text + (part.blocks.empty() ? "]}" : "\n     ]}");
}

}  // namespace

// The high half of each byte comes first, so 0x2F becomes 2f. A count of 0 gives an empty string
// and reads nothing.
std::string HexBytes(const std::uint8_t* bytes, std::size_t count) {
    static const char kDigits[] = "0123456789abcdef";
    std::string hex;
    hex.reserve(count * 2);
    for (std::size_t k = 0; k < count; ++k) {
        hex += kDigits[bytes[k] >> 4];
        hex += kDigits[bytes[k] & 0x0F];
    }
    return hex;
}

// Drops only the zero bytes at the end: 01 00 02 00 becomes 010002, and all zeros become an empty
// string. The original length is lost, so whoever restores the bytes must know it.
std::string HexBytesTrimmed(const std::uint8_t* bytes, std::size_t count) {
    while (count > 0 && bytes[count - 1] == 0) --count;
    return HexBytes(bytes, count);
}

std::string CutsSidecarJson(const CompositeRecord& record, ByteView data, const CutsSidecar& sidecar) {
    std::string json = "{\n";
    json += "  " + Field("format", kCutsSidecarFormat) + ",\n";
    json += "  " + Field("source", JsonString(sidecar.source)) + ",\n";
    // The key is left out altogether when there is no set, instead of being written as an empty
    // string.
    if (!sidecar.set.empty()) json += "  " + Field("set", JsonString(sidecar.set)) + ",\n";
    json += "  " + Field("type", 2) + ",\n";
    json +=
        "  \"canvas\": {" + Field("width", record.canvasWidth) + ", " + Field("height", record.canvasHeight) + "},\n";
    json += "  \"stream\": {" + Field("packedLength", record.packedLength) + ", " +
            Field("unpackedSize", record.unpackedSize) + "},\n";
    json += "  " + Field("partCount", record.partCount) + ",\n";
    json += "  " + Field("countTail", "\"" + HexBytesTrimmed(record.countTail.data(), record.countTail.size()) + "\"") +
            ",\n";
    // In each array the comma goes before every item but the first, so none trails the last one.
    json += "  \"regions\": [";
    for (std::size_t i = 0; i < record.regions.size(); ++i) {
        json += (i == 0 ? "\n    " : ",\n    ") + RegionLine(record, sidecar, i);
    }
    json += record.regions.empty() ? "],\n" : "\n  ],\n";
    json += "  \"parts\": [";
    for (std::size_t entry = 0; entry < record.parts.size(); ++entry) {
        json += (entry == 0 ? "\n" : ",\n") + PartLines(data, record, sidecar, entry);
    }
    json += record.parts.empty() ? "],\n" : "\n  ],\n";
    json += "  \"gaps\": [";
    for (std::size_t k = 0; k < record.gaps.size(); ++k) {
        const DataGap& gap = record.gaps[k];
        // Gap bytes are written untrimmed, unlike the tails, so the digits also tell the gap's
        // length: two zero bytes give 0000.
        json += (k == 0 ? "\n    {" : ",\n    {") + Field("offset", static_cast<std::int64_t>(gap.offset)) + ", " +
                Field("bytes", "\"" + HexBytes(gap.bytes.data(), gap.bytes.size()) + "\"") + "}";
    }
    json += record.gaps.empty() ? "],\n" : "\n  ],\n";
    json += "  \"warnings\": [";
    for (std::size_t k = 0; k < sidecar.warnings.size(); ++k) {
        json += (k == 0 ? "\n    " : ",\n    ") + JsonString(sidecar.warnings[k]);
    }
    // This is the last member of the object, so no comma follows its bracket.
    json += sidecar.warnings.empty() ? "]\n" : "\n  ]\n";
    return json + "}\n";
}
