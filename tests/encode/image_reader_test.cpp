// The image readers: every PNG colour type and depth that libpng expands,
// BMP files of both row orders and both pixel sizes, our own BMP output read
// back, and damaged or unsupported files refused with their reason.
#include <gtest/gtest.h>
#include <png.h>

#include <cstring>

#include "encode/image_reader.h"
#include "encode/source_writer.h"
#include "tests/support/decode_harness.h"
#include "tests/support/hostile_images.h"
#include "tests/support/source_builder.h"

namespace {

// The view is made from the vector's pointer and size, so the vector has to stay alive and
// unresized while a reader works on it; the tests pass named vectors, not temporaries.
ByteView View(const Bytes& bytes) { return ByteView{bytes.data(), bytes.size()}; }

// A PNG written through libpng into memory: rows as the colour type and
// depth store them, plus an optional palette and transparency chunk.
struct PngSpec {
    std::uint32_t width;
    std::uint32_t height;
    int colourType;
    int bitDepth;
    // One entry per picture row, already packed as PNG stores it: samples under 8 bits share a
    // byte from the high bit down, 16-bit samples come high byte first. WritePng hands libpng only
    // pointers, so it needs `height` entries, each holding a full row.
    std::vector<Bytes> rows;
    std::vector<png_color> palette;
    // May be shorter than the palette: PNG treats the entries past its end as opaque. Empty writes
    // no tRNS chunk.
    Bytes paletteAlpha;
    bool interlaced = false;
};

// Leaves the palette, its alpha and interlacing at their defaults; a case that needs them sets the
// fields on the returned spec.
PngSpec Png(std::uint32_t width, std::uint32_t height, int colourType, int bitDepth, std::vector<Bytes> rows) {
    PngSpec spec;
    spec.width = width;
    spec.height = height;
    spec.colourType = colourType;
    spec.bitDepth = bitDepth;
    spec.rows = std::move(rows);
    return spec;
}

// libpng's write callback. It runs many times for one file, so it appends to the vector that
// WritePng registered as the io pointer.
void AppendToBytes(png_structp png, png_bytep data, png_size_t length) {
    auto* out = static_cast<Bytes*>(png_get_io_ptr(png));
    out->insert(out->end(), data, data + length);
}

// Gives the whole file, or an empty vector when libpng reports an error, so a test can tell a spec
// that could not be written from a file that could not be read.
Bytes WritePng(const PngSpec& spec) {
    Bytes out;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    // No error handler was given above, so libpng's default one prints its message and jumps back
    // here; the write struct is then freed before returning.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return {};
    }
    png_set_write_fn(png, &out, AppendToBytes, nullptr);
    png_set_IHDR(png, info, spec.width, spec.height, spec.bitDepth, spec.colourType,
                 spec.interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    // The palette and its alpha only go into `info` here; png_write_info below writes them out,
    // since both chunks must stand ahead of the pixel data.
    if (!spec.palette.empty()) {
        png_set_PLTE(png, info, spec.palette.data(), static_cast<int>(spec.palette.size()));
    }
    if (!spec.paletteAlpha.empty()) {
        png_set_tRNS(png, info, spec.paletteAlpha.data(), static_cast<int>(spec.paletteAlpha.size()), nullptr);
    }
    png_write_info(png, info);
    std::vector<png_bytep> rows;
    // The cast is for png_write_image, whose parameter type wants non-const row pointers.
    for (const Bytes& row : spec.rows) rows.push_back(const_cast<png_bytep>(row.data()));
    // Takes whole rows for interlaced pictures too: libpng runs the Adam7 passes over them itself,
    // so a spec never splits its rows by pass.
    png_write_image(png, rows.data());
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return out;
}

struct PngCase {
    const char* name;
    PngSpec spec;
    Bytes expected;  // top-down blue, green, red, alpha
};
// Printed as its name: its raw bytes hold pointers, which differ from run to run.
inline void PrintTo(const PngCase& c, std::ostream* os) { *os << c.name; }

std::vector<PngCase> PngCases() {
    // The third pixel has alpha 0 and is still expected with its colours 11, 10, 9: the reader
    // must neither clear nor premultiply transparent pixels.
    std::vector<PngCase> cases;
    // RGBA 8: 2 × 2, every channel distinct.
    cases.push_back({"Rgba8",
                     Png(2, 2, PNG_COLOR_TYPE_RGBA, 8, {{1, 2, 3, 4, 5, 6, 7, 8}, {9, 10, 11, 0, 13, 14, 15, 255}}),
                     {3, 2, 1, 4, 7, 6, 5, 8, 11, 10, 9, 0, 15, 14, 13, 255}});
    cases.push_back(
        {"Rgb8", Png(2, 1, PNG_COLOR_TYPE_RGB, 8, {{10, 20, 30, 40, 50, 60}}), {30, 20, 10, 255, 60, 50, 40, 255}});
    // 0xA5 is 10100101 and the top bit of 0x80 is the ninth pixel: white, black, white, black,
    // black, white, black, white, white. Nine pixels make the row cross into a second byte whose
    // other 7 bits are padding.
    cases.push_back({"Gray1",
                     Png(9, 1, PNG_COLOR_TYPE_GRAY, 1, {{0xA5, 0x80}}),
                     {255, 255, 255, 255, 0,   0,   0, 255, 255, 255, 255, 255, 0,   0,   0,   255, 0,   0,
                      0,   255, 255, 255, 255, 255, 0, 0,   0,   255, 255, 255, 255, 255, 255, 255, 255, 255}});
    cases.push_back({"GrayAlpha8", Png(1, 1, PNG_COLOR_TYPE_GRAY_ALPHA, 8, {{77, 99}}), {77, 77, 77, 99}});
    // Two indices to a byte, high half first: 0x01 gives entries 0 and 1, 0x20 gives entry 2 and a
    // padding half that must not become a pixel.
    PngSpec palette = Png(3, 1, PNG_COLOR_TYPE_PALETTE, 4, {{0x01, 0x20}});
    palette.palette = {{10, 20, 30}, {40, 50, 60}, {70, 80, 90}};
    palette.paletteAlpha = {0, 128};  // the third entry is opaque
    cases.push_back({"PaletteWithTransparency", palette, {30, 20, 10, 0, 60, 50, 40, 128, 90, 80, 70, 255}});
    // 16 bits whose samples are 8-bit values widened: exact.
    cases.push_back({"Rgba16Exact",
                     Png(1, 1, PNG_COLOR_TYPE_RGBA, 16, {{0x12, 0x12, 0x34, 0x34, 0x56, 0x56, 0xFF, 0xFF}}),
                     {0x56, 0x34, 0x12, 0xFF}});
    PngSpec interlaced = Png(3, 3, PNG_COLOR_TYPE_RGB, 8, {});
    interlaced.interlaced = true;
    Bytes expected;
    // Pixel v = 3r + c holds red v, green v + 100 and blue v + 200, at most 208, so no value
    // wraps. All nine pixels differ, so one put in the wrong place by a pass shows up.
    for (std::uint8_t r = 0; r < 3; ++r) {
        Bytes row;
        for (std::uint8_t c = 0; c < 3; ++c) {
            std::uint8_t v = static_cast<std::uint8_t>(r * 3 + c);
            row.insert(row.end(), {v, static_cast<std::uint8_t>(v + 100), static_cast<std::uint8_t>(v + 200)});
            expected.insert(expected.end(),
                            {static_cast<std::uint8_t>(v + 200), static_cast<std::uint8_t>(v + 100), v, 255});
        }
        interlaced.rows.push_back(row);
    }
    cases.push_back({"Interlaced", interlaced, expected});
    return cases;
}

class PngReading : public ::testing::TestWithParam<PngCase> {};

TEST_P(PngReading, ExpandsToEightBitBlueGreenRedAlpha) {
    const PngCase& c = GetParam();
    Bytes file = WritePng(c.spec);
    // Stops here when libpng could not write the spec, so that failure is not blamed on the
    // reader.
    ASSERT_FALSE(file.empty());
    Picture picture;
    EncodeFailure failure;
    ASSERT_EQ(ReadImage(View(file), &picture, &failure), ConvertResult::Ok) << failure.reason;
    EXPECT_EQ(picture.width, c.spec.width);
    EXPECT_EQ(picture.height, c.spec.height);
    EXPECT_EQ(picture.pixels, c.expected);
}

// The case's name becomes part of the test's name, so googletest needs it to be unique in the list
// and made of letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Kinds, PngReading, ::testing::ValuesIn(PngCases()),
                         [](const auto& test) { return std::string(test.param.name); });

TEST(PngRefusals, DamageAndLossAreRefusedWithTheirReason) {
    Bytes good =
        WritePng(Png(2, 2, PNG_COLOR_TYPE_RGBA, 8, {{1, 2, 3, 4, 5, 6, 7, 8}, {9, 10, 11, 12, 13, 14, 15, 16}}));
    // A 16-bit sample is an 8-bit value widened only when its two bytes agree. Pixel 0 is all
    // zeros; pixel 1 has red 0x1212, which is exact, and green 0x1213, which is not, hence the (1,
    // 0) in the expected reason.
    Bytes inexact = WritePng(Png(2, 1, PNG_COLOR_TYPE_RGB, 16, {{0, 0, 0, 0, 0, 0, 0x12, 0x12, 0x12, 0x13, 0, 0}}));
    // The IDAT chunk's first data byte: its CRC no longer matches.
    Bytes badCrc = good;
    // Starts behind the 8-byte signature. At a match `i` is the chunk's length field, with its
    // type at i + 4 and its data at i + 8; the loop's condition keeps the comparison and the
    // changed byte inside the file.
    for (std::size_t i = 8; i + 8 < badCrc.size(); ++i) {
        if (std::memcmp(&badCrc[i + 4], "IDAT", 4) == 0) {
            badCrc[i + 8] ^= 0x40;
            break;
        }
    }
    struct Case {
        const char* name;
        Bytes file;
        ConvertResult result;
        const char* reasonPart;
    };
    // Losing the last 20 bytes takes the 12-byte IEND chunk, the CRC of IDAT and 4 bytes of its
    // data; 20 bytes in all end inside IHDR's data.
    const Case cases[] = {
        {"Truncated", Truncated(good, good.size() - 20), ConvertResult::Corrupt, "the PNG is damaged"},
        {"HeaderOnly", Truncated(good, 20), ConvertResult::Corrupt, "the PNG is damaged"},
        {"BadCrc", badCrc, ConvertResult::Corrupt, "the PNG is damaged"},
        {"Inexact16Bit", inexact, ConvertResult::Unsupported, "pixel (1, 0) is not an 8-bit value"},
        {"NotAnImage", Bytes{'G', 'I', 'F', '8', '9', 'a'}, ConvertResult::Unsupported, "not a PNG or BMP"},
    };
    for (const Case& c : cases) {
        Picture picture;
        EncodeFailure failure;
        EXPECT_EQ(ReadImage(View(c.file), &picture, &failure), c.result) << c.name;
        EXPECT_NE(failure.reason.find(c.reasonPart), std::string::npos) << c.name << ": " << failure.reason;
    }
}

// Files made to cost memory or to slip damage past a lenient reader: each is
// refused with libpng's words or ours (the tool's memory test runs them too).
TEST(HostileImages, AreRefusedWithTheirReason) {
    for (const HostileImage& image : HostileImages()) {
        Picture picture;
        EncodeFailure failure;
        EXPECT_EQ(ReadImage(View(image.file), &picture, &failure), ConvertResult::Corrupt) << image.name;
        EXPECT_NE(failure.reason.find(image.reasonPart), std::string::npos) << image.name << ": " << failure.reason;
        // A refusal must also leave no pixels behind, not even rows read before the damage was
        // met.
        EXPECT_TRUE(picture.pixels.empty()) << image.name;
    }
}

// What the skipped chunks may hold does not matter; what is there is still
// checked: text, unknown ancillary chunks and a second animation's frames
// (only the default image is read) pass when whole.
TEST(PngReading, WholeAncillaryChunksArePassedOver) {
    Bytes header = PngChunk("IHDR", PngHeader(1, 1, 8, 6));
    // The image data is filter byte 0, then red 1, green 2, blue 3, alpha 4. The fdAT chunk holds
    // a sequence number and two bytes that are no zlib stream, so the test passes only if they are
    // never inflated. The small first letter of abCd marks it as ancillary.
    Bytes file = PngFromChunks({header, PngChunk("acTL", {0, 0, 0, 2, 0, 0, 0, 0}), PngChunk("tEXt", {'a', 0, 'b'}),
                                PngChunk("IDAT", Deflated({0, 1, 2, 3, 4})), PngChunk("fdAT", {0, 0, 0, 1, 9, 9}),
                                PngChunk("abCd", {1}), PngChunk("IEND", {})});
    Picture picture;
    EncodeFailure failure;
    ASSERT_EQ(ReadImage(View(file), &picture, &failure), ConvertResult::Ok) << failure.reason;
    EXPECT_EQ(picture.pixels, (Bytes{3, 2, 1, 4}));
}

// A BMP by hand: the 14-byte file header, an info header of `infoSize`
// bytes (masks behind or inside it for BI_BITFIELDS), then the rows.
struct BmpSpec {
    // The defaults describe an uncompressed file with a 40-byte info header and no masks, so most
    // cases need only width, height and bits.
    BmpSpec(std::int32_t w, std::int32_t h, std::uint16_t b, std::uint32_t c = 0, std::uint32_t i = 40,
            std::vector<std::uint32_t> m = {})
        : width(w), height(h), bits(b), compression(c), infoSize(i), masks(std::move(m)) {}
    std::int32_t width;
    // Negative for rows stored from the top down, as BMP has it.
    std::int32_t height;
    std::uint16_t bits;
    std::uint32_t compression;
    // The size the header claims. MakeBmp writes at least 40 bytes whatever it says, so 12 gives a
    // header that claims less than is there.
    std::uint32_t infoSize;
    std::vector<std::uint32_t> masks;  // red, green, blue[, alpha]
};

Bytes MakeBmp(const BmpSpec& spec, const Bytes& rows) {
    Bytes info;
    AppendU32(&info, spec.infoSize);
    // A negative height goes through the cast as its two's complement: -2 is stored as 0xFFFFFFFE.
    AppendU32(&info, static_cast<std::uint32_t>(spec.width));
    AppendU32(&info, static_cast<std::uint32_t>(spec.height));
    AppendU16(&info, 1);
    AppendU16(&info, spec.bits);
    AppendU32(&info, spec.compression);
    // The fields so far take 20 bytes; the rest, from image size to colour counts, stays zero.
    // Filling up to 40 first puts the masks at offset 40, where both header forms have them.
    info.resize(40, 0);
    for (std::uint32_t mask : spec.masks) AppendU32(&info, mask);
    // With size 108 and four masks, 56 bytes are padded to 108 and the masks lie inside the
    // header. With size 40 and three masks nothing is added: the 12 mask bytes lie behind the
    // header and the rows start at 14 + 52 = 66.
    if (info.size() < spec.infoSize) info.resize(spec.infoSize, 0);
    Bytes file{'B', 'M'};
    AppendU32(&file, static_cast<std::uint32_t>(14 + info.size() + rows.size()));
    AppendU32(&file, 0);
    AppendU32(&file, static_cast<std::uint32_t>(14 + info.size()));
    file.insert(file.end(), info.begin(), info.end());
    file.insert(file.end(), rows.begin(), rows.end());
    return file;
}

struct BmpCase {
    const char* name;
    BmpSpec spec;
    Bytes rows;
    Bytes expected;
};
// Printed as its name: its raw bytes hold pointers, which differ from run to run.
inline void PrintTo(const BmpCase& c, std::ostream* os) { *os << c.name; }

std::vector<BmpCase> BmpCases() {
    // 3 × 2 at 24 bits: 9 bytes per row, padded to 12.
    Bytes rows24 = {1, 2, 3, 4, 5, 6, 7, 8, 9, 0, 0, 0, 11, 12, 13, 14, 15, 16, 17, 18, 19, 0, 0, 0};
    // The row stored second, which is the top one in a bottom-up file. 24-bit pixels carry no
    // alpha, so 255 is expected.
    Bytes top24 = {11, 12, 13, 255, 14, 15, 16, 255, 17, 18, 19, 255};
    Bytes bottom24 = {1, 2, 3, 255, 4, 5, 6, 255, 7, 8, 9, 255};
    // The fourth bytes 0, 128, 255 and 16 differ, so the cases show whether they are kept as alpha
    // or, where the masks name no alpha, replaced by 255.
    Bytes rows32 = {1, 2, 3, 0, 5, 6, 7, 128, 9, 10, 11, 255, 13, 14, 15, 16};
    return {
        {"BottomUp24",
         {3, 2, 24},
         rows24,
         [&] {
             Bytes b = top24;
             b.insert(b.end(), bottom24.begin(), bottom24.end());
             return b;
         }()},
        {"TopDown24",
         {3, -2, 24},
         rows24,
         [&] {
             Bytes b = bottom24;
             b.insert(b.end(), top24.begin(), top24.end());
             return b;
         }()},
        {"BottomUp32KeepsTheFourthByteAsAlpha",
         {2, 2, 32},
         rows32,
         {9, 10, 11, 255, 13, 14, 15, 16, 1, 2, 3, 0, 5, 6, 7, 128}},
        {"TopDown32", {2, -2, 32}, rows32, rows32},
        {"Bitfields32WithAlpha", {2, -2, 32, 3, 108, {0x00FF0000, 0x0000FF00, 0x000000FF, 0xFF000000}}, rows32, rows32},
        {"Bitfields32WithoutAlpha",
         {2, -2, 32, 3, 40, {0x00FF0000, 0x0000FF00, 0x000000FF}},
         rows32,
         {1, 2, 3, 255, 5, 6, 7, 255, 9, 10, 11, 255, 13, 14, 15, 255}},
    };
}

class BmpReading : public ::testing::TestWithParam<BmpCase> {};

TEST_P(BmpReading, RowsComeOutTopDown) {
    const BmpCase& c = GetParam();
    Bytes file = MakeBmp(c.spec, c.rows);
    Picture picture;
    EncodeFailure failure;
    ASSERT_EQ(ReadImage(View(file), &picture, &failure), ConvertResult::Ok) << failure.reason;
    EXPECT_EQ(picture.pixels, c.expected);
}

INSTANTIATE_TEST_SUITE_P(Kinds, BmpReading, ::testing::ValuesIn(BmpCases()),
                         [](const auto& test) { return std::string(test.param.name); });

TEST(BmpRefusals, DamagedAndUnsupportedFiles) {
    // Exactly the 16 bytes that 2 x 2 pixels at 32 bits need.
    Bytes rows(2 * 2 * 4, 7);
    struct Case {
        const char* name;
        Bytes file;
        ConvertResult result;
        const char* reasonPart;
    };
    Bytes planes = MakeBmp({2, 2, 32}, rows);
    // Offset 26 is the low byte of the plane count: 14 bytes of file header, then size, width and
    // height at 4 bytes each.
    planes[26] = 2;
    // RowsEndEarly keeps 15 of the 16 row bytes. TooWide and TooLarge also carry just 16, yet must
    // come back Unsupported, so the size limits have to be checked before the missing rows are.
    // 8192 x 8192 is exactly 2^26 pixels, and that is already refused. OtherMasks is the accepted
    // set with red and blue swapped.
    const Case cases[] = {
        {"RowsEndEarly", Truncated(MakeBmp({2, 2, 32}, rows), 14 + 40 + 15), ConvertResult::Corrupt,
         "ends before its pixel rows"},
        {"HeadersEndEarly", Truncated(MakeBmp({2, 2, 32}, rows), 30), ConvertResult::Corrupt, "headers end early"},
        {"ShortInfoHeader", MakeBmp({2, 2, 32, 0, 12}, rows), ConvertResult::Corrupt, "info header"},
        {"TwoPlanes", planes, ConvertResult::Corrupt, "planes"},
        {"ZeroWidth", MakeBmp({0, 2, 32}, rows), ConvertResult::Corrupt, "size is 0 x 2"},
        {"EightBits", MakeBmp({2, 2, 8}, rows), ConvertResult::Unsupported, "8 bits per pixel"},
        {"RunLength", MakeBmp({2, 2, 24, 1}, rows), ConvertResult::Unsupported, "compressed"},
        {"OtherMasks", MakeBmp({2, 2, 32, 3, 40, {0xFF, 0xFF00, 0xFF0000}}, rows), ConvertResult::Unsupported, "masks"},
        {"TooWide", MakeBmp({70000, 1, 32}, rows), ConvertResult::Unsupported, "65535"},
        {"TooLarge", MakeBmp({8192, -8192, 24}, rows), ConvertResult::Unsupported, "2^26"},
    };
    for (const Case& c : cases) {
        // Fresh for each case, so a reason left by the one before cannot satisfy the check.
        Picture picture;
        EncodeFailure failure;
        EXPECT_EQ(ReadImage(View(c.file), &picture, &failure), c.result) << c.name;
        EXPECT_NE(failure.reason.find(c.reasonPart), std::string::npos) << c.name << ": " << failure.reason;
    }
}

// The BMP that a conversion writes reads back as the picture it shows.
TEST(BmpReading, OurOwnOutputReadsBackExactly) {
    // Width and height differ, so swapping them would show. Alpha runs from 0 to 14 * 17 = 238,
    // and the first pixel keeps a colour value of 7 under alpha 0, which must survive the whole
    // round.
    Picture picture{5, 3, {}};
    for (std::uint8_t i = 0; i < 15; ++i)
        picture.pixels.insert(picture.pixels.end(), {i, std::uint8_t(i * 2), 7, std::uint8_t(i * 17)});
    Bytes source;
    ASSERT_EQ(WriteCompositeSource(picture, LzParse::Optimal, &source, nullptr), ConvertResult::Ok);
    DecodedBmp bmp;
    DecodeToBmp(DecodeComposite, source, &bmp);
    // Each stage is asserted before the next uses its output, so a failure points at the writer,
    // the decoder or the reader.
    ASSERT_EQ(bmp.result, ConvertResult::Ok);
    Picture back;
    EncodeFailure failure;
    ASSERT_EQ(ReadImage(View(bmp.file), &back, &failure), ConvertResult::Ok) << failure.reason;
    EXPECT_EQ(back.pixels, picture.pixels);
}

}  // namespace
