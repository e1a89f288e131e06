#include "output/png_filters.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

// The Paeth predictor: of a, b and c, the one nearest to a + b - c, a
// first and b second on a tie.
int Paeth(int a, int b, int c) {
    const int pa = b - c < 0 ? c - b : b - c;                          // |p - a| with p = a + b - c
    const int pb = a - c < 0 ? c - a : a - c;                          // |p - b|
    const int pc = a + b - 2 * c < 0 ? 2 * c - a - b : a + b - 2 * c;  // |p - c|
    return (pa <= pb && pa <= pc) ? a : (pb <= pc ? b : c);
}

#if defined(__SSE2__)
__m128i Absolute16(__m128i v) { return _mm_max_epi16(v, _mm_sub_epi16(_mm_setzero_si128(), v)); }

// The same for eight 16-bit lanes: b (or c, when pc < pb) unless pa is
// at most the lesser of pb and pc, then a.
__m128i PaethPredictor(__m128i a, __m128i b, __m128i c) {
    const __m128i bc = _mm_sub_epi16(b, c);
    const __m128i ac = _mm_sub_epi16(a, c);
    const __m128i pa = Absolute16(bc);
    const __m128i pb = Absolute16(ac);
    const __m128i pc = Absolute16(_mm_add_epi16(ac, bc));
    const __m128i takeC = _mm_cmplt_epi16(pc, pb);
    const __m128i other = _mm_or_si128(_mm_and_si128(takeC, c), _mm_andnot_si128(takeC, b));
    const __m128i takeOther = _mm_cmplt_epi16(_mm_min_epi16(pb, pc), pa);
    return _mm_or_si128(_mm_and_si128(takeOther, other), _mm_andnot_si128(takeOther, a));
}
#endif

}  // namespace

void FilterPngRow(PngFilter filter, std::uint8_t* row, const std::uint8_t* previous, std::size_t bytes,
                  std::size_t pixelBytes) {
    // a: the byte one pixel to the left, b: the byte above, c: above-left;
    // 0 outside the picture. In place, from the end backward, so that each a
    // is read before it is filtered itself: 16 bytes at a time (each block
    // reads the pixel in front of it, which the next block, lower down,
    // changes only afterwards), the bytes left at the front one by one.
    const std::size_t d = pixelBytes;
    if (filter == PngFilterNone) return;
    if (filter == PngFilterUp) {
        for (std::size_t i = 0; i < bytes; ++i) row[i] = static_cast<std::uint8_t>(row[i] - previous[i]);
        return;
    }
    const std::size_t first = bytes < d ? bytes : d;
    std::size_t end = bytes;
#if defined(__SSE2__)
    const __m128i zero = _mm_setzero_si128();
    const __m128i ones = _mm_set1_epi8(1);
    for (; end >= first + 16; end -= 16) {
        std::uint8_t* at = row + end - 16;
        const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
        const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at - d));
        const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(previous + end - 16));
        __m128i predictor;
        if (filter == PngFilterSub) {
            predictor = a;
        } else if (filter == PngFilterAverage) {
            // (a + b) >> 1: the rounded-up mean less the bit it rounded up.
            predictor = _mm_sub_epi8(_mm_avg_epu8(a, b), _mm_and_si128(_mm_xor_si128(a, b), ones));
        } else {
            const __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i*>(previous + end - 16 - d));
            predictor = _mm_packus_epi16(
                PaethPredictor(_mm_unpacklo_epi8(a, zero), _mm_unpacklo_epi8(b, zero), _mm_unpacklo_epi8(c, zero)),
                PaethPredictor(_mm_unpackhi_epi8(a, zero), _mm_unpackhi_epi8(b, zero), _mm_unpackhi_epi8(c, zero)));
        }
        _mm_storeu_si128(reinterpret_cast<__m128i*>(at), _mm_sub_epi8(x, predictor));
    }
#endif
    for (std::size_t i = end; i-- > first;) {
        const int a = row[i - d];
        const int b = previous[i];
        const int c = previous[i - d];
        int predictor = a;
        if (filter == PngFilterAverage) predictor = (a + b) >> 1;
        if (filter == PngFilterPaeth) predictor = Paeth(a, b, c);
        row[i] = static_cast<std::uint8_t>(row[i] - predictor);
    }
    // The first pixel: a = c = 0, so Sub keeps it, Average takes b / 2 and
    // Paeth's predictor is b.
    if (filter == PngFilterSub) return;
    for (std::size_t i = 0; i < first; ++i) {
        const int predictor = filter == PngFilterAverage ? previous[i] >> 1 : previous[i];
        row[i] = static_cast<std::uint8_t>(row[i] - predictor);
    }
}

namespace png_profile_detail {

std::uint64_t SignedSum(const std::uint8_t* row, std::size_t bytes) {
    std::uint64_t sum = 0;
    std::size_t i = 0;
#if defined(__SSE2__)
    const __m128i zero = _mm_setzero_si128();
    __m128i total = zero;
    for (; i + 16 <= bytes; i += 16) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(row + i));
        total = _mm_add_epi64(total, _mm_sad_epu8(_mm_min_epu8(v, _mm_sub_epi8(zero, v)), zero));
    }
    sum = static_cast<std::uint64_t>(_mm_cvtsi128_si64(total)) +
          static_cast<std::uint64_t>(_mm_cvtsi128_si64(_mm_unpackhi_epi64(total, total)));
#endif
    for (; i < bytes; ++i) sum += row[i] < 128 ? row[i] : 256u - row[i];
    return sum;
}

}  // namespace png_profile_detail
