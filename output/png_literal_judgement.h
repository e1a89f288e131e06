// Whether the fast PNG profile codes a picture's rows as literals alone
// (deflate/literals.h) or through our matcher, judged on the filter trials'
// samples, and for literals the filters that suit them.
#pragma once

#include <cstddef>
#include <cstdint>

#include "output/png_filter_choice.h"
#include "output/png_row_form.h"

namespace png_profile_detail {

// Literals or the matcher: the band samples, each with its band's filter,
// are put together and coded both ways, the matching by our own matcher,
// which codes the whole picture then. Literals win on a tie, being much the
// faster. Where the literals come out far above what the trials made of the
// samples (`trialBytes`, at the trials' fast level), the picture is flat
// colour: they take two to twenty times the matcher's bytes there, and the
// judgement, a few % of the whole picture's time, is left out. False when a
// buffer cannot be had. The matcher works on up to `threads` threads, with
// the same result on any number.
bool JudgeLiterals(const std::uint8_t* pixels, const Shape& shape, std::uint32_t sampleRows, std::size_t trialBytes,
                   unsigned threads, FilterPlan* plan);

}  // namespace png_profile_detail
