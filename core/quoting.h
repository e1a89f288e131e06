// File names as the command-line tool shows them, in its own messages and in
// the reasons encode gives for a refusal. A name is printed as it is unless
// it holds a control character (a line break would forge a line, an escape
// sequence would reach the terminal) or bytes that are not text in the
// 8-bit code page (UTF-8 on POSIX, 932 on Windows); then it is shown in the
// shell's quoting, 'a'$'\n''b.g00', which makes every byte visible and can be
// pasted back into a shell to name the same file.
#pragma once

#include <string>

// `name` as it may be shown: unchanged, or quoted as above.
std::string ShownName(const std::string& name);

// A text that a message repeats between quotes (an argument, a setting's
// value): 'text', or ShownName's quoting when the text needs it (a file name
// taken for an option, as a file manager may pass one).
std::string ShownQuoted(const std::string& text);
