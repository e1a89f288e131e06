// Overflow-safe size arithmetic for sizes taken from untrusted headers.
#pragma once

#include <cstddef>
#include <cstdint>

// a * b, or false when it does not fit.
inline bool MulSize(std::size_t a, std::size_t b, std::size_t* product) {
    return !__builtin_mul_overflow(a, b, product);
}

// a + b, or false when it does not fit.
inline bool AddSize(std::size_t a, std::size_t b, std::size_t* sum) { return !__builtin_add_overflow(a, b, sum); }

// The decoded image's size is a signed 32-bit bit count (32 × width × height),
// so a picture must have fewer than 2^26 pixels.
inline constexpr std::uint64_t kMaxPixels = (std::uint64_t{1} << 26) - 1;

inline bool PixelCountFits(std::uint64_t width, std::uint64_t height) {
    return height == 0 || width <= kMaxPixels / height;
}
