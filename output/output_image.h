// The output stage: the last step of every decoder. It writes the decoded
// image in the format asked for and returns Ok, WriteFailed, InternalError
// (an unknown mode: nothing is written and the callback is not called) or
// Cancelled (the callback asked to stop during a PNG write: nothing is
// written, and an earlier file at the path stays as it was).
// OutputPng is the desktop tool's writer; OutputPngFast and OutputPngSmall
// write the same chunks and pixels through the profiles of png_profiles.h.
#pragma once

#include <cstdint>

#include "core/convert_result.h"
#include "core/output_mode.h"
#include "core/progress.h"
#include "platform/win32.h"

ConvertResult OutputImage(const BITMAPINFOHEADER* header, const std::uint8_t* pixels, const char* outputPath,
                          OutputMode mode, ProgressCallback callback, CallbackContext* context);
