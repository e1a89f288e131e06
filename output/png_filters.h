// The five PNG filters over one row, in place, and the sum by which a row's
// own filter is chosen. Where the processor has SSE2 each takes 16 bytes at a
// time, and the plain loops beside it do the bytes left over (and the whole
// row elsewhere): both give the same bytes.
#pragma once

#include <cstddef>
#include <cstdint>

// The PNG filter types, as the filter byte in front of each row gives them.
enum PngFilter : std::uint8_t { PngFilterNone = 0, PngFilterSub, PngFilterUp, PngFilterAverage, PngFilterPaeth };

// Filters one row of `bytes` bytes (`pixelBytes` per pixel, 1 to 4) with
// `filter`, in place; `previous` is the row above (all zero for the first
// row).
void FilterPngRow(PngFilter filter, std::uint8_t* row, const std::uint8_t* previous, std::size_t bytes,
                  std::size_t pixelBytes = 4);

namespace png_profile_detail {

// The sum of the `bytes` bytes at `row` taken as signed, their absolute
// values: for each byte v the lesser of v and 256 - v.
std::uint64_t SignedSum(const std::uint8_t* row, std::size_t bytes);

}  // namespace png_profile_detail
