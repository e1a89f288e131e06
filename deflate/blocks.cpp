/*
 * Turns symbol counts and raw bytes into the parts of a zlib stream. Planning runs one way: counts
 * give code lengths, lengths give codes, and two tables' lengths give a head whose exact bit cost
 * is known before a bit is written. A caller can therefore weigh a Huffman block against
 * DeflateStoredBits and then put the cheaper form. Blocks go through one DeflateBitWriter, and its
 * held bits must be flushed by Align before bytes are copied straight to its output. Nothing here
 * checks the output's room, so the caller must size it beforehand.
 */
#include "deflate/blocks.h"

#include <libdeflate.h>

#include <algorithm>
#include <cstring>

#include "core/size_math.h"

namespace {

// The head sends each of these lengths in 3 bits, so 7 is the largest it can express.
constexpr unsigned kMaxLengthCodeBits = 7;

// The order in which a block's head gives the code-length code's lengths.
constexpr std::uint8_t kLengthCodeOrder[19] = {16, 17, 18, 0, 8, 7, 9, 6, 10, 5, 11, 4, 12, 3, 13, 2, 14, 1, 15};

// As DeflateCodeLengths, for counts of which at least two are nonzero.
void FullCodeLengths(const std::uint32_t* counts, int symbols, unsigned limit, std::uint8_t* lengths) {
    int order[kDeflateLitLenSymbols] = {};
    int used = 0;
    for (int s = 0; s < symbols; ++s) {
        lengths[s] = 0;
        if (counts[s] != 0) order[used++] = s;
    }
    // Ties fall back to the symbol number because std::sort is not stable; equal counts thus give
    // the same lengths with every library.
    std::sort(order, order + used,
              [counts](int a, int b) { return counts[a] != counts[b] ? counts[a] < counts[b] : a < b; });

    // The tree by two queues: the leaves in rising count, then the inner
    // nodes, which arise in rising weight. Node i < used is leaf order[i].
    std::uint64_t weight[2 * kDeflateLitLenSymbols];
    int parent[2 * kDeflateLitLenSymbols];
    for (int i = 0; i < used; ++i) weight[i] = counts[order[i]];
    int leaf = 0;
    int inner = used;
    for (int next = used; next < 2 * used - 1; ++next) {
        int pick[2];
        for (int& p : pick) {
            // On equal weights the leaf goes first, which keeps the tree shallow. While `inner ==
            // next` no inner node is waiting, so the first two picks are both leaves; that is why
            // two nonzero counts are needed.
            const bool takeLeaf = leaf < used && (inner == next || weight[leaf] <= weight[inner]);
            p = takeLeaf ? leaf++ : inner++;
        }
        weight[next] = weight[pick[0]] + weight[pick[1]];
        parent[pick[0]] = next;
        parent[pick[1]] = next;
    }
    // Depths from the root down: a parent's index is above its children's.
    int depth[2 * kDeflateLitLenSymbols];
    // `used` leaves are joined by `used - 1` inner nodes, and the last one made is the root.
    const int root = 2 * used - 2;
    depth[root] = 0;
    unsigned perLength[2 * kDeflateLitLenSymbols] = {};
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
        // Counts 1, 1, 2, 4, 8 give lengths 4, 4, 3, 2, 1. With limit 3, i is 4 and j is 2: the
        // two 4s and the 2 become three 3s, leaving one code of 1 bit and four of 3, and 1/2 + 4/8
        // is still 1. A shorter leaf is there to take only if the used symbols number at most
        // 2^limit.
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

// The head's lengths of one table, run-coded onto `runs`; returns how many.
int RunCode(const std::uint8_t* lengths, int count, DeflateHead::Run* runs) {
    // Each entry covers at least one length, so `runs` never needs more than `count` places.
    int n = 0;
    for (int i = 0; i < count;) {
        const std::uint8_t length = lengths[i];
        int run = 1;
        while (i + run < count && lengths[i + run] == length) ++run;
        i += run;
        if (length == 0) {
            // 140 zeros become one 18 for 138 of them, and the 2 left over are too few for a 17
            // and go out singly below.
            for (; run >= 11; run -= std::min(run, 138)) {
                runs[n++] = {18, static_cast<std::uint8_t>(std::min(run, 138) - 11)};
            }
            if (run >= 3) {
                runs[n++] = {17, static_cast<std::uint8_t>(run - 3)};
                run = 0;
            }
        } else {
            runs[n++] = {length, 0};
            // Symbol 16 repeats the length before it, so the first of a run is sent plainly: eight
            // 9s become 9, a 16 for six more, and a plain 9.
            --run;
            for (; run >= 3; run -= std::min(run, 6)) runs[n++] = {16, static_cast<std::uint8_t>(std::min(run, 6) - 3)};
        }
        for (; run > 0; --run) runs[n++] = {length, 0};
    }
    return n;
}

unsigned ExtraBits(std::uint8_t symbol) { return symbol == 16 ? 2 : (symbol == 17 ? 3 : (symbol == 18 ? 7 : 0)); }

}  // namespace

void DeflateCodeLengths(const std::uint32_t* counts, int symbols, unsigned limit, std::uint8_t* lengths) {
    std::uint32_t padded[kDeflateLitLenSymbols];
    // The padding goes into a copy, so the caller's counts stay true for working out the block's
    // cost. If only symbol 5 is used, symbol 0 gets a count of 1 and both get one bit.
    std::memcpy(padded, counts, sizeof(std::uint32_t) * static_cast<std::size_t>(symbols));
    int used = 0;
    for (int s = 0; s < symbols; ++s) used += counts[s] != 0 ? 1 : 0;
    for (int s = 0; s < symbols && used < 2; ++s) {
        if (padded[s] == 0) {
            padded[s] = 1;
            ++used;
        }
    }
    FullCodeLengths(padded, symbols, limit, lengths);
}

void DeflateCodes(const std::uint8_t* lengths, int symbols, std::uint16_t* codes) {
    unsigned perLength[kDeflateMaxCodeBits + 1] = {};
    for (int s = 0; s < symbols; ++s) ++perLength[lengths[s]];
    // Unused symbols take up no code space, so they must not shift the first code of length 1.
    perLength[0] = 0;
    unsigned next[kDeflateMaxCodeBits + 1] = {};
    unsigned code = 0;
    for (unsigned bits = 1; bits <= kDeflateMaxCodeBits; ++bits) {
        code = (code + perLength[bits - 1]) << 1;
        next[bits] = code;
    }
    for (int s = 0; s < symbols; ++s) {
        const unsigned bits = lengths[s];
        if (bits == 0) continue;
        unsigned value = next[bits]++;
        unsigned reversed = 0;
        // Lengths 1, 3, 2, 3 give the codes 0, 110, 10, 111, stored reversed as 0, 3, 1, 7. A
        // symbol of length 0 has its entry in `codes` left unwritten.
        for (unsigned b = 0; b < bits; ++b, value >>= 1) reversed = (reversed << 1) | (value & 1);
        codes[s] = static_cast<std::uint16_t>(reversed);
    }
}

// With 11 bits held, two bytes go out, the last 5 bits zero. With none held nothing is written.
void DeflateBitWriter::Align() {
    while (count > 0) {
        *out++ = static_cast<std::uint8_t>(bits);
        bits >>= 8;
        count = count >= 8 ? count - 8 : 0;
    }
    bits = 0;
}

void PlanDeflateHead(const std::uint8_t* litLenLengths, const std::uint8_t* distanceLengths, DeflateHead* head) {
    // The counts are sent less 257 and less 1, so trimming stops there even if more trailing
    // lengths are zero.
    head->litLenCount = kDeflateLitLenSymbols;
    while (head->litLenCount > 257 && litLenLengths[head->litLenCount - 1] == 0) --head->litLenCount;
    head->distanceCount = kDeflateDistanceSymbols;
    while (head->distanceCount > 1 && distanceLengths[head->distanceCount - 1] == 0) --head->distanceCount;
    head->runCount = RunCode(litLenLengths, head->litLenCount, head->runs);
    head->runCount += RunCode(distanceLengths, head->distanceCount, head->runs + head->runCount);

    std::uint32_t runCounts[19] = {};
    for (int r = 0; r < head->runCount; ++r) ++runCounts[head->runs[r].symbol];
    DeflateCodeLengths(runCounts, 19, kMaxLengthCodeBits, head->lengthLengths);
    DeflateCodes(head->lengthLengths, 19, head->lengthCodes);
    head->lengthCodeCount = 19;
    // Trimming follows the sending order, not the symbol numbers, so it is the rare lengths at
    // that order's end that drop out.
    while (head->lengthCodeCount > 4 && head->lengthLengths[kLengthCodeOrder[head->lengthCodeCount - 1]] == 0) {
        --head->lengthCodeCount;
    }

    std::uint64_t bits = 3 + 5 + 5 + 4 + 3 * static_cast<std::uint64_t>(head->lengthCodeCount);
    for (int r = 0; r < head->runCount; ++r) {
        // ExtraBits serves here and in PutDeflateHead alike, which keeps the planned cost equal to
        // what is written.
        bits += head->lengthLengths[head->runs[r].symbol] + ExtraBits(head->runs[r].symbol);
    }
    head->bits = bits;
}

void PutDeflateHead(DeflateBitWriter& writer, const DeflateHead& head, bool last) {
    writer.Put(last ? 1u : 0u, 1);
    writer.Put(2, 2);  // dynamic Huffman codes
    writer.Put(static_cast<std::uint32_t>(head.litLenCount - 257), 5);
    writer.Put(static_cast<std::uint32_t>(head.distanceCount - 1), 5);
    writer.Put(static_cast<std::uint32_t>(head.lengthCodeCount - 4), 4);
    for (int k = 0; k < head.lengthCodeCount; ++k) writer.Put(head.lengthLengths[kLengthCodeOrder[k]], 3);
    for (int r = 0; r < head.runCount; ++r) {
        const DeflateHead::Run run = head.runs[r];
        writer.Put(head.lengthCodes[run.symbol], head.lengthLengths[run.symbol]);
        if (ExtraBits(run.symbol) != 0) writer.Put(run.extra, ExtraBits(run.symbol));
    }
}

std::uint64_t DeflateStoredBits(std::size_t size, unsigned position) {
    std::uint64_t bits = 0;
    do {
        const std::size_t piece = std::min(size, kDeflateMaxStored);
        // From position 6 the 3 head bits end 1 bit into the next byte, so 7 bits of padding
        // follow. Later pieces start on a byte, hence position 0.
        const unsigned head = (position + 3) % 8;
        bits += 3 + (head == 0 ? 0 : 8 - head) + 32 + 8 * std::uint64_t{piece};
        position = 0;
        size -= piece;
    } while (size > 0);
    return bits;
}

void PutDeflateStored(DeflateBitWriter& writer, const std::uint8_t* data, std::size_t size, bool last) {
    do {
        const std::size_t piece = std::min(size, kDeflateMaxStored);
        // Taken off before the head is put, so that only the final piece can carry the last-block
        // mark. Size 0 still makes one empty block.
        size -= piece;
        writer.Put(last && size == 0 ? 1u : 0u, 1);
        writer.Put(0, 2);  // stored
        writer.Align();
        const auto length = static_cast<std::uint16_t>(piece);
        const std::uint8_t head[4] = {static_cast<std::uint8_t>(length), static_cast<std::uint8_t>(length >> 8),
                                      static_cast<std::uint8_t>(~length), static_cast<std::uint8_t>(~length >> 8)};
        // Copying past the writer is right only because Align has left it holding no bits.
        std::memcpy(writer.out, head, 4);
        if (piece > 0) std::memcpy(writer.out + 4, data, piece);  // an empty input has no data pointer
        writer.out += 4 + piece;
        data += piece;
    } while (size > 0);
}

bool DeflateStreamBound(std::size_t size, std::size_t blocks, std::size_t* bound) {
    // Two stored pieces a block, then zlib's head and check, and the bit
    // writer's last word.
    std::size_t overhead = 0;
    // One block of 100 bytes gives 100 + 12 + 6 + 8 = 126.
    return MulSize(blocks, 2 * kDeflateStoredOverhead, &overhead) && AddSize(size, overhead + kZlibOverhead + 8, bound);
}

std::size_t PutZlibHead(std::uint8_t* out, unsigned levelBits) {
    // Deflate with a 32 KiB window; the check bits make the pair a multiple
    // of 31.
    const unsigned head = 0x7800u | ((levelBits & 3u) << 6);
    out[0] = static_cast<std::uint8_t>(head >> 8);
    // Level 2 gives 0x7880, which leaves 3 over 31, so 28 is added and the pair is 78 9C. The
    // outer remainder turns 31 into 0 when the pair already divides.
    out[1] = static_cast<std::uint8_t>((head & 0xFFu) + (31 - head % 31) % 31);
    return 2;
}

std::uint8_t* PutZlibTail(DeflateBitWriter& writer, const std::uint8_t* data, std::size_t size) {
    writer.Align();
    return PutZlibCheck(writer.out, data, size);
}

std::uint8_t* PutZlibCheck(std::uint8_t* out, const std::uint8_t* data, std::size_t size) {
    // libdeflate's Adler-32 runs on vector units where zlib's does not: a
    // few times faster over a whole picture.
    const std::uint32_t check = libdeflate_adler32(1, data, size);
    // The check goes high byte first, unlike the little-endian lengths of a stored block.
    const std::uint8_t tail[4] = {static_cast<std::uint8_t>(check >> 24), static_cast<std::uint8_t>(check >> 16),
                                  static_cast<std::uint8_t>(check >> 8), static_cast<std::uint8_t>(check)};
    std::memcpy(out, tail, 4);
    return out + 4;
}
