// The PNG profiles of the command-line tool. All three write the same file
// structure as the desktop tool (signature, IHDR, tIME, tEXt "Created Time",
// IDAT, IEND; 8 bits per sample, not interlaced), the same pixels and the
// same alpha rule; they differ only in how the rows are held, filtered and
// deflated. compat and fast write 8-bit RGBA (colour type 6), as scripts
// expect; small writes the smallest colour type that holds every pixel
// exactly, so that a reader expanding it to RGBA sees the same pixels:
// grey (0) when opaque and grey, indexed (3, with PLTE and, for alphas
// other than 255, tRNS before the IDAT) for at most 256 colours, the
// colour under an alpha of 0 counted as one, a paletted source's palette
// order kept, else the order of first appearance from the top row; RGB (2)
// when opaque; grey with alpha (4); else RGBA (6).
//
//   compat  the desktop tool's writer, byte for byte: libpng, every row
//           filtered with the one libpng picks among all five, zlib level 9.
//   fast    one filter for each band of rows, chosen by trying each on a
//           few rows of the band, and our own matcher (deflate/matcher.h)
//           over the whole filtered picture at once; or, when a sample of the rows
//           says so (grain, photographs), every byte coded as a literal
//           (deflate/literals.h), with the filters chosen for that.
//   small   the smallest colour type, the same choice of filters and one of
//           libdeflate's near-optimal parses, or the literals when they
//           come out smaller: the smallest files within a few times
//           compat's time.
//
// fast and small compress the whole filtered picture in one call when it fits
// the in-memory limit; a larger picture is streamed through zlib, row by row,
// in IDAT chunks of 64 KiB, with the same filters, row for row: its
// compressed bytes differ (zlib's, not our coders' or libdeflate's; zlib's
// Huffman-only coding for literals), the rows it compresses do not.
#pragma once

#include <cstddef>
#include <cstdint>

#include "core/convert_result.h"
#include "core/output_mode.h"
#include "core/progress.h"
#include "output/output_image.h"
#include "output/png_filters.h"
#include "platform/win32.h"

enum class PngProfile : std::uint8_t { Compat, Fast, Small };

// Each profile with the output mode that carries it to the output stage
// (named in core/output_mode.h).
struct PngProfileMode {
    PngProfile profile;
    OutputMode mode;
};
// compat, fast, small, in this order.
extern const PngProfileMode kPngProfiles[3];

// The profile `mode` asks for; false when `mode` is not a PNG mode.
bool PngProfileOf(OutputMode mode, PngProfile* profile);

// Where the bytes of a file go: `write` takes them all or answers false.
struct PngSink {
    bool (*write)(void* target, const std::uint8_t* data, std::size_t size);
    void* target;
};

// The filtered picture is compressed in memory at once when it has at most
// this many bytes (height × (1 + width × the bytes of a pixel in the
// colour type)); a larger one is streamed.
inline constexpr std::size_t kPngInMemoryLimit = std::size_t{64} << 20;

// Not a filter type but a choice among them that fast may make for a band:
// each row takes the filter whose bytes, taken as signed, sum the least.
inline constexpr int kPngFilterEachRow = 5;

// The filters are chosen for bands of this many rows: a picture of H rows has
// H / kPngFilterBandRows bands (at least 1, at most 64), band k holding rows
// k * H / bands up to (k + 1) * H / bands (counted from the top).
inline constexpr std::uint32_t kPngFilterBandRows = 128;

// How EncodePngProfile goes about it. The defaults are the profile's own; the
// others are for tests of the streamed way and of each filter.
struct PngEncodeOptions {
    std::size_t inMemoryLimit = kPngInMemoryLimit;
    int filter = -1;  // a PngFilter or kPngFilterEachRow for every row, or -1: each band's the trials choose
    // A paletted source's colours: an indexed picture of Small lists them
    // first, in this order (those the picture does not use as well), and
    // any other colour of the picture behind them; when that makes more
    // than 256, the picture's own order of first appearance.
    const SourcePalette* palette = nullptr;
    // The threads the filter trials and fast's matcher may work on; 0:
    // SetPngThreads's number.
    // The file is the same on any number.
    unsigned threads = 0;
};

// The threads one picture's fast PNG may be compressed on, for the whole
// process (1 until set): a front end that converts one picture at a time
// gives it the processors its jobs leave free. Any number gives the same
// files.
void SetPngThreads(unsigned threads);

// Encodes the decoded image (a BITMAPINFOHEADER of 32 bits per pixel and its
// rows, bottom-up for a positive biHeight) as a PNG of the profile Fast or
// Small into `sink`. After every row filtered, `callback` (when not null) is
// called without text, position = the rows done and total = the rows, as the
// desktop tool's writer does; a nonzero answer ends the encoding as
// Cancelled. Ok; WriteFailed when the sink refused bytes, the image has a
// zero side or is not a 32-bit image of fewer than 2^26 pixels, or the file
// cannot be dated; NoMemory when a buffer or compressor cannot be had.
ConvertResult EncodePngProfile(const BITMAPINFOHEADER* header, const std::uint8_t* pixels, PngProfile profile,
                               const PngSink& sink, ProgressCallback callback, CallbackContext* context,
                               const PngEncodeOptions& options = PngEncodeOptions{});

// Writes the image as `path` with the profile Fast or Small, through a
// temporary file that takes the name only once complete (output_file.h).
// Ok, Cancelled (the callback asked to stop) or another result for a
// failure, whose cause is noted in `reason` (core/failure_reason.h); after
// any result but Ok whatever stood at `path` stays as it was.
ConvertResult WritePngProfileImage(const char* path, const BITMAPINFOHEADER* header, const std::uint8_t* pixels,
                                   PngProfile profile, ProgressCallback callback, CallbackContext* context,
                                   const SourcePalette* palette = nullptr, FailureReason* reason = nullptr);
