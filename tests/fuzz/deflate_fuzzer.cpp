// Fuzz target: our two deflate coders, round trip and bound. The first byte
// chooses: bit 0 the coder (0 the matcher, 1 the literal coder); bits 1 to 3
// a repeat, 2^n times the rest of the input, so that a short input becomes
// the long repetitive rows the matcher is made for and crosses its blocks
// and window (up to kMaxBytes: more takes the same paths, only slower).
//
// Each stream is written into a buffer of exactly its coder's bound, so a
// byte written past the bound is a finding under AddressSanitizer; it must
// inflate (zlib) to the input, and one byte less room than the bound must
// be refused. The literal coder's size without writing must be its length;
// the matcher's stream must be the same on one thread and on three.
#include <zlib.h>

#include <cstring>
#include <vector>

#include "deflate/literals.h"
#include "deflate/matcher.h"
#include "tests/fuzz/fuzz_support.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

constexpr std::size_t kMaxBytes = std::size_t{1} << 20;

bool InflatesTo(const std::uint8_t* stream, std::size_t length, const Bytes& expected) {
    z_stream z{};
    if (inflateInit(&z) != Z_OK) return false;
    Bytes out(expected.size() + 1);
    z.next_in = const_cast<Bytef*>(stream);
    z.avail_in = static_cast<uInt>(length);
    z.next_out = out.data();
    z.avail_out = static_cast<uInt>(out.size());
    const int status = inflate(&z, Z_FINISH);
    const bool whole = status == Z_STREAM_END && z.avail_in == 0 && z.total_out == expected.size();
    inflateEnd(&z);
    return whole && (expected.empty() || std::memcmp(out.data(), expected.data(), expected.size()) == 0);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const bool literals = (data[0] & 1) != 0;
    std::size_t repeat = std::size_t{1} << ((data[0] >> 1) & 7);
    while (repeat > 1 && (size - 1) * repeat > kMaxBytes) repeat /= 2;
    Bytes input;
    input.reserve((size - 1) * repeat);
    for (std::size_t k = 0; k < repeat; ++k) input.insert(input.end(), data + 1, data + size);

    const unsigned pieceBits = (data[0] >> 4) & 3;
    const std::size_t pieceBytes = pieceBits == 0 ? kDeflateMatcherPieceBytes : std::size_t{1} << (6 + 3 * pieceBits);
    auto matcher = [&](std::uint8_t* out, std::size_t room, unsigned threads) {
        return DeflateMatcherPieces(input.data(), input.size(), pieceBytes, out, room, threads);
    };

    std::size_t bound = 0;
    const bool bounded = literals ? DeflateLiteralsBound(input.size(), &bound)
                                  : DeflateMatcherPiecesBound(input.size(), pieceBytes, &bound);
    FuzzCheck(bounded, "no bound for a small input");
    // Exactly the bound, on the heap: a write past it is out of bounds.
    std::vector<std::uint8_t> out(bound);
    const std::size_t length = literals ? DeflateLiterals(input.data(), input.size(), out.data(), out.size())
                                        : matcher(out.data(), out.size(), 1);
    FuzzCheck(length != 0, "the coder refused the room of its own bound");
    FuzzCheck(length <= bound, "the stream is longer than the bound");
    FuzzCheck(InflatesTo(out.data(), length, input), "the stream does not inflate to its input");
    if (literals) {
        FuzzCheck(DeflateLiteralsSize(input.data(), input.size()) == length,
                  "the literal coder's size differs from its stream");
    } else {
        std::vector<std::uint8_t> threaded(bound);
        FuzzCheck(matcher(threaded.data(), bound, 3) == length && std::memcmp(threaded.data(), out.data(), length) == 0,
                  "the matcher's stream depends on its threads");
    }

    // Room one byte short of the bound is refused without a write.
    std::vector<std::uint8_t> shortRoom(bound - 1);
    const std::size_t refused = literals ? DeflateLiterals(input.data(), input.size(), shortRoom.data(), bound - 1)
                                         : matcher(shortRoom.data(), bound - 1, 1);
    FuzzCheck(refused == 0, "a coder took less room than its bound");
    return 0;
}
