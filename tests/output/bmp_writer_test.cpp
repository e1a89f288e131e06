/*
 * Checks the BMP writer from outside: each test fills a 32-bit image header and a pixel buffer,
 * calls WriteBmpFile on a path in a temporary folder, then reads the folder back. The expected
 * layout is a 14-byte file header, a 40-byte info header and the pixel bytes unchanged, so pixels
 * start at offset 54. The failure test arms process-wide platform faults, which have to be cleared
 * before the results are inspected. After a failure the earlier file must survive, and no
 * temporary file, heap block or handle may remain.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "core/decoded_image.h"
#include "output/bmp_writer.h"
#include "tests/support/platform_faults.h"
#include "tests/support/source_builder.h"
#include "tests/support/test_files.h"

namespace {

// Least significant byte first, as BMP stores its numbers: 78 gives 4E 00 00 00.
Bytes Le32(std::uint32_t v) {
    return {std::uint8_t(v), std::uint8_t(v >> 8), std::uint8_t(v >> 16), std::uint8_t(v >> 24)};
}

// Counts up from 1, so in the buffers used here (at most 64 bytes) no two bytes are equal and a
// shifted, dropped or repeated byte shows up in a comparison.
Bytes Sequence(std::size_t size) {
    Bytes bytes(size);
    for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<std::uint8_t>(i + 1);
    return bytes;
}

TEST(WriteBmpFile, ThreeByTwoIsSeventyEightBytesExactly) {
    TempDir dir;
    BITMAPINFOHEADER header;
    FillImageHeader(&header, 3, 2);
    Bytes pixels = Sequence(24);
    ASSERT_TRUE(WriteBmpFile(dir.File("a.bmp").c_str(), &header, pixels.data()));

    Bytes expected = {'B', 'M'};
    // File size 78 = 54 + 3 * 2 * 4, reserved 0, pixel offset 54; then the info header begins with
    // its own size 40, width 3 and height 2.
    for (const Bytes& part : {Le32(78), Le32(0), Le32(54), Le32(40), Le32(3), Le32(2)}) {
        expected.insert(expected.end(), part.begin(), part.end());
    }
    // Two 16-bit fields: 1 plane, 32 bits per pixel.
    expected.insert(expected.end(), {1, 0, 32, 0});
    for (const Bytes& part : {Le32(0), Le32(24), Le32(0), Le32(0), Le32(0), Le32(0)}) {
        expected.insert(expected.end(), part.begin(), part.end());
    }
    expected.insert(expected.end(), pixels.begin(), pixels.end());
    EXPECT_EQ(ReadBytes(dir.File("a.bmp")), expected);
}

TEST(WriteBmpFile, TheHeaderIsCopiedWithPlanesOneAndCompressionZero) {
    TempDir dir;
    struct Case {
        const char* what;
        LONG width, height;
        WORD planes;
        DWORD compression;
        std::size_t fileSize;
    };
    // File sizes follow from 54 + width * |height| * 4: width 0 leaves the headers alone, 2 by -3
    // adds 24 bytes, 1 by 1 adds 4.
    const Case cases[] = {
        {"width 0", 0, 5, 1, 0, 54},
        {"negative height", 2, -3, 1, 0, 54 + 24},
        {"planes and compression forced", 1, 1, 7, 3, 58},
    };
    for (const Case& c : cases) {
        BITMAPINFOHEADER header;
        FillImageHeader(&header, 0, 0);
        header.biWidth = c.width;
        header.biHeight = c.height;
        header.biPlanes = c.planes;
        header.biCompression = c.compression;
        header.biSizeImage = 12345;  // copied, never consulted
        // More bytes than any case needs, so writing too many would show in the file size.
        Bytes pixels = Sequence(64);
        std::string path = dir.File("b.bmp");
        ASSERT_TRUE(WriteBmpFile(path.c_str(), &header, pixels.data())) << c.what;
        Bytes file = ReadBytes(path);
        ASSERT_EQ(file.size(), c.fileSize) << c.what;
        BITMAPINFOHEADER written;
        std::memcpy(&written, &file[14], 40);
        EXPECT_EQ(written.biHeight, c.height) << c.what;
        EXPECT_EQ(written.biPlanes, 1) << c.what;
        EXPECT_EQ(written.biCompression, 0u) << c.what;
        EXPECT_EQ(written.biSizeImage, 12345u) << c.what;
        EXPECT_EQ(Bytes(file.begin() + 54, file.end()), Bytes(pixels.begin(), pixels.begin() + (c.fileSize - 54)));
    }
}

TEST(WriteBmpFile, FailuresKeepTheEarlierFileAndLeaveNoTemporaryFile) {
    BITMAPINFOHEADER header;
    FillImageHeader(&header, 4, 4);
    Bytes pixels = Sequence(64);
    const Bytes earlier = {'e', 'a', 'r', 'l', 'i', 'e', 'r'};
    struct Case {
        const char* what;
        void (*arm)();
        bool nullHeader;
        bool nullPixels;
    };
    // The picture is 54 + 64 = 118 bytes, so a limit of 5 stops within the first 14 bytes, 60
    // stops six bytes into the pixels, and 117 is one byte short.
    const Case cases[] = {
        {"missing header", [] {}, true, false},
        {"missing pixels", [] {}, false, true},
        {"no info header buffer", [] { PlatformInjectFault(FaultPoint::HeapAlloc, 0); }, false, false},
        {"no temporary file", [] { PlatformInjectFault(FaultPoint::CreateFile, 0, true); }, false, false},
        {"disk full inside the file header", [] { PlatformLimitWriteBytes(5); }, false, false},
        {"disk full inside the pixels", [] { PlatformLimitWriteBytes(60); }, false, false},
        {"disk full at the last byte", [] { PlatformLimitWriteBytes(54 + 64 - 1); }, false, false},
        {"a failing write", [] { PlatformInjectFault(FaultPoint::WriteFile, 2); }, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        std::string path = dir.File("c.bmp");
        WriteBytes(path, earlier);
        // Taken before the fault is armed, as the baseline for the leak check below.
        long blocks = PlatformLiveHeapBlocks();
        c.arm();
        EXPECT_FALSE(
            WriteBmpFile(path.c_str(), c.nullHeader ? nullptr : &header, c.nullPixels ? nullptr : pixels.data()));
        // Cleared before the checks, which use files themselves.
        PlatformClearFaults();
        EXPECT_EQ(ReadBytes(path), earlier);
        EXPECT_EQ(EntryNames(dir.Path()), std::vector<std::string>{"c.bmp"});
        EXPECT_EQ(PlatformLiveHeapBlocks(), blocks);
        EXPECT_EQ(PlatformOpenHandles(), 0);
    }

    TempDir dir;
    EXPECT_FALSE(WriteBmpFile(nullptr, &header, pixels.data()));
    EXPECT_FALSE(WriteBmpFile(dir.File("no/folder.bmp").c_str(), &header, pixels.data()));
    // A picture whose file size does not fit in 31 bits is never written.
    header.biWidth = 0x40000000;
    // 0x40000000 * 4 rows * 4 bytes is 2^34; the buffer holds just 64 bytes, so the refusal must
    // come before the pixels are read.
    EXPECT_FALSE(WriteBmpFile(dir.File("huge.bmp").c_str(), &header, pixels.data()));
    header.biWidth = -1;
    EXPECT_FALSE(WriteBmpFile(dir.File("huge.bmp").c_str(), &header, pixels.data()));
    // Neither a target nor a temporary file may have been left by the refused calls.
    EXPECT_TRUE(EntryNames(dir.Path()).empty());
}

TEST(WriteBmpFile, ASuccessReplacesTheEarlierFileWhole) {
    TempDir dir;
    std::string path = dir.File("d.bmp");
    WriteBytes(path, Bytes(5000, 9));  // longer than the new file: nothing of it may remain
    BITMAPINFOHEADER header;
    FillImageHeader(&header, 2, 2);
    Bytes pixels = Sequence(16);
    ASSERT_TRUE(WriteBmpFile(path.c_str(), &header, pixels.data()));
    Bytes file = ReadBytes(path);
    ASSERT_EQ(file.size(), 54u + 16u);
    EXPECT_EQ(Bytes(file.begin() + 54, file.end()), pixels);
    EXPECT_EQ(EntryNames(dir.Path()), std::vector<std::string>{"d.bmp"});
}

}  // namespace
