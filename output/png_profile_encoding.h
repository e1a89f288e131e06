// The file of the fast and small PNG profiles from the filtered rows: the
// whole picture deflated in memory at once, or, when it is too large for
// that, streamed through zlib row by row in IDAT chunks.
#pragma once

#include <cstddef>
#include <cstdint>

#include "core/convert_result.h"
#include "core/progress.h"
#include "output/png_filter_choice.h"
#include "output/png_profiles.h"
#include "output/png_row_form.h"
#include "output/png_writer.h"

namespace png_profile_detail {

// The run's callback, called after every row (text null, position = rows
// done, total = rows): a large picture takes a while, and the run must stay
// responsive and stoppable. True when the run is to stop. The last row's call
// comes once the picture is compressed, just before the file is finished, so
// that a stop asked for during the compression still gives the picture up.
struct RowProgress {
    ProgressCallback callback;
    CallbackContext* context;
    std::uint32_t rows;
    bool Stop(std::uint32_t done) const {
        return callback != nullptr && callback(nullptr, static_cast<int>(done), static_cast<int>(rows), context) != 0;
    }
};

// The whole file in one buffer: head chunks, one IDAT compressed in place
// behind its head, its CRC, IEND; written with one call.
ConvertResult EncodeInMemory(const std::uint8_t* pixels, const Shape& shape, const FilterPlan& plan, int level,
                             bool ownMatcher, bool orLiterals, unsigned threads, const PngMoment& moment,
                             const PngSink& sink, std::size_t filteredBytes, const RowProgress& progress);

// A picture too large for memory: the rows are filtered one by one and fed
// to zlib, whose output goes out in IDAT chunks of 64 KiB.
ConvertResult EncodeStreamed(const std::uint8_t* pixels, const Shape& shape, const FilterPlan& plan, int level,
                             const PngMoment& moment, const PngSink& sink, const RowProgress& progress);

}  // namespace png_profile_detail
