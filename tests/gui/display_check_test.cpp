#include "platform/gtk/display_check.h"

#include <gtest/gtest.h>

namespace {

TEST(DisplayCheck, EitherVariableNamingADisplayIsEnough) {
    struct Case {
        const char* x11;
        const char* wayland;
        bool named;
    };
    const Case cases[] = {
        {nullptr, nullptr, false},    {"", "", false},         {"", nullptr, false}, {":0", nullptr, true},
        {nullptr, "wayland-0", true}, {"", "wayland-0", true}, {":99", "", true},
    };
    for (const Case& test : cases) {
        EXPECT_EQ(DisplayNamed(test.x11, test.wayland), test.named)
            << (test.x11 ? test.x11 : "(unset)") << " / " << (test.wayland ? test.wayland : "(unset)");
    }
}

}  // namespace
