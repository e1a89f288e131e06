#include "output/png_literal_judgement.h"

#include "core/heap_block.h"
#include "deflate/literals.h"
#include "deflate/matcher.h"

namespace png_profile_detail {

bool JudgeLiterals(const std::uint8_t* pixels, const Shape& shape, std::uint32_t sampleRows, std::size_t trialBytes,
                   unsigned threads, FilterPlan* plan) {
    const std::size_t lineBytes = shape.rowBytes + 1;
    const std::size_t bandBytes = lineBytes * sampleRows;
    const std::size_t bytes = bandBytes * plan->bands;  // 64 samples of about 16 KiB at most
    HeapBlock above(2 * shape.rowBytes);
    HeapBlock sample(bytes);
    if (above.Get() == nullptr || sample.Get() == nullptr) return false;
    // Band k's sample: its rows from `first`, with `filter`, at `line`.
    auto putSample = [&](unsigned k, PngFilter filter, std::uint8_t* line) {
        const std::uint32_t start = BandStart(*plan, k);
        const std::uint32_t first = start + (BandStart(*plan, k + 1) - start - sampleRows) / 2;
        for (std::uint32_t r = first; r < first + sampleRows; ++r, line += lineBytes) {
            PutLine(pixels, shape, r, filter, above.Get(), line);
        }
    };
    for (unsigned k = 0; k < plan->bands; ++k) putSample(k, plan->filters[k], sample.Get() + k * bandBytes);
    const std::size_t literals = DeflateLiteralsSize(sample.Get(), bytes);
    if (literals / 5 * 4 > trialBytes) return true;  // flat colour: the matcher

    std::size_t bound = 0;
    if (!DeflateMatcherBound(bytes, &bound)) return false;
    HeapBlock packed(bound);
    if (packed.Get() == nullptr) return false;
    // 0 when the matcher's tables cannot be had: the literals then, which
    // need none.
    const std::size_t matched = DeflateMatcher(sample.Get(), bytes, packed.Get(), bound, threads);
    plan->literalsOnly = matched == 0 || literals <= matched;

    // The filters were tried for the matcher; for literals alone, what
    // counts is how few bits the bytes' counts make, and each band's sample
    // says which filter gives the fewest.
    for (unsigned k = 0; plan->literalsOnly && k < plan->bands; ++k) {
        std::size_t best = 0;
        for (std::size_t c = 0; c < kFilterCount; ++c) {
            putSample(k, kCandidates[c], sample.Get());
            const std::size_t size = DeflateLiteralsSize(sample.Get(), bandBytes);
            if (c == 0 || size < best) {
                best = size;
                plan->filters[k] = kCandidates[c];
            }
        }
    }
    return true;
}

}  // namespace png_profile_detail
