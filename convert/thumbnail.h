// A picture scaled down to fit a square, aspect kept and never enlarged, and
// written as a PNG file: `g00kit thumbnail`'s picture.
#pragma once

#include <cstdint>
#include <vector>

#include "core/convert_result.h"
#include "core/failure_reason.h"

// The size that fits `width` x `height` into `size` x `size` with the aspect
// kept (each side at least 1), or the size itself when it fits already.
void FitInto(std::uint32_t size, std::uint32_t width, std::uint32_t height, std::uint32_t* fittedWidth,
             std::uint32_t* fittedHeight);

// Scales RGBA rows of `width` x `height` pixels (`rows` top row first) to `toWidth` x
// `toHeight` (neither larger) by area averaging: each output pixel is the
// mean of the source area it covers, colours weighted by their alpha, so a
// transparent pixel lends no colour to its neighbours.
std::vector<std::uint8_t> ScaleDown(const std::uint8_t* const* rows, std::uint32_t width, std::uint32_t height,
                                    std::uint32_t toWidth, std::uint32_t toHeight);

// Scales the RGBA picture `rgba` of `width` x `height` pixels (top row first,
// red first) to fit `size` x `size` (FitInto, ScaleDown) and writes it at
// `path` as an RGBA PNG file, as WritePngFile writes one (and notes the
// cause of a failure in `reason`).
ConvertResult WriteThumbnailPng(const char* path, std::vector<std::uint8_t> rgba, std::uint32_t width,
                                std::uint32_t height, std::uint32_t size, FailureReason* reason = nullptr);
