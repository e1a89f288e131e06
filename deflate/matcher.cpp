#include "deflate/matcher.h"

#include <algorithm>
#include <atomic>
#include <bit>
#include <cstring>
#include <exception>
#include <new>
#include <thread>
#include <vector>

#include "core/heap_block.h"
#include "core/size_math.h"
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
    // Each length's code and extra bits as one put (15 + 5 bits at most),
    // each distance's likewise (15 + 13).
    std::uint32_t lengthBits[kMaxMatch + 1];
    std::uint8_t lengthCount[kMaxMatch + 1];
    for (unsigned length = kMinMatch; length <= kMaxMatch; ++length) {
        const unsigned code = kLengths.code[length];
        const unsigned codeBits = plan.litLenLengths[257 + code];
        lengthBits[length] = plan.litLenCodes[257 + code] | ((length - kLengths.base[code]) << codeBits);
        lengthCount[length] = static_cast<std::uint8_t>(codeBits + kLengths.extra[code]);
    }
    for (std::size_t i = 0; i < count; ++i) {
        const Symbol s = symbols[i];
        if (s.litLen < 256) {
            writer.Put(plan.litLenCodes[s.litLen], plan.litLenLengths[s.litLen]);
            continue;
        }
        const unsigned length = s.litLen - 256u;
        writer.Put(lengthBits[length], lengthCount[length]);
        const unsigned distanceCode = DistanceCode(s.distance);
        const unsigned codeBits = plan.distanceLengths[distanceCode];
        writer.Put(plan.distanceCodes[distanceCode] | ((s.distance - kDistances.base[distanceCode]) << codeBits),
                   codeBits + kDistances.extra[distanceCode]);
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
// the same hash. kNoPosition ends a chain: it lies below every window's
// start, so one comparison ends a walk at the window's edge and at the
// chain's end alike.
constexpr std::uint8_t kNoPositionByte = 0x80;  // the tables are cleared to it byte by byte
constexpr auto kNoPosition = static_cast<std::int32_t>(0x80808080u);
static_assert(kNoPosition < -std::int64_t{kWindow});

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

    // Puts position p, which has 8 bytes to read, at the head of both chains.
    void InsertBoth(std::size_t p) {
        const auto at = static_cast<std::int32_t>(p);
        const std::size_t slot = p & (kWindow - 1);
        const std::uint32_t h4 = Hash4(Load32(data + p));
        chains.previous4[slot] = chains.head4[h4];
        chains.head4[h4] = at;
        const std::uint32_t h8 = Hash8(Load64(data + p));
        chains.previous8[slot] = chains.head8[h8];
        chains.head8[h8] = at;
    }

    void Insert(std::size_t p) {
        if (p + 8 <= size) {
            InsertBoth(p);
            return;
        }
        if (p + 4 > size) return;
        const std::uint32_t h4 = Hash4(Load32(data + p));
        chains.previous4[p & (kWindow - 1)] = chains.head4[h4];
        chains.head4[h4] = static_cast<std::int32_t>(p);
    }

    // Inserts the positions [from, to).
    void InsertRange(std::size_t from, std::size_t to) {
        const std::size_t both = size >= 8 ? std::min(to, size - 7) : from;
        std::size_t p = from;
        for (; p < both; ++p) InsertBoth(p);
        for (; p < to; ++p) Insert(p);
    }

    // Walks one chain from `q` for a match longer than `*best`, comparing
    // the first `keyBytes` bytes at once.
    //
    // Every position on a chain is below p (a position goes in only once it
    // has been searched from), so its link, at its slot, stays its own for
    // as long as it lies within the window: the slot is taken next by the
    // position kWindow later, which is p or beyond. A head may be older
    // than the window, and its link taken; the window's test comes first.
    template <unsigned keyBytes>
    void Walk(std::size_t p, std::int32_t q, const std::int32_t* previous, int steps, unsigned limit, unsigned* best,
              std::uint32_t* distance) const {
        const std::uint8_t* cur = data + p;
        const std::int64_t windowStart = static_cast<std::int64_t>(p) - kWindow;
        unsigned length = *best;
        std::uint32_t back = 0;
        while (q >= windowStart && steps-- > 0) {
            const std::uint8_t* m = data + q;
            const bool keyAgrees = keyBytes == 8 ? Load64(m) == Load64(cur) : Load32(m) == Load32(cur);
            if (m[length] == cur[length] && keyAgrees) {
                const unsigned found = MatchLength(cur, m, limit);
                if (found > length) {
                    length = found;
                    back = static_cast<std::uint32_t>(p - static_cast<std::size_t>(q));
                    if (found == limit) break;
                }
            }
            q = previous[static_cast<std::size_t>(q) & (kWindow - 1)];
        }
        if (back != 0) {
            *best = length;
            *distance = back;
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

// The room of one piece's blocks: each block at most its stored form (as
// below), then the empty stored block that ends a piece on a byte, and the
// bit writer's last word.
bool PieceRoom(std::size_t size, std::size_t* room) {
    std::size_t overhead = 0;
    return MulSize(MaxBlocks(size), 2 * kDeflateStoredOverhead, &overhead) &&
           AddSize(size, overhead + kDeflateStoredOverhead + 8, room);
}

// Where the pieces lie: `count` shares of the input, as even as whole bytes
// allow, each at most the piece size.
struct PieceLayout {
    const std::uint8_t* data;
    std::size_t size;
    std::size_t count;
    std::size_t Start(std::size_t k) const {
        // k * size / count without overflow: size is below 2^31, count below 2^31.
        return static_cast<std::size_t>(std::uint64_t{k} * size / count);
    }
};

bool CountPieces(std::size_t size, std::size_t pieceBytes, std::size_t* count) {
    if (pieceBytes == 0) return false;
    *count = size == 0 ? 1 : (size - 1) / pieceBytes + 1;
    return true;
}

// The whole stream's room: zlib's head and check, and every piece's room.
bool PiecesBound(std::size_t size, std::size_t pieceBytes, std::size_t* bound) {
    std::size_t count = 0;
    if (!CountPieces(size, pieceBytes, &count)) return false;
    if (count > kDeflateMatcherMaxInput) return false;
    const PieceLayout layout{nullptr, size, count};
    std::size_t total = kZlibOverhead;
    for (std::size_t k = 0; k < count; ++k) {
        std::size_t room = 0;
        if (!PieceRoom(layout.Start(k + 1) - layout.Start(k), &room) || !AddSize(total, room, &total)) return false;
    }
    *bound = total;
    return true;
}

// One worker's tables, taken once and cleared for every piece, so that a
// piece's stream does not depend on which worker made it or after what.
struct Tables {
    HeapBlock block{kChainBytes + kSymbolRoom * sizeof(Symbol)};
    bool Had() const { return block.Get() != nullptr; }
};

// Deflates the piece [start, end) of `data`, the up to kWindow bytes before
// it serving as its dictionary: its blocks, and then either the stream's
// last block mark (`last`) or an empty stored block that ends the piece on a
// byte, so that the next piece's blocks can follow it unshifted. Returns the
// piece's length at `out`.
std::size_t DeflatePiece(const std::uint8_t* data, std::size_t start, std::size_t end, bool last, Tables* tables,
                         std::uint8_t* out) {
    std::memset(tables->block.Get(), kNoPositionByte, kChainBytes);  // every chain empty
    auto* const chainWords = tables->block.As<std::int32_t>();
    Parser parser{
        data, end, {chainWords, chainWords + kHeads, chainWords + 2 * kHeads, chainWords + 2 * kHeads + kWindow}};
    auto* const symbols = reinterpret_cast<Symbol*>(tables->block.Get() + kChainBytes);
    parser.InsertRange(start > kWindow ? start - kWindow : 0, start);
    std::size_t count = 0;

    DeflateBitWriter writer{out};
    BlockPlan plan;
    std::size_t blockStart = start;
    auto flush = [&](std::size_t blockEnd, bool lastBlock) {
        PlanBlock(symbols, count, &plan);
        if (plan.bits <= DeflateStoredBits(blockEnd - blockStart, writer.count % 8)) {
            WriteHuffmanBlock(writer, plan, symbols, count, lastBlock);
        } else {
            PutDeflateStored(writer, data + blockStart, blockEnd - blockStart, lastBlock);
        }
        blockStart = blockEnd;
        count = 0;
    };
    auto match = [&](unsigned length, std::uint32_t distance) {
        symbols[count++] = {static_cast<std::uint16_t>(256 + length), static_cast<std::uint16_t>(distance)};
    };
    auto literal = [&](std::size_t p) { symbols[count++] = {data[p], 0}; };

    // Lazy evaluation: a match is put down only when the next position has
    // no longer one; otherwise a literal, and the next position's match is
    // weighed against the one after it in turn.
    std::size_t p = start;
    while (p < end) {
        std::uint32_t distance = 0;
        unsigned length = parser.Find(p, 0, &distance);
        if (length == 0) {
            literal(p);
            parser.Insert(p);
            ++p;
        } else {
            parser.Insert(p);
            std::uint32_t nextDistance = 0;
            while (length < kMaxMatch && p + 1 < end) {
                const unsigned next = parser.Find(p + 1, length, &nextDistance);
                if (next == 0) break;
                literal(p);
                ++p;
                parser.Insert(p);
                length = next;
                distance = nextDistance;
            }
            match(length, distance);
            parser.InsertRange(p + 1, p + length);
            p += length;
        }
        if (count >= kBlockSymbols && p < end) flush(p, false);
    }
    flush(end, last);
    if (!last) PutDeflateStored(writer, nullptr, 0, false);
    writer.Align();
    return static_cast<std::size_t>(writer.out - out);
}

}  // namespace

unsigned DeflateMatcherThreads(unsigned threads, std::size_t jobs) {
#if defined(__EMSCRIPTEN__) && !defined(__EMSCRIPTEN_PTHREADS__)
    threads = 1;  // a build without threads
#endif
    if (threads > kDeflateMatcherMaxThreads) threads = kDeflateMatcherMaxThreads;
    if (threads > jobs) threads = static_cast<unsigned>(jobs);
    return threads < 1 ? 1 : threads;
}

bool DeflateMatcherBound(std::size_t size, std::size_t* bound) {
    return DeflateMatcherPiecesBound(size, kDeflateMatcherPieceBytes, bound);
}

bool DeflateMatcherPiecesBound(std::size_t size, std::size_t pieceBytes, std::size_t* bound) {
    // Each block is at most its stored form. A block holds at least one byte
    // per symbol and ends after kBlockSymbols, so a piece has at most
    // MaxBlocks blocks, and stored pieces at most that plus one per
    // kDeflateMaxStored bytes: twice MaxBlocks.
    return PiecesBound(size, pieceBytes, bound);
}

std::size_t DeflateMatcher(const std::uint8_t* data, std::size_t size, std::uint8_t* out, std::size_t room,
                           unsigned threads) {
    return DeflateMatcherPieces(data, size, kDeflateMatcherPieceBytes, out, room, threads);
}

std::size_t DeflateMatcherPieces(const std::uint8_t* data, std::size_t size, std::size_t pieceBytes, std::uint8_t* out,
                                 std::size_t room, unsigned threads) {
    std::size_t bound = 0;
    std::size_t count = 0;
    if (size > kDeflateMatcherMaxInput || !DeflateMatcherPiecesBound(size, pieceBytes, &bound) || room < bound ||
        !CountPieces(size, pieceBytes, &count)) {
        return 0;
    }
    const PieceLayout layout{data, size, count};
    // Piece k is written at its own place, behind the rooms of the pieces
    // before it, and moved down behind the one before it once all are done.
    std::vector<std::size_t> at;
    std::vector<std::size_t> lengths;
    try {
        at.resize(count + 1);
        lengths.resize(count);
    } catch (const std::bad_alloc&) {
        return 0;
    }
    at[0] = PutZlibHead(out, 2);  // the default kind of compressor
    for (std::size_t k = 0; k < count; ++k) {
        std::size_t pieceRoom = 0;
        PieceRoom(layout.Start(k + 1) - layout.Start(k), &pieceRoom);  // within the bound, checked above
        at[k + 1] = at[k] + pieceRoom;
    }

    std::atomic<std::size_t> next{0};
    auto work = [&](Tables* tables) {
        for (std::size_t k = next++; k < count; k = next++) {
            lengths[k] = DeflatePiece(data, layout.Start(k), layout.Start(k + 1), k + 1 == count, tables, out + at[k]);
        }
    };
    Tables own;  // this thread's: without them nothing is made
    if (!own.Had()) return 0;
    const unsigned workers = DeflateMatcherThreads(threads, count);
    std::vector<std::thread> helpers;
    std::vector<Tables> helperTables;
    try {
        helperTables.resize(workers - 1);
        for (Tables& tables : helperTables) {
            // A helper without tables, or that cannot be started, leaves the
            // pieces to the others.
            if (tables.Had()) helpers.emplace_back(work, &tables);
        }
    } catch (const std::exception&) {
        // Fewer helpers: the others take their pieces.
    }
    work(&own);
    for (std::thread& helper : helpers) helper.join();

    std::uint8_t* end = out + at[0];
    for (std::size_t k = 0; k < count; ++k) {
        if (end != out + at[k]) std::memmove(end, out + at[k], lengths[k]);
        end += lengths[k];
    }
    return static_cast<std::size_t>(PutZlibCheck(end, data, size) - out);
}
