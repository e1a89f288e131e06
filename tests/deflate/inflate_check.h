// What the tests of our two deflate coders share: inputs of noise, a
// generator for random rounds, and zlib's inflating to check a stream.
#pragma once

#include <gtest/gtest.h>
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

// Whether zlib inflates `stream` to exactly `data`.
inline ::testing::AssertionResult InflatesTo(const Bytes& stream, const Bytes& data) {
    Bytes out(data.size() + 1);
    uLongf length = static_cast<uLongf>(out.size());
    const int status = uncompress(out.data(), &length, stream.data(), static_cast<uLong>(stream.size()));
    if (status != Z_OK) return ::testing::AssertionFailure() << "zlib's answer is " << status;
    out.resize(length);
    if (out != data) {
        return ::testing::AssertionFailure() << "it inflates to " << out.size() << " other bytes, not " << data.size();
    }
    return ::testing::AssertionSuccess();
}
