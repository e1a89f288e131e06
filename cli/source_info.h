// `g00kit info`: what a source holds, read through the bounds-checked path.
// The stream is unpacked as the decoder would unpack it, so a source that
// convert refuses as damaged is refused here with the same result.
#pragma once

#include <cstdint>
#include <string>

#include "cli/command_line.h"
#include "cli/composite_index.h"
#include "core/convert_result.h"
#include "core/progress.h"

struct SourceInfo {
    std::uint8_t type = 0;
    std::uint16_t width = 0;  // the common header's sizes (type 2 does not use them)
    std::uint16_t height = 0;
    std::uint32_t unpackedSize = 0;
    std::uint32_t regionCount = 0;  // type 2 only
    CompositeInfo composite;        // type 2 only
};

// Inspects the whole source in memory. `callback` and `context` go to the LZ
// unpacking, which stops with Cancelled when the callback asks.
ConvertResult InspectSource(ByteView source, ProgressCallback callback, CallbackContext* context, SourceInfo* info);

// Probes and reads the file as ConvertEntry does (same results for a file
// that is missing, empty, unreadable or of an unknown type), then inspects it.
ConvertResult ReadSourceInfo(const char* path, ProgressCallback callback, CallbackContext* context, SourceInfo* info);

// One line of text (no line break) or one JSON object for a source.
std::string InfoText(const std::string& path, const SourceInfo& info);
std::string InfoJson(const std::string& path, ConvertResult result, const SourceInfo& info);

// `text` as a JSON string with its quotes. Bytes that are not UTF-8 become
// U+FFFD, so the line stays valid JSON whatever a file name holds.
std::string JsonString(const std::string& text);

// Returns the exit status: 0 when every source could be read, 1 when any
// failed, 130 when Ctrl-C stopped it.
int RunInfo(const CommandLine& line);
