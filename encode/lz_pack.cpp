#include "encode/lz_pack.h"

#include <algorithm>
#include <cstring>
#include <limits>

namespace {

constexpr std::size_t kWindow = 4095;  // the farthest distance, in units
constexpr std::size_t kRing = 4096;    // chain links kept: one window
constexpr std::size_t kHashBits = 16;
constexpr std::uint32_t kNone = std::numeric_limits<std::uint32_t>::max();

// The candidates the greedy search tries at one position before it gives up:
// on real art 64 give no source larger than a search of the whole window
// would (16 left paletted ones up to 4% larger), at two thirds of the speed.
constexpr unsigned kGreedyDepth = 64;

// The two forms as the packer sees them: units of one symbol each (a pixel's
// 24 bits, or a byte), the shortest and longest reference in units, and the
// bits a literal takes with its flag bit.
struct PixelForm {
    static constexpr std::size_t kShortest = 1;
    static constexpr std::size_t kLongest = 16;
    static constexpr std::uint32_t kLiteralBits = 25;
    // A pixel's 24 bits, compared as one value; the fourth byte drops out.
    using Symbol = std::uint32_t;
    static const Symbol* Symbols(const std::uint8_t* units, std::size_t count, std::vector<Symbol>* store) {
        store->resize(count);
        for (std::size_t i = 0; i < count; ++i) {
            const std::uint8_t* p = units + i * 4;
            (*store)[i] = std::uint32_t{p[0]} | (std::uint32_t{p[1]} << 8) | (std::uint32_t{p[2]} << 16);
        }
        return store->data();
    }
    static void Literal(std::vector<std::uint8_t>* out, const std::uint8_t* units, std::size_t i) {
        const std::uint8_t* p = units + i * 4;
        out->insert(out->end(), p, p + 3);
    }
    // The hash of the shortest reference's units at i (one pixel).
    static std::uint32_t Key(const Symbol* symbols, std::size_t i) {
        return (symbols[i] * 2654435761u) >> (32 - kHashBits);
    }
};

struct ByteForm {
    static constexpr std::size_t kShortest = 2;
    static constexpr std::size_t kLongest = 17;
    static constexpr std::uint32_t kLiteralBits = 9;
    // The bytes themselves.
    using Symbol = std::uint8_t;
    static const Symbol* Symbols(const std::uint8_t* units, std::size_t, std::vector<Symbol>*) { return units; }
    static void Literal(std::vector<std::uint8_t>* out, const std::uint8_t* units, std::size_t i) {
        out->push_back(units[i]);
    }
    // Two bytes fill the 16-bit table exactly: a chain holds only true pairs.
    static std::uint32_t Key(const Symbol* symbols, std::size_t i) {
        return std::uint32_t{symbols[i]} | (std::uint32_t{symbols[i + 1]} << 8);
    }
};

constexpr std::uint32_t kReferenceBits = 17;

struct Match {
    std::uint32_t length = 0;  // units; 0 when no match of the shortest length
    std::uint32_t distance = 0;
};

// Hash chains over the window for the greedy parse: `head` holds the latest
// position of each key, `link` the position before it with the same key, for
// the last kRing positions. Positions go in one by one, in order.
template <typename Form>
class MatchFinder {
public:
    using Symbol = typename Form::Symbol;
    MatchFinder(const Symbol* symbols, std::size_t count, unsigned depth)
        : symbols_(symbols), count_(count), depth_(depth), head_(std::size_t{1} << kHashBits, kNone), link_(kRing) {}

    // The longest match at `pos` among the candidates tried, then `pos` goes
    // into the chains.
    Match FindAndInsert(std::size_t pos) {
        Match best;
        if (count_ - pos < Form::kShortest) return best;
        std::uint32_t key = Form::Key(symbols_, pos);
        std::size_t limit = std::min(Form::kLongest, count_ - pos);
        std::uint32_t candidate = head_[key];
        for (unsigned tried = 0; candidate != kNone && tried < depth_; ++tried) {
            std::size_t distance = pos - candidate;
            if (distance > kWindow) break;
            std::size_t length = 0;
            while (length < limit && symbols_[candidate + length] == symbols_[pos + length]) ++length;
            if (length > best.length && length >= Form::kShortest) {
                best.length = static_cast<std::uint32_t>(length);
                best.distance = static_cast<std::uint32_t>(distance);
                if (length == limit) break;
            }
            std::uint32_t next = link_[candidate % kRing];
            if (next == kNone || next >= candidate) break;
            candidate = next;
        }
        link_[pos % kRing] = head_[key];
        head_[key] = static_cast<std::uint32_t>(pos);
        return best;
    }

    // Puts `pos` into the chains without a search (inside a greedy match).
    void Insert(std::size_t pos) {
        if (count_ - pos < Form::kShortest) return;
        std::uint32_t key = Form::Key(symbols_, pos);
        link_[pos % kRing] = head_[key];
        head_[key] = static_cast<std::uint32_t>(pos);
    }

private:
    const Symbol* symbols_;
    std::size_t count_;
    unsigned depth_;
    std::vector<std::uint32_t> head_;
    std::vector<std::uint32_t> link_;
};

// Binary trees over the window for the optimal parse, one per key: every
// position in the window is a node, ordered by the units that follow it
// (compared up to the longest reference's length), the newest position at
// the root and older ones below it. Inserting a position walks down from
// the root, splitting the tree into what sorts below and above the new
// position, which becomes the root; the walk passes both neighbours of the
// new position in that order, and the longest match of all lies with one of
// them, so the match found is the longest the window holds, whatever the
// data. A position older than the window ends the walk: everything below it
// is older still. A node equal to the new position over the longest length
// is replaced by it (the nearer copy serves every later search as well).
//
// Near the end the length compared shrinks with the units left; an order by
// fewer units is coarser than one by more, so the trees stay sorted for
// every later, shorter search.
template <typename Form>
class MatchTree {
public:
    using Symbol = typename Form::Symbol;
    MatchTree(const Symbol* symbols, std::size_t count)
        : symbols_(symbols), count_(count), head_(std::size_t{1} << kHashBits, kNone), children_(2 * kRing, kNone) {}

    Match FindAndInsert(std::size_t pos) {
        Match best;
        if (count_ - pos < Form::kShortest) return best;
        std::size_t limit = std::min(Form::kLongest, count_ - pos);
        std::uint32_t key = Form::Key(symbols_, pos);
        std::uint32_t candidate = head_[key];
        head_[key] = static_cast<std::uint32_t>(pos);
        // The child slots still to fill: below (smaller) and above (larger)
        // the new node, and what the candidates on each side share with it.
        std::uint32_t* below = &children_[2 * (pos % kRing)];
        std::uint32_t* above = below + 1;
        std::size_t belowLength = 0;
        std::size_t aboveLength = 0;
        const Symbol* here = symbols_ + pos;
        for (;;) {
            if (candidate == kNone || pos - candidate > kWindow) {
                *below = kNone;
                *above = kNone;
                return best;
            }
            std::uint32_t* pair = &children_[2 * (candidate % kRing)];
            const Symbol* there = symbols_ + candidate;
            // Everything between the two bounds shares the shorter of their
            // lengths with the new position.
            std::size_t length = std::min(belowLength, aboveLength);
            while (length < limit && there[length] == here[length]) ++length;
            if (length > best.length && length >= Form::kShortest) {
                best.length = static_cast<std::uint32_t>(length);
                best.distance = static_cast<std::uint32_t>(pos - candidate);
            }
            if (length == limit) {
                *below = pair[0];
                *above = pair[1];
                return best;
            }
            if (there[length] < here[length]) {
                *below = candidate;
                below = pair + 1;
                candidate = *below;
                belowLength = length;
            } else {
                *above = candidate;
                above = pair;
                candidate = *above;
                aboveLength = length;
            }
        }
    }

private:
    const Symbol* symbols_;
    std::size_t count_;
    std::vector<std::uint32_t> head_;
    std::vector<std::uint32_t> children_;  // per ring slot: the node below, the node above
};

// Tokens behind their flag bytes: bit 0 of a group's flag byte belongs to its
// first token; 1 marks a literal.
class TokenOutput {
public:
    explicit TokenOutput(std::vector<std::uint8_t>* out) : out_(out) {}
    void Literal() { Flag(true); }
    void Reference(std::uint32_t distance, std::uint32_t length, std::size_t shortest) {
        Flag(false);
        auto t = static_cast<std::uint32_t>((distance << 4) | (length - shortest));
        out_->push_back(static_cast<std::uint8_t>(t & 0xFF));
        out_->push_back(static_cast<std::uint8_t>(t >> 8));
    }

private:
    void Flag(bool literal) {
        if (bit_ == 8) {
            flagAt_ = out_->size();
            out_->push_back(0);
            bit_ = 0;
        }
        if (literal) (*out_)[flagAt_] = static_cast<std::uint8_t>((*out_)[flagAt_] | (1u << bit_));
        ++bit_;
    }
    std::vector<std::uint8_t>* out_;
    std::size_t flagAt_ = 0;
    unsigned bit_ = 8;
};

// The shortest path over the positions: bits[j] is the fewest bits that
// produce the first j units; step[j] says how the last token of that path
// reached j (length 0 for a literal) and from which distance. The matches
// come from `finder`, one per position in order; with the longest match of
// the whole window at each position the path is the optimum itself. Empty
// when the stop leaves no parse.
template <typename Form, typename Finder>
std::vector<std::uint8_t> ShortestPath(const std::uint8_t* units, std::size_t count, std::size_t stop, Finder* finder) {
    std::vector<std::uint8_t> out;
    TokenOutput tokens(&out);
    constexpr std::uint32_t kUnreached = std::numeric_limits<std::uint32_t>::max();
    std::vector<std::uint32_t> bits(count + 1, kUnreached);
    std::vector<std::uint8_t> stepLength(count + 1, 0);
    std::vector<std::uint16_t> stepDistance(count + 1, 0);
    bits[0] = 0;
    // No token may end from `stop` up to the end: decoding would end there.
    auto mayEnd = [stop, count](std::size_t end) { return end < stop || end == count; };
    for (std::size_t pos = 0; pos < count; ++pos) {
        Match match = finder->FindAndInsert(pos);
        std::uint32_t here = bits[pos];
        if (here == kUnreached) continue;
        if (mayEnd(pos + 1) && here + Form::kLiteralBits < bits[pos + 1]) {
            bits[pos + 1] = here + Form::kLiteralBits;
            stepLength[pos + 1] = 0;
        }
        std::uint32_t viaReference = here + kReferenceBits;
        for (std::size_t length = Form::kShortest; length <= match.length; ++length) {
            if (mayEnd(pos + length) && viaReference < bits[pos + length]) {
                bits[pos + length] = viaReference;
                stepLength[pos + length] = static_cast<std::uint8_t>(length);
                stepDistance[pos + length] = static_cast<std::uint16_t>(match.distance);
            }
        }
    }
    if (bits[count] == kUnreached) return out;

    // Walk the path back from the end, noting at each token's start where
    // it ends (in `bits`, which the search no longer needs), then write the
    // tokens forward.
    out.reserve(bits[count] / 8 + 16);
    for (std::size_t end = count; end > 0;) {
        std::size_t start = end - std::max<std::size_t>(stepLength[end], 1);
        bits[start] = static_cast<std::uint32_t>(end);
        end = start;
    }
    for (std::size_t pos = 0; pos < count;) {
        std::size_t end = bits[pos];
        std::uint32_t length = stepLength[end];
        if (length == 0) {
            tokens.Literal();
            Form::Literal(&out, units, pos);
        } else {
            tokens.Reference(stepDistance[end], length, Form::kShortest);
        }
        pos = end;
    }
    return out;
}

template <typename Form>
std::vector<std::uint8_t> Pack(const std::uint8_t* units, std::size_t count, std::size_t stop, LzParse parse) {
    if (count == 0) return {};
    std::vector<typename Form::Symbol> store;
    const typename Form::Symbol* symbols = Form::Symbols(units, count, &store);
    std::vector<std::uint8_t> out;
    // A stop before the end leaves only a few parse shapes, which the
    // greedy loop does not look for; the shortest path over the greedy
    // search's matches finds one.
    if (parse == LzParse::Greedy && stop >= count) {
        MatchFinder<Form> finder(symbols, count, kGreedyDepth);
        TokenOutput tokens(&out);
        out.reserve(count / 2 + 16);
        std::size_t pos = 0;
        while (pos < count) {
            Match match = finder.FindAndInsert(pos);
            if (match.length == 0) {
                tokens.Literal();
                Form::Literal(&out, units, pos);
                ++pos;
                continue;
            }
            tokens.Reference(match.distance, match.length, Form::kShortest);
            for (std::size_t k = 1; k < match.length; ++k) finder.Insert(pos + k);
            pos += match.length;
        }
    } else if (parse == LzParse::Greedy) {
        MatchFinder<Form> finder(symbols, count, kGreedyDepth);
        out = ShortestPath<Form>(units, count, stop, &finder);
    } else {
        MatchTree<Form> finder(symbols, count);
        out = ShortestPath<Form>(units, count, stop, &finder);
    }
    // No parse keeps every unit: the stop cannot be honoured.
    if (out.empty() && stop < count) return Pack<Form>(units, count, count, parse);
    return out;
}

}  // namespace

std::vector<std::uint8_t> PackPixelLz(const std::uint8_t* pixels, std::size_t pixelCount, LzParse parse,
                                      std::size_t stop) {
    return Pack<PixelForm>(pixels, pixelCount, std::min(stop, pixelCount), parse);
}

std::vector<std::uint8_t> PackByteLz(const std::uint8_t* bytes, std::size_t size, LzParse parse) {
    return Pack<ByteForm>(bytes, size, size, parse);
}
