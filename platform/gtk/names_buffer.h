// The open-file dialog's answer in the layout that the Windows dialog gives
// its caller, built from the absolute paths that a file chooser returns.
//
// One file:      "<folder>/<name>" NUL NUL
// Several files: "<folder>" NUL "<name1>" NUL ... "<nameN>" NUL NUL
//
// Several files from different folders (a chooser's recent or search views
// can give those) are written as their nearest common folder with names
// relative to it, so that the caller's "folder, separator, name" rule still
// yields each full path. The folder has no trailing separator unless it is
// the root itself. A chooser may hand back a path as the user typed it, with
// doubled separators ("//tmp/a.g00"); those are written as one.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

struct NamesLayout {
    unsigned long error;           // 0, or the common-dialog error code
    unsigned short fileOffset;     // offset of the first name
    unsigned short fileExtension;  // one file: offset behind the name's last dot, 0 without one
};

// The code a too small buffer gives (FNERR_BUFFERTOOSMALL).
inline constexpr unsigned long kNamesBufferTooSmall = 0x3003;
// The code for a selection that cannot be written at all: no path, a path
// that is not absolute, or one that holds an empty name (CDERR_DIALOGFAILURE).
inline constexpr unsigned long kNamesDialogFailure = 0xFFFF;

// Writes `paths` (absolute, separated by `separator`) into `buffer` of
// `size` bytes. When they do not fit, nothing but the required size is
// written: its low and high byte in the first two bytes of the buffer (as
// the Windows dialog does), capped at 0xFFFF; the error is
// kNamesBufferTooSmall.
NamesLayout FillNamesBuffer(const std::vector<std::string>& paths, char* buffer, std::size_t size, char separator);

// `path` with every run of separators written as one.
std::string CollapseSeparators(const std::string& path, char separator);
