/*
 * Validates text one UTF-8 character at a time: CharacterLength gives the byte length of the
 * character at `i`, or 0 when it is malformed, and ToUtf8 steps by that length, so one bad
 * character refuses the whole string and leaves the output untouched.
 */
#include "cli/code_page.h"

#include <cstdint>

// The 8-bit code page is UTF-8 (no overlong forms, no surrogates).
std::size_t CharacterLength(const std::string& text, std::size_t i) {
    auto byte = static_cast<unsigned char>(text[i]);
    if (byte < 0x80) return 1;
    std::size_t length = byte >= 0xF0 ? 4 : byte >= 0xE0 ? 3 : byte >= 0xC2 ? 2 : 0;
    if (length == 0 || byte > 0xF4 || i + length > text.size()) return 0;
    // Keeps the lead byte's payload bits: for length 3, 0x7F >> 3 is 0x0F.
    std::uint32_t point = byte & (0x7F >> length);
    for (std::size_t k = 1; k < length; ++k) {
        auto next = static_cast<unsigned char>(text[i + k]);
        if ((next & 0xC0) != 0x80) return 0;
        point = (point << 6) | (next & 0x3F);
    }
    if ((length == 3 && point < 0x800) || (length == 4 && point < 0x10000) || point > 0x10FFFF ||
        (point >= 0xD800 && point <= 0xDFFF)) {
        return 0;
    }
    return length;
}

// Expects a length from CharacterLength; three- and four-byte characters count as two columns.
unsigned CharacterColumns(const std::string& text, std::size_t i, std::size_t length) {
    return length >= 3 && static_cast<unsigned char>(text[i]) >= 0xE0 ? 2 : 1;
}

bool ToUtf8(const std::string& text, std::string* utf8) {
    for (std::size_t i = 0; i < text.size();) {
        std::size_t length = CharacterLength(text, i);
        if (length == 0) return false;
        i += length;
    }
    *utf8 = text;
    return true;
}

bool FromUtf8(const std::string& utf8, std::string* text) { return ToUtf8(utf8, text); }
