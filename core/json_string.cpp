/*
 * Walks the text one UTF-8 character at a time and copies, escapes or replaces each; every branch
 * moves the index on, so the loop ends.
 */
#include "core/json_string.h"

#include <cstdio>

#include "core/utf8.h"

std::string JsonString(const std::string& text) {
    std::string json = "\"";
    for (std::size_t i = 0; i < text.size();) {
        auto byte = static_cast<unsigned char>(text[i]);
        std::size_t length = Utf8CharacterLength(text, i);
        if (length == 0) {
            json += "\\ufffd";
            // Skipping a single byte lets reading resume at the next one, so valid characters
            // behind a bad byte are kept.
            ++i;
        } else if (byte == '"' || byte == '\\') {
            json += '\\';
            json += static_cast<char>(byte);
            ++i;
        } else if (byte < 0x20 || byte == 0x7F) {
            char escape[8];
            std::snprintf(escape, sizeof escape, "\\u%04x", byte);
            json += escape;
            ++i;
        } else if (length == 2 && byte == 0xC2 && static_cast<unsigned char>(text[i + 1]) < 0xA0) {
            // The C1 controls (U+0080 to U+009F) are escaped as well: a
            // terminal that shows the text may take U+009B for an escape.
            char escape[8];
            std::snprintf(escape, sizeof escape, "\\u%04x", static_cast<unsigned char>(text[i + 1]));
            json += escape;
            i += 2;
        } else {
            json.append(text, i, length);
            i += length;
        }
    }
    return json + "\"";
}
