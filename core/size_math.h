// Overflow-safe size arithmetic for sizes taken from untrusted headers.
#pragma once

#include <cstddef>
#include <cstdint>
#include <limits>

// GCC and Clang check in one instruction; other compilers (MSVC) get the
// plain comparison, which gives the same answers.
#if defined(__has_builtin)
#if __has_builtin(__builtin_mul_overflow) && __has_builtin(__builtin_add_overflow)
#define G00KIT_HAVE_OVERFLOW_BUILTINS 1
#endif
#endif

// The portable forms, also built where the built-ins exist so that tests
// hold them to the same answers.
inline bool PortableMulSize(std::size_t a, std::size_t b, std::size_t* product) {
    if (b != 0 && a > std::numeric_limits<std::size_t>::max() / b) return false;
    *product = a * b;
    return true;
}

inline bool PortableAddSize(std::size_t a, std::size_t b, std::size_t* sum) {
    if (a > std::numeric_limits<std::size_t>::max() - b) return false;
    *sum = a + b;
    return true;
}

// a * b, or false when it does not fit.
inline bool MulSize(std::size_t a, std::size_t b, std::size_t* product) {
#if defined(G00KIT_HAVE_OVERFLOW_BUILTINS)
    return !__builtin_mul_overflow(a, b, product);
#else
    return PortableMulSize(a, b, product);
#endif
}

// a + b, or false when it does not fit.
inline bool AddSize(std::size_t a, std::size_t b, std::size_t* sum) {
#if defined(G00KIT_HAVE_OVERFLOW_BUILTINS)
    return !__builtin_add_overflow(a, b, sum);
#else
    return PortableAddSize(a, b, sum);
#endif
}

// The decoded image's size is a signed 32-bit bit count (32 × width × height),
// so a picture must have fewer than 2^26 pixels.
inline constexpr std::uint64_t kMaxPixels = (std::uint64_t{1} << 26) - 1;

inline bool PixelCountFits(std::uint64_t width, std::uint64_t height) {
    return height == 0 || width <= kMaxPixels / height;
}
