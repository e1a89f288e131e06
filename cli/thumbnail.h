// `g00kit thumbnail [-s SIZE] SOURCE OUTPUT.png`: the source's picture
// scaled to fit a square of SIZE pixels, aspect kept and never enlarged,
// written as a PNG file, for file managers (through the .thumbnailer entry)
// and anyone who wants a preview. A composite source gives its stacked
// picture, as `convert` writes it.
#pragma once

#include <cstdint>
#include <vector>

#include "cli/command_line.h"

int RunThumbnail(const CommandLine& line);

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
