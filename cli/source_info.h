// `g00kit info`: what a source holds, read through the bounds-checked path.
// The stream is unpacked as the decoder would unpack it, so a source that
// convert refuses as damaged is refused here with the same result.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "cli/command_line.h"
#include "core/convert_result.h"
#include "core/progress.h"
#include "decode/composite_layout.h"

struct SourceInfo {
    std::uint8_t type = 0;
    std::uint16_t width = 0;  // the common header's sizes (type 2 does not use them)
    std::uint16_t height = 0;
    std::uint32_t unpackedSize = 0;
    std::uint32_t regionCount = 0;      // type 2 only
    CompositeRecord composite;          // type 2 only
    std::vector<std::string> warnings;  // type 2 only: CompositeWarnings
};

// Inspects the whole source in memory. `callback` and `context` go to the LZ
// unpacking, which stops with Cancelled when the callback asks.
ConvertResult InspectSource(ByteView source, ProgressCallback callback, CallbackContext* context, SourceInfo* info);

// Probes and reads the file as ConvertEntry does (same results for a file
// that is missing, empty, unreadable or of an unknown type), then inspects it.
ConvertResult ReadSourceInfo(const char* path, ProgressCallback callback, CallbackContext* context, SourceInfo* info);

// The text for a source (type 2: the summary line, then the canvas, each
// region and each part on lines of their own; no final line break), or one
// JSON object on one line. The JSON's "path" is the name as JSON text (bytes
// that are not UTF-8 become U+FFFD); such a name also gets "pathBytes", its
// bytes in hexadecimal.
std::string InfoText(const std::string& path, const SourceInfo& info);
std::string InfoJson(const std::string& path, ConvertResult result, const SourceInfo& info);

// Returns the exit status: 0 when every source could be read, 1 when any
// failed, 128 + the signal when a stop request ended it.
int RunInfo(const CommandLine& line);
