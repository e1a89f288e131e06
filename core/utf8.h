// The one test of UTF-8 that g00kit makes: what JSON strings are written
// from, and what names are on POSIX systems, whose file names are in UTF-8.
#pragma once

#include <cstddef>
#include <string_view>

// The length of the well-formed UTF-8 character at `text[i]`, or 0 where
// the bytes there are none: a stray continuation byte, a character cut
// short, an overlong form, a surrogate, a point past U+10FFFF.
std::size_t Utf8CharacterLength(std::string_view text, std::size_t i);
