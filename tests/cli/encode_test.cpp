// `g00kit encode` end to end: the real binary on images that `convert` wrote
// from sources of our fixture builders, or on images written here. Round
// trips are judged by converting the new sources again.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>

#include "core/failure_reason.h"
#include "decode/composite_layout.h"
#include "decode/cut_set.h"
#include "encode/image_reader.h"
#include "encode/source_reader.h"
#include "output/png_chunks.h"
#include "output/png_writer.h"
#include "tests/cli/cli_fixtures.h"
#include "tests/cli/cli_process.h"
#include "tests/support/png_contents.h"
#include "tests/support/test_files.h"

namespace fs = std::filesystem;

namespace {

ByteView View(const Bytes& bytes) { return ByteView{bytes.data(), bytes.size()}; }

std::uint32_t U32At(const Bytes& bytes, std::size_t offset) {
    std::uint32_t value = 0;
    for (unsigned i = 0; i < 4; ++i) value |= std::uint32_t{bytes[offset + i]} << (8 * i);
    return value;
}

std::size_t StreamHeaderAt(const Bytes& source) { return source[0] == 2 ? 9 + 24 * U32At(source, 5) : 5; }

// A PNG of `width` × `height` pixels of red, green, blue, alpha from
// `pixel(x, y)` (as 0xAABBGGRR), through the tool's own PNG writer.
template <typename F>
void WriteRgbaPng(const std::string& path, std::uint32_t width, std::uint32_t height, F pixel) {
    Bytes rgba(std::size_t{width} * height * 4);
    std::vector<std::uint8_t*> rows(height);
    for (std::uint32_t y = 0; y < height; ++y) {
        rows[y] = &rgba[std::size_t{y} * width * 4];
        for (std::uint32_t x = 0; x < width; ++x) {
            std::uint32_t value = pixel(x, y);
            std::memcpy(&rows[y][x * 4], &value, 4);
        }
    }
    ASSERT_EQ(WritePngFile(path.c_str(), rows.data(), width, height), ConvertResult::Ok);
}

// Every file name in `folder`.
std::vector<std::string> Names(const std::string& folder) {
    std::vector<std::string> names;
    if (!fs::exists(folder)) return names;
    for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

struct RoundTripCase {
    const char* name;
    Bytes source;
    const char* format;
};

void PrintTo(const RoundTripCase& c, std::ostream* out) { *out << c.name; }

std::vector<RoundTripCase> RoundTripCases() {
    std::vector<RoundTripCase> cases;
    for (const char* format : {"png", "bmp"}) {
        cases.push_back({"FullColour", FullColourFixture(3), format});
        cases.push_back({"Paletted", PalettedFixture(4), format});
        cases.push_back({"Composite", CompositeFixture(5), format});
    }
    return cases;
}

class EncodeRoundTrip : public ::testing::TestWithParam<RoundTripCase> {};

// convert, encode, convert again: the same image file. With --like the new
// source is the original itself, since the image shows what it shows.
TEST_P(EncodeRoundTrip, ConvertEncodeConvertGivesTheSameImage) {
    const RoundTripCase& c = GetParam();
    TempDir dir;
    fs::create_directories(dir.File("in"));
    std::string original = dir.File("in/pic.g00");
    WriteBytes(original, c.source);
    ASSERT_EQ(RunCli({"convert", "-q", "-f", c.format, "-o", dir.File("first"), original}).status, 0);
    std::string image = dir.File("first/pic.") + c.format;

    for (const char* mode : {"plain", "like", "fast"}) {
        std::vector<std::string> arguments = {"encode", "-o", dir.File(mode), image};
        if (std::strcmp(mode, "like") == 0) arguments.insert(arguments.begin() + 1, {"--like", dir.File("in")});
        if (std::strcmp(mode, "fast") == 0) arguments.insert(arguments.begin() + 1, "--fast");
        CliResult encoded = RunCli(arguments);
        ASSERT_EQ(encoded.status, 0) << mode << ": " << encoded.err;
        EXPECT_NE(encoded.err.find("1 of 1 images encoded, 0 failed"), std::string::npos) << encoded.err;
        std::string written = dir.File(mode) + kPathSeparator + "pic.g00";
        ASSERT_EQ(RunCli({"convert", "-q", "-f", c.format, "-o", dir.File(mode) + "-again", written}).status, 0);
        std::string why;
        EXPECT_TRUE(SameOutput(image, dir.File(mode) + "-again/pic." + c.format, &why)) << mode << ": " << why;
        EXPECT_EQ(Names(dir.File(mode)), std::vector<std::string>{"pic.g00"}) << "no temporary file is left";
    }

    // Nothing changed: the original's own bytes are the answer.
    EXPECT_TRUE(ReadBytes(dir.File("like/pic.g00")) == c.source);
}

INSTANTIATE_TEST_SUITE_P(Sources, EncodeRoundTrip, ::testing::ValuesIn(RoundTripCases()),
                         [](const auto& test) { return std::string(test.param.name) + "_" + test.param.format; });

// What -t and --lossy allow, by the image: the type written or the refusal.
TEST(EncodeTypes, ForcedTypesAreRefusedWhenTheyCannotHoldTheImage) {
    TempDir dir;
    // Half transparent, 4 colours; and 1,024 colours with alpha.
    WriteRgbaPng(dir.File("sprite.png"), 16, 16, [](std::uint32_t x, std::uint32_t y) {
        return (x < 8 ? 0xFF000000u : 0x40000000u) | (y < 8 ? 0x0000FFu : 0x00FF00u);
    });
    WriteRgbaPng(dir.File("many.png"), 32, 32,
                 [](std::uint32_t x, std::uint32_t y) { return 0x80000000u | (x << 3) | (y << 11); });
    WriteRgbaPng(dir.File("opaque.png"), 8, 8, [](std::uint32_t x, std::uint32_t) { return 0xFF000000u | x; });
    struct Case {
        std::vector<std::string> options;
        const char* image;
        int status;
        int type;  // the type byte written; -1: nothing written
        const char* message;
    };
    const Case cases[] = {
        {{}, "opaque.png", 0, 0, ""},
        {{}, "sprite.png", 0, 1, ""},
        {{}, "many.png", 0, 2, ""},
        {{"-t", "2"}, "opaque.png", 0, 2, ""},
        {{"-t", "1"}, "opaque.png", 0, 1, ""},
        {{"-t", "0"}, "sprite.png", 1, -1, "sprite.png: type 0 cannot keep alpha"},
        {{"-t", "0", "--lossy"}, "sprite.png", 0, 0, ""},
        {{"-t", "1"}, "many.png", 1, -1, "many.png: type 1 holds at most 256 colours; the picture has 1024"},
        {{"-t", "1", "--lossy"}, "many.png", 1, -1, "many.png: type 1 holds at most 256 colours"},
        {{"--type=auto"}, "many.png", 0, 2, ""},
    };
    int k = 0;
    for (const Case& c : cases) {
        std::string out = dir.File("out" + std::to_string(k++));
        std::vector<std::string> arguments = {"encode", "-q", "-o", out};
        arguments.insert(arguments.end(), c.options.begin(), c.options.end());
        arguments.push_back(dir.File(c.image));
        CliResult result = RunCli(arguments);
        EXPECT_EQ(result.status, c.status) << c.image << " " << result.err;
        Bytes written =
            ReadBytes(out + kPathSeparator + std::string(c.image).substr(0, std::strlen(c.image) - 4) + ".g00");
        if (c.type < 0) {
            EXPECT_TRUE(written.empty());
            EXPECT_NE(result.err.find(c.message), std::string::npos) << result.err;
            EXPECT_TRUE(Names(out).empty());
        } else {
            ASSERT_FALSE(written.empty()) << c.image;
            EXPECT_EQ(written[0], c.type) << c.image;
        }
    }
}

// The line for each image says what -t auto kept and what --lossy dropped.
TEST(EncodeTypes, TheChoiceAndTheLossAreShown) {
    TempDir dir;
    WriteRgbaPng(dir.File("flat.png"), 64, 64,
                 [](std::uint32_t x, std::uint32_t y) { return 0xFF000000u | (((x / 8 + y / 8) % 5) * 0x203040u); });
    WriteRgbaPng(dir.File("sprite.png"), 16, 16,
                 [](std::uint32_t x, std::uint32_t) { return x < 4 ? 0x10203040u : 0xFF203040u; });
    CliResult automatic = RunCli({"encode", "-o", dir.File("auto"), dir.File("flat.png")});
    EXPECT_EQ(automatic.status, 0) << automatic.err;
    EXPECT_NE(automatic.err.find("flat.png: type 1, the smallest of type 0 ("), std::string::npos) << automatic.err;
    CliResult lossy = RunCli({"encode", "-t", "0", "--lossy", "-o", dir.File("lossy"), dir.File("sprite.png")});
    EXPECT_EQ(lossy.status, 0) << lossy.err;
    EXPECT_NE(lossy.err.find("sprite.png: 64 pixels lost their alpha"), std::string::npos) << lossy.err;
}

TEST(EncodeFailures, EachIsReportedWithItsFileAndReasonAndNothingIsWritten) {
    TempDir dir;
    fs::create_directories(dir.File("originals"));
    WriteRgbaPng(dir.File("good.png"), 10, 10, [](std::uint32_t, std::uint32_t) { return 0xFF102030u; });
    Bytes png = ReadBytes(dir.File("good.png"));
    WriteBytes(dir.File("cut.png"), Truncated(png, png.size() - 30));
    WriteBytes(dir.File("noise.bmp"), Bytes{'B', 'M', 1, 2, 3});
    WriteBytes(dir.File("originals/good.g00"), CompositeFixture(1));
    // A file that is not there is read as convert reads it: the system's
    // reason follows the message.
    const std::string missing = FailureText(FailureReason{true, ERROR_FILE_NOT_FOUND, "", ""});
    ASSERT_FALSE(missing.empty());
    struct Case {
        const char* name;
        std::vector<std::string> arguments;
        std::string message;
    };
    const Case cases[] = {
        {"DamagedPng", {dir.File("cut.png")}, "cut.png: the PNG is damaged"},
        {"DamagedBmp", {dir.File("noise.bmp")}, "noise.bmp: the BMP is damaged"},
        {"Missing", {dir.File("none.png")}, "none.png: the file could not be read (ReadFailed): " + missing + "\n"},
        {"MissingSidecar",
         {dir.File("none.cuts.json")},
         "none.cuts.json: the file could not be read (ReadFailed): " + missing + "\n"},
        {"OtherSize",
         {"--like", dir.File("originals"), dir.File("good.png")},
         "good.png: " + dir.File("originals/good.g00") +
             ": the image is 10 x 10, the original 40 x 32; a composite takes a new size through the sidecar of "
             "convert --cuts (Unsupported)"},
        {"NoOriginal",
         {"--like", dir.File("nowhere"), dir.File("good.png")},
         "good.png: the original " + dir.File("nowhere") + " cannot be read: " + missing + " (ReadFailed)"},
    };
    for (const Case& c : cases) {
        std::string out = dir.File(std::string("out-") + c.name);
        std::vector<std::string> arguments = {"encode", "-o", out};
        arguments.insert(arguments.end(), c.arguments.begin(), c.arguments.end());
        CliResult result = RunCli(arguments);
        EXPECT_EQ(result.status, 1) << c.name;
        EXPECT_NE(result.err.find(c.message), std::string::npos) << c.name << ": " << result.err;
        EXPECT_NE(result.err.find("0 of 1 images encoded, 1 failed"), std::string::npos) << c.name;
        EXPECT_TRUE(Names(out).empty()) << c.name;
    }
}

// In update mode each file's size is shown beside the original's; an older
// output stays as it was when the new one fails.
TEST(EncodeReports, UpdateModeShowsBothSizesAndAFailureKeepsTheOldFile) {
    TempDir dir;
    fs::create_directories(dir.File("in"));
    Bytes source = CompositeFixture(8);
    WriteBytes(dir.File("in/scene.g00"), source);
    ASSERT_EQ(RunCli({"convert", "-q", "-o", dir.File("png"), dir.File("in/scene.g00")}).status, 0);
    CliResult result =
        RunCli({"encode", "--like", dir.File("in/scene.g00"), "-o", dir.File("out"), dir.File("png/scene.png")});
    ASSERT_EQ(result.status, 0) << result.err;
    Bytes written = ReadBytes(dir.File("out/scene.g00"));
    std::string note =
        "scene.png: " + std::to_string(written.size()) + " bytes, the original " + std::to_string(source.size());
    EXPECT_NE(result.err.find(note), std::string::npos) << result.err;

    WriteBytes(dir.File("png/scene.png"), Bytes{0x89, 'P', 'N', 'G', 1, 2});
    EXPECT_EQ(RunCli({"encode", "-q", "-o", dir.File("out"), dir.File("png/scene.png")}).status, 1);
    EXPECT_EQ(ReadBytes(dir.File("out/scene.g00")), written);
    EXPECT_EQ(Names(dir.File("out")), std::vector<std::string>{"scene.g00"});
}

TEST(EncodeUsage, OptionsThatCannotGoTogether) {
    struct Case {
        std::vector<std::string> arguments;
        const char* message;
    };
    const Case cases[] = {
        {{"encode", "-t", "3", "x.png"}, "needs auto, 0, 1 or 2"},
        {{"encode", "-t", "1", "--like", "o.g00", "x.png"}, "--like keeps the original's type"},
        {{"encode"}, "no PATH given"},
        {{"encode", "--like=", "x.png"}, "needs a source file or folder"},
    };
    for (const Case& c : cases) {
        CliResult result = RunCli(c.arguments);
        EXPECT_EQ(result.status, 2);
        EXPECT_NE(result.err.find(c.message), std::string::npos) << result.err;
    }
}

// A folder gives its images (and with -r those of its subfolders), in name
// order; other files are passed over.
TEST(EncodeInputs, AFolderGivesItsImages) {
    TempDir dir;
    fs::create_directories(dir.File("in/sub"));
    WriteRgbaPng(dir.File("in/a.png"), 4, 4, [](std::uint32_t, std::uint32_t) { return 0xFF000000u; });
    WriteRgbaPng(dir.File("in/B.PNG"), 4, 4, [](std::uint32_t, std::uint32_t) { return 0x00000001u; });
    WriteRgbaPng(dir.File("in/sub/c.png"), 4, 4, [](std::uint32_t, std::uint32_t) { return 0xFF0000FFu; });
    WriteBytes(dir.File("in/notes.txt"), Bytes{'h', 'i'});
    ASSERT_EQ(RunCli({"encode", "-q", "-r", "-o", dir.File("out"), dir.File("in")}).status, 0);
    EXPECT_EQ(Names(dir.File("out")), (std::vector<std::string>{"B.g00", "a.g00", "sub"}));
    EXPECT_EQ(Names(dir.File("out/sub")), std::vector<std::string>{"c.g00"});
}

}  // namespace

namespace {

std::string SamplesFolder() {
    const char* root = std::getenv("G00KIT_SOURCE_DIR");
    return std::string(root != nullptr ? root : ".") + kPathSeparator + "samples";
}

// Every bundled sample: convert, then encode plainly and like the original;
// both convert back to the same image, and the update unpacks to the
// original's data byte for byte.
TEST(EncodeSamples, EverySampleComesBack) {
    TempDir dir;
    std::vector<std::string> samples;
    for (const auto& entry : fs::directory_iterator(SamplesFolder())) {
        if (entry.path().extension() == ".g00") samples.push_back(entry.path().string());
    }
    ASSERT_FALSE(samples.empty());
    for (const char* format : {"png", "bmp"}) {
        std::string images = dir.File(std::string("images-") + format);
        ASSERT_EQ(RunCli({"convert", "-q", "-f", format, "-o", images, SamplesFolder()}).status, 0);
        for (const char* mode : {"plain", "like"}) {
            std::string out = dir.File(std::string(mode) + "-" + format);
            std::vector<std::string> arguments = {"encode", "-q", "-o", out, images};
            if (std::strcmp(mode, "like") == 0) arguments.insert(arguments.begin() + 1, {"--like", SamplesFolder()});
            CliResult encoded = RunCli(arguments);
            ASSERT_EQ(encoded.status, 0) << encoded.err;
            std::string again = out + "-again";
            ASSERT_EQ(RunCli({"convert", "-q", "-f", format, "-o", again, out}).status, 0);
            for (const std::string& sample : samples) {
                std::string stem = fs::path(sample).stem().string();
                std::string why;
                EXPECT_TRUE(SameOutput(images + kPathSeparator + stem + "." + format,
                                       again + kPathSeparator + stem + "." + format, &why))
                    << mode << " " << stem << ": " << why;
                if (std::strcmp(mode, "like") != 0) continue;
                SourceContents before;
                SourceContents after;
                ASSERT_EQ(UnpackSource(View(ReadBytes(sample)), &before), ConvertResult::Ok);
                ASSERT_EQ(UnpackSource(View(ReadBytes(out + kPathSeparator + stem + ".g00")), &after),
                          ConvertResult::Ok);
                EXPECT_TRUE(before.unpacked == after.unpacked) << stem;
            }
        }
    }
}

}  // namespace

namespace {

// A 24-bit bottom-up BMP of noise: nothing for the packer to find, so its
// search takes long.
Bytes NoiseBmp(std::uint32_t side) {
    std::size_t stride = (std::size_t{side} * 3 + 3) & ~std::size_t{3};
    Bytes file(54 + stride * side, 0);
    auto put = [&file](std::size_t at, std::uint32_t value) {
        for (unsigned i = 0; i < 4; ++i) file[at + i] = static_cast<std::uint8_t>(value >> (8 * i));
    };
    file[0] = 'B';
    file[1] = 'M';
    put(2, static_cast<std::uint32_t>(file.size()));
    put(10, 54);
    put(14, 40);
    put(18, side);
    put(22, side);
    file[26] = 1;
    file[28] = 24;
    std::uint32_t state = 12345;
    for (std::size_t i = 54; i < file.size(); ++i) {
        state = state * 1103515245u + 12345u;
        file[i] = static_cast<std::uint8_t>(state >> 23);
    }
    return file;
}

// Ctrl-C once the tool shows that it has started on the long image: nothing
// is written for it, the image behind it is not started, and the status is
// 130. Should the encoding still have finished before the signal came (its
// file is there), the test tries again with a larger image.
// It waits for the progress line, which the tool draws on a terminal: POSIX
// only (the Windows form of Ctrl-C is shown in interrupt_windows_test.cpp).
#if !defined(_WIN32)
TEST(EncodeInterrupt, CtrlCDuringAnEncodingWritesNothingForThatImageAndExits130) {
    for (std::uint32_t side : {1024u, 2048u, 4096u}) {
        TempDir dir;
        WriteBytes(dir.File("long.bmp"), NoiseBmp(side));
        WriteBytes(dir.File("next.bmp"), NoiseBmp(8));
        CliOptions options;
        options.workingFolder = dir.Path();
        options.terminal = true;
        CliProcess tool({"encode", "-j", "1", "-o", "out", "long.bmp", "next.bmp"}, options);
        ASSERT_TRUE(tool.WaitForError("0/2 done, 0 failed: long.bmp"));
        ASSERT_TRUE(tool.Interrupt());
        CliResult run = tool.Finish();
        if (FileExists(dir.File("out/long.g00"))) continue;  // the encoding won the race

        EXPECT_EQ(run.signal, 0);
        EXPECT_EQ(run.status, 130);
        EXPECT_TRUE(Names(dir.File("out")).empty()) << "no source and no temporary file";
        EXPECT_NE(run.err.find("g00kit: 0 of 2 images encoded, 0 failed, interrupted\n"), std::string::npos);
        return;
    }
    ADD_FAILURE() << "even the largest image was encoded whole after Ctrl-C";
}
#endif

}  // namespace

namespace {

// --no-clobber keeps an existing source and counts its image as skipped;
// two images of one name (a.png, a.bmp) write one source, warned about, and
// with --no-clobber the first one named keeps it.
TEST(EncodeReports, NoClobberAndCollisionsAsInConvert) {
    TempDir dir;
    fs::create_directories(dir.File("out"));
    WriteRgbaPng(dir.File("a.png"), 4, 4, [](std::uint32_t, std::uint32_t) { return 0xFF000000u; });
    WriteBytes(dir.File("b.bmp"), NoiseBmp(4));
    WriteBytes(dir.File("a.bmp"), NoiseBmp(4));
    WriteBytes(dir.File("out/b.g00"), Bytes{1, 2, 3});
    CliResult run = RunCli(
        {"encode", "--no-clobber", "-o", dir.File("out"), dir.File("a.png"), dir.File("a.bmp"), dir.File("b.bmp")});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(ReadBytes(dir.File("out/b.g00")), (Bytes{1, 2, 3}));
    Picture a;
    ASSERT_EQ(DecodeSourcePicture(View(ReadBytes(dir.File("out/a.g00"))), &a), ConvertResult::Ok);
    Bytes black;
    for (int i = 0; i < 16; ++i) black.insert(black.end(), {0, 0, 0, 0xFF});
    EXPECT_EQ(a.pixels, black) << "a.png, named first, wrote it";
    EXPECT_NE(run.err.find("warning: " + dir.File("a.png") + " and " + dir.File("a.bmp") + " both write " +
                           dir.File("out/a.g00")),
              std::string::npos)
        << run.err;
    EXPECT_NE(run.err.find("1 of 3 images encoded, 0 failed, 2 skipped, 1 collision"), std::string::npos) << run.err;
}

}  // namespace

namespace {

std::string FacesSample() { return SamplesFolder() + kPathSeparator + "composite_faces.g00"; }

// The multi-cut sample through its cuts: convert --cuts, encode the sidecar.
// Unchanged, the new source keeps every byte outside its stream and unpacks
// to the sample's data; with one cut edited only that cut changes, and only
// inside its part's bytes.
TEST(EncodeCuts, AnEditedCutChangesOnlyThatCut) {
    TempDir dir;
    Bytes sample = ReadBytes(FacesSample());
    ASSERT_FALSE(sample.empty());
    for (const char* format : {"png", "bmp"}) {
        std::string cuts = dir.File(std::string("cuts-") + format);
        ASSERT_EQ(RunCli({"convert", "-q", "--cuts", "-f", format, "-o", cuts, FacesSample()}).status, 0);
        std::string sidecar = cuts + kPathSeparator + "composite_faces.cuts.json";
        CliResult same = RunCli({"encode", "-q", "-o", dir.File(std::string("same-") + format), sidecar});
        ASSERT_EQ(same.status, 0) << same.err;
        Bytes rebuilt = ReadBytes(dir.File(std::string("same-") + format + "/composite_faces.g00"));
        std::size_t header = StreamHeaderAt(sample);
        ASSERT_EQ(StreamHeaderAt(rebuilt), header);
        EXPECT_TRUE(std::equal(sample.begin(), sample.begin() + static_cast<std::ptrdiff_t>(header), rebuilt.begin()));
        EXPECT_EQ(U32At(rebuilt, header), rebuilt.size() - header);
        SourceContents before;
        SourceContents after;
        ASSERT_EQ(UnpackSource(View(sample), &before), ConvertResult::Ok);
        ASSERT_EQ(UnpackSource(View(rebuilt), &after), ConvertResult::Ok);
        EXPECT_TRUE(before.unpacked == after.unpacked) << format;
    }

    // One pixel of cut 1 (a BMP: its bytes are the picture's) gets another
    // colour; it is one that a block shows, since it is not transparent black.
    std::string cuts = dir.File("cuts-bmp");
    Bytes cut = ReadBytes(cuts + kPathSeparator + "composite_faces_cut001.bmp");
    std::size_t pixel = 54;
    while (pixel + 4 <= cut.size() && cut[pixel] == 0 && cut[pixel + 1] == 0 && cut[pixel + 2] == 0 &&
           cut[pixel + 3] == 0) {
        pixel += 4;
    }
    ASSERT_LT(pixel + 4, cut.size());
    cut[pixel] ^= 0x55;
    cut[pixel + 3] = 0x77;
    WriteBytes(cuts + kPathSeparator + "composite_faces_cut001.bmp", cut);
    CliResult edited =
        RunCli({"encode", "-q", "-o", dir.File("edited"), cuts + kPathSeparator + "composite_faces.cuts.json"});
    ASSERT_EQ(edited.status, 0) << edited.err;
    std::string source = dir.File("edited/composite_faces.g00");
    ASSERT_EQ(RunCli({"convert", "-q", "--cuts", "-f", "bmp", "-o", dir.File("again"), source}).status, 0);
    for (const char* name : {"composite_faces_cut000.bmp", "composite_faces_cut001.bmp", "composite_faces_cut002.bmp",
                             "composite_faces_cut003.bmp"}) {
        EXPECT_EQ(ReadBytes(dir.File("again/") + name), ReadBytes(cuts + "/" + name)) << name;
    }
    SourceContents before;
    SourceContents after;
    ASSERT_EQ(UnpackSource(View(sample), &before), ConvertResult::Ok);
    ASSERT_EQ(UnpackSource(View(ReadBytes(source)), &after), ConvertResult::Ok);
    ASSERT_EQ(before.unpacked.size(), after.unpacked.size());
    std::size_t partStart = U32At(before.unpacked, 4 + 8 * 1);
    std::size_t partEnd = partStart + U32At(before.unpacked, 4 + 8 * 1 + 4);
    std::size_t changed = 0;
    for (std::size_t i = 0; i < before.unpacked.size(); ++i) {
        if (before.unpacked[i] == after.unpacked[i]) continue;
        ++changed;
        EXPECT_TRUE(i >= partStart && i < partEnd) << "byte " << i << " outside part 1";
    }
    EXPECT_EQ(changed, 2u);
}

// A source with a Japanese name, in the code page (UTF-8 on POSIX; 932 on
// Windows, where the first character's second byte is '\\'): the sidecar
// gives the names in UTF-8, and encode finds the cut images by them again.
TEST(EncodeCuts, AJapaneseNameComesBackThroughItsSidecar) {
#if defined(_WIN32)
    const std::string stem = "\x95\x5C\x8E\xA6";
#else
    const std::string stem = "\xE8\xA1\xA8\xE7\xA4\xBA";
#endif
    TempDir dir;
    Bytes sample = ReadBytes(FacesSample());
    ASSERT_FALSE(sample.empty());
    WriteBytes(dir.File(stem + ".g00"), sample);
    CliOptions options;
    options.workingFolder = dir.Path();
    CliResult cuts = RunCli({"convert", "-q", "--cuts", "-f", "bmp", "-o", "cuts", stem + ".g00"}, options);
    ASSERT_EQ(cuts.status, 0) << cuts.err;
    Bytes sidecar = ReadBytes(dir.File("cuts/" + stem + ".cuts.json"));
    std::string text(sidecar.begin(), sidecar.end());
    EXPECT_NE(text.find("\"source\": \"\xE8\xA1\xA8\xE7\xA4\xBA.g00\""), std::string::npos) << text;
    EXPECT_NE(text.find("\"image\": \"\xE8\xA1\xA8\xE7\xA4\xBA_cut000.bmp\""), std::string::npos) << text;

    CliResult back = RunCli({"encode", "-q", "-o", "back", "cuts/" + stem + ".cuts.json"}, options);
    ASSERT_EQ(back.status, 0) << back.err;
    SourceContents before;
    SourceContents after;
    ASSERT_EQ(UnpackSource(View(sample), &before), ConvertResult::Ok);
    ASSERT_EQ(UnpackSource(View(ReadBytes(dir.File("back/" + stem + ".g00"))), &after), ConvertResult::Ok);
    EXPECT_TRUE(before.unpacked == after.unpacked);
}

// A sidecar from elsewhere may name any file: each name must be a plain
// file name beside the sidecar on every system, so none of these is opened,
// though the file they reach for is there.
TEST(EncodeCuts, NamesThatReachOutsideTheFolderOrADeviceAreRefused) {
    TempDir dir;
    std::string cuts = dir.File("cuts");
    ASSERT_EQ(RunCli({"convert", "-q", "--cuts", "-f", "bmp", "-o", cuts, FacesSample()}).status, 0);
    std::string sidecar = cuts + kPathSeparator + "composite_faces.cuts.json";
    Bytes cut = ReadBytes(cuts + kPathSeparator + "composite_faces_cut001.bmp");
    WriteBytes(dir.File("outside.bmp"), cut);
    Bytes original = ReadBytes(sidecar);
    const std::string named = "\"image\": \"composite_faces_cut001.bmp\", \"alphaAllZero\"";
    struct Case {
        const char* json;  // as the sidecar holds it
        const char* fault;
    };
    const Case cases[] = {
        {"../outside.bmp", "it holds '/'"},
        {"..\\\\outside.bmp", "it holds '\\'"},
        {"Z:/outside.bmp", "it holds ':'"},
        {"COM1", "it is a device's name on Windows"},
        {"NUL.bmp", "it is a device's name on Windows"},
        {"composite_faces_cut001.bmp\\u0000.txt", "it holds a NUL"},
        {"composite_faces\\u001B[2J_cut001.bmp", "it holds a control character"},
        {"composite_faces\\u007F_cut001.bmp", "it holds a control character"},
        {"composite_faces\\u009B2J_cut001.bmp", "it holds a control character"},  // CSI, as an escape
        {"composite_faces\xC2\x85_cut001.bmp", "it holds a control character"},   // NEL, as UTF-8
    };
    for (const Case& c : cases) {
        std::string text(original.begin(), original.end());
        std::size_t at = text.find(named);
        ASSERT_NE(at, std::string::npos) << text;
        text.replace(at, named.size(), "\"image\": \"" + std::string(c.json) + "\", \"alphaAllZero\"");
        WriteBytes(sidecar, Bytes(text.begin(), text.end()));
        CliResult run = RunCli({"encode", "-o", dir.File("out"), sidecar});
        EXPECT_EQ(run.status, 1) << c.json;
        EXPECT_NE(run.err.find("\"image\" is not a plain file name: " + std::string(c.fault)), std::string::npos)
            << c.json << ": " << run.err;
    }
    EXPECT_TRUE(Names(dir.File("out")).empty());
}

#if !defined(_WIN32)
// A name whose bytes are not UTF-8 (Shift-JIS, as game files often are on
// POSIX systems): the sidecar can only show it as U+FFFD, and encode finds
// the cut images by the sidecar's own name.
TEST(EncodeCuts, ANameThatIsNotUtf8ComesBackThroughItsSidecar) {
    const std::string stem = "\x95\x5C\x8E\xA6";
    TempDir dir;
    Bytes sample = ReadBytes(FacesSample());
    WriteBytes(dir.File(stem + ".g00"), sample);
    CliOptions options;
    options.workingFolder = dir.Path();
    CliResult cuts = RunCli({"convert", "-q", "--cuts", "-f", "bmp", "-o", "cuts", stem + ".g00"}, options);
    ASSERT_EQ(cuts.status, 0) << cuts.err;
    CliResult back = RunCli({"encode", "-q", "-o", "back", "cuts/" + stem + ".cuts.json"}, options);
    ASSERT_EQ(back.status, 0) << back.err;
    SourceContents before;
    SourceContents after;
    ASSERT_EQ(UnpackSource(View(sample), &before), ConvertResult::Ok);
    ASSERT_EQ(UnpackSource(View(ReadBytes(dir.File("back/" + stem + ".g00"))), &after), ConvertResult::Ok);
    EXPECT_TRUE(before.unpacked == after.unpacked);
}
#endif

// The faces sample's cuts as PNG, and its sidecar's text, for edits.
struct FacesCuts {
    TempDir dir;
    std::string cuts = dir.File("cuts");
    std::string sidecar = cuts + kPathSeparator + "composite_faces.cuts.json";

    void Convert() { ASSERT_EQ(RunCli({"convert", "-q", "--cuts", "-o", cuts, FacesSample()}).status, 0); }
    std::string Cut(int entry) const {
        return cuts + kPathSeparator + "composite_faces_cut00" + std::to_string(entry) + ".png";
    }
    Picture Read(const std::string& path) const {
        Bytes file = ReadBytes(path);
        Picture picture;
        EncodeFailure failure;
        EXPECT_EQ(ReadImage(View(file), &picture, &failure), ConvertResult::Ok) << path << ": " << failure.reason;
        return picture;
    }
    void Write(const std::string& path, const Picture& picture) const {
        WriteRgbaPng(path, picture.width, picture.height, [&picture](std::uint32_t x, std::uint32_t y) {
            const std::uint8_t* p = &picture.pixels[(std::size_t{y} * picture.width + x) * 4];
            return std::uint32_t{p[2]} | std::uint32_t{p[1]} << 8 | std::uint32_t{p[0]} << 16 |
                   std::uint32_t{p[3]} << 24;
        });
    }
    // The sidecar with `from` replaced by `to` at its first place behind
    // `anchor`.
    void EditSidecar(const std::string& anchor, const std::string& from, const std::string& to) const {
        EXPECT_TRUE(EditText(sidecar, anchor, from, to)) << anchor << ": " << from;
    }
};

// The composite in a source, every field of it.
CompositeRecord RecordOf(const std::string& path) {
    Bytes source = ReadBytes(path);
    SourceContents contents;
    CompositeRecord record;
    EXPECT_EQ(UnpackSource(View(source), &contents), ConvertResult::Ok) << path;
    EXPECT_EQ(ReadCompositeRecord(View(source), View(contents.unpacked), &record), ConvertResult::Ok) << path;
    return record;
}

// A cut of another size takes its size from the edited sidecar: the part's
// width and height and its regions' rectangles. An image unlike its part,
// a rectangle unlike its part and a region pushed off the canvas are
// refused with the region named; a consistent edit comes back exact, made
// wider with blocks added, made narrower with its part tiled anew.
TEST(EncodeCuts, ACutOfAnotherSizeTakesItsSizeFromTheSidecar) {
    FacesCuts faces;
    faces.Convert();
    // Cut 2 made 16 columns wider: its pixels, then a bar of a new colour.
    Picture narrow = faces.Read(faces.Cut(2));
    ASSERT_EQ(narrow.width, 32u);
    Picture wide{48, narrow.height, {}};
    for (std::uint32_t y = 0; y < wide.height; ++y) {
        auto row = narrow.pixels.begin() + static_cast<std::ptrdiff_t>(std::size_t{y} * 32 * 4);
        wide.pixels.insert(wide.pixels.end(), row, row + 32 * 4);
        for (std::uint32_t x = 32; x < 48; ++x) {
            std::uint8_t bar = y >= 4 && y < 12 ? 0xC0 : 0;
            wide.pixels.insert(wide.pixels.end(), {bar, 0x20, bar, bar});
        }
    }
    faces.Write(faces.Cut(2), wide);
    auto encode = [&faces](const std::string& out, std::vector<std::string> more = {}) {
        std::vector<std::string> args{"encode", "-o", faces.dir.File(out)};
        args.insert(args.end(), more.begin(), more.end());
        args.push_back(faces.sidecar);
        return RunCli(args);
    };
    CliResult unedited = encode("out");
    EXPECT_EQ(unedited.status, 1);
    EXPECT_NE(unedited.err.find("composite_faces_cut002.png is 48 x 16, but its part (entry 2, shown by region 2) is "
                                "32 x 16 in the sidecar"),
              std::string::npos)
        << unedited.err;
    faces.EditSidecar("{\"entry\": 2,", "\"width\": 32", "\"width\": 48");
    CliResult partOnly = encode("out");
    EXPECT_EQ(partOnly.status, 1);
    EXPECT_NE(partOnly.err.find("the sidecar's sizes do not agree: region 2: the rectangle is 32 x 16 but its part is "
                                "48 x 16"),
              std::string::npos)
        << partOnly.err;
    faces.EditSidecar("{\"region\": 2,", "\"x1\": 32, \"y1\": 44, \"x2\": 63", "\"x1\": 64, \"y1\": 44, \"x2\": 111");
    CliResult offCanvas = encode("out", {"--like", FacesSample()});
    EXPECT_EQ(offCanvas.status, 1);
    EXPECT_NE(offCanvas.err.find("region 2: reaches outside the 96 x 96 canvas"), std::string::npos) << offCanvas.err;
    EXPECT_TRUE(Names(faces.dir.File("out")).empty());

    faces.EditSidecar("{\"region\": 2,", "\"x1\": 64, \"y1\": 44, \"x2\": 111", "\"x1\": 32, \"y1\": 44, \"x2\": 79");
    CliResult wider = encode("wider", {"--like", FacesSample()});
    ASSERT_EQ(wider.status, 0) << wider.err;
    EXPECT_NE(wider.err.find("blocks added for pixels past the original's blocks"), std::string::npos) << wider.err;
    std::string source = faces.dir.File("wider/composite_faces.g00");
    ASSERT_EQ(RunCli({"convert", "-q", "--cuts", "-o", faces.dir.File("again"), source}).status, 0);
    EXPECT_TRUE(faces.Read(faces.dir.File("again/composite_faces_cut002.png")).pixels == wide.pixels);
    EXPECT_EQ(RecordOf(source).regions[2].x2, 79);

    // Cut 1 made 8 columns narrower. Regions 1 and 4 both show it (entry 4
    // is an alias), so both rectangles follow.
    Picture one = faces.Read(faces.Cut(1));
    Picture cropped{24, one.height, {}};
    for (std::uint32_t y = 0; y < one.height; ++y) {
        auto row = one.pixels.begin() + static_cast<std::ptrdiff_t>(std::size_t{y} * one.width * 4);
        cropped.pixels.insert(cropped.pixels.end(), row, row + 24 * 4);
    }
    faces.Write(faces.Cut(1), cropped);
    faces.EditSidecar("{\"entry\": 1,", "\"width\": 32", "\"width\": 24");
    faces.EditSidecar("{\"region\": 1,", "\"x2\": 63", "\"x2\": 55");
    CliResult oneRegion = encode("out");
    EXPECT_EQ(oneRegion.status, 1);
    EXPECT_NE(oneRegion.err.find("region 4: the rectangle is 32 x 16 but its part is 24 x 16"), std::string::npos)
        << oneRegion.err;
    faces.EditSidecar("{\"region\": 4,", "\"x2\": 63", "\"x2\": 55");
    CliResult narrower = encode("narrower");
    ASSERT_EQ(narrower.status, 0) << narrower.err;
    EXPECT_NE(narrower.err.find("retiled into "), std::string::npos) << narrower.err;
    source = faces.dir.File("narrower/composite_faces.g00");
    ASSERT_EQ(RunCli({"convert", "-q", "--cuts", "-o", faces.dir.File("again2"), source}).status, 0);
    EXPECT_TRUE(faces.Read(faces.dir.File("again2/composite_faces_cut001.png")).pixels == cropped.pixels);
    EXPECT_TRUE(faces.Read(faces.dir.File("again2/composite_faces_cut002.png")).pixels == wide.pixels);
    CompositeRecord record = RecordOf(source);
    EXPECT_EQ(record.parts[1].header.width, 24u);
    EXPECT_EQ(record.parts[4].offset, record.parts[1].offset);
}

// --retile through a sidecar: a block whose pixels an edit made transparent
// black is gone, and the summary line tells the blocks; without it the
// block stays.
TEST(EncodeCuts, RetileDropsABlockAnEditEmptied) {
    FacesCuts faces;
    faces.Convert();
    Picture base = faces.Read(faces.Cut(0));
    for (std::uint32_t y = 0; y < 16; ++y) {
        std::fill_n(base.pixels.begin() + static_cast<std::ptrdiff_t>(std::size_t{y} * base.width * 4), 32 * 4, 0);
    }
    faces.Write(faces.Cut(0), base);
    auto blockAtCorner = [](const CompositeRecord& record) {
        return std::any_of(record.parts[0].blocks.begin(), record.parts[0].blocks.end(),
                           [](const BlockRecord& b) { return b.header.x < 32 && b.header.y < 16; });
    };
    CliResult kept = RunCli({"encode", "--like", FacesSample(), "-o", faces.dir.File("kept"), faces.sidecar});
    ASSERT_EQ(kept.status, 0) << kept.err;
    EXPECT_TRUE(blockAtCorner(RecordOf(faces.dir.File("kept/composite_faces.g00"))));
    EXPECT_EQ(kept.err.find("retiled"), std::string::npos) << kept.err;

    CliResult retiled =
        RunCli({"encode", "--retile", "--like", FacesSample(), "-o", faces.dir.File("retiled"), faces.sidecar});
    ASSERT_EQ(retiled.status, 0) << retiled.err;
    std::string source = faces.dir.File("retiled/composite_faces.g00");
    CompositeRecord record = RecordOf(source);
    EXPECT_FALSE(blockAtCorner(record));
    std::size_t blocks = 0;
    for (const PartRecord& part : record.parts) blocks += part.aliasOf == kNoAlias ? part.blocks.size() : 0;
    EXPECT_NE(retiled.err.find("; retiled into " + std::to_string(blocks) + " blocks, the original 24"),
              std::string::npos)
        << retiled.err;
    ASSERT_EQ(RunCli({"convert", "-q", "--cuts", "-o", faces.dir.File("again"), source}).status, 0);
    for (int entry = 0; entry < 4; ++entry) {
        std::string name = "composite_faces_cut00" + std::to_string(entry) + ".png";
        EXPECT_TRUE(faces.Read(faces.dir.File("again/" + name)).pixels == faces.Read(faces.Cut(entry)).pixels) << name;
    }
}

TEST(EncodeCuts, CutImagesThatDoNotFitAreRefused) {
    TempDir dir;
    std::string cuts = dir.File("cuts");
    ASSERT_EQ(RunCli({"convert", "-q", "--cuts", "-f", "bmp", "-o", cuts, FacesSample()}).status, 0);
    std::string sidecar = cuts + kPathSeparator + "composite_faces.cuts.json";
    Bytes cut2 = ReadBytes(cuts + kPathSeparator + "composite_faces_cut002.bmp");
    WriteBytes(cuts + kPathSeparator + "composite_faces_cut002.bmp", NoiseBmp(3));
    CliResult other = RunCli({"encode", "-o", dir.File("out"), sidecar});
    EXPECT_EQ(other.status, 1);
    EXPECT_NE(
        other.err.find("composite_faces_cut002.bmp is 3 x 3, but its part (entry 2, shown by region 2) is 32 x 16 "
                       "in the sidecar"),
        std::string::npos)
        << other.err;
    fs::remove(cuts + kPathSeparator + "composite_faces_cut002.bmp");
    CliResult missing = RunCli({"encode", "-o", dir.File("out"), sidecar});
    EXPECT_EQ(missing.status, 1);
    EXPECT_NE(missing.err.find("cut image " + cuts + kPathSeparator +
                               "composite_faces_cut002.bmp: the file could not be read: " +
                               FailureText(FailureReason{true, ERROR_FILE_NOT_FOUND, "", ""})),
              std::string::npos)
        << missing.err;
    WriteBytes(cuts + kPathSeparator + "composite_faces_cut002.bmp", cut2);
    CliResult forced = RunCli({"encode", "-t", "1", "-o", dir.File("out"), sidecar});
    EXPECT_NE(forced.err.find("a cut sidecar describes a composite source (type 2)"), std::string::npos);
    WriteBytes(sidecar, Bytes{'{', '"', 'f'});
    CliResult damaged = RunCli({"encode", "-o", dir.File("out"), sidecar});
    EXPECT_NE(damaged.err.find("the sidecar cannot be used"), std::string::npos) << damaged.err;
    EXPECT_TRUE(Names(dir.File("out")).empty());
}

// Where the set's tEXt chunk lies in a PNG file: [start, end), or (0, 0).
std::pair<std::size_t, std::size_t> SetChunkIn(const Bytes& png) {
    std::size_t at = kPngSignatureSize;
    const std::string keyword = std::string(kCutSetKeyword) + '\0';
    while (at + kPngChunkOverhead <= png.size()) {
        std::size_t length = (std::size_t{png[at]} << 24) | (std::size_t{png[at + 1]} << 16) |
                             (std::size_t{png[at + 2]} << 8) | png[at + 3];
        std::size_t end = at + kPngChunkOverhead + length;
        if (std::memcmp(&png[at + 4], "tEXt", 4) == 0 &&
            std::memcmp(&png[at + 8], keyword.data(), std::min(length, keyword.size())) == 0) {
            return {at, end};
        }
        at = end;
    }
    return {0, 0};
}

Bytes WithoutSetChunk(Bytes png) {
    auto [start, end] = SetChunkIn(png);
    png.erase(png.begin() + static_cast<std::ptrdiff_t>(start), png.begin() + static_cast<std::ptrdiff_t>(end));
    return png;
}

// The cut image at `path` with one pixel changed, written by the tool's own
// PNG writer, which puts no set into it; with `keepSet`, the set chunk of
// the file as it was is put back behind IHDR, as an editor that keeps text
// chunks does.
void EditCut(const std::string& path, bool keepSet) {
    Bytes before = ReadBytes(path);
    PngContents png;
    ASSERT_TRUE(ReadPng(path, &png));
    png.rgba[4 * 5] ^= 0x3C;
    png.rgba[4 * 5 + 3] = 0xFF;
    WriteRgbaPng(path, png.width, png.height, [&png](std::uint32_t x, std::uint32_t y) {
        std::uint32_t value;
        std::memcpy(&value, &png.rgba[(std::size_t{y} * png.width + x) * 4], 4);
        return value;
    });
    if (!keepSet) return;
    auto [start, end] = SetChunkIn(before);
    ASSERT_LT(start, end);
    Bytes after = ReadBytes(path);
    after.insert(after.begin() + 33, before.begin() + static_cast<std::ptrdiff_t>(start),
                 before.begin() + static_cast<std::ptrdiff_t>(end));
    WriteBytes(path, after);
}

struct SetCase {
    const char* name;
    // Done to the set `convert --cuts` wrote into `cuts`; `other` holds the
    // set of another version of the source, written by another run.
    void (*change)(const std::string& cuts, const std::string& other);
    int status;
    std::vector<std::string> expected;  // in standard error
};

void PrintTo(const SetCase& c, std::ostream* out) { *out << c.name; }

const char kCut1[] = "composite_faces_cut001.png";
const char kCut3[] = "composite_faces_cut003.png";
const char kFacesSidecar[] = "composite_faces.cuts.json";

std::string In(const std::string& folder, const std::string& name) { return folder + kPathSeparator + name; }

// The sidecar as a version that knew no sets wrote it.
void OlderSidecar(const std::string& cuts) {
    Bytes bytes = ReadBytes(In(cuts, kFacesSidecar));
    std::string text(bytes.begin(), bytes.end());
    // Each field is cut from its name to the quote that closes its value.
    auto cut = [&text](const std::string& from, const std::string& valueStart, const std::string& end) {
        for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at)) {
            std::size_t value = text.find(valueStart, at + from.size());
            std::size_t close = value == std::string::npos ? value : text.find(end, value + valueStart.size());
            ASSERT_NE(close, std::string::npos) << from;
            text.erase(at, close + end.size() - at);
        }
    };
    cut("  \"set\": ", "\"", "\",\n");
    cut(", \"imageSize\": ", "\"imageCrc32\": \"", "\"");
    ASSERT_EQ(text.find("imageSize"), std::string::npos);
    ASSERT_EQ(text.find("\"set\""), std::string::npos);
    WriteBytes(In(cuts, kFacesSidecar), Bytes(text.begin(), text.end()));
}

class CutSetEncode : public ::testing::TestWithParam<SetCase> {};

// A set is checked before it is encoded: its images as written, edited ones
// (named), images of another run's set (refused, every one named), and
// sidecars of versions that knew no sets.
TEST_P(CutSetEncode, TellsEditedCutsFromCutsOfAnotherSet) {
    const SetCase& c = GetParam();
    TempDir dir;
    std::string cuts = dir.File("cuts");
    std::string other = dir.File("other");
    ASSERT_EQ(RunCli({"convert", "-q", "--cuts", "-o", cuts, FacesSample()}).status, 0);
    // Another version of the source: one byte of a region changed.
    Bytes changed = ReadBytes(FacesSample());
    changed[9] ^= 1;
    WriteBytes(dir.File("composite_faces.g00"), changed);
    ASSERT_EQ(RunCli({"convert", "-q", "--cuts", "-o", other, dir.File("composite_faces.g00")}).status, 0);
    c.change(cuts, other);
    CliResult run = RunCli({"encode", "-o", dir.File("out"), In(cuts, kFacesSidecar)});
    EXPECT_EQ(run.status, c.status) << run.err;
    EXPECT_EQ(run.err.find('\x1B'), std::string::npos) << run.err;
    for (const std::string& text : c.expected) {
        EXPECT_NE(run.err.find(text), std::string::npos) << text << "\n" << run.err;
    }
    if (c.status != 0) {
        EXPECT_TRUE(Names(dir.File("out")).empty());
        return;
    }
    if (std::string(c.name).find("Edited") == std::string::npos) {
        EXPECT_EQ(run.err.find("edited"), std::string::npos) << run.err;
        SourceContents before;
        SourceContents after;
        ASSERT_EQ(UnpackSource(View(ReadBytes(FacesSample())), &before), ConvertResult::Ok);
        ASSERT_EQ(UnpackSource(View(ReadBytes(dir.File("out/composite_faces.g00"))), &after), ConvertResult::Ok);
        EXPECT_TRUE(before.unpacked == after.unpacked);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, CutSetEncode,
    ::testing::Values(
        SetCase{"Unchanged", [](const std::string&, const std::string&) {}, 0, {"bytes, the original"}},
        SetCase{"EditedKeepingTheSet",
                [](const std::string& cuts, const std::string&) { EditCut(In(cuts, kCut1), true); },
                0,
                {"; edited: composite_faces_cut001.png\n"}},
        SetCase{"EditedDroppingTheSet",
                [](const std::string& cuts, const std::string&) {
                    EditCut(In(cuts, kCut1), false);
                    EditCut(In(cuts, kCut3), false);
                },
                0,
                {"; edited: composite_faces_cut001.png and composite_faces_cut003.png\n"}},
        SetCase{"ImagesOfAnotherSet",
                [](const std::string& cuts, const std::string& other) {
                    for (const char* cut : {kCut1, kCut3}) WriteBytes(In(cuts, cut), ReadBytes(In(other, cut)));
                },
                1,
                {std::string("cut images ") + kCut1 + " and " + kCut3 + " belong to another cut set than the sidecar",
                 "convert the source again (Unsupported)"}},
        // A name the writer could not give as text (U+FFFD) is not
        // checked by the reader, and the image is found by the
        // sidecar's own name: the name is shown quoted, its escape
        // sequence never reaching the terminal.
        SetCase{"AnImageOfAnotherSetUnderANameWithAnEscape",
                [](const std::string& cuts, const std::string& other) {
                    WriteBytes(In(cuts, kCut1), ReadBytes(In(other, kCut1)));
                    EXPECT_TRUE(EditText(In(cuts, kFacesSidecar), "\"entry\": 1, ", kCut1,
                                         "composite_faces\\uFFFD\\u001B[2J_cut001.png"));
                },
                1,
                // (How U+FFFD's bytes show depends on the code page.)
                {"cut image 'composite_faces", "$'\\E''[2J_cut001.png' belongs to another cut set"}},
        // The same name in the refusal of a cut of another size.
        SetCase{"ACutOfAnotherSizeUnderANameWithAnEscape",
                [](const std::string& cuts, const std::string&) {
                    WriteRgbaPng(In(cuts, kCut1), 3, 3, [](std::uint32_t, std::uint32_t) { return 0xFF102030u; });
                    EXPECT_TRUE(EditText(In(cuts, kFacesSidecar), "\"entry\": 1, ", kCut1,
                                         "composite_faces\\uFFFD\\u001B[2J_cut001.png"));
                },
                1,
                {"$'\\E''[2J_cut001.png' is 3 x 3, but its part"}},
        SetCase{"TheSidecarOfAnotherSet",
                [](const std::string& cuts, const std::string& other) {
                    WriteBytes(In(cuts, kFacesSidecar), ReadBytes(In(other, kFacesSidecar)));
                },
                1,
                {"composite_faces_cut000.png, ", "composite_faces_cut002.png and ",
                 "composite_faces_cut003.png belong to another cut set"}},
        SetCase{"AnOlderSidecarAndItsImages",
                [](const std::string& cuts, const std::string&) {
                    OlderSidecar(cuts);
                    for (const std::string& name : Names(cuts)) {
                        if (name.size() > 4 && name.substr(name.size() - 4) == ".png") {
                            WriteBytes(In(cuts, name), WithoutSetChunk(ReadBytes(In(cuts, name))));
                        }
                    }
                },
                0,
                {"bytes, the original"}},
        SetCase{"AnOlderSidecarBesideImagesOfASet",
                [](const std::string& cuts, const std::string&) { OlderSidecar(cuts); },
                1,
                {kCut3 + std::string(" belong to another cut set")}}),
    [](const auto& test) { return std::string(test.param.name); });

// What convert --cuts writes: each PNG cut carries the set behind IHDR, and
// the sidecar names the set and each image's size and CRC-32 as written.
TEST(CutSets, TheSidecarRecordsEachImageAsWritten) {
    TempDir dir;
    for (const char* format : {"png", "bmp"}) {
        std::string cuts = dir.File(format);
        ASSERT_EQ(RunCli({"convert", "-q", "--cuts", "-f", format, "-o", cuts, FacesSample()}).status, 0);
        Bytes sidecar = ReadBytes(In(cuts, kFacesSidecar));
        std::string text(sidecar.begin(), sidecar.end());
        const std::string identity = CutSetIdentity(View(ReadBytes(FacesSample())));
        EXPECT_NE(text.find("\n  \"set\": \"" + identity + "\",\n"), std::string::npos) << text;
        std::size_t images = 0;
        for (const std::string& name : Names(cuts)) {
            if (name == kFacesSidecar) continue;
            ++images;
            Bytes image = ReadBytes(In(cuts, name));
            char crc[9];
            std::snprintf(crc, sizeof crc, "%08x", static_cast<unsigned>(Crc32Of(image.data(), image.size())));
            EXPECT_NE(text.find("\"image\": \"" + name + "\", \"alphaAllZero\": false, \"imageSize\": " +
                                std::to_string(image.size()) + ", \"imageCrc32\": \"" + crc + "\""),
                      std::string::npos)
                << name << "\n"
                << text;
            std::string set;
            EXPECT_EQ(FindPngText(View(image), kCutSetKeyword, &set), std::string(format) == "png") << name;
            if (std::string(format) == "png") {
                EXPECT_EQ(set, identity) << name;
                EXPECT_EQ(SetChunkIn(image).first, 33u) << name;
            }
        }
        EXPECT_EQ(images, 4u);
    }
}

}  // namespace
