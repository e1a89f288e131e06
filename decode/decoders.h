// The source decoders. Each takes the whole source file in memory, rebuilds
// its picture as a bottom-up 32-bit image and ends with the output stage.
//
// All three share one interface: `source` holds `sourceLength` bytes owned by
// the caller; `outputPath` is the path formed by ConvertEntry and is never
// changed; `callback` (never null) is called before every LZ token with
// `context`. Each returns InternalError for a null source or path, NoMemory
// when a buffer cannot be had, Corrupt for damaged data, Unsupported for a
// picture of 2^26 pixels or more, Cancelled when the callback asks to stop,
// and otherwise the output stage's result.
#pragma once

#include <cstdint>

#include "core/convert_result.h"
#include "core/output_mode.h"
#include "core/progress.h"

using DecoderFunction = ConvertResult (*)(const std::uint8_t* source, std::uint32_t sourceLength,
                                          const char* outputPath, OutputMode mode,
                                          ProgressCallback callback, CallbackContext* context);

// Type 0: LZ-compressed 24-bit pixels.
ConvertResult DecodeFullColour(const std::uint8_t* source, std::uint32_t sourceLength, const char* outputPath,
                               OutputMode mode, ProgressCallback callback, CallbackContext* context);

// Type 1: an LZ-compressed palette with alpha and one index byte per pixel.
ConvertResult DecodePaletted(const std::uint8_t* source, std::uint32_t sourceLength, const char* outputPath,
                             OutputMode mode, ProgressCallback callback, CallbackContext* context);

// Type 2: LZ-compressed parts of 32-bit blocks, stacked into one picture.
ConvertResult DecodeComposite(const std::uint8_t* source, std::uint32_t sourceLength, const char* outputPath,
                              OutputMode mode, ProgressCallback callback, CallbackContext* context);
