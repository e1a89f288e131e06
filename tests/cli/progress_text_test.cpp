// The progress line's text for a terminal of a given width, taken from the
// tool's report directly: a path of Japanese text in the code page (UTF-8 on
// POSIX, 932 on Windows, where a second byte may look like a first one or
// like '\\') gives way from its start by whole characters, and the line never
// takes the terminal's last column.
#include <gtest/gtest.h>

#include <string>

#include "cli/run_report.h"

namespace {

#if defined(_WIN32)
const std::string kCharacter = "\x95\x5C";  // one double-byte character, its second byte 5C
const std::string kOther = "\x8E\xA6";
#else
const std::string kCharacter = "\xE8\xA1\xA8";
const std::string kOther = "\xE7\xA4\xBA";
#endif

TEST(ProgressText, AJapanesePathGivesWayByWholeCharactersWithinTheWidth) {
    std::string path;
    for (int i = 0; i < 20; ++i) path += kCharacter + kOther;
    path += ".g00";  // 40 characters of two columns each, then 4 of one
    const std::string counts = "g00kit: 1/2 done, 0 failed: ";
    const std::size_t characterBytes = kCharacter.size();
    for (unsigned columns : {40u, 41u, 57u, 58u, 120u}) {
        SCOPED_TRACE(columns);
        std::string text = ProgressText(1, 2, 0, path, columns);
        ASSERT_EQ(text.compare(0, counts.size(), counts), 0) << text;
        std::string shown = text.substr(counts.size());
        unsigned width = static_cast<unsigned>(counts.size());
        if (columns >= counts.size() + 40 * 2 + 4 + 1) {
            EXPECT_EQ(shown, path);
            continue;
        }
        ASSERT_EQ(shown.compare(0, 3, "..."), 0) << text;
        std::string tail = shown.substr(3);
        ASSERT_LE(tail.size(), path.size());
        const std::size_t cut = path.size() - tail.size();
        EXPECT_EQ(path.substr(cut), tail);
        EXPECT_EQ(cut % characterBytes, 0u) << "cut inside a character";
        width += 3 + static_cast<unsigned>((tail.size() - 4) / characterBytes * 2 + 4);
        EXPECT_LE(width, columns - 1);
        EXPECT_GE(width, columns - 2);  // a wide character may leave one column free
    }
}

}  // namespace
