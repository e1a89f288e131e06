// A block of the process heap that its holder owns: taken in the constructor,
// given back when the holder goes out of scope, on every path (a fault that
// unwinds through a decoder included). A block can be moved to a new holder,
// which then owns it; the old one is left empty.
#pragma once

#include <cstddef>
#include <cstdint>
#include <utility>

#include "platform/win32.h"

class HeapBlock {
public:
    HeapBlock() = default;  // empty: holds nothing
    // Takes `bytes` bytes with HeapAlloc's `flags` (by default none: the bytes
    // are not zeroed); check with `Get()`.
    explicit HeapBlock(std::size_t bytes, DWORD flags = 0) : block_(HeapAlloc(GetProcessHeap(), flags, bytes)) {}
    ~HeapBlock() { HeapFree(GetProcessHeap(), 0, block_); }
    HeapBlock(const HeapBlock&) = delete;
    HeapBlock& operator=(const HeapBlock&) = delete;
    HeapBlock(HeapBlock&& other) noexcept : block_(std::exchange(other.block_, nullptr)) {}
    HeapBlock& operator=(HeapBlock&& other) noexcept {
        if (this != &other) {
            HeapFree(GetProcessHeap(), 0, block_);
            block_ = std::exchange(other.block_, nullptr);
        }
        return *this;
    }

    // The block, or null when it could not be had (or the holder is empty).
    std::uint8_t* Get() const { return static_cast<std::uint8_t*>(block_); }
    template <typename T>
    T* As() const {
        return static_cast<T*>(block_);
    }

private:
    void* block_ = nullptr;
};
