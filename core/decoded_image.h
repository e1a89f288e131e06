// The decoded image: what every decoder produces and every writer reads.
//
// A BITMAPINFOHEADER (biSize 40, positive biHeight = rows bottom-up, 1 plane,
// 32 bits, uncompressed, biSizeImage = width × height × 4) and a pixel buffer
// of rows of width × 4 bytes without gaps, bottom row first, each pixel blue,
// green, red, alpha. The buffer holds at least biSizeImage bytes (a decoder
// may take more: it unpacks its stream in the same buffer); only the first
// biSizeImage bytes are the picture.
#pragma once

#include <cstddef>
#include <cstdint>

#include "core/heap_block.h"
#include "platform/win32.h"

// Fills `header` for a 32-bit bottom-up image of the given size. The caller
// has checked that width × height is below 2^26.
void FillImageHeader(BITMAPINFOHEADER* header, std::uint32_t width, std::uint32_t height);

// A decoded image that owns its header record and its pixel buffer, both from
// the process heap. Moving it hands both over; they are given back when the
// last holder goes out of scope, on every path.
struct DecodedImage {
    HeapBlock headerBlock;  // one BITMAPINFOHEADER
    HeapBlock pixelBlock;   // `pixelBytes` bytes
    std::size_t pixelBytes = 0;
    // A paletted source's colours (blue, green, red, alpha as 32-bit words,
    // in the source's order, the first 256 at most: an index is one byte),
    // so that a writer of indexed pictures can keep that order; none for the
    // other types.
    std::uint32_t paletteCount = 0;
    std::uint32_t palette[256] = {};

    const BITMAPINFOHEADER* Header() const { return headerBlock.As<BITMAPINFOHEADER>(); }
    BITMAPINFOHEADER* Header() { return headerBlock.As<BITMAPINFOHEADER>(); }
    const std::uint8_t* Pixels() const { return pixelBlock.Get(); }
    std::uint8_t* Pixels() { return pixelBlock.Get(); }
    std::uint32_t Width() const { return static_cast<std::uint32_t>(Header()->biWidth); }
    std::uint32_t Height() const { return static_cast<std::uint32_t>(Header()->biHeight); }
};

// Takes the header record, zeroed; false when it cannot be had.
bool TakeImageHeader(DecodedImage* image);

// Takes a pixel buffer of `bytes` bytes (`flags` as for HeapAlloc); false
// when it cannot be had.
bool TakeImagePixels(DecodedImage* image, std::size_t bytes, DWORD flags = 0);
