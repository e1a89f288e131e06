/*
 * Writes a composite's unpacked data from a parsed record: the part count and index first, then
 * the header and blocks of each part that owns bytes, and last the gaps. An estimate of what the
 * record can supply is made before the buffer is allocated. After that every write goes through
 * one bounds-checked copy that shares the output buffer and the error text, so the first field
 * that does not fit ends the rebuild with its reason. Offsets are taken from the record as they
 * stand, so a caller that changes blocks must settle the offsets first.
 */
#include "encode/composite_rebuild.h"

#include <algorithm>

namespace {

struct Builder {
    std::vector<std::uint8_t>* data;
    std::string* error;

    // The offset is tested first so that the subtraction cannot wrap, and no sum of offset and
    // count is formed that could overflow. With 100 bytes, offset 98 and count 4 fail because 4 >
    // 2. A refused field writes nothing.
    bool Put(std::size_t offset, const std::uint8_t* bytes, std::size_t count, const char* what) {
        if (offset > data->size() || count > data->size() - offset) {
            *error = std::string(what) + " at " + std::to_string(offset) + " does not fit the " +
                     std::to_string(data->size()) + " unpacked bytes";
            return false;
        }
        std::copy(bytes, bytes + count, data->begin() + static_cast<std::ptrdiff_t>(offset));
        return true;
    }

    // Stores the low byte first whatever the host's byte order: 0x1234 becomes 0x34, 0x12.
    static void U16(std::uint8_t* to, std::uint16_t value) {
        to[0] = static_cast<std::uint8_t>(value);
        to[1] = static_cast<std::uint8_t>(value >> 8);
    }
    static void U32(std::uint8_t* to, std::uint32_t value) {
        for (int k = 0; k < 4; ++k) to[k] = static_cast<std::uint8_t>(value >> (8 * k));
    }
};

// The bytes that `record` and `cuts` have for the unpacked data, counted
// with overlaps: a well-formed record has at least the unpacked size, so a
// larger size, which would take memory that nothing fills, is refused first.
std::uint64_t BytesAtHand(const CompositeRecord& record, const std::vector<const std::uint8_t*>& cuts) {
    std::uint64_t bytes = kCompositeIndexOffset + std::uint64_t{kPartIndexEntrySize} * record.parts.size();
    for (std::size_t entry = 0; entry < record.parts.size(); ++entry) {
        const PartRecord& part = record.parts[entry];
        // An alias shows the bytes of another part, so counting it would only loosen the limit.
        if (!part.used || part.aliasOf != kNoAlias) continue;
        bool cut = entry < cuts.size() && cuts[entry] != nullptr;
        bytes += kPartHeaderSize;
        for (const BlockRecord& block : part.blocks) {
            const BlockHeader& b = block.header;
            bytes += kBlockHeaderSize;
            // Mirrors the choice of pixel source in the rebuild below; a block with neither source
            // adds nothing here and is refused there.
            if (!block.pixels.empty()) {
                bytes += block.pixels.size();
            } else if (cut && std::uint64_t{b.x} + b.width <= part.header.width &&
                       std::uint64_t{b.y} + b.height <= part.header.height) {
                bytes += std::uint64_t{b.width} * b.height * 4;
            }
        }
    }
    for (const DataGap& gap : record.gaps) bytes += gap.bytes.size();
    return bytes;
}

}  // namespace

bool RebuildCompositeData(const CompositeRecord& record, const std::vector<const std::uint8_t*>& cuts,
                          std::vector<std::uint8_t>* data, std::string* error) {
    std::uint64_t atHand = BytesAtHand(record, cuts);
    if (record.unpackedSize > atHand) {
        *error = "the fields hold " + std::to_string(atHand) + " bytes, not the " +
                 std::to_string(record.unpackedSize) + " unpacked bytes";
        return false;
    }
    // Bytes that no field and no gap covers stay 0.
    data->assign(record.unpackedSize, 0);
    Builder out{data, error};
    std::uint8_t head[4] = {record.partCount, record.countTail[0], record.countTail[1], record.countTail[2]};
    if (!out.Put(0, head, 4, "the part count")) return false;
    for (std::size_t entry = 0; entry < record.parts.size(); ++entry) {
        const PartRecord& part = record.parts[entry];
        std::uint8_t index[8];
        Builder::U32(index, part.offset);
        Builder::U32(index + 4, part.size);
        if (!out.Put(kCompositeIndexOffset + entry * kPartIndexEntrySize, index, 8, "the index")) return false;
    }
    for (std::size_t entry = 0; entry < record.parts.size(); ++entry) {
        const PartRecord& part = record.parts[entry];
        if (!part.used || part.aliasOf != kNoAlias) continue;
        const PartHeader& h = part.header;
        std::uint8_t header[kPartHeaderSize] = {};
        Builder::U16(header, h.field0);
        // The count is taken from the block list itself, so a record whose blocks were replaced
        // needs no second number kept in step.
        Builder::U16(header + 2, static_cast<std::uint16_t>(part.blocks.size()));
        // Six values fill bytes 4 to 27; a seventh would run into the width at 28.
        for (std::size_t k = 0; k < h.values.size(); ++k) Builder::U32(header + 4 + 4 * k, h.values[k]);
        Builder::U32(header + 28, h.width);
        Builder::U32(header + 32, h.height);
        std::copy(h.tail.begin(), h.tail.end(), header + 36);
        if (!out.Put(part.offset, header, kPartHeaderSize, "a part header")) return false;
        const std::uint8_t* cut = entry < cuts.size() ? cuts[entry] : nullptr;
        std::size_t offset = std::size_t{part.offset} + kPartHeaderSize;
        for (const BlockRecord& block : part.blocks) {
            const BlockHeader& b = block.header;
            std::uint8_t blockHeader[kBlockHeaderSize] = {};
            Builder::U16(blockHeader, b.x);
            Builder::U16(blockHeader + 2, b.y);
            Builder::U16(blockHeader + 4, b.field4);
            Builder::U16(blockHeader + 6, b.width);
            Builder::U16(blockHeader + 8, b.height);
            std::copy(b.tail.begin(), b.tail.end(), blockHeader + 10);
            if (!out.Put(offset, blockHeader, kBlockHeaderSize, "a block header")) return false;
            offset += kBlockHeaderSize;
            std::size_t rowBytes = std::size_t{b.width} * 4;
            std::size_t pixelBytes = rowBytes * b.height;
            if (!block.pixels.empty()) {
                if (!out.Put(offset, block.pixels.data(), pixelBytes, "block pixels")) return false;
            } else if (pixelBytes != 0) {
                // Besides naming a missing image, this keeps the row arithmetic below from going
                // under zero. The sums are made in 64 bits so that they cannot wrap.
                if (cut == nullptr || std::uint64_t{b.x} + b.width > h.width ||
                    std::uint64_t{b.y} + b.height > h.height) {
                    *error = "part " + std::to_string(entry) + ": a block has no image to take its pixels from";
                    return false;
                }
                for (std::uint32_t row = 0; row < b.height; ++row) {
                    // The image starts with its bottom row, while a block's rows run top down.
                    // With height 10, b.y 2 and row 0 the source row is 10 - 1 - 2 = 7, and the
                    // next block row reads source row 6.
                    const std::uint8_t* from = cut + ((std::size_t{h.height} - 1 - (b.y + row)) * h.width + b.x) * 4;
                    if (!out.Put(offset + row * rowBytes, from, rowBytes, "block pixels")) return false;
                }
            }
            // The next block header follows these pixels directly, so the step must use the
            // block's declared size.
            offset += pixelBytes;
        }
    }
    // Gaps go last, so where one overlaps a field its bytes win.
    for (const DataGap& gap : record.gaps) {
        if (!out.Put(gap.offset, gap.bytes.data(), gap.bytes.size(), "a gap")) return false;
    }
    return true;
}
