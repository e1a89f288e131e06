// `g00kit info`: what a source holds (convert/source_inspection.h), as text
// or as JSON.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "cli/command_line.h"
#include "convert/source_inspection.h"
#include "core/convert_result.h"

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
