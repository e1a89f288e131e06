// A zlib stream (RFC 1950 around RFC 1951) that codes every byte as a
// literal: dynamic Huffman blocks, one code per block made from the block's
// own byte counts, and no string matching at all.
//
// Why: filtered rows of a photograph or of painted art with grain are small
// differences scattered without repeats. A string matcher finds only short
// matches there, which cost about what the literals would and blur the
// literals' statistics, and searching for them is nearly all of a
// compressor's time. On such rows a literal code alone is as small as zlib's
// slowest level and far faster; on rows of flat colour and exact repeats it
// is far larger, and a matcher is needed. DeflateLiteralsSize tells which
// way a sample goes without writing anything.
#pragma once

#include <cstddef>
#include <cstdint>

// The bytes of one block: small enough that a block follows the picture's
// parts of different kinds, large enough that its code's description
// (at most about 300 bytes, mostly far less) costs little.
inline constexpr std::size_t kDeflateLiteralsBlock = std::size_t{64} << 10;

// The room DeflateLiterals may need for `size` bytes; false when that does
// not fit a size_t.
bool DeflateLiteralsBound(std::size_t size, std::size_t* bound);

// Writes the zlib stream of the `size` bytes at `data` to `out`, which has
// `room` bytes; returns the stream's length, or 0 when `room` is short of
// DeflateLiteralsBound. A block whose code would be
// longer than the bytes themselves is stored instead.
std::size_t DeflateLiterals(const std::uint8_t* data, std::size_t size, std::uint8_t* out, std::size_t room);

// The length DeflateLiterals would give, worked out from the byte counts
// alone.
std::size_t DeflateLiteralsSize(const std::uint8_t* data, std::size_t size);
