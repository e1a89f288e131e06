// wsprintfA: the conversions the tool uses and the rest of what it knows,
// and its 1024-byte limit.

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "platform/win32_user.h"

namespace {

// Formats into a local buffer with wsprintfA and compares text and returned length, first over a
// table of conversions, then at the size limit.
TEST(Wsprintf, FormatsLikeTheWindowSystem) {
    char out[1024];
    struct Case {
        std::string got;
        const char* expected;
    };
    auto f = [&](auto... args) {
        int n = wsprintfA(out, args...);
        EXPECT_EQ(n, static_cast<int>(std::string(out).size()));
        // Copied out, because the next case overwrites the shared buffer.
        return std::string(out);
    };
    // Arguments are reread at the conversion's width and sign: 65535 is -1 as %hd, and -1 is
    // 4294967295 as %u. Unknown conversions come out as written.
    const Case cases[] = {
        {f("%d/%d", 0, 16383), "0/16383"},
        {f("%s\n%s", "エラー", "/a/b.g00"), "エラー\n/a/b.g00"},
        {f("%i|%d", -7, -2147483647 - 1), "-7|-2147483648"},
        {f("%u", -1), "4294967295"},
        {f("%x %X %#x", 255, 255, 255), "ff FF 0xff"},
        {f("[%5d][%-5d][%05d]", 42, 42, 42), "[   42][42   ][00042]"},
        {f("[%.3s][%6s][%-3s]", "abcdef", "ab", "a"), "[abc][    ab][a  ]"},
        {f("%c%c%%", 'o', 'k'), "ok%"},
        {f("%ld %hd %hu", 5, 65535, 65535), "5 -1 65535"},
        {f("%.4d", 7), "0007"},
        {f("%s", static_cast<const char*>(nullptr)), "(null)"},
        {f("%q and %"), "%q and %"},
    };
    for (const Case& c : cases) EXPECT_EQ(c.got, c.expected);
}

TEST(Wsprintf, StopsAt1024BytesWithTheTerminator) {
    std::string path(2000, 'p');
    char out[1100];
    std::memset(out, 'x', sizeof out);
    // The full text would be 2002 characters; 1023 are kept and the terminator takes index 1023.
    int n = wsprintfA(out, "%s\n%s", "m", path.c_str());
    EXPECT_EQ(n, 1023);
    EXPECT_EQ(out[1023], '\0');
    EXPECT_EQ(out[1024], 'x') << "nothing written past the limit";
    EXPECT_EQ(wsprintfA(out, "%99999999d", 1), 1023) << "a huge width is cut as well";
}

}  // namespace
