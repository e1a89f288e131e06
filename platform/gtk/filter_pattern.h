// The open-file dialog's filter patterns for a file chooser. Windows matches
// "*.G00" without regard to case and "*.*" against every name, dotted or
// not; a chooser's glob does neither, so each pattern is rewritten.
#pragma once

#include <string>
#include <vector>

// The globs for one Windows pattern list ("*.G00", or several separated by
// ';'): every letter becomes a bracket of both cases ("*.[gG]00"), the glob's
// own special characters '[', ']' and '\\' are escaped, "*.*" becomes "*",
// and empty items are dropped.
std::vector<std::string> ChooserGlobs(const char* windowsPatterns);
