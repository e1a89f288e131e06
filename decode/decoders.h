// The source decoders. Each takes the whole source file in memory and
// rebuilds its picture as a decoded image (core/decoded_image.h).
//
// Two forms per type. The in-memory form (`Decode...Image`) fills a
// DecodedImage and writes nothing: the source is read only through `source`,
// `callback` (never null) is called before every LZ token with `context`.
// On Ok the image holds the picture; on any other result it is left empty.
// It returns NoMemory when a buffer cannot be had, Corrupt for damaged data,
// Unsupported for a picture of 2^26 pixels or more, and Cancelled when the
// callback asks to stop.
//
// The converting form (`DecodeFullColour`, ...) is the in-memory form
// followed by the output stage: `source` holds `sourceLength` bytes owned by
// the caller; `outputPath` is the path formed by ConvertEntry and is never
// changed. It returns InternalError for a null source or path, the in-memory
// form's failure, or else the output stage's result; the output stage notes
// the cause of a failed write in `reason` (may be null).
#pragma once

#include <cstdint>

#include "core/bytes.h"
#include "core/convert_result.h"
#include "core/decoded_image.h"
#include "core/failure_reason.h"
#include "core/output_mode.h"
#include "core/progress.h"

using ImageDecoder = ConvertResult (*)(ByteView source, ProgressCallback callback, CallbackContext* context,
                                       DecodedImage* image);

using DecoderFunction = ConvertResult (*)(const std::uint8_t* source, std::uint32_t sourceLength,
                                          const char* outputPath, OutputMode mode, ProgressCallback callback,
                                          CallbackContext* context, FailureReason* reason);

// Type 0: LZ-compressed 24-bit pixels.
ConvertResult DecodeFullColourImage(ByteView source, ProgressCallback callback, CallbackContext* context,
                                    DecodedImage* image);
ConvertResult DecodeFullColour(const std::uint8_t* source, std::uint32_t sourceLength, const char* outputPath,
                               OutputMode mode, ProgressCallback callback, CallbackContext* context,
                               FailureReason* reason = nullptr);

// Type 1: an LZ-compressed palette with alpha and one index byte per pixel.
ConvertResult DecodePalettedImage(ByteView source, ProgressCallback callback, CallbackContext* context,
                                  DecodedImage* image);
ConvertResult DecodePaletted(const std::uint8_t* source, std::uint32_t sourceLength, const char* outputPath,
                             OutputMode mode, ProgressCallback callback, CallbackContext* context,
                             FailureReason* reason = nullptr);

// Type 2: LZ-compressed parts of 32-bit blocks, stacked into one picture.
ConvertResult DecodeCompositeImage(ByteView source, ProgressCallback callback, CallbackContext* context,
                                   DecodedImage* image);
ConvertResult DecodeComposite(const std::uint8_t* source, std::uint32_t sourceLength, const char* outputPath,
                              OutputMode mode, ProgressCallback callback, CallbackContext* context,
                              FailureReason* reason = nullptr);

// The in-memory form for the source's type byte: Corrupt for an empty
// source, Unsupported for a type of 3 or more.
ConvertResult DecodeSourceImage(ByteView source, ProgressCallback callback, CallbackContext* context,
                                DecodedImage* image);

// The converting form of `decoder`: decodes into memory, then hands the image
// to the output stage. Both buffers are given back before it returns.
ConvertResult DecodeAndOutput(ImageDecoder decoder, const std::uint8_t* source, std::uint32_t sourceLength,
                              const char* outputPath, OutputMode mode, ProgressCallback callback,
                              CallbackContext* context, FailureReason* reason = nullptr);
