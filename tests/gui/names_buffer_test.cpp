/*
 * Tests how a list of chosen paths is packed into one buffer of zero-terminated strings: a single
 * full path, or a shared folder followed by names relative to it, closed by an empty string. The
 * expected bytes are written out by hand, and ReadBack then takes the buffer apart again to show
 * that the original paths return. Further cases cover the exact size needed, the size reported
 * when the buffer is too small, and selections that are refused.
 */
#include "platform/gtk/names_buffer.h"

#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace {

using Paths = std::vector<std::string>;
constexpr std::size_t kNamesSize = 32767;  // the desktop tool's names buffer

// Reads the buffer back as the desktop tool does: one string followed by a
// zero is a full path; otherwise the folder, a separator unless the folder
// already ends in one, and each name up to the empty string.
Paths ReadBack(const char* buffer) {
    Paths paths;
    std::size_t first = std::strlen(buffer);
    // With one path the closing empty string comes at once: "/a.g00" has its zero at 6 and the
    // second zero at 7.
    if (buffer[first + 1] == '\0') return Paths{buffer};
    std::string folder = buffer;
    // The root is stored as "/" and already ends in a separator; adding another would give
    // "//a.g00".
    if (folder.back() != '/') folder += '/';
    for (const char* name = buffer + first + 1; *name != '\0'; name += std::strlen(name) + 1) {
        paths.push_back(folder + name);
    }
    return paths;
}

struct LayoutCase {
    const char* what;
    Paths paths;
    std::string bytes;  // the buffer's expected start, zeros included
    unsigned short fileOffset;
    unsigned short fileExtension;
};

TEST(NamesBuffer, SelectionsTakeTheWindowsLayout) {
    using namespace std::string_literals;
    // The offsets count bytes, not characters: in "/写真/表.g00" the folder takes 1 + 6 + 1 = 8
    // bytes, and the extension starts at 8 + 3 + 1 = 12. With several files the first offset is
    // that of the first name, just past the folder's zero, and the extension is 0. Folders are
    // shared by whole components, so "/d/ab" and "/d/abc" have only "/d" in common.
    const LayoutCase cases[] = {
        {"one file", {"/home/u/a.g00"}, "/home/u/a.g00\0\0"s, 8, 10},
        {"one file without a dot", {"/home/u.d/name"}, "/home/u.d/name\0\0"s, 10, 0},
        {"one file in the root", {"/a.g00"}, "/a.g00\0\0"s, 1, 3},
        {"one file, Japanese names", {"/写真/表.g00"}, "/写真/表.g00\0\0"s, 8, 12},
        {"several in one folder", {"/d/a.g00", "/d/b.g00"}, "/d\0a.g00\0b.g00\0\0"s, 3, 0},
        {"several in the root", {"/a.g00", "/b.g00"}, "/\0a.g00\0b.g00\0\0"s, 2, 0},
        {"two sibling folders", {"/d/x/a.g00", "/d/y/b.g00"}, "/d\0x/a.g00\0y/b.g00\0\0"s, 3, 0},
        {"a folder name that is a prefix of another",
         {"/d/ab/a.g00", "/d/abc/b.g00"},
         "/d\0ab/a.g00\0abc/b.g00\0\0"s,
         3,
         0},
        {"a folder and its subfolder", {"/d/a.g00", "/d/e/f/b.g00"}, "/d\0a.g00\0e/f/b.g00\0\0"s, 3, 0},
        {"nothing shared but the root",
         {"/x/a.g00", "/y/b.g00", "/x/c.g00"},
         "/\0x/a.g00\0y/b.g00\0x/c.g00\0\0"s,
         2,
         0},
    };
    for (const LayoutCase& test : cases) {
        // The filler is not zero, so a missing terminator shows up instead of being hidden by a
        // cleared buffer.
        std::vector<char> buffer(kNamesSize, '\x7F');
        NamesLayout layout = FillNamesBuffer(test.paths, buffer.data(), buffer.size(), '/');
        ASSERT_EQ(layout.error, 0u) << test.what;
        // The explicit length makes the comparison run past the embedded zeros.
        EXPECT_EQ(std::string(buffer.data(), test.bytes.size()), test.bytes) << test.what;
        EXPECT_EQ(layout.fileOffset, test.fileOffset) << test.what;
        EXPECT_EQ(layout.fileExtension, test.fileExtension) << test.what;
        EXPECT_EQ(ReadBack(buffer.data()), test.paths) << test.what;
    }
}

TEST(NamesBuffer, DoubledSeparatorsAsTypedAreWrittenAsOne) {
    using namespace std::string_literals;
    std::vector<char> buffer(kNamesSize, '\x7F');
    NamesLayout one = FillNamesBuffer({"//tmp//src/a.g00"}, buffer.data(), buffer.size(), '/');
    ASSERT_EQ(one.error, 0u);
    EXPECT_EQ(std::string(buffer.data(), 16), "/tmp/src/a.g00\0\0"s);
    // Counted in the cleaned path: "/tmp/src/" is 9 bytes, although 11 were typed.
    EXPECT_EQ(one.fileOffset, 9);

    // One typed path among chosen ones still shares their folder.
    NamesLayout several = FillNamesBuffer({"//tmp/src/a.g00", "/tmp/src/b.g00"}, buffer.data(), buffer.size(), '/');
    ASSERT_EQ(several.error, 0u);
    EXPECT_EQ(std::string(buffer.data(), 22), "/tmp/src\0a.g00\0b.g00\0\0"s);
}

TEST(NamesBuffer, ExactFitSucceedsAndOneByteLessFailsWithTheRequiredSize) {
    const Paths selections[] = {
        {"/folder/one.g00"},                         // 15 + 2
        {"/folder/one.g00", "/folder/two.g00"},      // 7 + 1 + 8 + 8 + 1
        {"/folder/a/one.g00", "/folder/b/two.g00"},  // 7 + 1 + 10 + 10 + 1
    };
    // The totals of the sums above, counting every terminator and the closing zero.
    const std::size_t required[] = {17, 25, 29};
    for (std::size_t i = 0; i < std::size(selections); ++i) {
        std::vector<char> buffer(required[i], '\x7F');
        EXPECT_EQ(FillNamesBuffer(selections[i], buffer.data(), buffer.size(), '/').error, 0u) << i;
        EXPECT_EQ(buffer.back(), '\0') << i;

        std::vector<char> small(required[i] - 1, '\x7F');
        NamesLayout layout = FillNamesBuffer(selections[i], small.data(), small.size(), '/');
        EXPECT_EQ(layout.error, kNamesBufferTooSmall) << i;
        // On failure the first two bytes carry the required size, low byte first: 17 is stored as
        // 0x11 0x00.
        EXPECT_EQ(static_cast<unsigned char>(small[0]) | (static_cast<unsigned char>(small[1]) << 8),
                  static_cast<int>(required[i]))
            << i;
        EXPECT_EQ(small[2], '\x7F') << "nothing else is written";
    }
}

TEST(NamesBuffer, SelectionsBeyondTheNamesBufferFail) {
    // The folder "/src" and 3,000 names of 11 bytes with their zeros need
    // 5 + 33,000 + 1 bytes.
    Paths many;
    // Starting at 100000 keeps every number at six digits, so each name has the same length.
    for (int i = 0; i < 3000; ++i) many.push_back("/src/" + std::to_string(100000 + i) + ".g00");
    std::vector<char> buffer(kNamesSize, '\x7F');
    NamesLayout layout = FillNamesBuffer(many, buffer.data(), buffer.size(), '/');
    EXPECT_EQ(layout.error, kNamesBufferTooSmall);
    // 33006 is 0x80EE, stored as 0xEE 0x80. The casts matter because a signed char would turn both
    // bytes negative.
    EXPECT_EQ(static_cast<unsigned char>(buffer[0]) | (static_cast<unsigned char>(buffer[1]) << 8), 33006);

    // The same names in half the count fit.
    many.resize(1500);
    // 5 + 1500 × 11 + 1 = 16506 bytes, well within the 32767.
    EXPECT_EQ(FillNamesBuffer(many, buffer.data(), buffer.size(), '/').error, 0u);
    EXPECT_EQ(ReadBack(buffer.data()), many);

    // One path longer than the whole buffer.
    Paths one{"/" + std::string(kNamesSize, 'x')};
    EXPECT_EQ(FillNamesBuffer(one, buffer.data(), buffer.size(), '/').error, kNamesBufferTooSmall);
}

TEST(NamesBuffer, SelectionsThatNameNoFilesFail) {
    // In order: no path at all, a relative path, an empty one, a folder without a name, and a
    // relative path after a valid one, which fails the whole selection.
    const Paths bad[] = {{}, {"relative/a.g00"}, {""}, {"/d/"}, {"/d/a.g00", "b.g00"}};
    for (const Paths& paths : bad) {
        std::vector<char> buffer(64, '\x7F');
        EXPECT_EQ(FillNamesBuffer(paths, buffer.data(), buffer.size(), '/').error, kNamesDialogFailure);
        // Unlike the too-small case, this failure leaves no size behind: the first byte still
        // holds the filler.
        EXPECT_EQ(buffer[0], '\x7F');
    }
}

}  // namespace
