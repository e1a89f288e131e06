// Path helpers. Paths are zero-terminated 8-bit strings held in MAX_PATH
// (260) bytes. Searches are Shift-JIS aware, so that the second byte of a
// double-byte character (which may be 0x5C, the Windows separator) is never
// taken for a single-byte character; on UTF-8 text they give the plain answer,
// because UTF-8 never uses bytes below 0x80 inside a character.
#pragma once

#include <cstddef>

#include "core/output_mode.h"
#include "platform/path_separator.h"

// Byte index of the last `ch` in `text`, or -1. Double-byte characters are
// skipped whole and never match.
int FindLastChar(const char* text, char ch);

// Writes `ext` (with its dot) over the last "." of the path's file name and
// everything behind it, or appends it when the file name has no ".". Only the
// file name (the part behind the last `separator`) is searched, so a dot in a
// folder name is never taken for the extension. Returns false, leaving the
// path unchanged, when the result would not fit in `capacity` bytes.
bool ReplaceExtension(char* path, std::size_t capacity, const char* ext, char separator = kPathSeparator);

// Forms the output file's path in `out` (MAX_PATH bytes): `outputFolder`
// (ending in the separator), then the source's file name (the part of
// `sourcePath` behind its last separator, or all of it when it has none),
// with the extension replaced by ".png" for the PNG modes and ".bmp" for every
// other mode. Returns false when the path does not fit in MAX_PATH bytes or
// the source names no file.
bool FormOutputPath(char* out, const char* sourcePath, const char* outputFolder, OutputMode mode,
                    char separator = kPathSeparator);
