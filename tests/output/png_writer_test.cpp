// The PNG branch of the output stage, checked from the outside: every file is
// read back with the library's reading side (IHDR, tIME, tEXt, the pixels)
// and walked chunk by chunk over its bytes for the chunk order.
#include <gtest/gtest.h>
#include <png.h>

#include <cstdio>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include "core/failure_reason.h"
#include "output/output_image.h"
#include "output/png_writer.h"
#include "platform/win32.h"
#include "tests/support/image_record.h"
#include "tests/support/platform_faults.h"
#include "tests/support/png_contents.h"
#include "tests/support/progress_recorder.h"
#include "tests/support/source_builder.h"
#include "tests/support/test_files.h"

#if defined(_WIN32)
#define timegm _mkgmtime  // the same: a UTC calendar time to seconds
#endif

namespace {

// ---------------------------------------------------------------------------
// Reading the files back.

struct Chunk {
    std::string type;
    Bytes data;
};

std::uint32_t BigEndian32(const std::uint8_t* p) {
    return (std::uint32_t{p[0]} << 24) | (std::uint32_t{p[1]} << 16) | (std::uint32_t{p[2]} << 8) | p[3];
}

// The chunks in file order; empty when the signature is wrong or a chunk
// runs past the end of the file.
std::vector<Chunk> WalkChunks(const Bytes& file) {
    static const std::uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
    std::vector<Chunk> chunks;
    if (file.size() < 8 || std::memcmp(file.data(), kSignature, 8) != 0) return {};
    std::size_t at = 8;
    while (at < file.size()) {
        if (file.size() - at < 12) return {};
        std::uint32_t length = BigEndian32(&file[at]);
        if (file.size() - at - 12 < length) return {};
        Chunk chunk;
        chunk.type.assign(reinterpret_cast<const char*>(&file[at + 4]), 4);
        chunk.data.assign(file.begin() + static_cast<long>(at + 8), file.begin() + static_cast<long>(at + 8 + length));
        chunks.push_back(chunk);
        at += 12 + length;
    }
    return chunks;
}

// ---------------------------------------------------------------------------
// Images and the clock.

// The type-0 picture in the decoded form: bottom-up rows, opaque.
Image NaturalImage(std::uint16_t width, std::uint16_t height, std::uint32_t seed) {
    return MakeImage(width, height, BottomUpOpaque(width, height, NaturalPicture(width, height, seed)));
}

std::time_t clockValue = 0;
int clockReads = 0;

std::time_t FixedClock() {
    ++clockReads;
    return clockValue;
}

constexpr std::time_t k5Mar2003At140709 = 1046873229;

class PngOutput : public ::testing::Test {
protected:
    void SetUp() override {
        clockValue = k5Mar2003At140709;
        clockReads = 0;
        SetPngTimeSource(FixedClock);
        heapBlocks_ = PlatformLiveHeapBlocks();
        handles_ = PlatformOpenHandles();
    }
    void TearDown() override {
        PlatformClearFaults();
        SetPngTimeSource(nullptr);
    }

    // Whatever happened, everything taken was given back.
    void ExpectNothingHeld() const {
        EXPECT_EQ(PlatformLiveHeapBlocks(), heapBlocks_);
        EXPECT_EQ(PlatformOpenHandles(), handles_);
    }

    // `reason`, when given, receives the cause of a failure.
    ConvertResult Output(const Image& image, const std::string& path, FailureReason* reason = nullptr) {
        return OutputImage(&image.header, image.pixels.data(), path.c_str(), OutputPng, ProgressRecorder::Callback,
                           recorder.Context(), nullptr, reason);
    }

    TempDir dir;
    ProgressRecorder recorder;

private:
    long heapBlocks_ = 0;
    long handles_ = 0;
};

// ---------------------------------------------------------------------------
// Pixels.

struct PixelCase {
    const char* name;
    std::int32_t width;
    std::int32_t height;      // negative: the buffer holds its rows top-down
    Bytes pixels;             // decoded: blue, green, red, alpha
    std::vector<Bytes> rows;  // expected PNG rows, top first: red, green, blue, alpha
};

TEST_F(PngOutput, PixelsComeOutAsUprightRgbaWithTheAlphaRule) {
    const PixelCase cases[] = {
        {"byte order", 1, 1, {1, 2, 3, 4}, {{3, 2, 1, 4}}},
        // The buffer's second pixel is the picture's top row.
        {"rows upright", 1, 2, {10, 20, 30, 40, 50, 60, 70, 80}, {{70, 60, 50, 80}, {30, 20, 10, 40}}},
        {"row of three", 3, 1, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}, {{3, 2, 1, 4, 7, 6, 5, 8, 11, 10, 9, 12}}},
        // A top-down record: its first buffer row is already the top row.
        {"top-down record", 1, -2, {10, 20, 30, 40, 50, 60, 70, 80}, {{30, 20, 10, 40}, {70, 60, 50, 80}}},
        // No alpha anywhere: the picture had none to give, so it is opaque.
        {"all alpha zero",
         2,
         2,
         {1, 2, 3, 0, 4, 5, 6, 0, 7, 8, 9, 0, 0, 0, 0, 0},
         {{9, 8, 7, 255, 0, 0, 0, 255}, {3, 2, 1, 255, 6, 5, 4, 255}}},
        // One alpha of 1 is enough to keep every alpha, the zeros included.
        {"one alpha kept",
         2,
         2,
         {1, 2, 3, 0, 4, 5, 6, 0, 7, 8, 9, 1, 0, 0, 0, 0},
         {{9, 8, 7, 1, 0, 0, 0, 0}, {3, 2, 1, 0, 6, 5, 4, 0}}},
    };
    for (const PixelCase& c : cases) {
        SCOPED_TRACE(c.name);
        std::string path = dir.File(std::string(c.name) + ".png");
        ASSERT_EQ(Output(MakeImage(c.width, c.height, c.pixels), path), ConvertResult::Ok);
        PngContents png;
        ASSERT_TRUE(ReadPng(path, &png));
        EXPECT_EQ(png.width, static_cast<png_uint_32>(c.width));
        EXPECT_EQ(png.height, c.rows.size());
        EXPECT_EQ(png.Rows(), c.rows);
    }
    ExpectNothingHeld();
}

TEST_F(PngOutput, ANaturalPictureRoundTripsAsEightBitRgbaWithoutInterlace) {
    constexpr std::uint16_t kWidth = 131;
    constexpr std::uint16_t kHeight = 97;
    Image image = NaturalImage(kWidth, kHeight, 4);
    std::string path = dir.File("natural.png");
    ASSERT_EQ(Output(image, path), ConvertResult::Ok);
    // The output stage shows the (unchanged) ".png" path once, just before writing.
    EXPECT_EQ(recorder.Texts(), std::vector<std::string>{path});

    PngContents png;
    ASSERT_TRUE(ReadPng(path, &png));
    EXPECT_EQ(png.width, kWidth);
    EXPECT_EQ(png.height, kHeight);
    EXPECT_EQ(png.bitDepth, 8);
    EXPECT_EQ(png.colourType, PNG_COLOR_TYPE_RGB_ALPHA);
    EXPECT_EQ(png.interlace, PNG_INTERLACE_NONE);
    ASSERT_EQ(png.Rows().size(), kHeight);
    const std::size_t rowBytes = kWidth * 4;
    for (std::size_t r = 0; r < kHeight; ++r) {
        const std::uint8_t* source = image.pixels.data() + (kHeight - 1 - r) * rowBytes;
        Bytes expected(rowBytes);
        for (std::size_t i = 0; i < rowBytes; i += 4) {
            expected[i] = source[i + 2];
            expected[i + 1] = source[i + 1];
            expected[i + 2] = source[i];
            expected[i + 3] = source[i + 3];
        }
        ASSERT_EQ(png.Rows()[r], expected) << "PNG row " << r;
    }
    ExpectNothingHeld();
}

// ---------------------------------------------------------------------------
// Chunks.

TEST_F(PngOutput, WritesExactlyTheChunksInOrderWithDeflateLevelNine) {
    std::string path = dir.File("chunks.png");
    ASSERT_EQ(Output(NaturalImage(200, 150, 9), path), ConvertResult::Ok);
    std::vector<Chunk> chunks = WalkChunks(ReadBytes(path));
    ASSERT_GE(chunks.size(), 5u);

    std::vector<std::string> types;
    for (const Chunk& chunk : chunks) {
        // A run of IDAT chunks is one stream: count it once.
        if (chunk.type == "IDAT" && !types.empty() && types.back() == "IDAT") continue;
        types.push_back(chunk.type);
    }
    EXPECT_EQ(types, (std::vector<std::string>{"IHDR", "tIME", "tEXt", "IDAT", "IEND"}));

    // IHDR: width 200, height 150, depth 8, colour type 6, compression,
    // filter method and interlace all 0.
    EXPECT_EQ(chunks[0].data, (Bytes{0, 0, 0, 200, 0, 0, 0, 150, 8, 6, 0, 0, 0}));
    EXPECT_TRUE(chunks.back().data.empty());

    // The zlib header's FLEVEL (top two bits of its second byte) is 3 only
    // for the slowest, smallest compression: level 9, not the default 6.
    const Chunk& idat = chunks[3];
    ASSERT_GE(idat.data.size(), 2u);
    EXPECT_EQ(idat.data[0] & 0x0F, 8) << "deflate";
    EXPECT_EQ(idat.data[1] >> 6, 3) << "compression level";
}

// ---------------------------------------------------------------------------
// The dating.

struct TimeCase {
    std::time_t clock;
    png_time time;
    const char* text;
};

TEST_F(PngOutput, TimeChunkAndCreatedTimeTextDescribeTheSameMoment) {
    const TimeCase cases[] = {
        // Day without a leading zero, month in English, zone always +0000.
        {k5Mar2003At140709, {2003, 3, 5, 14, 7, 9}, "5 Mar 2003 14:07:09 +0000"},
        {1072328643, {2003, 12, 25, 5, 4, 3}, "25 Dec 2003 05:04:03 +0000"},
        {0, {1970, 1, 1, 0, 0, 0}, "1 Jan 1970 00:00:00 +0000"},
    };
    for (const TimeCase& c : cases) {
        SCOPED_TRACE(c.text);
        clockValue = c.clock;
        clockReads = 0;
        std::string path = dir.File("dated.png");
        ASSERT_EQ(Output(MakeImage(1, 1, {1, 2, 3, 4}), path), ConvertResult::Ok);
        EXPECT_EQ(clockReads, 1) << "one reading dates both chunks";

        PngContents png;
        ASSERT_TRUE(ReadPng(path, &png));
        ASSERT_TRUE(png.hasTime);
        EXPECT_EQ(png.time.year, c.time.year);
        EXPECT_EQ(png.time.month, c.time.month);
        EXPECT_EQ(png.time.day, c.time.day);
        EXPECT_EQ(png.time.hour, c.time.hour);
        EXPECT_EQ(png.time.minute, c.time.minute);
        EXPECT_EQ(png.time.second, c.time.second);
        EXPECT_EQ(png.textKeys, std::vector<std::string>{"Created Time"});
        EXPECT_EQ(png.texts, std::vector<std::string>{c.text});

        // Uncompressed Latin-1 text (tEXt): keyword, zero, text, nothing more.
        std::string expected = std::string("Created Time") + '\0' + c.text;
        std::vector<Chunk> chunks = WalkChunks(ReadBytes(path));
        ASSERT_GE(chunks.size(), 3u);
        EXPECT_EQ(chunks[2].type, "tEXt");
        EXPECT_EQ(std::string(chunks[2].data.begin(), chunks[2].data.end()), expected);
    }
}

TEST_F(PngOutput, TheRuntimeClockDatesTheFileByDefault) {
    SetPngTimeSource(nullptr);
    std::time_t before = std::time(nullptr);
    std::string path = dir.File("now.png");
    ASSERT_EQ(Output(MakeImage(1, 1, {1, 2, 3, 4}), path), ConvertResult::Ok);
    std::time_t after = std::time(nullptr);

    PngContents png;
    ASSERT_TRUE(ReadPng(path, &png));
    ASSERT_TRUE(png.hasTime);
    std::tm broken{};
    broken.tm_year = png.time.year - 1900;
    broken.tm_mon = png.time.month - 1;
    broken.tm_mday = png.time.day;
    broken.tm_hour = png.time.hour;
    broken.tm_min = png.time.minute;
    broken.tm_sec = png.time.second;
    std::time_t written = timegm(&broken);
    EXPECT_GE(written, before);
    EXPECT_LE(written, after);
}

TEST_F(PngOutput, AMomentTheTextCannotGiveFailsTheWrite) {
    // The year 10000 has no four-digit form; a file without its dating is
    // not written as a success.
    clockValue = 253402300800;
    std::string path = dir.File("far.png");
    EXPECT_EQ(Output(MakeImage(1, 1, {1, 2, 3, 4}), path), ConvertResult::WriteFailed);
    ExpectNothingHeld();
}

// ---------------------------------------------------------------------------
// Failures. Each gives back every buffer, structure and handle.

TEST_F(PngOutput, AMissingFolderFailsBeforeAnyLibraryStructure) {
    std::string path = dir.File("missing/out.png");
    std::uint8_t row[4] = {1, 2, 3, 4};
    std::uint8_t* rows[1] = {row};
    EXPECT_EQ(WritePngFile(path.c_str(), rows, 1, 1), ConvertResult::WriteFailed);
    EXPECT_EQ(Output(MakeImage(1, 1, {1, 2, 3, 4}), path), ConvertResult::WriteFailed);
    // The clock is read only once both structures exist.
    EXPECT_EQ(clockReads, 0);
    EXPECT_FALSE(FileExists(path));
    ExpectNothingHeld();
}

TEST_F(PngOutput, AZeroDimensionIsRefusedWithWhatItIsAndNoFileIsLeft) {
    const std::pair<std::int32_t, std::int32_t> sizes[] = {{0, 1}, {1, 0}, {0, 0}};
    for (auto [width, height] : sizes) {
        SCOPED_TRACE(std::to_string(width) + " x " + std::to_string(height));
        std::string path = dir.File("empty.png");
        Bytes pixels(static_cast<std::size_t>(width) * height * 4 + 4);  // never empty: it needs an address
        FailureReason reason;
        ::testing::internal::CaptureStderr();
        EXPECT_EQ(Output(MakeImage(width, height, pixels), path, &reason), ConvertResult::WriteFailed);
        // The reason says what the picture is (a BMP file can hold it);
        // nothing is printed.
        EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
        EXPECT_NE(reason.detail.find("the picture has no pixels"), std::string::npos) << reason.detail;
        EXPECT_EQ(reason.path, path);
        // Refused at the header; the temporary file went with it.
        EXPECT_TRUE(EntryNames(dir.Path()).empty());
        ExpectNothingHeld();
    }
}

TEST_F(PngOutput, AFailedOrShortWriteEndsAsWriteFailedAndKeepsTheEarlierFile) {
    Image image = NaturalImage(200, 150, 3);
    std::string path = dir.File("out.png");
    ASSERT_EQ(Output(image, path), ConvertResult::Ok);
    const Bytes good = ReadBytes(path);
    ASSERT_GT(good.size(), 9000u) << "the picture should need more than one IDAT write";
    // The earlier output is another picture; every failed write of this one
    // must leave it byte for byte.
    ASSERT_EQ(Output(NaturalImage(40, 30, 8), path), ConvertResult::Ok);
    const Bytes earlier = ReadBytes(path);

    struct Case {
        std::string name;
        FaultPoint point;
        long long amount;  // a byte limit, or the write calls that pass
    };
    std::vector<Case> cases;
    // A disk that fills up after so many bytes: inside the signature, inside
    // IHDR, inside tEXt, inside the image data, one byte before the end.
    for (long long limit : {0LL, 5LL, 20LL, 60LL, 4000LL, static_cast<long long>(good.size()) - 1}) {
        cases.push_back({"disk full after " + std::to_string(limit), FaultPoint::Count, limit});
    }
    // A write call that fails outright: the first, one inside the header
    // chunks, one inside the image data.
    for (long long calls : {0LL, 3LL, 12LL}) {
        cases.push_back({"failing write " + std::to_string(calls), FaultPoint::WriteFile, calls});
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FailureReason reason;
        if (c.point == FaultPoint::Count) {
            PlatformLimitWriteBytes(c.amount);
        } else {
            PlatformInjectFault(c.point, static_cast<long>(c.amount));
        }
        EXPECT_EQ(Output(image, path, &reason), ConvertResult::WriteFailed);
        PlatformClearFaults();
        // The system's error is the reason, not the library's words for it.
        EXPECT_EQ(reason.error, c.point == FaultPoint::Count ? ERROR_DISK_FULL : ERROR_WRITE_FAULT);
        EXPECT_EQ(reason.detail, "");
        EXPECT_EQ(reason.path, path);
        EXPECT_EQ(ReadBytes(path), earlier);
        EXPECT_EQ(EntryNames(dir.Path()), std::vector<std::string>{"out.png"});
        ExpectNothingHeld();
    }
}

// The run's callback comes after every row, so a long write stays
// responsive; a stop request ends it as Cancelled with nothing written and
// the earlier file kept.
TEST_F(PngOutput, TheCallbackFollowsEveryRowAndAStopEndsTheWriteAsCancelled) {
    Image image = NaturalImage(30, 20, 5);
    std::string path = dir.File("rows.png");
    WriteBytes(path, Bytes{'o', 'l', 'd'});
    struct Case {
        int stopAtRow;  // 0: never
        ConvertResult result;
    };
    for (const Case& c : {Case{0, ConvertResult::Ok}, Case{1, ConvertResult::Cancelled},
                          Case{12, ConvertResult::Cancelled}, Case{20, ConvertResult::Cancelled}}) {
        SCOPED_TRACE("stop at row " + std::to_string(c.stopAtRow));
        recorder = ProgressRecorder{};
        recorder.stopAtCall = c.stopAtRow - 1;  // counts the calls without text from 0; -1: never
        WriteBytes(path, Bytes{'o', 'l', 'd'});
        EXPECT_EQ(Output(image, path), c.result);
        const long rows = c.stopAtRow == 0 ? 20 : c.stopAtRow;
        ASSERT_EQ(recorder.calls.size(), std::size_t(1 + rows));
        EXPECT_EQ(recorder.calls[0].text, path);
        for (long row = 1; row <= rows; ++row) {
            EXPECT_FALSE(recorder.calls[row].hasText);
            EXPECT_EQ(recorder.calls[row].position, row);
            EXPECT_EQ(recorder.calls[row].total, 20);
        }
        if (c.result == ConvertResult::Cancelled) {
            EXPECT_EQ(ReadBytes(path), (Bytes{'o', 'l', 'd'}));
        }
        EXPECT_EQ(EntryNames(dir.Path()), std::vector<std::string>{"rows.png"});
        ExpectNothingHeld();
    }
}

// The library's own limit of a million pixels a side is raised to the
// tool's: a picture that converts to BMP converts to PNG.
TEST_F(PngOutput, SidesBeyondAMillionPixelsAreWritten) {
    std::string path = dir.File("wide.png");
    const std::int32_t width = 1100000;
    Bytes pixels(std::size_t(width) * 4, 0x40);
    ASSERT_EQ(Output(MakeImage(width, 1, pixels), path), ConvertResult::Ok);
    std::vector<Chunk> chunks = WalkChunks(ReadBytes(path));
    ASSERT_FALSE(chunks.empty());
    ASSERT_EQ(chunks[0].type, "IHDR");
    EXPECT_EQ(BigEndian32(chunks[0].data.data()), std::uint32_t(width));
    EXPECT_EQ(chunks.back().type, "IEND");
    ExpectNothingHeld();
}

TEST_F(PngOutput, BuffersOrAFileThatCannotBeHadWriteNothing) {
    Image image = NaturalImage(16, 8, 2);
    struct {
        const char* name;
        FaultPoint point;
        long callsToPass;
    } const faults[] = {
        {"RGBA buffer", FaultPoint::HeapAlloc, 0},
        {"row pointer array", FaultPoint::HeapAlloc, 1},
        {"output file", FaultPoint::CreateFile, 0},
    };
    for (const auto& fault : faults) {
        SCOPED_TRACE(fault.name);
        std::string path = dir.File("never.png");
        PlatformInjectFault(fault.point, fault.callsToPass);
        EXPECT_EQ(Output(image, path), ConvertResult::WriteFailed);
        PlatformClearFaults();
        EXPECT_FALSE(FileExists(path));
        ExpectNothingHeld();
    }
}

TEST_F(PngOutput, ArgumentsAndRecordsItCannotReadSafelyAreRefused) {
    Image image = MakeImage(2, 2, Bytes(16, 7));
    std::string path = dir.File("refused.png");
    EXPECT_FALSE(BuildPngRows(nullptr, &image.header, image.pixels.data()));
    EXPECT_FALSE(BuildPngRows(path.c_str(), nullptr, image.pixels.data()));
    EXPECT_FALSE(BuildPngRows(path.c_str(), &image.header, nullptr));
    EXPECT_EQ(WritePngFile(path.c_str(), nullptr, 2, 2), ConvertResult::WriteFailed);

    // Each would make the writer read past the 16 bytes it was given.
    BITMAPINFOHEADER notThirtyTwoBits = image.header;
    notThirtyTwoBits.biBitCount = 24;
    BITMAPINFOHEADER negativeWidth = image.header;
    negativeWidth.biWidth = -2;
    BITMAPINFOHEADER tooManyPixels = image.header;  // 2^26 pixels
    tooManyPixels.biWidth = 1 << 13;
    tooManyPixels.biHeight = -(1 << 13);
    for (const BITMAPINFOHEADER* header : {&notThirtyTwoBits, &negativeWidth, &tooManyPixels}) {
        EXPECT_FALSE(BuildPngRows(path.c_str(), header, image.pixels.data()));
    }
    EXPECT_FALSE(FileExists(path));
    ExpectNothingHeld();
}

}  // namespace
