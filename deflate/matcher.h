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

// A longer input is cut into pieces, each deflated on its own, the 32 KiB
// before it serving as its dictionary (so that its matches may reach back
// into the piece before), and the pieces' blocks are joined into one stream
// at byte boundaries (an empty stored block ends every piece but the last).
// The pieces can then be made on several threads at once. Where they are
// cut depends on the input's size alone, never on the threads: the stream
// is the same byte for byte on any number of them, and an input of one
// piece gives the stream the matcher gives without pieces. A piece costs
// its stream a block end and 5 bytes, about 1 in 1000 of a picture's.
inline constexpr std::size_t kDeflateMatcherPieceBytes = std::size_t{512} << 10;

// The most threads DeflateMatcher works on; each takes tables of its own.
inline constexpr unsigned kDeflateMatcherMaxThreads = 4;

// The threads that `jobs` jobs of at most one thread each may take, of the
// `threads` asked: at most kDeflateMatcherMaxThreads and `jobs`, one where
// the build has no threads, and never none. DeflateMatcher takes this many
// for its pieces; the PNG filter trials take as many for their bands.
unsigned DeflateMatcherThreads(unsigned threads, std::size_t jobs);

// The largest input DeflateMatcher takes: positions are held in 32 bits.
inline constexpr std::size_t kDeflateMatcherMaxInput = std::size_t{0x7FFFFFFF};

// The most DeflateMatcher takes from the process heap for the tables of one
// thread (the hash chains and one block's symbols), whatever the input's
// size; besides them, two words for each piece.
inline constexpr std::size_t kDeflateMatcherTableBytes = std::size_t{1} << 20;

// The room DeflateMatcher may need for `size` bytes; false when that does
// not fit a size_t.
bool DeflateMatcherBound(std::size_t size, std::size_t* bound);

// Writes the zlib stream of the `size` bytes at `data` to `out`, which has
// `room` bytes, on up to `threads` threads (this one among them; at most
// kDeflateMatcherMaxThreads, and one where the build has none); returns the
// stream's length, or 0 when `room` is short of the bound, `size` is above
// kDeflateMatcherMaxInput or this thread's tables could not be had. A block
// whose code would be longer than its bytes is stored instead.
std::size_t DeflateMatcher(const std::uint8_t* data, std::size_t size, std::uint8_t* out, std::size_t room,
                           unsigned threads = 1);

// The same with pieces of at most `pieceBytes` (not 0) in place of
// kDeflateMatcherPieceBytes: for tests, which need small inputs of many
// pieces.
bool DeflateMatcherPiecesBound(std::size_t size, std::size_t pieceBytes, std::size_t* bound);
std::size_t DeflateMatcherPieces(const std::uint8_t* data, std::size_t size, std::size_t pieceBytes, std::uint8_t* out,
                                 std::size_t room, unsigned threads);
