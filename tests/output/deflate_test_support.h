// What the tests of our two deflate coders share: inputs of noise, a
// generator for random rounds, and zlib's inflating to check a stream.
#pragma once

#include <zlib.h>

#include <cstddef>
#include <cstdint>
#include <vector>

using Bytes = std::vector<std::uint8_t>;

// xorshift32.
struct XorShift {
    std::uint32_t state;
    std::uint32_t operator()() {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        return state;
    }
};

// Bytes of xorshift32: no value commoner than another, so a coder stores them.
inline Bytes Noise(std::size_t count, std::uint32_t state) {
    XorShift next{state};
    Bytes bytes(count);
    for (std::uint8_t& byte : bytes) byte = static_cast<std::uint8_t>(next() >> 24);
    return bytes;
}

// The zlib stream inflated, expecting `size` bytes; `status` is zlib's answer.
inline Bytes Inflated(const Bytes& stream, std::size_t size, int* status) {
    Bytes out(size + 1);
    uLongf length = static_cast<uLongf>(out.size());
    *status = uncompress(out.data(), &length, stream.data(), static_cast<uLong>(stream.size()));
    out.resize(length);
    return out;
}
