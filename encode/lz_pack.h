// The writers of the two LZ stream forms (the forms are described in
// decode/lz.h): what the decoders unpack, these pack.
//
// A literal costs its flag bit and its bytes (25 bits for a pixel, 9 for a
// byte); a back-reference costs its flag bit and 2 bytes (17 bits) whatever
// its length (1 to 16 pixels, 2 to 17 bytes) and distance (1 to 4095 units).
// Since every reference costs the same, the best parse only needs, at each
// position, the longest match that the window holds: any shorter length
// with the same distance is a match too.
//
//   Optimal  the fewest bits over every token sequence the format allows,
//            and so the fewest stream bytes (a stream's bytes are its bits
//            over 8, rounded up): a shortest path over the positions, with
//            a literal and every reference length up to the longest match
//            as its edges. The longest match at each position is the
//            longest the whole window holds, found through binary trees of
//            the window's positions (see MatchTree in lz_pack.cpp).
//   Greedy   the longest match at each position, else a literal (--fast),
//            found through hash chains over the window, the most recent
//            candidate first and cut after a few candidates; a run is found
//            at once, since its distance-1 candidate comes first.
//
// The streams end exactly at the unpacked size: no token reaches past it
// (but see PackPixelLz's stop).
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

enum class LzParse { Optimal, Greedy };

// The pixel LZ stream of `pixelCount` pixels of 4 bytes each (blue, green,
// red, then a fourth byte that the stream cannot hold and that is ignored).
// With a `stop` below pixelCount, the stream is for an unpacked size that
// the last token passes: decoding ends with the first token that reaches
// `stop` pixels, so no token may end from there up to the end, and the last
// one must be a reference that reaches pixelCount from before `stop` (as the
// original of an updated source has it). When no such parse exists the
// stream is made without the stop.
std::vector<std::uint8_t> PackPixelLz(const std::uint8_t* pixels, std::size_t pixelCount, LzParse parse,
                                      std::size_t stop = SIZE_MAX);

// The byte LZ stream of `size` bytes.
std::vector<std::uint8_t> PackByteLz(const std::uint8_t* bytes, std::size_t size, LzParse parse);
