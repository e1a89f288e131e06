// Text as a JSON string, for the JSON that g00kit writes (info --json, the
// cut sidecar).
#pragma once

#include <string>

// `text` as a JSON string with its quotes. Bytes that are not UTF-8 become
// U+FFFD, so the output stays valid JSON whatever a file name holds; every
// control character (C0, DEL and C1) is escaped, so none reaches a terminal.
std::string JsonString(const std::string& text);
