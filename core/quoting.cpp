#include "core/quoting.h"

#include <cstdio>

#include "core/code_page.h"

namespace {

// C0 controls, DEL, and the C1 controls (U+0080 to U+009F, C2 80 to C2 9F
// in UTF-8; code page 932 has none).
bool IsControl(const std::string& text, std::size_t i, std::size_t length) {
    auto byte = static_cast<unsigned char>(text[i]);
    if (length == 1) return byte < 0x20 || byte == 0x7F;
    return length == 2 && byte == 0xC2 && static_cast<unsigned char>(text[i + 1]) < 0xA0;
}

bool NeedsQuoting(const std::string& name) {
    for (std::size_t i = 0; i < name.size();) {
        std::size_t length = CharacterLength(name, i);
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
            std::snprintf(text, sizeof text, "\\%03o", byte);
            return text;
        }
    }
}

}  // namespace

std::string ShownName(const std::string& name) {
    if (!NeedsQuoting(name)) return name;
    // Runs of plain characters in '...', each run of other bytes in $'...';
    // a quote mark itself is written \' between two quoted runs.
    std::string shown;
    bool inPlain = false;
    bool inEscaped = false;
    auto close = [&] {
        if (inPlain || inEscaped) shown += '\'';
        inPlain = inEscaped = false;
    };
    for (std::size_t i = 0; i < name.size();) {
        std::size_t length = CharacterLength(name, i);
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

std::string ShownQuoted(const std::string& text) {
    std::string shown = ShownName(text);
    return shown == text ? "'" + text + "'" : shown;
}
