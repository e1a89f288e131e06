// The output format asked for one image.
#pragma once

#include <cstdint>

enum OutputMode : std::uint32_t {
    OutputBmp = 0,
    OutputPng = 1,  // the desktop tool's PNG writer (the command line's profile "compat")
    // The command line's other PNG profiles: the same chunks, pixels and
    // alpha rule, filtered and deflated for speed or for size.
    OutputPngFast = 0x101,
    OutputPngSmall = 0x201,
};

// True for the modes that write a ".png" file.
inline constexpr bool IsPngMode(OutputMode mode) {
    return mode == OutputPng || mode == OutputPngFast || mode == OutputPngSmall;
}

// The PNG modes by the names `--png` takes: compat, fast, small, in this
// order.
struct PngModeName {
    const char* name;
    OutputMode mode;
};
inline constexpr PngModeName kPngModeNames[3] = {
    {"compat", OutputPng},
    {"fast", OutputPngFast},
    {"small", OutputPngSmall},
};
