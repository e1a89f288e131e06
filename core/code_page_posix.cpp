/*
 * Treats the 8-bit code page as UTF-8 already, so conversion in either direction is a validity
 * check followed by a plain copy.
 */
#include "core/code_page.h"

#include "core/utf8.h"

// The 8-bit code page is UTF-8 (no overlong forms, no surrogates).
std::size_t CharacterLength(const std::string& text, std::size_t i) { return Utf8CharacterLength(text, i); }

unsigned CharacterColumns(const std::string& text, std::size_t i, std::size_t length) {
    // Lead bytes from 0xE0 start three- and four-byte characters, counted as two columns: E3 81 82
    // gives 2, C3 A9 gives 1.
    return length >= 3 && static_cast<unsigned char>(text[i]) >= 0xE0 ? 2 : 1;
}

bool ToUtf8(const std::string& text, std::string* utf8) {
    for (std::size_t i = 0; i < text.size();) {
        std::size_t length = CharacterLength(text, i);
        // One bad character refuses the whole text and leaves the output untouched.
        if (length == 0) return false;
        i += length;
    }
    *utf8 = text;
    return true;
}

bool FromUtf8(const std::string& utf8, std::string* text) { return ToUtf8(utf8, text); }
