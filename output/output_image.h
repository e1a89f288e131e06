// The output stage: the last step of every decoder. It writes the decoded
// image in the format asked for and returns Ok, WriteFailed, InternalError
// (an unknown mode: nothing is written and the callback is not called) or
// Cancelled (the callback asked to stop during a PNG write: nothing is
// written, and an earlier file at the path stays as it was).
// OutputPng is the desktop tool's writer; OutputPngFast and OutputPngSmall
// write the same chunks and pixels through the profiles of png_profiles.h.
#pragma once

#include <cstdint>
#include <string>

#include "core/convert_result.h"
#include "core/failure_reason.h"
#include "core/output_mode.h"
#include "core/progress.h"
#include "output/output_file.h"
#include "platform/win32.h"

// A paletted source's colours, for the writers of indexed pictures: `count`
// 32-bit words of blue, green, red, alpha in the source's order.
struct SourcePalette {
    const std::uint32_t* colours;
    std::uint32_t count;
};

// `palette`, when given, is the source's: the small PNG profile lists an
// indexed picture's colours in its order. The cause of a failed write (the
// output's name and the system's or the library's reason) is noted in
// `reason`.
ConvertResult OutputImage(const BITMAPINFOHEADER* header, const std::uint8_t* pixels, const char* outputPath,
                          OutputMode mode, ProgressCallback callback, CallbackContext* context,
                          const SourcePalette* palette = nullptr, FailureReason* reason = nullptr);

// OutputImage for a file that a record will describe: a PNG file carries
// `pngChunk` (a whole chunk, as PngTextChunk gives it) right behind its IHDR
// (a BMP file has no place for one), and `written` receives the file's size
// and CRC-32 as written. The same results as OutputImage, and the same
// failures noted in `reason`, with the output's name and the system's reason.
ConvertResult OutputRecordedImage(const BITMAPINFOHEADER* header, const std::uint8_t* pixels, const char* outputPath,
                                  OutputMode mode, ProgressCallback callback, CallbackContext* context,
                                  const std::string& pngChunk, WrittenFile* written, FailureReason* reason = nullptr);
