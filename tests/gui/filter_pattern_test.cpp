#include "platform/gtk/filter_pattern.h"

#include <gtest/gtest.h>

namespace {

using Globs = std::vector<std::string>;

TEST(FilterPattern, WindowsPatternsBecomeCaseBlindGlobs) {
    struct Case {
        const char* windows;
        Globs globs;
    };
    const Case cases[] = {
        {"*.G00", {"*.[gG]00"}},
        {"*.g00", {"*.[gG]00"}},
        {"*.*", {"*"}},  // Windows: every name, with or without a dot
        {"*.bmp;*.PNG", {"*.[bB][mM][pP]", "*.[pP][nN][gG]"}},
        {"a[1]?.g00", {"[aA]\\[1\\]?.[gG]00"}},  // the glob's own brackets are taken literally
        {"x\\y", {"[xX]\\\\[yY]"}},
        {"*.g00;;", {"*.[gG]00"}},
        {"", {}},
    };
    for (const Case& test : cases) EXPECT_EQ(ChooserGlobs(test.windows), test.globs) << test.windows;
    EXPECT_TRUE(ChooserGlobs(nullptr).empty());
}

}  // namespace
