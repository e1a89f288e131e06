/*
 * Decides whether a name can be printed as it stands and, when it cannot, writes it as a shell
 * word built from quoted runs. One decoder, Utf8Length, finds the characters for the UTF-8 check,
 * the test for quoting and the quoting itself, so all three agree on which bytes are text. Nothing
 * is kept between calls.
 */
#include "cli/quoting.h"

#include <cstdint>
#include <cstdio>

namespace {

// Length of the UTF-8 character at `i`, 0 when the bytes there are not one.
std::size_t Utf8Length(const std::string& text, std::size_t i) {
    auto byte = static_cast<unsigned char>(text[i]);
    if (byte < 0x80) return 1;
    // C0 and C1 could only start an overlong two-byte form, so two-byte characters begin at C2; a
    // lone continuation byte gets 0 as well.
    std::size_t length = byte >= 0xF0 ? 4 : byte >= 0xE0 ? 3 : byte >= 0xC2 ? 2 : 0;
    if (length == 0 || byte > 0xF4 || i + length > text.size()) return 0;
    // The mask leaves the lead byte's own bits: 1F, 0F or 07 for lengths 2, 3 and 4. C3 A9 gives
    // 3, then 3 << 6 | 29 = E9.
    std::uint32_t point = byte & (0x7F >> length);
    for (std::size_t k = 1; k < length; ++k) {
        auto next = static_cast<unsigned char>(text[i + k]);
        if ((next & 0xC0) != 0x80) return 0;
        point = (point << 6) | (next & 0x3F);
    }
    // Refuses longer forms than needed (E0 80 80 decodes to 0), surrogates and anything above
    // U+10FFFF.
    if ((length == 3 && point < 0x800) || (length == 4 && point < 0x10000) || point > 0x10FFFF ||
        (point >= 0xD800 && point <= 0xDFFF)) {
        return 0;
    }
    return length;
}

// C0 controls, DEL, and the C1 controls (U+0080 to U+009F, C2 80 to C2 9F).
bool IsControl(const std::string& text, std::size_t i, std::size_t length) {
    auto byte = static_cast<unsigned char>(text[i]);
    if (length == 1) return byte < 0x20 || byte == 0x7F;
    return length == 2 && byte == 0xC2 && static_cast<unsigned char>(text[i + 1]) < 0xA0;
}

// A quote mark or a space alone does not ask for quoting, so "it's" is shown unchanged.
bool NeedsQuoting(const std::string& name) {
    for (std::size_t i = 0; i < name.size();) {
        std::size_t length = Utf8Length(name, i);
        if (length == 0 || IsControl(name, i, length)) return true;
        i += length;
    }
    return false;
}

// The $'...' form of one byte.
std::string Escaped(unsigned char byte) {
    switch (byte) {
        case '\a': return "\\a";
        case '\b': return "\\b";
        case '\t': return "\\t";
        case '\n': return "\\n";
        case '\v': return "\\v";
        case '\f': return "\\f";
        case '\r': return "\\r";
        case 0x1B: return "\\E";
        default: {
            char text[8];
            // At most a backslash, three digits and the terminator, so 8 bytes are enough: FF
            // gives \377.
            std::snprintf(text, sizeof text, "\\%03o", byte);
            return text;
        }
    }
}

}  // namespace

bool IsUtf8(const std::string& text) {
    for (std::size_t i = 0; i < text.size();) {
        std::size_t length = Utf8Length(text, i);
        if (length == 0) return false;
        i += length;
    }
    return true;
}

std::string ShownName(const std::string& name) {
    if (!NeedsQuoting(name)) return name;
    // Runs of plain characters in '...', each run of other bytes in $'...';
    // a quote mark itself is written \' between two quoted runs.
    std::string shown;
    // At most one of the two is true; close() ends whichever run is open and does nothing between
    // runs. The name a, line break, ', b becomes 'a'$'\n'\''b'.
    bool inPlain = false;
    bool inEscaped = false;
    auto close = [&] {
        if (inPlain || inEscaped) shown += '\'';
        inPlain = inEscaped = false;
    };
    for (std::size_t i = 0; i < name.size();) {
        std::size_t length = Utf8Length(name, i);
        bool plain = length != 0 && !IsControl(name, i, length);
        if (plain && name[i] == '\'') {
            close();
            shown += "\\'";
            ++i;
            continue;
        }
        if (plain) {
            if (!inPlain) {
                close();
                shown += '\'';
                inPlain = true;
            }
            shown.append(name, i, length);
            i += length;
        } else {
            if (!inEscaped) {
                close();
                shown += "$'";
                inEscaped = true;
            }
            std::size_t bytes = length != 0 ? length : 1;  // a C1 control is two bytes, each shown
            for (std::size_t k = 0; k < bytes; ++k) shown += Escaped(static_cast<unsigned char>(name[i + k]));
            i += bytes;
        }
    }
    close();
    return shown;
}
