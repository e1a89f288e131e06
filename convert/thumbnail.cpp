/*
 * Shrinks an RGBA picture to fit a square and writes it as a PNG. WriteThumbnailPng gets the
 * target size from FitInto and calls ScaleDown only when that differs from the picture's own size.
 * ScaleDown takes the overlap weights of each side from Spans, narrows the source rows with one
 * set and then combines the narrowed rows with the other, so weights are worked out per column and
 * per row, not per pixel. Sums stay in double until Channel rounds them.
 */
#include "convert/thumbnail.h"

#include <cmath>
#include <utility>

#include "output/png_writer.h"

namespace {

// The overlaps of output cells [i, i+1) x (from / to) with the source's
// pixels along one side: for each output cell, its first source pixel and
// the weight of each pixel it touches, summing to 1.
struct Span {
    std::uint32_t first = 0;
    std::vector<double> weights;
};

// Going from 5 pixels to 2, the step is 2.5: cell 0 starts at pixel 0 with weights 0.4, 0.4, 0.2,
// and cell 1 starts at pixel 2 with 0.2, 0.4, 0.4. Pixel 2 is shared, half to each.
std::vector<Span> Spans(std::uint32_t from, std::uint32_t to) {
    std::vector<Span> spans(to);
    const double step = static_cast<double>(from) / to;
    for (std::uint32_t i = 0; i < to; ++i) {
        const double start = i * step;
        // The last cell ends exactly at `from`, so rounding in the product cannot leave a sliver
        // of the last pixel out.
        const double end = i + 1 == to ? from : (i + 1) * step;
        Span& span = spans[i];
        span.first = static_cast<std::uint32_t>(start);
        for (std::uint32_t pixel = span.first; pixel < from && pixel < end; ++pixel) {
            const double covered = std::fmin(end, pixel + 1.0) - std::fmax(start, static_cast<double>(pixel));
            span.weights.push_back(covered / (end - start));
        }
    }
    return spans;
}

// Rounds halves up (127.5 gives 128) and clamps before the cast, since converting an out-of-range
// double to an 8-bit integer is undefined.
std::uint8_t Channel(double value) {
    const double rounded = std::floor(value + 0.5);
    return static_cast<std::uint8_t>(rounded < 0 ? 0 : rounded > 255 ? 255 : rounded);
}

}  // namespace

void FitInto(std::uint32_t size, std::uint32_t width, std::uint32_t height, std::uint32_t* fittedWidth,
             std::uint32_t* fittedHeight) {
    *fittedWidth = width;
    *fittedHeight = height;
    if (width <= size && height <= size) return;
    // The longer side becomes `size`; the other keeps the ratio, rounded.
    if (width >= height) {
        *fittedWidth = size;
        *fittedHeight = static_cast<std::uint32_t>((std::uint64_t{height} * size + width / 2) / width);
    } else {
        *fittedHeight = size;
        *fittedWidth = static_cast<std::uint32_t>((std::uint64_t{width} * size + height / 2) / height);
    }
    // A very thin picture can round to nothing: 1000 x 1 into 256 gives (256 + 500) / 1000 = 0,
    // which is raised to 1.
    if (*fittedWidth == 0) *fittedWidth = 1;
    if (*fittedHeight == 0) *fittedHeight = 1;
}

std::vector<std::uint8_t> ScaleDown(const std::uint8_t* const* rows, std::uint32_t width, std::uint32_t height,
                                    std::uint32_t toWidth, std::uint32_t toHeight) {
    const std::vector<Span> across = Spans(width, toWidth);
    const std::vector<Span> down = Spans(height, toHeight);
    // Across first, into alpha-weighted sums (red·alpha, green·alpha,
    // blue·alpha, alpha) per source row; then down the rows.
    std::vector<double> narrow(std::size_t{toWidth} * height * 4);
    for (std::uint32_t y = 0; y < height; ++y) {
        const std::uint8_t* row = rows[y];
        double* out = &narrow[std::size_t{y} * toWidth * 4];
        for (std::uint32_t x = 0; x < toWidth; ++x) {
            const Span& span = across[x];
            double sums[4] = {0, 0, 0, 0};
            for (std::size_t k = 0; k < span.weights.size(); ++k) {
                const std::uint8_t* pixel = row + (std::size_t{span.first} + k) * 4;
                // Colour is weighted by alpha as well as by area, so the sums must be divided by
                // the alpha sum at the end.
                const double alpha = pixel[3] * span.weights[k];
                sums[0] += pixel[0] * alpha;
                sums[1] += pixel[1] * alpha;
                sums[2] += pixel[2] * alpha;
                sums[3] += alpha;
            }
            for (int c = 0; c < 4; ++c) out[x * 4 + c] = sums[c];
        }
    }
    std::vector<std::uint8_t> scaled(std::size_t{toWidth} * toHeight * 4);
    for (std::uint32_t y = 0; y < toHeight; ++y) {
        const Span& span = down[y];
        for (std::uint32_t x = 0; x < toWidth; ++x) {
            double sums[4] = {0, 0, 0, 0};
            for (std::size_t k = 0; k < span.weights.size(); ++k) {
                const double* cell = &narrow[((std::size_t{span.first} + k) * toWidth + x) * 4];
                for (int c = 0; c < 4; ++c) sums[c] += cell[c] * span.weights[k];
            }
            std::uint8_t* out = &scaled[(std::size_t{y} * toWidth + x) * 4];
            // Undoes the alpha weighting. An opaque red and a transparent green pixel in equal
            // parts give red 255 * 127.5 / 127.5 = 255, green 0 and alpha 128. Where the alpha sum
            // is 0 there is nothing to divide by, and the colour is set to 0.
            for (int c = 0; c < 3; ++c) out[c] = sums[3] > 0 ? Channel(sums[c] / sums[3]) : 0;
            out[3] = Channel(sums[3]);
        }
    }
    return scaled;
}

ConvertResult WriteThumbnailPng(const char* path, std::vector<std::uint8_t> rgba, std::uint32_t width,
                                std::uint32_t height, std::uint32_t size, FailureReason* reason) {
    // `rows` points at the picture's rows top row first; then it is scaled.
    std::vector<std::uint8_t*> rows(height);
    for (std::uint32_t y = 0; y < height; ++y) rows[y] = &rgba[std::size_t{y} * width * 4];
    std::uint32_t toWidth = 0;
    std::uint32_t toHeight = 0;
    FitInto(size, width, height, &toWidth, &toHeight);
    if (toWidth != width || toHeight != height) {
        // `rows` points into the old buffer, which ScaleDown reads before the assignment replaces
        // it. Afterwards those pointers are stale, so they are all set again for the new width.
        rgba = ScaleDown(rows.data(), width, height, toWidth, toHeight);
        rows.resize(toHeight);
        for (std::uint32_t y = 0; y < toHeight; ++y) rows[y] = &rgba[std::size_t{y} * toWidth * 4];
    }
    return WritePngFile(path, rows.data(), toWidth, toHeight, nullptr, nullptr, reason);
}
