// Our own encoder of the two LZ stream forms, for fixtures, samples and
// benchmarks. `LzTokenWriter` makes a stream token by token, for tests that
// need exact bytes; the Encode functions compress real data as an encoder of
// this format would, with references up to the longest length and the
// farthest distance, runs of distance 1 and overlapping copies.
#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <vector>

class LzTokenWriter {
public:
    // A literal token with its bytes (3 for the pixel stream, 1 for the byte
    // stream; the writer does not check).
    void Literal(std::initializer_list<std::uint8_t> bytes);
    void Literal(const std::uint8_t* bytes, std::size_t size);
    // A back-reference with its raw fields: distance 0 to 4095, count 0 to 15.
    void Reference(unsigned distance, unsigned count);
    // The stream so far. A group's flag byte stands in front of its tokens.
    const std::vector<std::uint8_t>& Bytes() const { return bytes_; }
    std::size_t Tokens() const { return tokens_; }

private:
    void StartToken(bool literal);
    std::vector<std::uint8_t> bytes_;
    std::size_t flagOffset_ = 0;
    std::size_t tokens_ = 0;
};

// `w` followed by a back-reference, for streams written in one expression.
LzTokenWriter ThenReference(LzTokenWriter w, unsigned distance, unsigned count);

enum class LzStyle {
    LiteralsOnly,  // every unit a literal
    Compressed,    // greedy matching over the whole 4095-unit window
};

// `pixelCount` pixels of 3 bytes (blue, green, red) as a pixel LZ stream.
std::vector<std::uint8_t> EncodePixelLz(const std::uint8_t* bgr, std::size_t pixelCount, LzStyle style);

// `size` bytes as a byte LZ stream.
std::vector<std::uint8_t> EncodeByteLz(const std::uint8_t* bytes, std::size_t size, LzStyle style);
