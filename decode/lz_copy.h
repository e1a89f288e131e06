// The back-reference copy shared by both LZ streams.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

// Copies `length` bytes to `out` from `distance` bytes before it, forward, as
// if byte by byte: where the ranges overlap, the copy repeats the last
// `distance` bytes. The caller has checked 1 <= distance <= bytes before
// `out`, and that `length` bytes fit behind it.
inline void CopyBackReference(std::uint8_t* out, std::size_t distance, std::size_t length) {
    const std::uint8_t* from = out - distance;
    if (distance >= length) {
        std::memcpy(out, from, length);
        return;
    }
    if (distance == 1) {
        std::memset(out, from[0], length);
        return;
    }
    // Each chunk of `distance` bytes reads only bytes that are already final.
    while (length > distance) {
        std::memcpy(out, from, distance);
        out += distance;
        from += distance;
        length -= distance;
    }
    std::memcpy(out, from, length);
}
