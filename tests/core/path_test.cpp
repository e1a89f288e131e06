#include "core/path.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "platform/win32.h"

namespace {

// "表" in Shift-JIS is 0x95 0x5C: its trail byte is the Windows separator.
const std::string kHyo = "\x95\x5C";

TEST(FindLastChar, WalksShiftJisCharactersWhole) {
    struct Case {
        std::string text;
        char ch;
        int expected;
    };
    const Case cases[] = {
        {"", '\\', -1},
        {"abc", 'x', -1},
        {"a\\b\\c", '\\', 3},
        {"D:\\img\\bg01.g00", '.', 11},
        {kHyo, '\\', -1},           // the trail byte never matches
        {"dir\\" + kHyo, '\\', 3},  // ... so the real separator is found
        {kHyo + "\\x", '\\', 2},
        {"\x81"
         "a\\",
         '\\', 2},                // lead byte before a trail byte 'a' (0x61): one character
        {"\x81\x20\\", '\\', 2},  // lead byte without a trail byte: skipped alone
        {"\x81\\", '\\', -1},     // lead byte + 0x5C is one character
        {"ab\x81", 'b', 1},       // lead byte right before the end
        {"\xA0\\", '\\', 1},      // 0xA0 is not a lead byte
        {"a/b/c.d", '/', 3},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(FindLastChar(c.text.c_str(), c.ch), c.expected) << c.text;
    }
}

TEST(ReplaceExtension, ReplacesOnlyTheFileNamesLastExtension) {
    struct Case {
        const char* path;
        char separator;
        const char* expected;
    };
    const Case cases[] = {
        {"C:\\tool\\conv\\bg01.g00", '\\', "C:\\tool\\conv\\bg01.bmp"},
        {"C:\\tool\\conv\\bg01", '\\', "C:\\tool\\conv\\bg01.bmp"},
        {"C:\\tool\\conv\\a.b.g00", '\\', "C:\\tool\\conv\\a.b.bmp"},
        // A dot in a folder name is no extension of the file.
        {"C:\\tool.v2\\conv\\bg01", '\\', "C:\\tool.v2\\conv\\bg01.bmp"},
        {"/home/u/my.dir/conv/bg01", '/', "/home/u/my.dir/conv/bg01.bmp"},
        {"/home/u/conv/bg01.G00", '/', "/home/u/conv/bg01.bmp"},
        {"/home/u/conv/.hidden", '/', "/home/u/conv/.bmp"},
    };
    for (const Case& c : cases) {
        char path[MAX_PATH];
        std::strcpy(path, c.path);
        ASSERT_TRUE(ReplaceExtension(path, sizeof path, ".bmp", c.separator)) << c.path;
        EXPECT_STREQ(path, c.expected);
    }
}

TEST(ReplaceExtension, RefusesAResultThatDoesNotFit) {
    char path[8] = "abc.g00";
    EXPECT_TRUE(ReplaceExtension(path, sizeof path, ".bmp"));
    EXPECT_STREQ(path, "abc.bmp");
    char full[8] = "abcdefg";
    EXPECT_FALSE(ReplaceExtension(full, sizeof full, ".bmp"));
    EXPECT_STREQ(full, "abcdefg");
}

struct OutputCase {
    std::string source;
    std::string folder;
    OutputMode mode;
    char separator;
    std::string expected;
};

TEST(FormOutputPath, NamesTheOutputAfterTheSource) {
    const OutputCase cases[] = {
        {"D:\\img\\bg01.g00", "C:\\tool\\conv\\", OutputBmp, '\\', "C:\\tool\\conv\\bg01.bmp"},
        {"D:\\img\\bg01.g00", "C:\\tool\\conv\\", OutputPng, '\\', "C:\\tool\\conv\\bg01.png"},
        {"D:\\img\\bg01", "C:\\tool\\conv\\", OutputBmp, '\\', "C:\\tool\\conv\\bg01.bmp"},
        {"D:\\img\\a.b.g00", "C:\\tool\\conv\\", OutputBmp, '\\', "C:\\tool\\conv\\a.b.bmp"},
        {"D:\\img\\" + kHyo + ".g00", "C:\\tool\\conv\\", OutputBmp, '\\', "C:\\tool\\conv\\" + kHyo + ".bmp"},
        {"D:\\" + kHyo + "\\bg.g00", "C:\\conv\\", OutputBmp, '\\', "C:\\conv\\bg.bmp"},
        {"/data/img/bg01.g00", "/opt/tool/conv/", OutputBmp, '/', "/opt/tool/conv/bg01.bmp"},
        {"/data/img/bg01.g00", "/opt/tool/conv/", OutputPng, '/', "/opt/tool/conv/bg01.png"},
        {"/data/画像/背景.g00", "/opt/conv/", OutputPng, '/', "/opt/conv/背景.png"},
        // A bare file name (a path relative to the current folder) is a name.
        {"bg01.g00", "/opt/conv/", OutputBmp, '/', "/opt/conv/bg01.bmp"},
        // Any mode other than PNG gets ".bmp".
        {"/img/bg01.g00", "/conv/", static_cast<OutputMode>(7), '/', "/conv/bg01.bmp"},
    };
    for (const OutputCase& c : cases) {
        char out[MAX_PATH];
        ASSERT_TRUE(FormOutputPath(out, c.source.c_str(), c.folder.c_str(), c.mode, c.separator)) << c.source;
        EXPECT_EQ(std::string(out), c.expected);
    }
}

TEST(FormOutputPath, RefusesPathsThatDoNotFitOrNameNoFile) {
    char out[MAX_PATH];
    std::string folder = "/" + std::string(240, 'f') + "/";
    EXPECT_TRUE(FormOutputPath(out, "/src/abcdefghijklm.g00", folder.c_str(), OutputBmp, '/'));  // 259 bytes
    EXPECT_EQ(std::strlen(out), 259u);
    EXPECT_FALSE(FormOutputPath(out, "/src/abcdefghijklmn.g00", folder.c_str(), OutputBmp, '/'));
    // The name fits, the extension that replaces ".g" would not.
    std::string longFolder = "/" + std::string(250, 'f') + "/";
    EXPECT_FALSE(FormOutputPath(out, "/src/abcdef", longFolder.c_str(), OutputBmp, '/'));
    EXPECT_FALSE(FormOutputPath(out, "/src/", "/conv/", OutputBmp, '/'));
}

}  // namespace
