#include "output/deflate_literals.h"

#include <zlib.h>

#include <algorithm>
#include <cstring>

#include "core/size_math.h"

namespace {

constexpr int kSymbols = 257;  // the literals 0 to 255 and the end of block, 256
constexpr int kEndOfBlock = 256;
constexpr unsigned kMaxCodeBits = 15;
constexpr unsigned kMaxLengthCodeBits = 7;
constexpr std::size_t kMaxStored = 65535;  // the bytes of one stored block at most

// The order in which a block's header gives the code-length code's lengths.
constexpr std::uint8_t kLengthCodeOrder[19] = {16, 17, 18, 0, 8, 7, 9, 6, 10, 5, 11, 4, 12, 3, 13, 2, 14, 1, 15};

// Huffman code lengths of at most `limit` bits for the `symbols` counts, 0
// for a symbol of count 0. At least two counts must be nonzero.
void CodeLengths(const std::uint32_t* counts, int symbols, unsigned limit, std::uint8_t* lengths) {
    int order[kSymbols];
    int used = 0;
    for (int s = 0; s < symbols; ++s) {
        lengths[s] = 0;
        if (counts[s] != 0) order[used++] = s;
    }
    std::sort(order, order + used,
              [counts](int a, int b) { return counts[a] != counts[b] ? counts[a] < counts[b] : a < b; });

    // The tree by two queues: the leaves in rising count, then the inner
    // nodes, which arise in rising weight. Node i < used is leaf order[i].
    std::uint64_t weight[2 * kSymbols];
    int parent[2 * kSymbols];
    for (int i = 0; i < used; ++i) weight[i] = counts[order[i]];
    int leaf = 0;
    int inner = used;
    for (int next = used; next < 2 * used - 1; ++next) {
        int pick[2];
        for (int& p : pick) {
            const bool takeLeaf = leaf < used && (inner == next || weight[leaf] <= weight[inner]);
            p = takeLeaf ? leaf++ : inner++;
        }
        weight[next] = weight[pick[0]] + weight[pick[1]];
        parent[pick[0]] = next;
        parent[pick[1]] = next;
    }
    // Depths from the root down: a parent's index is above its children's.
    int depth[2 * kSymbols];
    const int root = 2 * used - 2;
    depth[root] = 0;
    unsigned perLength[2 * kSymbols] = {};
    unsigned longest = 0;
    for (int i = root - 1; i >= 0; --i) {
        depth[i] = depth[parent[i]] + 1;
        if (i < used) {
            ++perLength[depth[i]];
            longest = std::max(longest, static_cast<unsigned>(depth[i]));
        }
    }
    // Too deep: move pairs of the deepest leaves up until none is below the
    // limit, keeping the code complete (each step takes a leaf of a shorter
    // length j down one, which makes room for the pair beside it).
    for (unsigned i = longest; i > limit; --i) {
        while (perLength[i] > 0) {
            unsigned j = i - 2;
            while (perLength[j] == 0) --j;
            perLength[i] -= 2;
            perLength[i - 1] += 1;
            perLength[j + 1] += 2;
            perLength[j] -= 1;
        }
    }
    // The rarest symbols take the longest codes.
    int at = 0;
    for (unsigned bits = std::min(longest, limit); bits > 0; --bits) {
        for (unsigned k = 0; k < perLength[bits]; ++k) lengths[order[at++]] = static_cast<std::uint8_t>(bits);
    }
}

// The canonical codes of the lengths, bit-reversed, since the stream takes
// a code's bits from its first.
void CodesOf(const std::uint8_t* lengths, int symbols, std::uint16_t* codes) {
    unsigned perLength[kMaxCodeBits + 1] = {};
    for (int s = 0; s < symbols; ++s) ++perLength[lengths[s]];
    perLength[0] = 0;
    unsigned next[kMaxCodeBits + 2] = {};
    unsigned code = 0;
    for (unsigned bits = 1; bits <= kMaxCodeBits; ++bits) {
        code = (code + perLength[bits - 1]) << 1;
        next[bits] = code;
    }
    for (int s = 0; s < symbols; ++s) {
        const unsigned bits = lengths[s];
        if (bits == 0) continue;
        unsigned value = next[bits]++;
        unsigned reversed = 0;
        for (unsigned b = 0; b < bits; ++b, value >>= 1) reversed = (reversed << 1) | (value & 1);
        codes[s] = static_cast<std::uint16_t>(reversed);
    }
}

// The code lengths as the header sends them: runs of a length as 16 (the
// last length 3 to 6 more times), runs of zeros as 17 (3 to 10) or 18 (11 to
// 138). The two tables' lengths are run-coded apart.
struct LengthSymbol {
    std::uint8_t symbol;
    std::uint8_t extra;
};

int RunCode(const std::uint8_t* lengths, int count, LengthSymbol* out) {
    int n = 0;
    for (int i = 0; i < count;) {
        const std::uint8_t length = lengths[i];
        int run = 1;
        while (i + run < count && lengths[i + run] == length) ++run;
        i += run;
        if (length == 0) {
            for (; run >= 11; run -= std::min(run, 138)) {
                out[n++] = {18, static_cast<std::uint8_t>(std::min(run, 138) - 11)};
            }
            if (run >= 3) {
                out[n++] = {17, static_cast<std::uint8_t>(run - 3)};
                run = 0;
            }
        } else {
            out[n++] = {length, 0};
            --run;
            for (; run >= 3; run -= std::min(run, 6)) out[n++] = {16, static_cast<std::uint8_t>(std::min(run, 6) - 3)};
        }
        for (; run > 0; --run) out[n++] = {length, 0};
    }
    return n;
}

unsigned ExtraBits(std::uint8_t symbol) { return symbol == 16 ? 2 : (symbol == 17 ? 3 : (symbol == 18 ? 7 : 0)); }

// One block's code and what it costs.
struct BlockPlan {
    std::uint8_t lengths[kSymbols];
    std::uint16_t codes[kSymbols];
    std::uint8_t lengthLengths[19];
    std::uint16_t lengthCodes[19];
    LengthSymbol runs[kSymbols + 2];
    int runCount;
    unsigned lengthCodeCount;  // the code-length code's lengths sent, 4 to 19
    std::uint64_t bits;        // the whole Huffman block, its 3 head bits included
};

// The distance table every block sends though it uses none: two codes of
// one bit, as a complete code is what every decoder takes.
constexpr std::uint8_t kDistanceLengths[2] = {1, 1};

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
    std::uint32_t total[kSymbols];
    int used = 1;
    for (int s = 0; s < 256; ++s) {
        total[s] = counts[0][s] + counts[1][s] + counts[2][s] + counts[3][s];
        used += total[s] != 0 ? 1 : 0;
    }
    total[kEndOfBlock] = 1;
    // A code needs two symbols: a block of one byte value (or none) gets an
    // unused literal beside its own.
    const int pad = used < 2 ? (total[0] == 0 ? 0 : 1) : -1;
    if (pad >= 0) total[pad] = 1;
    CodeLengths(total, kSymbols, kMaxCodeBits, plan->lengths);
    if (pad >= 0) total[pad] = 0;
    CodesOf(plan->lengths, kSymbols, plan->codes);

    plan->runCount = RunCode(plan->lengths, kSymbols, plan->runs);
    plan->runCount += RunCode(kDistanceLengths, 2, plan->runs + plan->runCount);
    std::uint32_t runCounts[19] = {};
    for (int r = 0; r < plan->runCount; ++r) ++runCounts[plan->runs[r].symbol];
    int runSymbols = 0;
    for (std::uint32_t count : runCounts) runSymbols += count != 0 ? 1 : 0;
    if (runSymbols < 2) runCounts[runCounts[0] == 0 ? 0 : 1] = 1;
    CodeLengths(runCounts, 19, kMaxLengthCodeBits, plan->lengthLengths);
    CodesOf(plan->lengthLengths, 19, plan->lengthCodes);
    plan->lengthCodeCount = 19;
    while (plan->lengthCodeCount > 4 && plan->lengthLengths[kLengthCodeOrder[plan->lengthCodeCount - 1]] == 0) {
        --plan->lengthCodeCount;
    }

    std::uint64_t bits = 3 + 5 + 5 + 4 + 3 * std::uint64_t{plan->lengthCodeCount};
    for (int r = 0; r < plan->runCount; ++r) {
        bits += plan->lengthLengths[plan->runs[r].symbol] + ExtraBits(plan->runs[r].symbol);
    }
    for (int s = 0; s < 256; ++s) bits += std::uint64_t{total[s]} * plan->lengths[s];
    bits += plan->lengths[kEndOfBlock];
    plan->bits = bits;
}

// The bits of a stored block of `size` bytes (pieces of kMaxStored at most)
// that starts `position` bits into a byte.
std::uint64_t StoredBits(std::size_t size, unsigned position) {
    std::uint64_t bits = 0;
    do {
        const std::size_t piece = std::min(size, kMaxStored);
        const unsigned head = (position + 3) % 8;
        bits += 3 + (head == 0 ? 0 : 8 - head) + 32 + 8 * std::uint64_t{piece};
        position = 0;
        size -= piece;
    } while (size > 0);
    return bits;
}

// Bits into bytes, least significant first. The caller has made sure of
// the room.
struct BitWriter {
    std::uint8_t* out;
    std::uint64_t bits = 0;
    unsigned count = 0;

    void Put(std::uint32_t value, unsigned n) {
        bits |= std::uint64_t{value} << count;
        count += n;
        if (count >= 32) {
            const auto word = static_cast<std::uint32_t>(bits);
            out[0] = static_cast<std::uint8_t>(word);
            out[1] = static_cast<std::uint8_t>(word >> 8);
            out[2] = static_cast<std::uint8_t>(word >> 16);
            out[3] = static_cast<std::uint8_t>(word >> 24);
            out += 4;
            bits >>= 32;
            count -= 32;
        }
    }
    // To the next byte boundary, the bits still held written out.
    void Align() {
        while (count > 0) {
            *out++ = static_cast<std::uint8_t>(bits);
            bits >>= 8;
            count = count >= 8 ? count - 8 : 0;
        }
        bits = 0;
    }
};

void WriteHuffmanBlock(BitWriter& writer, const BlockPlan& plan, const std::uint8_t* data, std::size_t size,
                       bool last) {
    writer.Put(last ? 1u : 0u, 1);
    writer.Put(2, 2);  // dynamic Huffman codes
    writer.Put(kSymbols - 257, 5);
    writer.Put(2 - 1, 5);
    writer.Put(plan.lengthCodeCount - 4, 4);
    for (unsigned k = 0; k < plan.lengthCodeCount; ++k) writer.Put(plan.lengthLengths[kLengthCodeOrder[k]], 3);
    for (int r = 0; r < plan.runCount; ++r) {
        const LengthSymbol run = plan.runs[r];
        writer.Put(plan.lengthCodes[run.symbol], plan.lengthLengths[run.symbol]);
        if (ExtraBits(run.symbol) != 0) writer.Put(run.extra, ExtraBits(run.symbol));
    }
    for (std::size_t i = 0; i < size; ++i) writer.Put(plan.codes[data[i]], plan.lengths[data[i]]);
    writer.Put(plan.codes[kEndOfBlock], plan.lengths[kEndOfBlock]);
}

void WriteStoredBlock(BitWriter& writer, const std::uint8_t* data, std::size_t size, bool last) {
    do {
        const std::size_t piece = std::min(size, kMaxStored);
        size -= piece;
        writer.Put(last && size == 0 ? 1u : 0u, 1);
        writer.Put(0, 2);  // stored
        writer.Align();
        const auto length = static_cast<std::uint16_t>(piece);
        const std::uint8_t head[4] = {static_cast<std::uint8_t>(length), static_cast<std::uint8_t>(length >> 8),
                                      static_cast<std::uint8_t>(~length), static_cast<std::uint8_t>(~length >> 8)};
        std::memcpy(writer.out, head, 4);
        if (piece > 0) std::memcpy(writer.out + 4, data, piece);  // an empty input has no data pointer
        writer.out += 4 + piece;
        data += piece;
    } while (size > 0);
}

std::size_t BlockCount(std::size_t size) { return size == 0 ? 1 : (size - 1) / kDeflateLiteralsBlock + 1; }

// zlib's head: deflate with a 32 KiB window, the fastest kind of compressor
// (the check bits make the pair a multiple of 31).
constexpr std::uint8_t kZlibHead[2] = {0x78, 0x01};

}  // namespace

bool DeflateLiteralsBound(std::size_t size, std::size_t* bound) {
    // Each block is at most its stored form: per piece of kMaxStored, 3 bits,
    // up to 7 of padding and 4 bytes of lengths; two pieces per block at
    // most. Then the head, the check and the writer's last word.
    std::size_t overhead = 0;
    return MulSize(BlockCount(size), 2 * 6, &overhead) && AddSize(size, overhead + 2 + 4 + 8, bound);
}

std::size_t DeflateLiterals(const std::uint8_t* data, std::size_t size, std::uint8_t* out, std::size_t room) {
    std::size_t bound = 0;
    if (!DeflateLiteralsBound(size, &bound) || room < bound) return 0;
    std::memcpy(out, kZlibHead, 2);
    BitWriter writer{out + 2};
    const std::size_t blocks = BlockCount(size);
    BlockPlan plan;
    for (std::size_t b = 0; b < blocks; ++b) {
        const std::size_t start = b * kDeflateLiteralsBlock;
        const std::size_t length = std::min(size - start, kDeflateLiteralsBlock);
        const bool last = b + 1 == blocks;
        PlanBlock(data + start, length, &plan);
        if (plan.bits <= StoredBits(length, writer.count % 8)) {
            WriteHuffmanBlock(writer, plan, data + start, length, last);
        } else {
            WriteStoredBlock(writer, data + start, length, last);
        }
    }
    writer.Align();
    const auto check = static_cast<std::uint32_t>(adler32_z(adler32(0, nullptr, 0), data, size));
    const std::uint8_t tail[4] = {static_cast<std::uint8_t>(check >> 24), static_cast<std::uint8_t>(check >> 16),
                                  static_cast<std::uint8_t>(check >> 8), static_cast<std::uint8_t>(check)};
    std::memcpy(writer.out, tail, 4);
    return static_cast<std::size_t>(writer.out + 4 - out);
}

std::size_t DeflateLiteralsSize(const std::uint8_t* data, std::size_t size) {
    std::uint64_t bits = 0;
    const std::size_t blocks = BlockCount(size);
    BlockPlan plan;
    for (std::size_t b = 0; b < blocks; ++b) {
        const std::size_t start = b * kDeflateLiteralsBlock;
        const std::size_t length = std::min(size - start, kDeflateLiteralsBlock);
        PlanBlock(data + start, length, &plan);
        bits += std::min(plan.bits, StoredBits(length, static_cast<unsigned>(bits % 8)));
    }
    return static_cast<std::size_t>(2 + (bits + 7) / 8 + 4);
}
