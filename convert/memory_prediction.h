// What converting one source is predicted to take at its peak, for the
// command-line tool's batch memory budget: found from the file's size and
// its headers only, before anything is decoded.
#pragma once

#include <cstdint>
#include <string>

#include "core/output_mode.h"
#include "platform/win32.h"

// What converting `path` to `mode` is predicted to take at its peak, from
// its size and its headers only (nothing is decoded): the source read whole,
// the decoder's buffers and the writer's, as the memory benchmark measures
// them. A file that cannot be read is predicted to take nothing.
std::uint64_t PredictedPeakBytes(const std::string& path, OutputMode mode);

// The same for a source that the caller holds open (`file`), read from its
// start; the file stays open.
std::uint64_t PredictedPeakBytesOf(HANDLE file, OutputMode mode);
