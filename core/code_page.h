// Texts in the 8-bit code page, which names and paths are in: UTF-8 on POSIX
// (code_page_posix.cpp), the system's ANSI code page on Windows, 932 for
// this kind of game (code_page_windows.cpp).
#pragma once

#include <cstddef>
#include <string>

// The number of bytes of the character that starts at `text[i]`, 0 when the
// bytes there are not one in the code page.
std::size_t CharacterLength(const std::string& text, std::size_t i);

// The columns that the character of `length` bytes at `text[i]` takes on a
// terminal: East Asian text (UTF-8's three- and four-byte forms, code page
// 932's double-byte characters) is counted wide, which errs on the short
// side.
unsigned CharacterColumns(const std::string& text, std::size_t i, std::size_t length);

// `text` as UTF-8 into `*utf8`; false (and `*utf8` untouched) when it is not
// text in the code page.
bool ToUtf8(const std::string& text, std::string* utf8);

// UTF-8 `utf8` in the code page into `*text`; false (and `*text` untouched)
// when it is not UTF-8 or holds a character that the code page lacks.
bool FromUtf8(const std::string& utf8, std::string* text);
