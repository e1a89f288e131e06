#include "output/png_filter_choice.h"

#include <algorithm>

#include "core/heap_block.h"
#include "output/png_literal_judgement.h"

namespace png_profile_detail {

FilterPlan OneFilter(std::uint32_t height, PngFilter filter) {
    FilterPlan plan{height, 1, {}, false};
    plan.filters[0] = filter;
    return plan;
}

namespace {

// Whether each row's own filter (kEachRowsOwn) beats `single` on band k:
// both on a longer sample than the trials', kEachRowsSampleRows rows at
// the band's middle, as its gain comes from rows that repeat rows further
// up, which a few rows do not show.
constexpr std::uint32_t kEachRowsSampleRows = 16;

}  // namespace

bool ChooseFilters(const std::uint8_t* pixels, const Shape& shape, int level, bool judge, FilterPlan* plan) {
    std::uint32_t bands = shape.height / kPngFilterBandRows;
    bands = bands < 1 ? 1 : (bands > kMaxFilterBands ? kMaxFilterBands : bands);
    *plan = OneFilter(shape.height, PngFilterUp);
    plan->bands = bands;
    const std::size_t lineBytes = shape.rowBytes + 1;
    std::size_t rows = (kSampleBytes + lineBytes - 1) / lineBytes;  // at least 1
    if (rows > kSampleRows) rows = kSampleRows;
    if (rows > shape.height) rows = shape.height;
    const auto sampleRows = static_cast<std::uint32_t>(rows);
    const std::size_t sampleBytes = lineBytes * sampleRows;
    // An eighth of a band at most, so that a small picture's trials stay a
    // small part of its time; none below a few rows.
    std::uint32_t longRows = judge ? std::min(kEachRowsSampleRows, BandStart(*plan, 1) / 8) : 0;
    if (longRows < kSampleRows) longRows = 0;
    const std::size_t longBytes = std::max(sampleBytes, lineBytes * longRows);
    const Compressor compressor(libdeflate_alloc_compressor(level));
    if (compressor == nullptr) return false;
    const std::size_t bound = libdeflate_zlib_compress_bound(compressor.get(), longBytes);
    HeapBlock above(2 * shape.rowBytes);
    HeapBlock sample(longBytes);
    HeapBlock packed(bound);
    const bool had = above.Get() != nullptr && sample.Get() != nullptr && packed.Get() != nullptr;
    // The size of `count` rows from `first` with `filter`, at the trials' level.
    auto trial = [&](std::uint32_t first, std::uint32_t count, PngFilter filter) {
        std::uint8_t* line = sample.Get();
        for (std::uint32_t r = first; r < first + count; ++r, line += lineBytes) {
            PutLine(pixels, shape, r, filter, above.Get(), line);
        }
        const std::size_t size =
            libdeflate_zlib_compress(compressor.get(), sample.Get(), lineBytes * count, packed.Get(), bound);
        return size == 0 ? bound : size;
    };
    std::size_t trialBytes = 0;  // the best trial of each band, summed
    for (unsigned k = 0; had && k < bands; ++k) {
        // Every band has at least kPngFilterBandRows >= kSampleRows rows,
        // or is the whole picture.
        const std::uint32_t start = BandStart(*plan, k);
        const std::uint32_t length = BandStart(*plan, k + 1) - start;
        std::size_t best = 0;
        for (std::size_t c = 0; c < kFilterCount; ++c) {
            const std::size_t size = trial(start + (length - sampleRows) / 2, sampleRows, kCandidates[c]);
            if (c == 0 || size < best) {
                best = size;
                plan->filters[k] = kCandidates[c];
            }
        }
        trialBytes += best;
        // Only where the few rows put it near the winner: elsewhere the
        // longer trials cost more than they find.
        if (longRows > 0 && trial(start + (length - sampleRows) / 2, sampleRows, kEachRowsOwn) <= best + best / 32) {
            const std::uint32_t first = start + (length - longRows) / 2;
            if (trial(first, longRows, kEachRowsOwn) < trial(first, longRows, plan->filters[k])) {
                plan->filters[k] = kEachRowsOwn;
            }
        }
    }
    return had && (!judge || JudgeLiterals(pixels, shape, sampleRows, trialBytes, plan));
}

}  // namespace png_profile_detail
