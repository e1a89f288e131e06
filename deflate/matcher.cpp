#include "deflate/matcher.h"

#include <algorithm>
#include <bit>
#include <cstring>

#include "core/heap_block.h"
#include "deflate/blocks.h"

namespace {

constexpr unsigned kMinMatch = 3;
constexpr unsigned kMaxMatch = 258;
constexpr std::uint32_t kWindow = 32768;

// The parse's settings, chosen by measurement on filtered rows of flat
// pictures (see the header): the 8-byte chain walked 64 steps, the 4-byte
// chain 8 and only while no match of 8 has been found. Both chains hold only
// positions that agree on their first 4 bytes, so every match is 4 or longer:
// a match of 3, which deflate allows, is never looked for.
constexpr int kLongChainSteps = 64;
constexpr int kShortChainSteps = 8;
constexpr int kHashBits = 16;

// A block ends after this many symbols (literals and matches), as zlib's
// do at its default memory level: short enough for a block's code to follow
// the picture's parts, long enough that its description costs little.
constexpr std::size_t kBlockSymbols = 16383;
// The symbols a block may reach: the lazy parse may put down up to
// kMaxMatch literals and a match before it looks at the count again.
constexpr std::size_t kSymbolRoom = kBlockSymbols + kMaxMatch + 2;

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
    std::uint8_t extra[kDeflateDistanceSymbols];
    std::uint16_t base[kDeflateDistanceSymbols];
};

constexpr DistanceTables MakeDistanceTables() {
    DistanceTables t{};
    unsigned distance = 1;
    for (unsigned c = 0; c < kDeflateDistanceSymbols; ++c) {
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

// One parsed symbol: a literal (`litLen` below 256, `distance` 0) or a
// match (`litLen` 256 + its length).
struct Symbol {
    std::uint16_t litLen;
    std::uint16_t distance;
};

// One block's codes and what the block costs with them.
struct BlockPlan {
    std::uint8_t litLenLengths[kDeflateLitLenSymbols];
    std::uint16_t litLenCodes[kDeflateLitLenSymbols];
    std::uint8_t distanceLengths[kDeflateDistanceSymbols];
    std::uint16_t distanceCodes[kDeflateDistanceSymbols];
    DeflateHead head;
    std::uint64_t bits;  // the whole Huffman block, its 3 head bits included
};

void PlanBlock(const Symbol* symbols, std::size_t count, BlockPlan* plan) {
    std::uint32_t litLen[kDeflateLitLenSymbols] = {};
    std::uint32_t distance[kDeflateDistanceSymbols] = {};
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
    litLen[kDeflateEndOfBlock] = 1;
    DeflateCodeLengths(litLen, kDeflateLitLenSymbols, kDeflateMaxCodeBits, plan->litLenLengths);
    DeflateCodeLengths(distance, kDeflateDistanceSymbols, kDeflateMaxCodeBits, plan->distanceLengths);
    DeflateCodes(plan->litLenLengths, kDeflateLitLenSymbols, plan->litLenCodes);
    DeflateCodes(plan->distanceLengths, kDeflateDistanceSymbols, plan->distanceCodes);
    PlanDeflateHead(plan->litLenLengths, plan->distanceLengths, &plan->head);

    std::uint64_t bits = plan->head.bits + extraBits;
    for (int s = 0; s < kDeflateLitLenSymbols; ++s) bits += std::uint64_t{litLen[s]} * plan->litLenLengths[s];
    for (int s = 0; s < kDeflateDistanceSymbols; ++s) bits += std::uint64_t{distance[s]} * plan->distanceLengths[s];
    plan->bits = bits;
}

void WriteHuffmanBlock(DeflateBitWriter& writer, const BlockPlan& plan, const Symbol* symbols, std::size_t count,
                       bool last) {
    PutDeflateHead(writer, plan.head, last);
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
    writer.Put(plan.litLenCodes[kDeflateEndOfBlock], plan.litLenLengths[kDeflateEndOfBlock]);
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
constexpr std::size_t kChainBytes = (2 * kHeads + 2 * std::size_t{kWindow}) * sizeof(std::int32_t);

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

    // The longest match at `p` that is longer than `shorter` and at least 4 (the
    // chains' keys), or 0. `p` is not in the chains yet.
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
        if (found == 0) return 0;
        *distance = found;
        return best;
    }
};

static_assert(kChainBytes + kSymbolRoom * sizeof(Symbol) <= kDeflateMatcherTableBytes);

std::size_t MaxBlocks(std::size_t size) { return size / kBlockSymbols + 1; }

}  // namespace

bool DeflateMatcherBound(std::size_t size, std::size_t* bound) {
    // Each block is at most its stored form. A block holds at least one byte
    // per symbol and ends after kBlockSymbols, so there are at most MaxBlocks
    // blocks, and stored pieces at most that plus one per kDeflateMaxStored
    // bytes: twice MaxBlocks, which DeflateStreamBound allows.
    return DeflateStreamBound(size, MaxBlocks(size), bound);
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

    DeflateBitWriter writer{out + PutZlibHead(out, 2)};  // the default kind of compressor
    BlockPlan plan;
    std::size_t blockStart = 0;
    auto flush = [&](std::size_t end, bool last) {
        PlanBlock(symbols, count, &plan);
        if (plan.bits <= DeflateStoredBits(end - blockStart, writer.count % 8)) {
            WriteHuffmanBlock(writer, plan, symbols, count, last);
        } else {
            PutDeflateStored(writer, data + blockStart, end - blockStart, last);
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
    return static_cast<std::size_t>(PutZlibTail(writer, data, size) - out);
}
