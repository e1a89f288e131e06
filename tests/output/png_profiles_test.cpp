// The fast and small PNG profiles against the desktop tool's writer: every
// file they write is read back with libpng's reading side and must hold
// exactly compat's pixels, compat's chunks (IHDR, tIME, tEXt, IDAT..., IEND,
// each with a good CRC) and compat's bytes up to the first IDAT.
#include <gtest/gtest.h>
#include <png.h>
#include <zlib.h>

#include <algorithm>
#include <array>
#include <bitset>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <string>
#include <vector>

#include "convert/image_list.h"
#include "deflate/literals.h"
#include "deflate/matcher.h"
#include "output/output_image.h"
#include "output/png_chunks.h"
#include "output/png_profiles.h"
#include "output/png_writer.h"
#include "tests/support/image_record.h"
#include "tests/support/paletted_builder.h"
#include "tests/support/progress_recorder.h"
#include "tests/support/source_builder.h"
#include "tests/support/test_files.h"

namespace fs = std::filesystem;

namespace {

// ---------------------------------------------------------------------------
// Reading back.

std::uint32_t BigEndian32(const std::uint8_t* p) {
    return (std::uint32_t{p[0]} << 24) | (std::uint32_t{p[1]} << 16) | (std::uint32_t{p[2]} << 8) | p[3];
}

struct Chunk {
    std::string type;
    std::size_t offset;  // of its head in the file
    std::uint32_t length;
    bool crcGood;
};

// The chunks in file order; empty when the signature is wrong or a chunk runs
// past the end.
std::vector<Chunk> WalkChunks(const Bytes& file) {
    static const std::uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
    if (file.size() < 8 || std::memcmp(file.data(), kSignature, 8) != 0) return {};
    std::vector<Chunk> chunks;
    for (std::size_t at = 8; at < file.size();) {
        if (file.size() - at < 12) return {};
        std::uint32_t length = BigEndian32(&file[at]);
        if (file.size() - at - 12 < length) return {};
        uLong crc = crc32(0L, &file[at + 4], 4 + length);
        chunks.push_back(Chunk{std::string(reinterpret_cast<const char*>(&file[at + 4]), 4), at, length,
                               crc == BigEndian32(&file[at + 8 + length])});
        at += 12 + length;
    }
    return chunks;
}

// "IHDR tIME tEXt IDAT IEND", runs of IDAT written once; "bad CRC" when any
// chunk's CRC is wrong.
std::string ChunkOrder(const std::vector<Chunk>& chunks) {
    std::string order;
    for (const Chunk& chunk : chunks) {
        if (!chunk.crcGood) return "bad CRC in " + chunk.type;
        if (chunk.type == "IDAT" && order.size() >= 4 && order.compare(order.size() - 4, 4, "IDAT") == 0) continue;
        order += (order.empty() ? "" : " ") + chunk.type;
    }
    return order;
}

// The bytes in front of the first IDAT: signature, IHDR, tIME, tEXt.
Bytes HeadBytes(const Bytes& file) {
    for (const Chunk& chunk : WalkChunks(file)) {
        if (chunk.type == "IDAT") return Bytes(file.begin(), file.begin() + static_cast<long>(chunk.offset));
    }
    return {};
}

// The head up to the tEXt chunk's end (before any PLTE and tRNS), with the
// IHDR's colour type and CRC cleared: what small's file shares with compat's
// whatever colour type it chose.
Bytes HeadApartFromColourType(const Bytes& file) {
    for (const Chunk& chunk : WalkChunks(file)) {
        if (chunk.type != "tEXt") continue;
        Bytes head(file.begin(), file.begin() + static_cast<long>(chunk.offset + 12 + chunk.length));
        if (head.size() < 33) return {};
        head[25] = 0;
        std::fill(head.begin() + 29, head.begin() + 33, std::uint8_t{0});
        return head;
    }
    return {};
}

// The bytes of a pixel in the file's filtered rows, by its IHDR's colour
// type (8-bit samples).
std::size_t PixelBytes(const Bytes& file) {
    if (file.size() < 26) return 0;
    switch (file[25]) {
        case 0:
        case 3: return 1;
        case 4: return 2;
        case 2: return 3;
        default: return 4;
    }
}

// The chunks as they must follow one another for the file's colour type: a
// palette (and its alphas, when there are any) only for an indexed one.
std::string ChunksFor(const Bytes& file, const std::vector<Chunk>& chunks) {
    if (file.size() < 26 || file[25] != 3) return "IHDR tIME tEXt IDAT IEND";
    bool alphas = false;
    for (const Chunk& chunk : chunks) alphas = alphas || chunk.type == "tRNS";
    return alphas ? "IHDR tIME tEXt PLTE tRNS IDAT IEND" : "IHDR tIME tEXt PLTE IDAT IEND";
}

struct Decoded {
    bool readable = false;
    png_uint_32 width = 0;
    png_uint_32 height = 0;
    int bitDepth = 0;
    int colourType = 0;
    int interlace = 0;
    Bytes rgba;  // top row first
};

struct MemoryReader {
    const Bytes* file;
    std::size_t at;
};

void ReadFromMemory(png_structp png, png_bytep data, png_size_t length) {
    auto* reader = static_cast<MemoryReader*>(png_get_io_ptr(png));
    if (reader->file->size() - reader->at < length) png_error(png, "past the end");
    std::memcpy(data, reader->file->data() + reader->at, length);
    reader->at += length;
}

// Through libpng's row reader, expanded to 8-bit RGBA as any reader that
// wants four channels asks for it: a palette and its tRNS, grey, no alpha.
// The IHDR fields are the file's own.
Decoded DecodePng(const Bytes& file) {
    Decoded out;
    MemoryReader reader{&file, 0};
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png != nullptr ? png_create_info_struct(png) : nullptr;
    if (info == nullptr || setjmp(png_jmpbuf(png)) != 0) {
        png_destroy_read_struct(&png, &info, nullptr);
        out.readable = false;
        return out;
    }
    png_set_read_fn(png, &reader, ReadFromMemory);
    png_read_info(png, info);
    int compression = 0;
    int filter = 0;
    png_get_IHDR(png, info, &out.width, &out.height, &out.bitDepth, &out.colourType, &out.interlace, &compression,
                 &filter);
    const bool transparency = png_get_valid(png, info, PNG_INFO_tRNS) != 0;
    if (out.colourType == PNG_COLOR_TYPE_PALETTE) png_set_palette_to_rgb(png);
    if (transparency) png_set_tRNS_to_alpha(png);
    if ((out.colourType & PNG_COLOR_MASK_COLOR) == 0) png_set_gray_to_rgb(png);
    if ((out.colourType & PNG_COLOR_MASK_ALPHA) == 0 && !transparency) png_set_filler(png, 0xFF, PNG_FILLER_AFTER);
    png_read_update_info(png, info);
    std::size_t rowBytes = png_get_rowbytes(png, info);
    out.rgba.assign(rowBytes * out.height, 0);
    for (png_uint_32 r = 0; r < out.height; ++r) png_read_row(png, &out.rgba[r * rowBytes], nullptr);
    png_read_end(png, nullptr);
    png_destroy_read_struct(&png, &info, nullptr);
    out.readable = true;
    return out;
}

// The IDAT data of `file` inflated: the filtered rows, each behind its
// filter byte; empty when it does not inflate to exactly `bytes` bytes.
Bytes InflatedIdat(const Bytes& file, std::size_t bytes) {
    Bytes packed;
    for (const Chunk& chunk : WalkChunks(file)) {
        if (chunk.type != "IDAT") continue;
        const auto data = file.begin() + static_cast<long>(chunk.offset + 8);
        packed.insert(packed.end(), data, data + chunk.length);
    }
    Bytes rows(bytes + 1);
    uLongf length = static_cast<uLongf>(rows.size());
    if (uncompress(rows.data(), &length, packed.data(), static_cast<uLong>(packed.size())) != Z_OK || length != bytes) {
        return {};
    }
    rows.resize(bytes);
    return rows;
}

// ---------------------------------------------------------------------------
// Images and writing.

// A natural picture whose alpha varies: opaque, half and clear areas, so that
// every filter meets all four channels changing.
Image VariedImage(std::uint16_t width, std::uint16_t height, std::uint32_t seed) {
    Bytes pixels = BottomUpOpaque(width, height, NaturalPicture(width, height, seed));
    for (std::size_t i = 0; i < pixels.size(); i += 4) {
        std::size_t p = i / 4;
        pixels[i + 3] = static_cast<std::uint8_t>((p % 7 == 0) ? 0 : (p % 5 == 0 ? 0x80 : 0xFF));
    }
    return MakeImage(width, height, std::move(pixels));
}

// What every profile must give for the image: top row first, red, green,
// blue, alpha, an image with no alpha at all written opaque.
Bytes ExpectedRgba(const Image& image) {
    const std::size_t width = static_cast<std::size_t>(image.header.biWidth);
    const std::size_t height = static_cast<std::size_t>(std::abs(image.header.biHeight));
    const bool bottomUp = image.header.biHeight > 0;
    Bytes rgba(width * height * 4);
    bool anyAlpha = false;
    for (std::size_t r = 0; r < height; ++r) {
        const std::uint8_t* in = image.pixels.data() + (bottomUp ? height - 1 - r : r) * width * 4;
        for (std::size_t x = 0; x < width; ++x) {
            std::uint8_t* out = &rgba[(r * width + x) * 4];
            out[0] = in[x * 4 + 2];
            out[1] = in[x * 4 + 1];
            out[2] = in[x * 4];
            out[3] = in[x * 4 + 3];
            anyAlpha = anyAlpha || out[3] != 0;
        }
    }
    if (!anyAlpha) {
        for (std::size_t i = 3; i < rgba.size(); i += 4) rgba[i] = 0xFF;
    }
    return rgba;
}

bool AppendToBytes(void* target, const std::uint8_t* data, std::size_t size) {
    auto* bytes = static_cast<Bytes*>(target);
    bytes->insert(bytes->end(), data, data + size);
    return true;
}

Bytes Encode(const Image& image, PngProfile profile, const PngEncodeOptions& options = {},
             ConvertResult* result = nullptr) {
    Bytes file;
    ConvertResult got = EncodePngProfile(&image.header, image.pixels.data(), profile, PngSink{AppendToBytes, &file},
                                         nullptr, nullptr, options);
    if (result != nullptr) *result = got;
    return got == ConvertResult::Ok ? file : Bytes{};
}

// The clock that dates every file of these tests.
std::time_t FixedClock() { return 1046873229; }  // 5 Mar 2003 14:07:09 UTC

class PngProfiles : public ::testing::Test {
protected:
    void SetUp() override { SetPngTimeSource(FixedClock); }
    void TearDown() override { SetPngTimeSource(nullptr); }
};

const PngProfile kNewProfiles[] = {PngProfile::Fast, PngProfile::Small};

const char* NameOf(PngProfile profile) {
    for (const PngProfileMode& entry : kPngProfiles) {
        if (entry.profile != profile) continue;
        for (const PngModeName& named : kPngModeNames) {
            if (named.mode == entry.mode) return named.name;
        }
    }
    return "?";
}

// ---------------------------------------------------------------------------
// The chunk writer.

TEST(PngChunks, AChunkIsItsLengthTypeDataAndTheCrcOverTypeAndData) {
    struct Case {
        const char* type;
        Bytes data;
        Bytes expected;
    };
    // IEND's CRC is the one every PNG file ends with; the others are CRC-32
    // over type and data as the format defines it, worked out by zlib here.
    const Case cases[] = {
        {"IEND", {}, {0, 0, 0, 0, 'I', 'E', 'N', 'D', 0xAE, 0x42, 0x60, 0x82}},
        {"tEXt", {'a', 0, 'b'}, {}},
        {"IDAT", Bytes(300, 0x5A), {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        Bytes out(c.data.size() + kPngChunkOverhead, 0xEE);
        ASSERT_EQ(PutPngChunk(out.data(), c.type, c.data.data(), static_cast<std::uint32_t>(c.data.size())),
                  out.size());
        Bytes expected = c.expected;
        if (expected.empty()) {
            expected = {0, 0, std::uint8_t(c.data.size() >> 8), std::uint8_t(c.data.size())};
            expected.insert(expected.end(), c.type, c.type + 4);
            expected.insert(expected.end(), c.data.begin(), c.data.end());
            uLong crc = crc32(crc32(0L, reinterpret_cast<const Bytef*>(c.type), 4), c.data.data(),
                              static_cast<uInt>(c.data.size()));
            for (int shift : {24, 16, 8, 0}) expected.push_back(std::uint8_t(crc >> shift));
        }
        EXPECT_EQ(out, expected);
    }
}

// ---------------------------------------------------------------------------
// Against compat.

// Every bundled sample and every damage-free seed of the fuzz corpora (the
// seeds that compat converts), through ConvertEntry as the tools call it.
std::vector<std::string> Sources() {
    std::vector<std::string> paths;
    const char* root = std::getenv("G00KIT_SOURCE_DIR");
    if (root == nullptr) return paths;
    std::error_code ignored;
    for (const char* folder : {"/samples", "/tests/fuzz/corpus/full_colour", "/tests/fuzz/corpus/paletted",
                               "/tests/fuzz/corpus/composite", "/tests/fuzz/corpus/convert"}) {
        for (const auto& entry : fs::directory_iterator(std::string(root) + folder, ignored)) {
            if (entry.is_regular_file()) paths.push_back(entry.path().string());
        }
    }
    std::sort(paths.begin(), paths.end());
    return paths;
}

TEST_F(PngProfiles, EverySampleAndSeedGivesCompatsPixelsAndChunks) {
    std::vector<std::string> sources = Sources();
    ASSERT_FALSE(sources.empty()) << "no samples under $G00KIT_SOURCE_DIR";
    TempDir dir;
    int converted = 0;
    for (const std::string& source : sources) {
        SCOPED_TRACE(source);
        // Every source under a name of its own, so that ".g00" is its extension.
        std::string copy = dir.File("source.g00");
        WriteBytes(copy, ReadBytes(source));
        ImageList list;
        if (list.Probe(copy.c_str()) != ConvertResult::Ok) continue;
        std::string compatFolder = dir.File("compat") + kPathSeparator;
        fs::create_directories(compatFolder);
        ConvertResult compat =
            list.ConvertEntry(copy.c_str(), 0, compatFolder.c_str(), OutputPng, IgnoreProgress, nullptr);
        Bytes expected = ReadBytes(compatFolder + "source.png");
        fs::remove_all(compatFolder);
        for (PngProfile profile : kNewProfiles) {
            SCOPED_TRACE(NameOf(profile));
            OutputMode mode = profile == PngProfile::Fast ? OutputPngFast : OutputPngSmall;
            std::string folder = dir.File(NameOf(profile)) + kPathSeparator;
            fs::create_directories(folder);
            ProgressRecorder recorder;
            ConvertResult result = list.ConvertEntry(copy.c_str(), 0, folder.c_str(), mode, ProgressRecorder::Callback,
                                                     recorder.Context());
            Bytes written = ReadBytes(folder + "source.png");
            fs::remove_all(folder);
            // Damaged seeds fail alike; a picture with a zero side is refused
            // by every profile, compat's library after creating the file.
            EXPECT_EQ(result, compat);
            if (compat != ConvertResult::Ok) continue;
            ++converted;
            // Named, shown twice and written as compat's file is.
            EXPECT_EQ(recorder.Texts(), (std::vector<std::string>{folder + "source.png", folder + "source.png"}));
            // compat's chunks and head bytes; small's IHDR may name
            // another colour type, with a palette behind the text.
            if (profile == PngProfile::Fast) {
                EXPECT_EQ(ChunkOrder(WalkChunks(written)), "IHDR tIME tEXt IDAT IEND");
                EXPECT_EQ(HeadBytes(written), HeadBytes(expected));
            } else {
                EXPECT_EQ(ChunkOrder(WalkChunks(written)), ChunksFor(written, WalkChunks(written)));
                EXPECT_EQ(HeadApartFromColourType(written), HeadApartFromColourType(expected));
            }
            Decoded mine = DecodePng(written);
            Decoded theirs = DecodePng(expected);
            ASSERT_TRUE(mine.readable && theirs.readable);
            EXPECT_EQ(mine.rgba, theirs.rgba);
        }
    }
    EXPECT_GT(converted, 0) << "no source converted at all";
}

// The dating of the file is compat's to the byte for moments whose text
// has one or two digits in the day, and at the ends of the year.
TEST(PngProfilesClock, TheHeadChunksAreCompatsBytesForAnyMoment) {
    Image image = VariedImage(17, 5, 2);
    for (std::time_t moment : {std::time_t{0}, std::time_t{1046873229}, std::time_t{1703980799},
                               std::time_t{1704067200}, std::time_t{4102444799}}) {
        SCOPED_TRACE(moment);
        static std::time_t current;
        current = moment;
        SetPngTimeSource([]() { return current; });
        TempDir dir;
        std::string compat = dir.File("compat.png");
        ASSERT_TRUE(OutputImage(&image.header, image.pixels.data(), compat.c_str(), OutputPng, nullptr, nullptr) ==
                    ConvertResult::Ok);
        EXPECT_EQ(HeadBytes(Encode(image, PngProfile::Fast)), HeadBytes(ReadBytes(compat)));
        EXPECT_EQ(HeadApartFromColourType(Encode(image, PngProfile::Small)),
                  HeadApartFromColourType(ReadBytes(compat)));
    }
    SetPngTimeSource(nullptr);
}

// ---------------------------------------------------------------------------
// Filters, the streamed way, the alpha rule.

struct Shape {
    const char* name;
    std::uint16_t width;
    std::uint16_t height;
    bool topDown;  // a negative biHeight
};

const Shape kShapes[] = {
    {"OnePixel", 1, 1, false},    {"OneRow", 301, 1, false}, {"OneColumn", 1, 97, false},
    {"Natural", 211, 157, false}, {"TopDown", 64, 33, true}, {"Wide", 1500, 40, false},
};

TEST_F(PngProfiles, EveryFilterInMemoryAndStreamedGivesThePixels) {
    for (const Shape& shape : kShapes) {
        Image image = VariedImage(shape.width, shape.height, shape.width);
        if (shape.topDown) image.header.biHeight = -image.header.biHeight;
        const Bytes expected = ExpectedRgba(image);
        for (int filter = -1; filter <= PngFilterPaeth; ++filter) {
            for (PngProfile profile : kNewProfiles) {
                // The streamed way compresses with zlib, not libdeflate:
                // other bytes, but the very same filtered rows.
                PngEncodeOptions inMemory;
                inMemory.filter = filter;
                PngEncodeOptions streamed = inMemory;
                streamed.inMemoryLimit = 0;
                const Bytes file = Encode(image, profile, inMemory);
                const std::size_t lines = std::size_t{shape.height} * (1 + std::size_t{shape.width} * PixelBytes(file));
                const Bytes rows = InflatedIdat(file, lines);
                EXPECT_FALSE(rows.empty());
                EXPECT_EQ(InflatedIdat(Encode(image, profile, streamed), lines), rows)
                    << shape.name << " filter " << filter << " " << NameOf(profile);
            }
            for (std::size_t limit : {kPngInMemoryLimit, std::size_t{0}}) {
                for (PngProfile profile : kNewProfiles) {
                    SCOPED_TRACE(std::string(shape.name) + " filter " + std::to_string(filter) +
                                 (limit == 0 ? " streamed " : " in memory ") + NameOf(profile));
                    PngEncodeOptions options;
                    options.filter = filter;
                    options.inMemoryLimit = limit;
                    Bytes file = Encode(image, profile, options);
                    EXPECT_EQ(ChunkOrder(WalkChunks(file)), ChunksFor(file, WalkChunks(file)));
                    Decoded decoded = DecodePng(file);
                    ASSERT_TRUE(decoded.readable);
                    EXPECT_EQ(decoded.width, shape.width);
                    EXPECT_EQ(decoded.height, shape.height);
                    EXPECT_EQ(decoded.bitDepth, 8);
                    if (profile == PngProfile::Fast) {
                        EXPECT_EQ(decoded.colourType, PNG_COLOR_TYPE_RGB_ALPHA);
                    }
                    EXPECT_EQ(decoded.interlace, PNG_INTERLACE_NONE);
                    EXPECT_EQ(decoded.rgba, expected);
                }
            }
        }
    }
}

// What a PNG filter predicts a byte from: the byte a pixel to the left (a),
// the one above (b) and the one above that left one (c), each 0 outside the
// picture.
int Predictor(PngFilter filter, int a, int b, int c) {
    const int p = a + b - c;
    const int pa = std::abs(p - a);
    const int pb = std::abs(p - b);
    const int pc = std::abs(p - c);
    const int predictors[] = {0, a, b, (a + b) / 2, (pa <= pb && pa <= pc) ? a : (pb <= pc ? b : c)};
    return predictors[filter];
}

// One PNG row filtered the plain way, byte by byte from the front, into a
// copy: what FilterPngRow must give in place.
Bytes ReferenceFilter(PngFilter filter, const Bytes& row, const Bytes& above, std::size_t pixelBytes) {
    Bytes out(row.size());
    for (std::size_t i = 0; i < row.size(); ++i) {
        const int a = i >= pixelBytes ? row[i - pixelBytes] : 0;
        const int b = above[i];
        const int c = i >= pixelBytes ? above[i - pixelBytes] : 0;
        out[i] = static_cast<std::uint8_t>(row[i] - Predictor(filter, a, b, c));
    }
    return out;
}

TEST(PngFilterRow, EveryFilterRowLengthAndPixelSizeGivesThePlainFiltersBytes) {
    // Lengths around the 16-byte blocks the row is filtered in, pixels of
    // every colour type's size (RGBA, RGB, grey with alpha, grey or index),
    // and bytes of every value, the extremes of each filter's arithmetic
    // included.
    std::uint32_t state = 99;
    auto random = [&state] {
        state = state * 1103515245u + 12345u;
        return static_cast<std::uint8_t>(state >> 23);
    };
    for (std::size_t pixelBytes : {4, 3, 2, 1}) {
        for (std::size_t pixels : {1, 2, 3, 4, 5, 6, 8, 9, 17, 33, 100, 641}) {
            for (int pattern = 0; pattern < 3; ++pattern) {
                Bytes row(pixels * pixelBytes);
                Bytes above(pixels * pixelBytes);
                for (std::size_t i = 0; i < row.size(); ++i) {
                    const bool odd = (i / pixelBytes) % 2 != 0;
                    row[i] = pattern == 0 ? random() : (pattern == 1 ? (odd ? 0xFF : 0x00) : random() & 0x81);
                    above[i] = pattern == 0 ? random() : (pattern == 1 ? (odd ? 0x00 : 0xFF) : random() | 0x7E);
                }
                for (PngFilter filter : {PngFilterNone, PngFilterSub, PngFilterUp, PngFilterAverage, PngFilterPaeth}) {
                    Bytes filtered = row;
                    FilterPngRow(filter, filtered.data(), above.data(), filtered.size(), pixelBytes);
                    EXPECT_EQ(filtered, ReferenceFilter(filter, row, above, pixelBytes))
                        << "filter " << int(filter) << ", " << pixels << " pixels of " << pixelBytes
                        << " bytes, pattern " << pattern;
                }
            }
        }
    }
}

// A picture of five bands of kPngFilterBandRows rows, top down: band k was
// made by undoing filter kBandFilters[k] on residuals of two values (0 and
// 0x40, at random) in every byte, so that this filter gives them back and
// every other filter a spread of values, which deflates larger.
const PngFilter kBandFilters[] = {PngFilterNone, PngFilterSub, PngFilterUp, PngFilterAverage, PngFilterPaeth};

Image BandedImage(std::uint16_t width) {
    const std::size_t rowBytes = std::size_t{width} * 4;
    const std::uint32_t height = 5 * kPngFilterBandRows;
    Bytes rgba(rowBytes * height);
    const Bytes zeros(rowBytes, 0);
    std::uint32_t state = 5;
    for (std::uint32_t r = 0; r < height; ++r) {
        std::uint8_t* row = &rgba[r * rowBytes];
        const std::uint8_t* above = r == 0 ? zeros.data() : row - rowBytes;
        const PngFilter filter = kBandFilters[r / kPngFilterBandRows];
        for (std::size_t i = 0; i < rowBytes; ++i) {
            state ^= state << 13;
            state ^= state >> 17;
            state ^= state << 5;
            const int residual = (state & 1) != 0 ? 0x40 : 0;
            const int a = i >= 4 ? row[i - 4] : 0;
            const int b = above[i];
            const int c = i >= 4 ? above[i - 4] : 0;
            row[i] = static_cast<std::uint8_t>(residual + Predictor(filter, a, b, c));
        }
    }
    // To the decoded image's form: bottom-up rows of blue, green, red, alpha.
    Bytes pixels(rgba.size());
    for (std::uint32_t r = 0; r < height; ++r) {
        const std::uint8_t* in = &rgba[r * rowBytes];
        std::uint8_t* out = &pixels[(height - 1 - r) * rowBytes];
        for (std::size_t i = 0; i < rowBytes; i += 4) {
            out[i] = in[i + 2];
            out[i + 1] = in[i + 1];
            out[i + 2] = in[i];
            out[i + 3] = in[i + 3];
        }
    }
    return MakeImage(width, static_cast<std::int32_t>(height), std::move(pixels));
}

TEST_F(PngProfiles, EachBandOfRowsTakesTheFilterThatWinsOnIt) {
    const Image image = BandedImage(128);
    const std::size_t lineBytes = 1 + 128 * 4;
    const std::size_t lines = lineBytes * 5 * kPngFilterBandRows;
    const Bytes expected = ExpectedRgba(image);
    for (PngProfile profile : kNewProfiles) {
        for (std::size_t limit : {kPngInMemoryLimit, std::size_t{0}}) {
            SCOPED_TRACE(std::string(NameOf(profile)) + (limit == 0 ? " streamed" : " in memory"));
            PngEncodeOptions options;
            options.inMemoryLimit = limit;
            const Bytes file = Encode(image, profile, options);
            const Bytes rows = InflatedIdat(file, lines);
            ASSERT_FALSE(rows.empty());
            std::string wrong;
            for (std::uint32_t r = 0; r < 5 * kPngFilterBandRows; ++r) {
                const int want = kBandFilters[r / kPngFilterBandRows];
                if (rows[r * lineBytes] != want && wrong.size() < 200) {
                    wrong += " row " + std::to_string(r) + ": " + std::to_string(rows[r * lineBytes]) + " not " +
                             std::to_string(want) + ";";
                }
            }
            EXPECT_EQ(wrong, "");
            EXPECT_EQ(DecodePng(file).rgba, expected);
        }
    }
}

std::size_t IdatBytes(const Bytes& file) {
    std::size_t bytes = 0;
    for (const Chunk& chunk : WalkChunks(file)) bytes += chunk.type == "IDAT" ? chunk.length : 0;
    return bytes;
}

// How the rows are coded: fast codes a grainy picture's rows as literals
// alone (its IDAT is then exactly the literal coder's stream of its rows)
// and flat colour through the matcher (far below what literals would take);
// small keeps whichever came out smaller. Streamed, the same rows go through
// zlib, and every way gives the pixels.
// A figure on a clear ground, as sprites are stored: shading without grain
// inside an anti-aliased ellipse, every pixel outside it 0.
Image SpriteImage(std::uint16_t width, std::uint16_t height) {
    const Bytes bgr = PaintedPicture(width, height, 4, 0.0);
    Bytes pixels(std::size_t{width} * height * 4, 0);
    for (std::uint32_t y = 0; y < height; ++y) {
        for (std::uint32_t x = 0; x < width; ++x) {
            const double dx = (x - width / 2.0) / (width * 0.3);
            const double dy = (y - height * 0.55) / (height * 0.45);
            const double inside = (1 - std::sqrt(dx * dx + dy * dy)) * width * 0.3;
            const auto alpha = static_cast<std::uint8_t>(std::lround(std::clamp(inside + 0.5, 0.0, 1.0) * 255));
            if (alpha == 0) continue;
            const std::uint8_t* in = &bgr[(std::size_t{y} * width + x) * 3];
            std::uint8_t* out = &pixels[(std::size_t{y} * width + x) * 4];
            out[0] = in[0];
            out[1] = in[1];
            out[2] = in[2];
            out[3] = alpha;
        }
    }
    return MakeImage(width, height, std::move(pixels));
}

// Fast weighs, band by band, one filter for all rows against each row's own
// (the filter whose bytes, taken as signed, sum the least): every band
// comes out one way or the other. Each row's own, asked for, gives every
// row that filter, in memory and streamed.
TEST_F(PngProfiles, FastGivesABandOneFilterOrEachRowTheLeastSum) {
    constexpr std::uint16_t kWidth = 400;
    constexpr std::uint16_t kHeight = 4 * kPngFilterBandRows;
    const Image image = SpriteImage(kWidth, kHeight);
    const Bytes rgba = ExpectedRgba(image);
    const std::size_t rowBytes = std::size_t{kWidth} * 4;
    const std::size_t lineBytes = 1 + rowBytes;

    // The filter of the least sum for each row (the first on a tie).
    auto leastSum = [&](std::uint32_t r) {
        const Bytes zeros(rowBytes, 0);
        const std::uint8_t* above = r == 0 ? zeros.data() : &rgba[(r - 1) * rowBytes];
        int best = 0;
        std::uint64_t least = 0;
        for (int f = PngFilterNone; f <= PngFilterPaeth; ++f) {
            Bytes row(rgba.begin() + static_cast<long>(r * rowBytes),
                      rgba.begin() + static_cast<long>((r + 1) * rowBytes));
            FilterPngRow(static_cast<PngFilter>(f), row.data(), above, rowBytes);
            std::uint64_t sum = 0;
            for (std::uint8_t v : row) sum += v < 128 ? v : 256u - v;
            if (f == 0 || sum < least) {
                least = sum;
                best = f;
            }
        }
        return best;
    };
    const Bytes file = Encode(image, PngProfile::Fast);
    const Bytes lines = InflatedIdat(file, lineBytes * kHeight);
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(DecodePng(file).rgba, rgba);
    for (std::uint32_t band = 0; band < kHeight / kPngFilterBandRows; ++band) {
        SCOPED_TRACE("band " + std::to_string(band));
        bool single = true;
        bool eachRow = true;
        for (std::uint32_t r = band * kPngFilterBandRows; r < (band + 1) * kPngFilterBandRows; ++r) {
            const int filter = lines[r * lineBytes];
            single = single && filter == lines[band * kPngFilterBandRows * lineBytes];
            eachRow = eachRow && filter == leastSum(r);
        }
        EXPECT_TRUE(single || eachRow);
    }

    for (std::size_t limit : {kPngInMemoryLimit, std::size_t{0}}) {
        SCOPED_TRACE(limit == 0 ? "streamed" : "in memory");
        PngEncodeOptions options;
        options.inMemoryLimit = limit;
        options.filter = kPngFilterEachRow;
        const Bytes asked = Encode(image, PngProfile::Fast, options);
        const Bytes rows = InflatedIdat(asked, lineBytes * kHeight);
        ASSERT_FALSE(rows.empty());
        std::string wrong;
        std::size_t kinds = 0;
        for (std::uint32_t r = 0; r < kHeight; ++r) {
            if (rows[r * lineBytes] != leastSum(r) && wrong.size() < 200) wrong += " row " + std::to_string(r) + ";";
            kinds |= std::size_t{1} << rows[r * lineBytes];
        }
        EXPECT_EQ(wrong, "");
        EXPECT_GT(std::bitset<8>(kinds).count(), 1u);  // the rows differ in their filters
        EXPECT_EQ(DecodePng(asked).rgba, rgba);
    }
}

TEST_F(PngProfiles, GrainIsCodedAsLiteralsAndFlatColourThroughTheMatcher) {
    constexpr std::uint16_t kWidth = 320;
    constexpr std::uint16_t kHeight = 2 * kPngFilterBandRows + 40;
    struct Case {
        const char* name;
        Bytes bgr;
        bool literals;
    };
    const Case cases[] = {
        {"Grain", PaintedPicture(kWidth, kHeight, 5, 6.0), true},
        {"FlatColour", NaturalPicture(kWidth, kHeight, 5), false},
    };
    const std::size_t lines = std::size_t{kHeight} * (1 + std::size_t{kWidth} * 4);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Image image = MakeImage(kWidth, kHeight, BottomUpOpaque(kWidth, kHeight, c.bgr));
        const Bytes expected = ExpectedRgba(image);

        const Bytes fast = Encode(image, PngProfile::Fast);
        const Bytes rows = InflatedIdat(fast, lines);
        ASSERT_FALSE(rows.empty());
        const std::size_t literals = DeflateLiteralsSize(rows.data(), rows.size());
        if (c.literals) {
            EXPECT_EQ(IdatBytes(fast), literals);
        } else {
            EXPECT_LT(IdatBytes(fast), literals / 2);
        }
        EXPECT_EQ(DecodePng(fast).rgba, expected);

        PngEncodeOptions streamed;
        streamed.inMemoryLimit = 0;
        const Bytes fastStreamed = Encode(image, PngProfile::Fast, streamed);
        EXPECT_EQ(InflatedIdat(fastStreamed, lines), rows);
        EXPECT_EQ(DecodePng(fastStreamed).rgba, expected);

        const Bytes small = Encode(image, PngProfile::Small);
        const Bytes smallRows =
            InflatedIdat(small, std::size_t{kHeight} * (1 + std::size_t{kWidth} * PixelBytes(small)));
        ASSERT_FALSE(smallRows.empty());
        EXPECT_LE(IdatBytes(small), DeflateLiteralsSize(smallRows.data(), smallRows.size()));
        EXPECT_EQ(DecodePng(small).rgba, expected);
    }
}

// A picture of several of the matcher's pieces: the same file on one
// thread, on several, and on the process's setting, and compat's pixels.
TEST_F(PngProfiles, FastWritesTheSameFileOnAnyNumberOfThreads) {
    constexpr std::uint16_t kWidth = 640;
    constexpr std::uint16_t kHeight = 480;
    static_assert(std::size_t{kHeight} * (1 + kWidth * 4) > 2 * kDeflateMatcherPieceBytes);
    const Image image = MakeImage(kWidth, kHeight, BottomUpOpaque(kWidth, kHeight, NaturalPicture(kWidth, kHeight, 8)));
    PngEncodeOptions one;
    one.threads = 1;
    const Bytes file = Encode(image, PngProfile::Fast, one);
    EXPECT_EQ(DecodePng(file).rgba, ExpectedRgba(image));
    for (unsigned threads : {2u, 3u, 16u}) {
        PngEncodeOptions options;
        options.threads = threads;
        EXPECT_EQ(Encode(image, PngProfile::Fast, options), file) << threads << " threads";
    }
    SetPngThreads(3);
    EXPECT_EQ(Encode(image, PngProfile::Fast), file);
    SetPngThreads(1);
}

TEST_F(PngProfiles, AStreamedPictureGoesOutInChunksOfAtMost64KiB) {
    // Noise compresses badly: many chunks.
    Bytes pixels(400 * 300 * 4);
    std::uint32_t state = 7;
    for (std::uint8_t& byte : pixels) {
        state = state * 1103515245u + 12345u;
        byte = static_cast<std::uint8_t>(state >> 24);
    }
    Image image = MakeImage(400, 300, pixels);
    PngEncodeOptions streamed;
    streamed.inMemoryLimit = 0;
    Bytes file = Encode(image, PngProfile::Fast, streamed);
    std::vector<Chunk> chunks = WalkChunks(file);
    std::size_t idats = 0;
    for (const Chunk& chunk : chunks) {
        if (chunk.type != "IDAT") continue;
        ++idats;
        EXPECT_LE(chunk.length, 65536u);
    }
    EXPECT_GT(idats, 1u);
    EXPECT_EQ(ChunkOrder(chunks), "IHDR tIME tEXt IDAT IEND");
    EXPECT_EQ(DecodePng(file).rgba, ExpectedRgba(image));
}

// small's colour type: the smallest that holds every pixel exactly, and
// every reader that expands the file to RGBA gets compat's pixels, in memory
// and streamed. Indexed pictures list their colours in the order they first
// appear from the top row, the colour under an alpha of 0 kept as its own.
TEST_F(PngProfiles, SmallWritesTheSmallestColourTypeThatHoldsThePixels) {
    constexpr std::uint16_t kWidth = 40;
    constexpr std::uint16_t kHeight = 30;
    // Pixel p of the picture, counted from the top row, as blue, green, red,
    // alpha.
    using Paint = std::array<std::uint8_t, 4> (*)(std::size_t p);
    struct Case {
        const char* name;
        Paint paint;
        int colourType;
        const char* chunks;
        Bytes palette;  // PLTE's first entries, red, green, blue
    };
    const Case cases[] = {
        {"OpaqueGrey",
         [](std::size_t p) {
             const auto v = std::uint8_t(p * 7);
             return std::array<std::uint8_t, 4>{v, v, v, 0xFF};
         },
         PNG_COLOR_TYPE_GRAY,
         "IHDR tIME tEXt IDAT IEND",
         {}},
        {"FewOpaqueColours",
         [](std::size_t p) {
             return std::array<std::uint8_t, 4>{std::uint8_t(10 + p / 400), 20, std::uint8_t(30 + (p % 3)), 0xFF};
         },
         PNG_COLOR_TYPE_PALETTE,
         "IHDR tIME tEXt PLTE IDAT IEND",
         {30, 20, 10, 31, 20, 10, 32, 20, 10, 31, 20, 11}},
        {"FewColoursSomeClear",
         [](std::size_t p) {
             // Two colours under alpha 0 stay apart: a reader of RGBA sees them.
             if (p % 5 == 0) return std::array<std::uint8_t, 4>{1, 2, 3, 0};
             if (p % 5 == 1) return std::array<std::uint8_t, 4>{4, 5, 6, 0};
             return std::array<std::uint8_t, 4>{9, 9, 200, std::uint8_t(p % 2 != 0 ? 0x80 : 0xFF)};
         },
         PNG_COLOR_TYPE_PALETTE,
         "IHDR tIME tEXt PLTE tRNS IDAT IEND",
         {3, 2, 1, 6, 5, 4, 200, 9, 9}},
        {"Exactly256Colours",
         [](std::size_t p) {
             return std::array<std::uint8_t, 4>{std::uint8_t(p % 256), 0, 1, 0xFF};
         },
         PNG_COLOR_TYPE_PALETTE,
         "IHDR tIME tEXt PLTE IDAT IEND",
         {1, 0, 0, 1, 0, 1}},
        {"Opaque257Colours",
         [](std::size_t p) {
             return std::array<std::uint8_t, 4>{std::uint8_t(p % 257), std::uint8_t(p % 257 / 256), 1, 0xFF};
         },
         PNG_COLOR_TYPE_RGB,
         "IHDR tIME tEXt IDAT IEND",
         {}},
        {"GreyWithManyAlphas",
         [](std::size_t p) {
             const auto v = std::uint8_t(p);
             return std::array<std::uint8_t, 4>{v, v, v, std::uint8_t(p / 3)};
         },
         PNG_COLOR_TYPE_GRAY_ALPHA,
         "IHDR tIME tEXt IDAT IEND",
         {}},
        {"ManyColoursWithAlpha",
         [](std::size_t p) {
             return std::array<std::uint8_t, 4>{std::uint8_t(p), std::uint8_t(p / 7), 5, std::uint8_t(p / 3)};
         },
         PNG_COLOR_TYPE_RGB_ALPHA,
         "IHDR tIME tEXt IDAT IEND",
         {}},
        {"EveryAlphaZeroIsOpaqueGrey",
         [](std::size_t p) {
             const auto v = std::uint8_t(p);
             return std::array<std::uint8_t, 4>{v, v, v, 0};
         },
         PNG_COLOR_TYPE_GRAY,
         "IHDR tIME tEXt IDAT IEND",
         {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Bytes pixels(std::size_t{kWidth} * kHeight * 4);
        for (std::size_t p = 0; p < std::size_t{kWidth} * kHeight; ++p) {
            // Bottom-up rows, as the decoders give them.
            const std::size_t row = kHeight - 1 - p / kWidth;
            const auto bgra = c.paint(p);
            std::copy(bgra.begin(), bgra.end(), &pixels[(row * kWidth + p % kWidth) * 4]);
        }
        const Image image = MakeImage(kWidth, kHeight, pixels);
        TempDir dir;
        const std::string compat = dir.File("compat.png");
        ASSERT_EQ(OutputImage(&image.header, image.pixels.data(), compat.c_str(), OutputPng, nullptr, nullptr),
                  ConvertResult::Ok);
        const Bytes expected = DecodePng(ReadBytes(compat)).rgba;
        for (std::size_t limit : {kPngInMemoryLimit, std::size_t{0}}) {
            PngEncodeOptions options;
            options.inMemoryLimit = limit;
            const Bytes file = Encode(image, PngProfile::Small, options);
            const Decoded decoded = DecodePng(file);
            ASSERT_TRUE(decoded.readable);
            EXPECT_EQ(decoded.colourType, c.colourType);
            EXPECT_EQ(decoded.bitDepth, 8);
            EXPECT_EQ(ChunkOrder(WalkChunks(file)), c.chunks);
            EXPECT_EQ(decoded.rgba, expected);
            for (const Chunk& chunk : WalkChunks(file)) {
                if (chunk.type != "PLTE") continue;
                const auto data = file.begin() + static_cast<long>(chunk.offset + 8);
                ASSERT_GE(chunk.length, c.palette.size());
                EXPECT_EQ(Bytes(data, data + static_cast<long>(c.palette.size())), c.palette);
            }
            // fast stays RGBA whatever the picture holds.
            EXPECT_EQ(DecodePng(Encode(image, PngProfile::Fast, options)).colourType, PNG_COLOR_TYPE_RGB_ALPHA);
        }
    }
}

// The PLTE chunk's entries as 32-bit words of blue, green, red and the
// alpha that tRNS gives them (255 past its end).
std::vector<std::uint32_t> PaletteOf(const Bytes& file) {
    std::vector<std::uint32_t> colours;
    for (const Chunk& chunk : WalkChunks(file)) {
        const std::size_t data = chunk.offset + 8;
        if (chunk.type == "PLTE") {
            for (std::size_t i = 0; i + 3 <= chunk.length; i += 3) {
                colours.push_back(0xFF000000u | (std::uint32_t{file[data + i]} << 16) |
                                  (std::uint32_t{file[data + i + 1]} << 8) | file[data + i + 2]);
            }
        } else if (chunk.type == "tRNS") {
            for (std::size_t i = 0; i < chunk.length && i < colours.size(); ++i) {
                colours[i] = (colours[i] & 0x00FFFFFFu) | (std::uint32_t{file[data + i]} << 24);
            }
        }
    }
    return colours;
}

// A paletted source's palette order is kept: its colours first, unused ones
// too, then any other colour of the picture; when together they pass 256,
// the picture's own order. Through ConvertEntry, a type-1 source's file
// lists its palette as stored.
TEST_F(PngProfiles, SmallKeepsASourcesPaletteOrder) {
    constexpr std::uint32_t kA = 0xFF102030u, kB = 0x80405060u, kC = 0x00000000u, kUnused = 0xFF0A0B0Cu;
    constexpr std::uint16_t kWidth = 8;
    constexpr std::uint16_t kHeight = 4;
    // Top row first: A, B and C in that order of first appearance.
    Bytes pixels;
    for (std::size_t p = 0; p < std::size_t{kWidth} * kHeight; ++p) {
        const std::uint32_t v = p % 3 == 0 ? kA : (p % 3 == 1 ? kB : kC);
        for (int shift : {0, 8, 16, 24}) pixels.push_back(static_cast<std::uint8_t>(v >> shift));
    }
    Image image = MakeImage(kWidth, kHeight, pixels);
    image.header.biHeight = -kHeight;
    const Bytes expected = ExpectedRgba(image);
    std::vector<std::uint32_t> crowded;  // 256 colours the picture does not use
    for (std::uint32_t i = 0; i < 256; ++i) crowded.push_back(0xFF000000u | (i << 8));
    struct Case {
        const char* name;
        std::vector<std::uint32_t> source;
        std::vector<std::uint32_t> written;
    };
    const Case cases[] = {
        {"NoSourcePalette", {}, {kA, kB, kC}},
        {"TheSourcesOrder", {kC, kB, kA}, {kC, kB, kA}},
        {"UnusedAndMissingColours", {kB, kUnused}, {kB, kUnused, kA, kC}},
        {"TooManyTogether", crowded, {kA, kB, kC}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const SourcePalette palette{c.source.data(), static_cast<std::uint32_t>(c.source.size())};
        PngEncodeOptions options;
        options.palette = c.source.empty() ? nullptr : &palette;
        const Bytes file = Encode(image, PngProfile::Small, options);
        EXPECT_EQ(PaletteOf(file), c.written);
        EXPECT_EQ(DecodePng(file).rgba, expected);
    }

    PalettedPicture picture;
    for (std::uint32_t v : {kUnused, kC, kB, kA}) {
        for (int shift : {0, 8, 16, 24}) picture.palette.push_back(static_cast<std::uint8_t>(v >> shift));
    }
    for (std::size_t p = 0; p < std::size_t{kWidth} * kHeight; ++p) {
        picture.indexes.push_back(static_cast<std::uint8_t>(1 + p % 3));
    }
    TempDir dir;
    const std::string source = dir.File("paletted.g00");
    WriteBytes(source, PalettedSource(kWidth, kHeight, picture));
    ImageList list;
    ASSERT_EQ(list.Probe(source.c_str()), ConvertResult::Ok);
    const std::string folder = dir.File("out") + kPathSeparator;
    fs::create_directories(folder);
    ASSERT_EQ(list.ConvertEntry(source.c_str(), 0, folder.c_str(), OutputPngSmall, IgnoreProgress, nullptr),
              ConvertResult::Ok);
    EXPECT_EQ(PaletteOf(ReadBytes(folder + "paletted.png")), (std::vector<std::uint32_t>{kUnused, kC, kB, kA}));
}

TEST_F(PngProfiles, TheAlphaRuleIsCompats) {
    struct Case {
        const char* name;
        std::size_t visiblePixel;  // the one pixel with alpha 0x40, or none
    };
    const std::size_t kNone = ~std::size_t{0};
    for (const Case& c : {Case{"EveryAlphaZeroIsWrittenOpaque", kNone}, Case{"OneAlphaKeepsEveryZero", 37},
                          Case{"TheLastPixelCounts", 20 * 9 - 1}}) {
        Bytes pixels = BottomUpOpaque(20, 9, NaturalPicture(20, 9, 4));
        for (std::size_t i = 3; i < pixels.size(); i += 4) pixels[i] = 0;
        if (c.visiblePixel != kNone) pixels[c.visiblePixel * 4 + 3] = 0x40;
        Image image = MakeImage(20, 9, pixels);
        TempDir dir;
        std::string compat = dir.File("compat.png");
        ASSERT_EQ(OutputImage(&image.header, image.pixels.data(), compat.c_str(), OutputPng, nullptr, nullptr),
                  ConvertResult::Ok);
        Bytes expected = DecodePng(ReadBytes(compat)).rgba;
        ASSERT_EQ(expected, ExpectedRgba(image)) << c.name;
        for (PngProfile profile : kNewProfiles) {
            EXPECT_EQ(DecodePng(Encode(image, profile)).rgba, expected) << c.name << " " << NameOf(profile);
        }
    }
}

// ---------------------------------------------------------------------------
// Refusals.

TEST_F(PngProfiles, ImagesWithoutAPngFormAreRefusedAsCompatRefusesThem) {
    struct Case {
        const char* name;
        std::int32_t width;
        std::int32_t height;
        WORD bitCount;
    };
    for (const Case& c : {Case{"ZeroWidth", 0, 4, 32}, Case{"ZeroHeight", 4, 0, 32}, Case{"NegativeWidth", -4, 4, 32},
                          Case{"NotThirtyTwoBits", 4, 4, 24}, Case{"TwoToThe26Pixels", 8192, 8192, 32}}) {
        // The pixel buffer is never read for these.
        Image image = MakeImage(c.width, c.height, Bytes(64, 0x11));
        image.header.biBitCount = c.bitCount;
        TempDir dir;
        for (OutputMode mode : {OutputPng, OutputPngFast, OutputPngSmall}) {
            std::string path = dir.File("out.png");
            EXPECT_EQ(OutputImage(&image.header, image.pixels.data(), path.c_str(), mode, nullptr, nullptr),
                      ConvertResult::WriteFailed)
                << c.name << " mode " << mode;
        }
    }
}

bool RefuseAfter(void* target, const std::uint8_t*, std::size_t) {
    auto* left = static_cast<int*>(target);
    return (*left)-- > 0;
}

TEST_F(PngProfiles, ASinkThatRefusesBytesEndsTheWriteAsFailed) {
    Image image = VariedImage(300, 200, 9);
    for (std::size_t limit : {kPngInMemoryLimit, std::size_t{0}}) {
        // In memory the file goes out in one piece; streamed, in several.
        for (int accepted : {0, 1, 2}) {
            if (limit != 0 && accepted > 0) continue;
            int left = accepted;
            PngEncodeOptions options;
            options.inMemoryLimit = limit;
            for (PngProfile profile : kNewProfiles) {
                left = accepted;
                EXPECT_EQ(EncodePngProfile(&image.header, image.pixels.data(), profile, PngSink{RefuseAfter, &left},
                                           nullptr, nullptr, options),
                          ConvertResult::WriteFailed)
                    << NameOf(profile) << " limit " << limit << " accepted " << accepted;
            }
        }
    }
    // Streamed: refused at each of its writes in turn.
    PngEncodeOptions streamed;
    streamed.inMemoryLimit = 0;
    int writes = 0;
    EXPECT_EQ(EncodePngProfile(&image.header, image.pixels.data(), PngProfile::Fast,
                               PngSink{[](void* target, const std::uint8_t*, std::size_t) {
                                           ++*static_cast<int*>(target);
                                           return true;
                                       },
                                       &writes},
                               nullptr, nullptr, streamed),
              ConvertResult::Ok);
    ASSERT_GE(writes, 3);
    for (int accepted = 1; accepted < writes; ++accepted) {
        int left = accepted;
        EXPECT_EQ(EncodePngProfile(&image.header, image.pixels.data(), PngProfile::Fast, PngSink{RefuseAfter, &left},
                                   nullptr, nullptr, streamed),
                  ConvertResult::WriteFailed)
            << "refused after " << accepted << " writes";
    }
}

// ---------------------------------------------------------------------------
// The run's callback and the safe output file.

struct RowCalls {
    std::vector<std::pair<int, int>> calls;  // position, total
    int stopAt = -1;                         // the position whose call asks to stop
    const Bytes* sunk = nullptr;             // the sink's bytes, when watched
    std::size_t sunkAtLastRow = 0;           // how many the sink held at the last row's call
};

int RecordRow(const char* text, int position, int total, CallbackContext* context) {
    auto* rows = reinterpret_cast<RowCalls*>(context);
    if (text != nullptr) return 0;
    rows->calls.emplace_back(position, total);
    if (position == total && rows->sunk != nullptr) rows->sunkAtLastRow = rows->sunk->size();
    return position == rows->stopAt ? 1 : 0;
}

TEST_F(PngProfiles, TheCallbackFollowsEveryRowAndAStopLeavesTheOldFile) {
    Image image = VariedImage(40, 23, 5);
    for (std::size_t limit : {kPngInMemoryLimit, std::size_t{0}}) {
        for (PngProfile profile : kNewProfiles) {
            SCOPED_TRACE(std::string(NameOf(profile)) + (limit == 0 ? " streamed" : " in memory"));
            PngEncodeOptions options;
            options.inMemoryLimit = limit;
            RowCalls rows;
            Bytes file;
            rows.sunk = &file;
            ASSERT_EQ(EncodePngProfile(&image.header, image.pixels.data(), profile, PngSink{AppendToBytes, &file},
                                       RecordRow, reinterpret_cast<CallbackContext*>(&rows), options),
                      ConvertResult::Ok);
            std::vector<std::pair<int, int>> expected;
            for (int r = 1; r <= 23; ++r) expected.emplace_back(r, 23);
            EXPECT_EQ(rows.calls, expected);
            // The last row's call waits for the compression: streamed, every
            // IDAT byte has gone out by then and only IEND (12 bytes) is to
            // come; in memory the file goes out in one write after it.
            EXPECT_EQ(rows.sunkAtLastRow, limit == 0 ? file.size() - 12 : 0u);

            // A stop at the last row's call, that is during or after the
            // compression, still gives the picture up.
            RowCalls atTheEnd;
            atTheEnd.stopAt = 23;
            Bytes unfinished;
            EXPECT_EQ(EncodePngProfile(&image.header, image.pixels.data(), profile, PngSink{AppendToBytes, &unfinished},
                                       RecordRow, reinterpret_cast<CallbackContext*>(&atTheEnd), options),
                      ConvertResult::Cancelled);
            EXPECT_EQ(atTheEnd.calls, expected);

            RowCalls stopping;
            stopping.stopAt = 7;
            EXPECT_EQ(EncodePngProfile(&image.header, image.pixels.data(), profile, PngSink{AppendToBytes, &file},
                                       RecordRow, reinterpret_cast<CallbackContext*>(&stopping), options),
                      ConvertResult::Cancelled);
            EXPECT_EQ(stopping.calls.size(), 7u);
        }
    }
    // Through the file: a stop leaves what stood at the path, and no
    // temporary file beside it; a finished write replaces it.
    for (PngProfile profile : kNewProfiles) {
        TempDir dir;
        std::string path = dir.File("out.png");
        WriteBytes(path, Bytes{1, 2, 3});
        RowCalls stopping;
        stopping.stopAt = 3;
        EXPECT_EQ(WritePngProfileImage(path.c_str(), &image.header, image.pixels.data(), profile, RecordRow,
                                       reinterpret_cast<CallbackContext*>(&stopping)),
                  ConvertResult::Cancelled);
        EXPECT_EQ(ReadBytes(path), (Bytes{1, 2, 3})) << NameOf(profile);
        EXPECT_EQ(std::distance(fs::directory_iterator(dir.Path()), fs::directory_iterator{}), 1) << NameOf(profile);
        ASSERT_EQ(WritePngProfileImage(path.c_str(), &image.header, image.pixels.data(), profile, nullptr, nullptr),
                  ConvertResult::Ok);
        EXPECT_EQ(DecodePng(ReadBytes(path)).rgba, ExpectedRgba(image)) << NameOf(profile);
        EXPECT_EQ(std::distance(fs::directory_iterator(dir.Path()), fs::directory_iterator{}), 1) << NameOf(profile);
    }
}

TEST(PngProfileNames, EachNameHasItsOwnModeAndTheModesComeBack) {
    for (const PngModeName& named : kPngModeNames) {
        PngProfile profile = PngProfile::Compat;
        EXPECT_TRUE(PngProfileOf(named.mode, &profile)) << named.name;
        EXPECT_STREQ(NameOf(profile), named.name);
        EXPECT_TRUE(IsPngMode(named.mode)) << named.name;
    }
    PngProfile profile = PngProfile::Compat;
    EXPECT_FALSE(PngProfileOf(OutputBmp, &profile));
    EXPECT_FALSE(PngProfileOf(static_cast<OutputMode>(3), &profile));
    EXPECT_FALSE(IsPngMode(OutputBmp));
    EXPECT_FALSE(IsPngMode(static_cast<OutputMode>(3)));
}

}  // namespace
