#include "output/deflate_matcher.h"

#include <zlib.h>

#include <algorithm>
#include <bit>
#include <cstring>

#include "core/heap_block.h"
#include "core/size_math.h"

namespace {

constexpr int kLitLenSymbols = 286;  // literals, the end of block (256), lengths (257 to 285)
constexpr int kDistanceSymbols = 30;
constexpr int kEndOfBlock = 256;
constexpr unsigned kMaxCodeBits = 15;
constexpr unsigned kMaxLengthCodeBits = 7;
constexpr std::size_t kMaxStored = 65535;  // the bytes of one stored block at most
constexpr unsigned kMinMatch = 3;
constexpr unsigned kMaxMatch = 258;
constexpr std::uint32_t kWindow = 32768;

// The parse's settings, chosen by measurement on filtered rows of flat
// pictures (see the header): the 8-byte chain walked 64 steps, the 4-byte
// chain 8 and only while no match of 8 has been found; a match of 3 taken
// only near, where its distance costs few bits (zlib's rule).
constexpr int kLongChainSteps = 64;
constexpr int kShortChainSteps = 8;
constexpr std::uint32_t kFarForThree = 4096;
constexpr int kHashBits = 16;

// A block ends after this many symbols (literals and matches), as zlib's
// do at its default memory level: short enough for a block's code to follow
// the picture's parts, long enough that its description costs little.
constexpr std::size_t kBlockSymbols = 16383;
// The symbols a block may reach: the lazy parse may put down up to
// kMaxMatch literals and a match before it looks at the count again.
constexpr std::size_t kSymbolRoom = kBlockSymbols + kMaxMatch + 2;

constexpr std::uint8_t kLengthCodeOrder[19] = {16, 17, 18, 0, 8, 7, 9, 6, 10, 5, 11, 4, 12, 3, 13, 2, 14, 1, 15};

// The length codes: for each match length, its code (0 to 28, sent as
// 257 + code) and for each code its extra bits and first length.
struct LengthTables {
    std::uint8_t code[kMaxMatch + 1];
    std::uint8_t extra[29];
    std::uint16_t base[29];
};

constexpr LengthTables MakeLengthTables() {
    LengthTables t{};
    unsigned length = kMinMatch;
    for (unsigned c = 0; c < 28; ++c) {
        const unsigned extra = c < 8 ? 0 : (c - 4) / 4;
        t.extra[c] = static_cast<std::uint8_t>(extra);
        t.base[c] = static_cast<std::uint16_t>(length);
        for (unsigned k = 0; k < (1u << extra) && length + k <= kMaxMatch; ++k) {
            t.code[length + k] = static_cast<std::uint8_t>(c);
        }
        length += 1u << extra;
    }
    // 258 has a code of its own, without extra bits.
    t.code[kMaxMatch] = 28;
    t.extra[28] = 0;
    t.base[28] = kMaxMatch;
    return t;
}
constexpr LengthTables kLengths = MakeLengthTables();

struct DistanceTables {
    std::uint8_t extra[kDistanceSymbols];
    std::uint16_t base[kDistanceSymbols];
};

constexpr DistanceTables MakeDistanceTables() {
    DistanceTables t{};
    unsigned distance = 1;
    for (unsigned c = 0; c < kDistanceSymbols; ++c) {
        const unsigned extra = c < 4 ? 0 : (c - 2) / 2;
        t.extra[c] = static_cast<std::uint8_t>(extra);
        t.base[c] = static_cast<std::uint16_t>(distance);
        distance += 1u << extra;
    }
    return t;
}
constexpr DistanceTables kDistances = MakeDistanceTables();

// The code of a distance of 1 to 32768: two codes per power of two above 4.
unsigned DistanceCode(std::uint32_t distance) {
    if (distance <= 4) return distance - 1;
    const std::uint32_t x = distance - 1;
    const unsigned high = static_cast<unsigned>(std::bit_width(x)) - 1;
    return 2 * high + ((x >> (high - 1)) & 1);
}

// Huffman code lengths of at most `limit` bits for the `symbols` counts, 0
// for a symbol of count 0. At least two counts must be nonzero.
void CodeLengths(const std::uint32_t* counts, int symbols, unsigned limit, std::uint8_t* lengths) {
    int order[kLitLenSymbols];
    int used = 0;
    for (int s = 0; s < symbols; ++s) {
        lengths[s] = 0;
        if (counts[s] != 0) order[used++] = s;
    }
    std::sort(order, order + used,
              [counts](int a, int b) { return counts[a] != counts[b] ? counts[a] < counts[b] : a < b; });
    // The tree by two queues: the leaves in rising count, then the inner
    // nodes, which arise in rising weight. Node i < used is leaf order[i].
    std::uint64_t weight[2 * kLitLenSymbols];
    int parent[2 * kLitLenSymbols];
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
    int depth[2 * kLitLenSymbols];
    const int root = 2 * used - 2;
    depth[root] = 0;
    unsigned perLength[2 * kLitLenSymbols] = {};
    unsigned longest = 0;
    for (int i = root - 1; i >= 0; --i) {
        depth[i] = depth[parent[i]] + 1;
        if (i < used) {
            ++perLength[depth[i]];
            longest = std::max(longest, static_cast<unsigned>(depth[i]));
        }
    }
    // Too deep: move pairs of the deepest leaves up until none is below the
    // limit, keeping the code complete.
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
    int at = 0;
    for (unsigned bits = std::min(longest, limit); bits > 0; --bits) {
        for (unsigned k = 0; k < perLength[bits]; ++k) lengths[order[at++]] = static_cast<std::uint8_t>(bits);
    }
}

// As CodeLengths, for counts of which fewer than two may be nonzero: an
// unused symbol is given a code beside them, since a decoder takes only
// complete codes.
void CompleteCodeLengths(const std::uint32_t* counts, int symbols, unsigned limit, std::uint8_t* lengths) {
    std::uint32_t padded[kLitLenSymbols];
    std::memcpy(padded, counts, sizeof(std::uint32_t) * static_cast<std::size_t>(symbols));
    int used = 0;
    for (int s = 0; s < symbols; ++s) used += counts[s] != 0 ? 1 : 0;
    for (int s = 0; s < symbols && used < 2; ++s) {
        if (padded[s] == 0) {
            padded[s] = 1;
            ++used;
        }
    }
    CodeLengths(padded, symbols, limit, lengths);
}

// The canonical codes of the lengths, bit-reversed, since the stream takes
// a code's bits from its first.
void CodesOf(const std::uint8_t* lengths, int symbols, std::uint16_t* codes) {
    unsigned perLength[kMaxCodeBits + 1] = {};
    for (int s = 0; s < symbols; ++s) ++perLength[lengths[s]];
    perLength[0] = 0;
    unsigned next[kMaxCodeBits + 1] = {};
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
// last length 3 to 6 more times), runs of zeros as 17 (3 to 10) or 18 (11
// to 138).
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

// One parsed symbol: a literal (`litLen` below 256, `distance` 0) or a
// match (`litLen` 256 + its length).
struct Symbol {
    std::uint16_t litLen;
    std::uint16_t distance;
};

// One block's codes and what the block costs with them.
struct BlockPlan {
    std::uint8_t litLenLengths[kLitLenSymbols];
    std::uint16_t litLenCodes[kLitLenSymbols];
    std::uint8_t distanceLengths[kDistanceSymbols];
    std::uint16_t distanceCodes[kDistanceSymbols];
    std::uint8_t lengthLengths[19];
    std::uint16_t lengthCodes[19];
    LengthSymbol runs[kLitLenSymbols + kDistanceSymbols];
    int runCount;
    int litLenCount;      // the lit/len lengths sent, 257 to 286
    int distanceCount;    // the distance lengths sent, 1 to 30
    int lengthCodeCount;  // the code-length code's lengths sent, 4 to 19
    std::uint64_t bits;   // the whole Huffman block, its 3 head bits included
};

void PlanBlock(const Symbol* symbols, std::size_t count, BlockPlan* plan) {
    std::uint32_t litLen[kLitLenSymbols] = {};
    std::uint32_t distance[kDistanceSymbols] = {};
    std::uint64_t extraBits = 0;
    for (std::size_t i = 0; i < count; ++i) {
        const Symbol s = symbols[i];
        if (s.litLen < 256) {
            ++litLen[s.litLen];
            continue;
        }
        const unsigned code = kLengths.code[s.litLen - 256];
        const unsigned distanceCode = DistanceCode(s.distance);
        ++litLen[257 + code];
        ++distance[distanceCode];
        extraBits += kLengths.extra[code] + kDistances.extra[distanceCode];
    }
    litLen[kEndOfBlock] = 1;
    CompleteCodeLengths(litLen, kLitLenSymbols, kMaxCodeBits, plan->litLenLengths);
    CompleteCodeLengths(distance, kDistanceSymbols, kMaxCodeBits, plan->distanceLengths);
    CodesOf(plan->litLenLengths, kLitLenSymbols, plan->litLenCodes);
    CodesOf(plan->distanceLengths, kDistanceSymbols, plan->distanceCodes);

    plan->litLenCount = kLitLenSymbols;
    while (plan->litLenCount > 257 && plan->litLenLengths[plan->litLenCount - 1] == 0) --plan->litLenCount;
    plan->distanceCount = kDistanceSymbols;
    while (plan->distanceCount > 1 && plan->distanceLengths[plan->distanceCount - 1] == 0) --plan->distanceCount;
    plan->runCount = RunCode(plan->litLenLengths, plan->litLenCount, plan->runs);
    plan->runCount += RunCode(plan->distanceLengths, plan->distanceCount, plan->runs + plan->runCount);
    std::uint32_t runCounts[19] = {};
    for (int r = 0; r < plan->runCount; ++r) ++runCounts[plan->runs[r].symbol];
    CompleteCodeLengths(runCounts, 19, kMaxLengthCodeBits, plan->lengthLengths);
    CodesOf(plan->lengthLengths, 19, plan->lengthCodes);
    plan->lengthCodeCount = 19;
    while (plan->lengthCodeCount > 4 && plan->lengthLengths[kLengthCodeOrder[plan->lengthCodeCount - 1]] == 0) {
        --plan->lengthCodeCount;
    }

    std::uint64_t bits = 3 + 5 + 5 + 4 + 3 * static_cast<std::uint64_t>(plan->lengthCodeCount) + extraBits;
    for (int r = 0; r < plan->runCount; ++r) {
        bits += plan->lengthLengths[plan->runs[r].symbol] + ExtraBits(plan->runs[r].symbol);
    }
    for (int s = 0; s < kLitLenSymbols; ++s) bits += std::uint64_t{litLen[s]} * plan->litLenLengths[s];
    for (int s = 0; s < kDistanceSymbols; ++s) bits += std::uint64_t{distance[s]} * plan->distanceLengths[s];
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
// the room; at most 16 bits are put at once.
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
    void Align() {
        while (count > 0) {
            *out++ = static_cast<std::uint8_t>(bits);
            bits >>= 8;
            count = count >= 8 ? count - 8 : 0;
        }
        bits = 0;
    }
};

void WriteHuffmanBlock(BitWriter& writer, const BlockPlan& plan, const Symbol* symbols, std::size_t count, bool last) {
    writer.Put(last ? 1u : 0u, 1);
    writer.Put(2, 2);  // dynamic Huffman codes
    writer.Put(static_cast<std::uint32_t>(plan.litLenCount - 257), 5);
    writer.Put(static_cast<std::uint32_t>(plan.distanceCount - 1), 5);
    writer.Put(static_cast<std::uint32_t>(plan.lengthCodeCount - 4), 4);
    for (int k = 0; k < plan.lengthCodeCount; ++k) writer.Put(plan.lengthLengths[kLengthCodeOrder[k]], 3);
    for (int r = 0; r < plan.runCount; ++r) {
        const LengthSymbol run = plan.runs[r];
        writer.Put(plan.lengthCodes[run.symbol], plan.lengthLengths[run.symbol]);
        if (ExtraBits(run.symbol) != 0) writer.Put(run.extra, ExtraBits(run.symbol));
    }
    for (std::size_t i = 0; i < count; ++i) {
        const Symbol s = symbols[i];
        if (s.litLen < 256) {
            writer.Put(plan.litLenCodes[s.litLen], plan.litLenLengths[s.litLen]);
            continue;
        }
        const unsigned length = s.litLen - 256u;
        const unsigned code = kLengths.code[length];
        writer.Put(plan.litLenCodes[257 + code], plan.litLenLengths[257 + code]);
        if (kLengths.extra[code] != 0) writer.Put(length - kLengths.base[code], kLengths.extra[code]);
        const unsigned distanceCode = DistanceCode(s.distance);
        writer.Put(plan.distanceCodes[distanceCode], plan.distanceLengths[distanceCode]);
        if (kDistances.extra[distanceCode] != 0) {
            writer.Put(s.distance - kDistances.base[distanceCode], kDistances.extra[distanceCode]);
        }
    }
    writer.Put(plan.litLenCodes[kEndOfBlock], plan.litLenLengths[kEndOfBlock]);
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
        if (piece != 0) std::memcpy(writer.out + 4, data, piece);
        writer.out += 4 + piece;
        data += piece;
    } while (size > 0);
}

std::uint32_t Load32(const std::uint8_t* p) {
    std::uint32_t v;
    std::memcpy(&v, p, 4);
    return v;
}

std::uint64_t Load64(const std::uint8_t* p) {
    std::uint64_t v;
    std::memcpy(&v, p, 8);
    return v;
}

// How many of the first `limit` bytes at `a` and `b` agree; both have
// `limit` bytes to read.
unsigned MatchLength(const std::uint8_t* a, const std::uint8_t* b, unsigned limit) {
    unsigned n = 0;
    while (n + 8 <= limit) {
        const std::uint64_t diff = Load64(a + n) ^ Load64(b + n);
        if (diff != 0) return n + static_cast<unsigned>(std::countr_zero(diff)) / 8;
        n += 8;
    }
    while (n < limit && a[n] == b[n]) ++n;
    return n;
}

// The two hash chains: for each hash of the next 8 (or 4) bytes, the
// latest position; for each position in the window, the one before it with
// the same hash. -1 ends a chain.
struct Chains {
    std::int32_t* head8;
    std::int32_t* head4;
    std::int32_t* previous8;
    std::int32_t* previous4;
};

constexpr std::size_t kHeads = std::size_t{1} << kHashBits;
constexpr std::size_t kChainBytes = (2 * kHeads + 2 * kWindow) * sizeof(std::int32_t);

std::uint32_t Hash4(std::uint32_t v) { return (v * 0x9E3779B1u) >> (32 - kHashBits); }
std::uint32_t Hash8(std::uint64_t v) {
    return static_cast<std::uint32_t>((v * 0x9E3779B97F4A7C15ull) >> (64 - kHashBits));
}

struct Parser {
    const std::uint8_t* data;
    std::size_t size;
    Chains chains;

    void Insert(std::size_t p) {
        const auto at = static_cast<std::int32_t>(p);
        const std::size_t slot = p & (kWindow - 1);
        if (p + 4 > size) return;
        const std::uint32_t h4 = Hash4(Load32(data + p));
        chains.previous4[slot] = chains.head4[h4];
        chains.head4[h4] = at;
        if (p + 8 > size) return;
        const std::uint32_t h8 = Hash8(Load64(data + p));
        chains.previous8[slot] = chains.head8[h8];
        chains.head8[h8] = at;
    }

    // Walks one chain from `q` for a match longer than `*best`, comparing
    // the first `keyBytes` bytes at once.
    template <unsigned keyBytes>
    void Walk(std::size_t p, std::int32_t q, const std::int32_t* previous, int steps, unsigned limit, unsigned* best,
              std::uint32_t* distance) const {
        const std::uint8_t* cur = data + p;
        while (q >= 0 && steps-- > 0) {
            const std::size_t back = p - static_cast<std::size_t>(q);
            if (back > kWindow) return;
            const std::uint8_t* m = data + q;
            const bool keyAgrees = keyBytes == 8 ? Load64(m) == Load64(cur) : Load32(m) == Load32(cur);
            if (m[*best] == cur[*best] && keyAgrees) {
                const unsigned length = MatchLength(cur, m, limit);
                if (length > *best) {
                    *best = length;
                    *distance = static_cast<std::uint32_t>(back);
                    if (length == limit) return;
                }
            }
            const std::int32_t next = previous[static_cast<std::size_t>(q) & (kWindow - 1)];
            if (next >= q) return;  // the slot has been taken by a newer position
            q = next;
        }
    }

    // The longest match at `p` that is longer than `shorter` (and than 2),
    // or 0. `p` is not in the chains yet.
    unsigned Find(std::size_t p, unsigned shorter, std::uint32_t* distance) const {
        const auto limit = static_cast<unsigned>(std::min<std::size_t>(kMaxMatch, size - p));
        unsigned best = std::max(shorter, kMinMatch - 1);
        if (best >= limit) return 0;
        std::uint32_t found = 0;
        const std::uint8_t* cur = data + p;
        if (limit >= 8) {
            Walk<8>(p, chains.head8[Hash8(Load64(cur))], chains.previous8, kLongChainSteps, limit, &best, &found);
        }
        if (best < 8 && limit >= 4) {
            Walk<4>(p, chains.head4[Hash4(Load32(cur))], chains.previous4, kShortChainSteps, limit, &best, &found);
        }
        if (found == 0 || (best == kMinMatch && found > kFarForThree)) return 0;
        *distance = found;
        return best;
    }
};

static_assert(kChainBytes + kSymbolRoom * sizeof(Symbol) <= kDeflateMatcherTableBytes);

std::size_t MaxBlocks(std::size_t size) { return size / kBlockSymbols + 1; }

// zlib's head: deflate with a 32 KiB window, the default kind of compressor
// (the check bits make the pair a multiple of 31).
constexpr std::uint8_t kZlibHead[2] = {0x78, 0x9C};

}  // namespace

bool DeflateMatcherBound(std::size_t size, std::size_t* bound) {
    // Each block is at most its stored form: per piece of kMaxStored, 3 bits,
    // up to 7 of padding and 4 bytes of lengths, so at most 6 bytes. A block
    // holds at least one byte per symbol and ends after kBlockSymbols, so
    // there are at most MaxBlocks blocks, and pieces at most that plus one
    // per kMaxStored bytes: twice MaxBlocks. Then the head, the check and
    // the writer's last word.
    std::size_t overhead = 0;
    return MulSize(MaxBlocks(size), 2 * 6, &overhead) && AddSize(size, overhead + 2 + 4 + 8, bound);
}

std::size_t DeflateMatcher(const std::uint8_t* data, std::size_t size, std::uint8_t* out, std::size_t room) {
    std::size_t bound = 0;
    if (size > kDeflateMatcherMaxInput || !DeflateMatcherBound(size, &bound) || room < bound) return 0;
    HeapBlock tables(kChainBytes + kSymbolRoom * sizeof(Symbol));
    if (tables.Get() == nullptr) return 0;
    std::memset(tables.Get(), 0xFF, kChainBytes);  // every chain empty (-1)
    auto* const chainWords = tables.As<std::int32_t>();
    Parser parser{
        data, size, {chainWords, chainWords + kHeads, chainWords + 2 * kHeads, chainWords + 2 * kHeads + kWindow}};
    auto* const symbols = reinterpret_cast<Symbol*>(tables.Get() + kChainBytes);
    std::size_t count = 0;

    std::memcpy(out, kZlibHead, 2);
    BitWriter writer{out + 2};
    BlockPlan plan;
    std::size_t blockStart = 0;
    auto flush = [&](std::size_t end, bool last) {
        PlanBlock(symbols, count, &plan);
        if (plan.bits <= StoredBits(end - blockStart, writer.count % 8)) {
            WriteHuffmanBlock(writer, plan, symbols, count, last);
        } else {
            WriteStoredBlock(writer, data + blockStart, end - blockStart, last);
        }
        blockStart = end;
        count = 0;
    };
    auto match = [&](unsigned length, std::uint32_t distance) {
        symbols[count++] = {static_cast<std::uint16_t>(256 + length), static_cast<std::uint16_t>(distance)};
    };
    auto literal = [&](std::size_t p) { symbols[count++] = {data[p], 0}; };

    // Lazy evaluation: a match is put down only when the next position has
    // no longer one; otherwise a literal, and the next position's match is
    // weighed against the one after it in turn.
    std::size_t p = 0;
    while (p < size) {
        std::uint32_t distance = 0;
        unsigned length = parser.Find(p, 0, &distance);
        if (length == 0) {
            literal(p);
            parser.Insert(p);
            ++p;
        } else {
            parser.Insert(p);
            std::uint32_t nextDistance = 0;
            while (length < kMaxMatch && p + 1 < size) {
                const unsigned next = parser.Find(p + 1, length, &nextDistance);
                if (next == 0) break;
                literal(p);
                ++p;
                parser.Insert(p);
                length = next;
                distance = nextDistance;
            }
            match(length, distance);
            for (std::size_t k = 1; k < length; ++k) parser.Insert(p + k);
            p += length;
        }
        if (count >= kBlockSymbols && p < size) flush(p, false);
    }
    flush(size, true);
    writer.Align();
    const auto check = static_cast<std::uint32_t>(adler32_z(adler32(0, nullptr, 0), data, size));
    const std::uint8_t tail[4] = {static_cast<std::uint8_t>(check >> 24), static_cast<std::uint8_t>(check >> 16),
                                  static_cast<std::uint8_t>(check >> 8), static_cast<std::uint8_t>(check)};
    std::memcpy(writer.out, tail, 4);
    return static_cast<std::size_t>(writer.out + 4 - out);
}
