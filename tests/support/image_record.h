// A decoded image as the writers take it: the header record and its pixel
// bytes (bottom-up rows of blue, green, red, alpha). The sides are any
// values, unsound ones included, so that a test can see a writer refuse them.
#pragma once

#include <cstdint>
#include <utility>

#include "platform/win32.h"
#include "tests/support/source_builder.h"

struct Image {
    BITMAPINFOHEADER header{};
    Bytes pixels;
};

inline Image MakeImage(std::int32_t width, std::int32_t height, Bytes pixels) {
    Image image;
    image.header.biSize = sizeof(BITMAPINFOHEADER);
    image.header.biWidth = width;
    image.header.biHeight = height;
    image.header.biPlanes = 1;
    image.header.biBitCount = 32;
    image.header.biSizeImage = static_cast<DWORD>(pixels.size());
    image.pixels = std::move(pixels);
    return image;
}
