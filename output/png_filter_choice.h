// The filters of the fast and small PNG profiles: one for each band of rows,
// chosen by compressing a sample of the band with each, and for fast whether
// the rows are coded as literals alone (png_literal_judgement.h).
#pragma once

#include <libdeflate.h>

#include <cstddef>
#include <cstdint>
#include <memory>

#include "output/png_filters.h"
#include "output/png_row_form.h"

namespace png_profile_detail {

// libdeflate's compressor, freed when its holder goes.
struct FreeCompressor {
    void operator()(libdeflate_compressor* compressor) const { libdeflate_free_compressor(compressor); }
};
using Compressor = std::unique_ptr<libdeflate_compressor, FreeCompressor>;

// Choosing the filters. Deflate does best on rows that all use one filter
// (a row then repeats the one above it far more often), but one filter for a
// whole picture misses its parts of different kinds (a sky above a textured
// ground, a flat area beside a photograph). So the picture is cut into bands
// of kPngFilterBandRows rows (at most kMaxFilterBands, the rows shared out
// evenly; a shorter picture is one band), and each band takes the filter
// whose trial compressed a sample of rows at its middle the smallest. A
// sample is about kSampleBytes (at most kSampleRows rows, at least one), so
// the samples of a picture of 128 rows or more are 1/32 of it at most; at a
// fast level their five trials cost 1 to 3% of the whole deflate's time.
//
// Libpng's per-row choice (the least sum of the bytes taken as signed) was
// measured too: at the same level it makes full-colour pictures 5 to 8%
// larger than one filter per band (a paletted one about the same), because
// neighbouring rows with different filters repeat each other less.
constexpr unsigned kMaxFilterBands = 64;
constexpr std::uint32_t kSampleRows = 4;
constexpr std::size_t kSampleBytes = std::size_t{16} << 10;
constexpr PngFilter kCandidates[] = {PngFilterUp, PngFilterSub, PngFilterPaeth, PngFilterNone, PngFilterAverage};
constexpr std::size_t kFilterCount = sizeof kCandidates / sizeof kCandidates[0];

struct FilterPlan {
    std::uint32_t height;
    unsigned bands;
    PngFilter filters[kMaxFilterBands];
    // The rows are coded as literals alone (deflate/literals.h), not
    // through a string matcher.
    bool literalsOnly;
};

inline std::uint32_t BandStart(const FilterPlan& plan, unsigned band) {
    return static_cast<std::uint32_t>(std::uint64_t{band} * plan.height / plan.bands);
}

// The band of row r: the k with BandStart(k) <= r < BandStart(k + 1).
inline PngFilter FilterOfRow(const FilterPlan& plan, std::uint32_t r) {
    const std::uint64_t band = ((std::uint64_t{r} + 1) * plan.bands - 1) / plan.height;
    return plan.filters[band];
}

// One filter for every row of a picture of `height` rows, in one band.
FilterPlan OneFilter(std::uint32_t height, PngFilter filter);

// False when the buffers or the compressor cannot be had. With `judge`
// (fast), each band's winner is weighed against kEachRowsOwn, and
// JudgeLiterals then decides how the rows are coded. The bands are tried on
// up to `threads` threads (this one among them); the plan is the same on
// any number.
bool ChooseFilters(const std::uint8_t* pixels, const Shape& shape, int level, bool judge, unsigned threads,
                   FilterPlan* plan);

}  // namespace png_profile_detail
