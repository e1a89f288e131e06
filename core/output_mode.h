// The output format asked for one image.
#pragma once

#include <cstdint>

enum OutputMode : std::uint32_t {
    OutputBmp = 0,
    OutputPng = 1,
};
