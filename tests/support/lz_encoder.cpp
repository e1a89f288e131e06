/*
 * Turns units of 1 or 3 bytes into a token stream in which flag bytes tell literals from two-byte
 * back-references. Both public encoders pass their unit size and length range to one greedy
 * matcher, which looks up earlier positions by hash and hands each decision to the token writer.
 * The writer keeps the flag byte of the current group of eight tokens open for patching, so tokens
 * must be added in stream order.
 */
#include "tests/support/lz_encoder.h"

#include <algorithm>
#include <cstring>

// Opens a new flag byte before every eighth token and sets bits from the lowest up, 1 for a
// literal. Literal, reference, literal gives 0b101. The flag's place is kept as an index because
// the vector may move as it grows.
void LzTokenWriter::StartToken(bool literal) {
    if (tokens_ % 8 == 0) {
        flagOffset_ = bytes_.size();
        bytes_.push_back(0);
    }
    if (literal) bytes_[flagOffset_] |= static_cast<std::uint8_t>(1u << (tokens_ % 8));
    ++tokens_;
}

void LzTokenWriter::Literal(std::initializer_list<std::uint8_t> bytes) { Literal(bytes.begin(), bytes.size()); }

void LzTokenWriter::Literal(const std::uint8_t* bytes, std::size_t size) {
    StartToken(true);
    bytes_.insert(bytes_.end(), bytes, bytes + size);
}

void LzTokenWriter::Reference(unsigned distance, unsigned count) {
    StartToken(false);
    // Distance fills the upper twelve bits and count the lower four, low byte first: distance 5
    // and count 3 give 0x0053, stored as 53 00. Larger values are masked, not refused.
    unsigned token = ((distance & 0xFFFu) << 4) | (count & 0x0Fu);
    bytes_.push_back(static_cast<std::uint8_t>(token));
    bytes_.push_back(static_cast<std::uint8_t>(token >> 8));
}

LzTokenWriter ThenReference(LzTokenWriter w, unsigned distance, unsigned count) {
    w.Reference(distance, count);
    return w;
}

namespace {

struct StreamForm {
    std::size_t unit;       // source bytes per unit: 3 (pixel) or 1 (byte)
    std::size_t minLength;  // units of the shortest reference
    std::size_t maxLength;  // units of the longest reference
};

constexpr std::size_t kMaxDistance = 4095;
// Bounds the candidates tried per unit, so repetitive data does not make the search quadratic.
constexpr std::size_t kChainDepth = 48;

// Greedy matcher with hash chains: at each unit, the longest match within the
// window (the nearest among equals), else a literal.
std::vector<std::uint8_t> Encode(const std::uint8_t* data, std::size_t units, StreamForm form, LzStyle style) {
    LzTokenWriter writer;
    auto same = [&](std::size_t a, std::size_t b) {
        return std::memcmp(data + a * form.unit, data + b * form.unit, form.unit) == 0;
    };
    // Hash of the units at i and i + 1 (both forms look at two units).
    auto hash = [&](std::size_t i) {
        std::uint32_t h = 2166136261u;
        std::size_t bytes = std::min<std::size_t>(2, units - i) * form.unit;
        for (std::size_t k = 0; k < bytes; ++k) h = (h ^ data[i * form.unit + k]) * 16777619u;
        return h & 0xFFFFu;
    };
    // `head` holds the newest position for each hash and `previous` links it to older ones; -1
    // ends a chain.
    std::vector<std::int64_t> head(0x10000, -1);
    std::vector<std::int64_t> previous(units, -1);
    auto insert = [&](std::size_t i) {
        std::uint32_t h = hash(i);
        previous[i] = head[h];
        head[h] = static_cast<std::int64_t>(i);
    };

    std::size_t i = 0;
    while (i < units) {
        std::size_t bestLength = 0;
        std::size_t bestDistance = 0;
        std::size_t limit = std::min(form.maxLength, units - i);
        if (style == LzStyle::Compressed && limit >= form.minLength) {
            auto consider = [&](std::size_t from) {
                // The match may run past i and overlap itself. Five equal bytes become one literal
                // and a reference of distance 1 and length 4, stored as count 2.
                std::size_t length = 0;
                while (length < limit && same(from + length, i + length)) ++length;
                if (length > bestLength) {
                    bestLength = length;
                    bestDistance = i - from;
                }
            };
            if (i >= 1) consider(i - 1);  // runs
            std::size_t depth = 0;
            for (std::int64_t c = head[hash(i)]; c >= 0 && depth < kChainDepth; c = previous[c], ++depth) {
                // Positions only fall along a chain, so all later candidates would be too far as
                // well.
                if (i - static_cast<std::size_t>(c) > kMaxDistance) break;
                consider(static_cast<std::size_t>(c));
                if (bestLength == limit) break;
            }
        }
        if (bestLength >= form.minLength) {
            writer.Reference(static_cast<unsigned>(bestDistance), static_cast<unsigned>(bestLength - form.minLength));
            // Units inside a match are indexed too, so later matches can start there. Inserting
            // after the search keeps a unit from finding itself at distance 0.
            for (std::size_t k = 0; k < bestLength; ++k) insert(i + k);
            i += bestLength;
        } else {
            writer.Literal(data + i * form.unit, form.unit);
            insert(i);
            ++i;
        }
    }
    return writer.Bytes();
}

}  // namespace

std::vector<std::uint8_t> EncodePixelLz(const std::uint8_t* bgr, std::size_t pixelCount, LzStyle style) {
    return Encode(bgr, pixelCount, StreamForm{3, 1, 16}, style);
}

std::vector<std::uint8_t> EncodeByteLz(const std::uint8_t* bytes, std::size_t size, LzStyle style) {
    return Encode(bytes, size, StreamForm{1, 2, 17}, style);
}
