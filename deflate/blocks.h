// The pieces of a deflate stream (RFC 1951) in a zlib wrapper (RFC 1950)
// that our two coders share (literals.h, matcher.h): the
// bit order, length-limited Huffman codes, a dynamic block's head (its two
// tables' code lengths, run-coded, in a code of their own), stored blocks,
// and the zlib head and check.
#pragma once

#include <cstddef>
#include <cstdint>

inline constexpr unsigned kDeflateMaxCodeBits = 15;  // a literal/length or distance code
inline constexpr int kDeflateLitLenSymbols = 286;    // literals, the end of block (256), 29 lengths
inline constexpr int kDeflateDistanceSymbols = 30;
inline constexpr int kDeflateEndOfBlock = 256;
inline constexpr std::size_t kDeflateMaxStored = 65535;   // the bytes of one stored block at most
inline constexpr std::size_t kDeflateStoredOverhead = 6;  // 3 bits, up to 7 of padding, 4 bytes of lengths
inline constexpr std::size_t kZlibOverhead = 2 + 4;       // the head and the Adler-32 check

// Huffman code lengths of at most `limit` bits (at most
// kDeflateLitLenSymbols symbols) for the counts, 0 for a symbol of count 0.
// Where fewer than two counts are nonzero, unused symbols are given codes
// beside them: decoders take only complete codes.
void DeflateCodeLengths(const std::uint32_t* counts, int symbols, unsigned limit, std::uint8_t* lengths);

// The canonical codes of the lengths, bit-reversed, as the stream sends a
// code's first bit first.
void DeflateCodes(const std::uint8_t* lengths, int symbols, std::uint16_t* codes);

// Bits into bytes, least significant first, at most 32 at a time. The caller
// has made sure of the room.
struct DeflateBitWriter {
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
    void Align();
};

// A dynamic block's head: its tables' code lengths as the head sends them
// (a run of one length as 16, the last length 3 to 6 more times; runs of
// zeros as 17, 3 to 10, or 18, 11 to 138), and the code of those symbols.
struct DeflateHead {
    struct Run {
        std::uint8_t symbol;
        std::uint8_t extra;
    };
    Run runs[kDeflateLitLenSymbols + kDeflateDistanceSymbols];
    int runCount;
    int litLenCount;    // the literal/length lengths sent, 257 to 286
    int distanceCount;  // the distance lengths sent, 1 to 30
    std::uint8_t lengthLengths[19];
    std::uint16_t lengthCodes[19];
    int lengthCodeCount;  // the code-length code's lengths sent, 4 to 19
    std::uint64_t bits;   // the head's bits, the block's 3 first ones included
};

// The head for the two tables' lengths; trailing unused codes are left out.
void PlanDeflateHead(const std::uint8_t* litLenLengths, const std::uint8_t* distanceLengths, DeflateHead* head);

// Puts the head of a dynamic block, the last of the stream if `last`.
void PutDeflateHead(DeflateBitWriter& writer, const DeflateHead& head, bool last);

// The bits of `size` bytes as stored blocks (pieces of kDeflateMaxStored at
// most) from `position` bits into a byte.
std::uint64_t DeflateStoredBits(std::size_t size, unsigned position);

// Puts `size` bytes as stored blocks, the last of the stream if `last`.
void PutDeflateStored(DeflateBitWriter& writer, const std::uint8_t* data, std::size_t size, bool last);

// The room a zlib stream of `size` bytes may need whose blocks are each no
// longer than their stored form and come to at most 2 x `blocks` stored
// pieces; false when that does not fit a size_t.
bool DeflateStreamBound(std::size_t size, std::size_t blocks, std::size_t* bound);

// Puts zlib's head (`levelBits`: the FLEVEL field, 0 fastest to 3 slowest)
// at `out`; returns 2.
std::size_t PutZlibHead(std::uint8_t* out, unsigned levelBits);

// Ends the stream: the writer's last bits, then the Adler-32 of the `size`
// bytes at `data`. Returns where the stream ends.
std::uint8_t* PutZlibTail(DeflateBitWriter& writer, const std::uint8_t* data, std::size_t size);

// The Adler-32 of the `size` bytes at `data`, at `out` (a stream whose
// blocks end on a byte); returns where the stream ends.
std::uint8_t* PutZlibCheck(std::uint8_t* out, const std::uint8_t* data, std::size_t size);
