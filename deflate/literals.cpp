#include "deflate/literals.h"

#include <algorithm>
#include <cstring>

#include "deflate/blocks.h"

namespace {

constexpr int kLiteralSymbols = 257;  // the literals 0 to 255 and the end of block

// The distance table every block sends though it uses none: two codes of
// one bit, as a complete code is what every decoder takes (zlib's own
// Huffman-only streams do the same).
constexpr std::uint8_t kDistanceLengths[kDeflateDistanceSymbols] = {1, 1};

// One block's code and what it costs.
struct BlockPlan {
    std::uint8_t lengths[kDeflateLitLenSymbols];
    std::uint16_t codes[kDeflateLitLenSymbols];
    DeflateHead head;
    std::uint64_t bits;  // the whole Huffman block, its 3 head bits included
};

void PlanBlock(const std::uint8_t* data, std::size_t size, BlockPlan* plan) {
    std::uint32_t counts[4][256] = {};
    std::size_t i = 0;
    for (; i + 4 <= size; i += 4) {
        ++counts[0][data[i]];
        ++counts[1][data[i + 1]];
        ++counts[2][data[i + 2]];
        ++counts[3][data[i + 3]];
    }
    for (; i < size; ++i) ++counts[0][data[i]];
    std::uint32_t total[kLiteralSymbols];
    for (int s = 0; s < 256; ++s) total[s] = counts[0][s] + counts[1][s] + counts[2][s] + counts[3][s];
    total[kDeflateEndOfBlock] = 1;
    std::fill(plan->lengths, plan->lengths + kDeflateLitLenSymbols, std::uint8_t{0});
    DeflateCodeLengths(total, kLiteralSymbols, kDeflateMaxCodeBits, plan->lengths);
    DeflateCodes(plan->lengths, kLiteralSymbols, plan->codes);
    PlanDeflateHead(plan->lengths, kDistanceLengths, &plan->head);

    std::uint64_t bits = plan->head.bits + plan->lengths[kDeflateEndOfBlock];
    for (int s = 0; s < 256; ++s) bits += std::uint64_t{total[s]} * plan->lengths[s];
    plan->bits = bits;
}

void WriteHuffmanBlock(DeflateBitWriter& writer, const BlockPlan& plan, const std::uint8_t* data, std::size_t size,
                       bool last) {
    PutDeflateHead(writer, plan.head, last);
    for (std::size_t i = 0; i < size; ++i) writer.Put(plan.codes[data[i]], plan.lengths[data[i]]);
    writer.Put(plan.codes[kDeflateEndOfBlock], plan.lengths[kDeflateEndOfBlock]);
}

std::size_t BlockCount(std::size_t size) { return size == 0 ? 1 : (size - 1) / kDeflateLiteralsBlock + 1; }

}  // namespace

bool DeflateLiteralsBound(std::size_t size, std::size_t* bound) {
    // Each block is at most its stored form: two pieces at most, as a block
    // holds kDeflateLiteralsBlock bytes.
    return DeflateStreamBound(size, BlockCount(size), bound);
}

std::size_t DeflateLiterals(const std::uint8_t* data, std::size_t size, std::uint8_t* out, std::size_t room) {
    std::size_t bound = 0;
    if (!DeflateLiteralsBound(size, &bound) || room < bound) return 0;
    DeflateBitWriter writer{out + PutZlibHead(out, 0)};  // the fastest kind of compressor
    const std::size_t blocks = BlockCount(size);
    BlockPlan plan;
    for (std::size_t b = 0; b < blocks; ++b) {
        const std::size_t start = b * kDeflateLiteralsBlock;
        const std::size_t length = std::min(size - start, kDeflateLiteralsBlock);
        const bool last = b + 1 == blocks;
        PlanBlock(data + start, length, &plan);
        if (plan.bits <= DeflateStoredBits(length, writer.count % 8)) {
            WriteHuffmanBlock(writer, plan, data + start, length, last);
        } else {
            PutDeflateStored(writer, data + start, length, last);
        }
    }
    return static_cast<std::size_t>(PutZlibTail(writer, data, size) - out);
}

std::size_t DeflateLiteralsSize(const std::uint8_t* data, std::size_t size) {
    std::uint64_t bits = 0;
    const std::size_t blocks = BlockCount(size);
    BlockPlan plan;
    for (std::size_t b = 0; b < blocks; ++b) {
        const std::size_t start = b * kDeflateLiteralsBlock;
        const std::size_t length = std::min(size - start, kDeflateLiteralsBlock);
        PlanBlock(data + start, length, &plan);
        bits += std::min(plan.bits, DeflateStoredBits(length, static_cast<unsigned>(bits % 8)));
    }
    return static_cast<std::size_t>(kZlibOverhead + (bits + 7) / 8);
}
