// The check that a name read from an untrusted file (a cut sidecar's image
// names) names a file in the reader's folder and nothing else.
#pragma once

#include <string>

// Why `name` (UTF-8) is not a plain file name in the sidecar's folder on
// every system, or empty when it is one (or empty): it holds a separator of
// either kind, a colon (a drive, a stream), a NUL or another control
// character (C0, DEL or C1), is "." or "..", ends in a dot or a space, or is
// a device's name on Windows (CON, PRN, AUX, NUL, COM0 to COM9, LPT0 to
// LPT9, with any extension, in any case).
std::string FileNameFault(const std::string& name);
