// PNG output through libpng: 8-bit RGBA, not interlaced, with the chunks
// IHDR, tIME, tEXt ("Created Time"), IDAT and IEND.
#pragma once

#include <cstdint>
#include <ctime>

#include "core/convert_result.h"
#include "core/failure_reason.h"
#include "core/progress.h"
#include "output/png_profiles.h"
#include "platform/win32.h"

// Turns the decoded image into top-down RGBA rows (applying the alpha rule)
// and writes them with WritePngFile, calling `callback` (may be null) after
// every row as WritePngFile does. Ok, Cancelled (the callback asked to stop;
// nothing is written) or WriteFailed (every other failure: a missing
// argument, an image that is not 32 bits per pixel, a negative width, 2^26
// pixels or more, buffers that cannot be had, a failed write). The cause of
// a failed write is noted in `reason` as WritePngFile notes it.
ConvertResult WritePngImage(const char* path, const BITMAPINFOHEADER* header, const std::uint8_t* pixels,
                            ProgressCallback callback, CallbackContext* context, FailureReason* reason = nullptr);

// WritePngImage's encoding into `sink` in place of a file: the same bytes.
ConvertResult EncodePngImage(const BITMAPINFOHEADER* header, const std::uint8_t* pixels, const PngSink& sink,
                             ProgressCallback callback = nullptr, CallbackContext* context = nullptr,
                             FailureReason* reason = nullptr);

// WritePngImage without a callback, as a success flag: true when the file
// was written, false (with nothing written) for every failure.
bool BuildPngRows(const char* path, const BITMAPINFOHEADER* header, const std::uint8_t* pixels);

// The pixel work of BuildPngRows on buffers the caller owns: converts
// `height` rows of `width` blue-green-red-alpha pixels into `rgba` (same
// size, red-green-blue-alpha, same row order) and points `rows` (height
// entries) at them top row first. `bottomUp` tells the source's row order
// (a positive biHeight). Applies the alpha rule.
void ConvertPngRows(const std::uint8_t* pixels, std::uint32_t width, std::uint32_t height, bool bottomUp,
                    std::uint8_t* rgba, std::uint8_t** rows);

// Writes `height` rows of `width` RGBA pixels, top row first. Ok, Cancelled, NoMemory
// (a library structure could not be had) or WriteFailed (the file cannot be
// created, the library refused the image or a write failed). The file takes
// its name only once complete (see output_file.h): after a failure whatever
// stood at `path` stays as it was.
// After every row the library has written, `callback` (when not null) is
// called without text, position = the rows written and total = `height`; a
// nonzero result ends the write as Cancelled, with nothing written. Nothing
// reaches standard error: the library's words for an error, or the system's
// reason for a failed write, are noted in `reason` (core/failure_reason.h).
ConvertResult WritePngFile(const char* path, std::uint8_t** rows, std::uint32_t width, std::uint32_t height,
                           ProgressCallback callback = nullptr, CallbackContext* context = nullptr,
                           FailureReason* reason = nullptr);

// WritePngFile's encoding into `sink` in place of a file: the same bytes,
// for a caller that keeps the file in memory. Ok, Cancelled, NoMemory or
// WriteFailed (the library refused the image or the sink its bytes); the
// library's words noted in `reason`, without a path.
ConvertResult EncodePngRows(std::uint8_t** rows, std::uint32_t width, std::uint32_t height, const PngSink& sink,
                            ProgressCallback callback = nullptr, CallbackContext* context = nullptr,
                            FailureReason* reason = nullptr);

// The moment a PNG file is dated with, the same for every PNG profile: one
// reading of the clock below, broken down in UTC (the fields of tIME), and
// its RFC 1123 text for "Created Time" ("5 Mar 2003 14:07:09 +0000"). False
// when the clock cannot be broken down or printed: the file cannot be dated.
struct PngMoment {
    std::uint16_t year;
    std::uint8_t month, day, hour, minute, second;
    char text[29];  // with its terminating zero
};
bool TakePngMoment(PngMoment* moment);

// Test hook: the clock that dates the file (tIME and "Created Time"). Null
// restores OutputTime (the clock, or SOURCE_DATE_EPOCH).
using PngTimeSource = std::time_t (*)();
void SetPngTimeSource(PngTimeSource source);
