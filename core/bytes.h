// The one way g00kit reads untrusted bytes: a view that knows its length and
// answers a read past its end with failure, never with a made-up value.
// Multi-byte values of the source format are little-endian; they are put
// together from single bytes, so alignment and host order never matter.
#pragma once

#include <cstddef>
#include <cstdint>

struct ByteView {
    const std::uint8_t* data = nullptr;
    std::size_t size = 0;
};

// True when `length` bytes at `offset` lie inside the view (overflow-safe).
inline bool HasBytes(ByteView view, std::size_t offset, std::size_t length) {
    return offset <= view.size && length <= view.size - offset;
}

inline bool ReadU8(ByteView view, std::size_t offset, std::uint8_t* value) {
    if (!HasBytes(view, offset, 1)) return false;
    *value = view.data[offset];
    return true;
}

inline bool ReadU16(ByteView view, std::size_t offset, std::uint16_t* value) {
    if (!HasBytes(view, offset, 2)) return false;
    const std::uint8_t* p = view.data + offset;
    *value = static_cast<std::uint16_t>(p[0] | (p[1] << 8));
    return true;
}

inline bool ReadU32(ByteView view, std::size_t offset, std::uint32_t* value) {
    if (!HasBytes(view, offset, 4)) return false;
    const std::uint8_t* p = view.data + offset;
    *value = static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
             (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
    return true;
}

// The `length` bytes at `offset`, or false when they do not all lie inside.
inline bool SubView(ByteView view, std::size_t offset, std::size_t length, ByteView* part) {
    if (!HasBytes(view, offset, length)) return false;
    *part = ByteView{view.data + offset, length};
    return true;
}

// Everything from `offset` to the end (empty when offset is at or past it).
inline ByteView TailFrom(ByteView view, std::size_t offset) {
    if (offset >= view.size) return ByteView{view.data + view.size, 0};
    return ByteView{view.data + offset, view.size - offset};
}
