// A zlib stream (RFC 1950 around RFC 1951) of string matches and literals in
// dynamic Huffman blocks, made for the filtered rows of pictures of flat
// colour: a lazy parse over two hash chains, one on the next 8 bytes and one
// on the next 4.
//
// Why: in such rows most positions start with the same few bytes (a run of
// zeros, one pixel's difference repeated), so a chain keyed on 4 bytes is
// crowded with positions that share those 4 bytes and little more, and a
// short walk along it never reaches the one place where the following bytes
// match too. A compressor must then walk hundreds of steps, as zlib's
// slowest level does, to find the long matches these pictures are made of.
// Keyed on 8 bytes, the chain holds only positions that already agree on 8,
// and a walk of a few dozen steps finds most of the long matches those deep
// walks find; the 4-byte chain, walked a few steps, keeps the short matches.
// Measured on the filtered rows of four flat pictures of 640 x 480 to
// 2048 x 2048, the PNG files came to 1.00 to 1.05 times the bytes of the
// desktop tool's (zlib's level 9 after all five filters), in about the time
// of libdeflate's level 7, whose files came to 1.05 to 1.09 times.
#pragma once

#include <cstddef>
#include <cstdint>

// The largest input DeflateMatcher takes: positions are held in 32 bits.
inline constexpr std::size_t kDeflateMatcherMaxInput = std::size_t{0x7FFFFFFF};

// The most DeflateMatcher takes from the process heap for its tables (the
// hash chains and one block's symbols), whatever the input's size.
inline constexpr std::size_t kDeflateMatcherTableBytes = std::size_t{1} << 20;

// The room DeflateMatcher may need for `size` bytes; false when that does
// not fit a size_t.
bool DeflateMatcherBound(std::size_t size, std::size_t* bound);

// Writes the zlib stream of the `size` bytes at `data` to `out`, which has
// `room` bytes; returns the stream's length, or 0 when `room` is short of
// the bound, `size` is above kDeflateMatcherMaxInput or the matcher's tables
// could not be had. A block whose code would be longer than
// its bytes is stored instead.
std::size_t DeflateMatcher(const std::uint8_t* data, std::size_t size, std::uint8_t* out, std::size_t room);
