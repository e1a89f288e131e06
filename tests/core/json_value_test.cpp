// The JSON reader: the values our files hold come back exactly (escapes,
// surrogate pairs, the ends of the 64-bit range), and what they never hold
// is refused with the byte it was found at.
#include <gtest/gtest.h>

#include <string>

#include "core/json_value.h"

namespace {

constexpr std::size_t kLargeBudget = std::size_t{1} << 24;

TEST(JsonValues, ComeBackExactly) {
    JsonValue root;
    std::string error;
    std::string text =
        "\xEF\xBB\xBF{\"text\": \"a\\u00e9\\u00C9\\ud83d\\ude00\\n\\\"\", \"least\": -9223372036854775808,"
        " \"most\": 9223372036854775807, \"list\": [true, false, null, 0], \"empty\": {}}";
    ASSERT_TRUE(ParseJson(text, &root, &error, kLargeBudget)) << error;
    ASSERT_EQ(root.kind, JsonValue::Kind::Object);
    EXPECT_EQ(root.Find("text")->text, "a\xC3\xA9\xC3\x89\xF0\x9F\x98\x80\n\"");
    EXPECT_EQ(root.Find("least")->number, INT64_MIN);
    EXPECT_EQ(root.Find("most")->number, INT64_MAX);
    const JsonValue* list = root.Find("list");
    ASSERT_EQ(list->items.size(), 4u);
    EXPECT_TRUE(list->items[0].boolean);
    EXPECT_EQ(list->items[1].kind, JsonValue::Kind::Bool);
    EXPECT_FALSE(list->items[1].boolean);
    EXPECT_EQ(list->items[2].kind, JsonValue::Kind::Null);
    EXPECT_EQ(list->items[3].kind, JsonValue::Kind::Number);
    EXPECT_EQ(root.Find("empty")->kind, JsonValue::Kind::Object);
    EXPECT_EQ(root.Find("missing"), nullptr);
}

TEST(JsonValues, WhatOurFilesNeverHoldIsRefusedWhereItIs) {
    struct Case {
        const char* name;
        std::string text;
        std::string error;
    };
    const Case cases[] = {
        {"Fraction", "{\"a\": 0.5}", "not an integer at byte 6"},
        {"Exponent", "[1, 2e3]", "not an integer at byte 4"},
        {"BeyondInt64", "[9223372036854775808]", "number out of range at byte 1"},
        {"BelowInt64", "[-9223372036854775809]", "number out of range at byte 1"},
        {"NameTwice", "{\"a\": 1, \"b\": 2, \"a\": 3}", "\"a\" given twice in the object that ends at byte 23"},
        // The file's own name is shown as JSON writes it: no control reaches the terminal.
        {"ControlsInANameTwice", "{\"\\u001b]0;x\\u0007\xC2\x9B\": 1, \"\\u001b]0;x\\u0007\xC2\x9B\": 2}",
         "\"\\u001b]0;x\\u0007\\u009b\" given twice"},
        {"TooDeep", std::string(65, '[') + std::string(65, ']'), "nested too deeply at byte 64"},
        {"LoneSurrogate", "[\"\\ud83d\"]", "must be followed by U+DC00..U+DFFF at byte 8"},
        {"NotUtf8", "[\"\xC3\"]", "ill-formed UTF-8 byte at byte 3"},
        {"TextBehind", "{} x", "expected end of input at byte 3"},
        {"Empty", "", "at byte 0"},
    };
    for (const Case& c : cases) {
        JsonValue root;
        std::string error;
        EXPECT_FALSE(ParseJson(c.text, &root, &error, kLargeBudget)) << c.name;
        EXPECT_NE(error.find(c.error), std::string::npos) << c.name << ": " << error;
    }
}

// Many small values cost far more as a tree than as text: the reader stops
// once the tree would pass its budget, whatever the text's length.
TEST(JsonValues, TheTreeStaysWithinItsBudget) {
    std::string text = "[0";
    for (int i = 0; i < 100000; ++i) text += ",0";
    text += "]";
    JsonValue root;
    std::string error;
    EXPECT_FALSE(ParseJson(text, &root, &error, 64 * 1024));
    EXPECT_NE(error.find("more memory than its size allows"), std::string::npos) << error;
    // The list's room grows by doubling: at most twice its items.
    EXPECT_TRUE(ParseJson(text, &root, &error, 2 * 100001 * sizeof(JsonValue) + sizeof(JsonValue))) << error;
    EXPECT_EQ(root.items.size(), 100001u);
}

}  // namespace
