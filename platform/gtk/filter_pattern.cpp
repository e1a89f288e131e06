/*
 * Splits a pattern list at semicolons and rewrites each non-empty item as a case-insensitive glob.
 */
#include "platform/gtk/filter_pattern.h"

namespace {

bool IsAsciiLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

std::string GlobFor(const std::string& pattern) {
    // Left as a glob, this would demand a dot in the name.
    if (pattern == "*.*") return "*";
    std::string glob;
    for (char c : pattern) {
        if (IsAsciiLetter(c)) {
            // ASCII cases differ only in bit 0x20: 'G' is 0x47, 'g' is 0x67.
            char lower = static_cast<char>(c | 0x20);
            char upper = static_cast<char>(c & ~0x20);
            glob += '[';
            glob += lower;
            glob += upper;
            glob += ']';
        } else if (c == '[' || c == ']' || c == '\\') {
            glob += '\\';
            glob += c;
        } else {
            glob += c;
        }
    }
    return glob;
}

}  // namespace

std::vector<std::string> ChooserGlobs(const char* windowsPatterns) {
    std::vector<std::string> globs;
    if (windowsPatterns == nullptr) return globs;
    std::string item;
    for (const char* p = windowsPatterns;; ++p) {
        // The terminating NUL also ends an item, so the last one needs no semicolon.
        if (*p == ';' || *p == '\0') {
            if (!item.empty()) globs.push_back(GlobFor(item));
            item.clear();
            if (*p == '\0') break;
        } else {
            item += *p;
        }
    }
    return globs;
}
