#include "output/png_filter_choice.h"

#include <algorithm>
#include <atomic>
#include <exception>
#include <memory>
#include <thread>
#include <vector>

#include "core/heap_block.h"
#include "deflate/matcher.h"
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

// One thread's means for the trials: a compressor at the trials' level, the
// row above (and each row's own filter's trial), a sample and its
// compressed form.
struct TrialTools {
    Compressor compressor;
    std::size_t bound;
    HeapBlock above;
    HeapBlock sample;
    HeapBlock packed;
    TrialTools(int level, std::size_t rowBytes, std::size_t sampleBytes)
        : compressor(libdeflate_alloc_compressor(level)),
          bound(compressor != nullptr ? libdeflate_zlib_compress_bound(compressor.get(), sampleBytes) : 0),
          above(2 * rowBytes),
          sample(sampleBytes),
          packed(bound) {}
    bool Had() const {
        return compressor != nullptr && above.Get() != nullptr && sample.Get() != nullptr && packed.Get() != nullptr;
    }
};

}  // namespace

bool ChooseFilters(const std::uint8_t* pixels, const Shape& shape, int level, bool judge, unsigned threads,
                   FilterPlan* plan) {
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

    // Band k's filter, and its best trial's size at best[k]. Each band is
    // tried on its own rows, so the bands may be shared out among threads
    // in any way and come out the same.
    std::size_t best[kMaxFilterBands] = {};
    auto chooseBand = [&](unsigned k, TrialTools& tools) {
        // The size of `count` rows from `first` with `filter`, at the trials' level.
        auto trial = [&](std::uint32_t first, std::uint32_t count, PngFilter filter) {
            std::uint8_t* line = tools.sample.Get();
            for (std::uint32_t r = first; r < first + count; ++r, line += lineBytes) {
                PutLine(pixels, shape, r, filter, tools.above.Get(), line);
            }
            const std::size_t size = libdeflate_zlib_compress(tools.compressor.get(), tools.sample.Get(),
                                                              lineBytes * count, tools.packed.Get(), tools.bound);
            return size == 0 ? tools.bound : size;
        };
        // Every band has at least kPngFilterBandRows >= kSampleRows rows,
        // or is the whole picture.
        const std::uint32_t start = BandStart(*plan, k);
        const std::uint32_t length = BandStart(*plan, k + 1) - start;
        for (std::size_t c = 0; c < kFilterCount; ++c) {
            const std::size_t size = trial(start + (length - sampleRows) / 2, sampleRows, kCandidates[c]);
            if (c == 0 || size < best[k]) {
                best[k] = size;
                plan->filters[k] = kCandidates[c];
            }
        }
        // Only where the few rows put it near the winner: elsewhere the
        // longer trials cost more than they find.
        if (longRows > 0 &&
            trial(start + (length - sampleRows) / 2, sampleRows, kEachRowsOwn) <= best[k] + best[k] / 32) {
            const std::uint32_t first = start + (length - longRows) / 2;
            if (trial(first, longRows, kEachRowsOwn) < trial(first, longRows, plan->filters[k])) {
                plan->filters[k] = kEachRowsOwn;
            }
        }
    };
    std::atomic<unsigned> next{0};
    auto work = [&](TrialTools* tools) {
        for (unsigned k = next++; k < bands; k = next++) chooseBand(k, *tools);
    };
    TrialTools own(level, shape.rowBytes, longBytes);  // this thread's: without them nothing is chosen
    if (!own.Had()) return false;
    std::vector<std::unique_ptr<TrialTools>> helperTools;
    std::vector<std::thread> helpers;
    try {
        const unsigned workers = DeflateMatcherThreads(threads, bands);
        for (unsigned t = 1; t < workers; ++t) {
            // A helper without its tools, or that cannot be started, leaves
            // its bands to the others.
            helperTools.push_back(std::make_unique<TrialTools>(level, shape.rowBytes, longBytes));
            if (helperTools.back()->Had()) helpers.emplace_back(work, helperTools.back().get());
        }
    } catch (const std::exception&) {
        // Fewer helpers: the others take their bands.
    }
    work(&own);
    for (std::thread& helper : helpers) helper.join();

    std::size_t trialBytes = 0;  // the best trial of each band, summed
    for (unsigned k = 0; k < bands; ++k) trialBytes += best[k];
    return !judge || JudgeLiterals(pixels, shape, sampleRows, trialBytes, threads, plan);
}

}  // namespace png_profile_detail
