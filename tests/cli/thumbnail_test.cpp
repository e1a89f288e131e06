// `g00kit thumbnail` through the real binary: the picture `convert` writes,
// scaled to fit the size by area averaging with colours weighted by alpha.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#if !defined(_WIN32)
#include <sys/stat.h>  // mkfifo
#endif

#include "platform/win32.h"

#include "tests/cli/cli_fixtures.h"
#include "tests/cli/cli_process.h"
#include "tests/support/test_files.h"

namespace {

// One picture and the size it should shrink to. The size arguments go between the command and the
// two file names; an empty list leaves the choice to the tool's default size.
struct ThumbnailCase {
    const char* name;
    Bytes source;
    std::vector<std::string> sizeArguments;
    std::uint32_t width, height;  // expected
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of the
// struct. Without it a failing case would be printed as raw bytes of the struct.
void PrintTo(const ThumbnailCase& thumbnail, std::ostream* out) { *out << thumbnail.name; }

// The parameterised tests register as Cases/Thumbnail, so the plain TESTs further down can use the
// name Thumbnail without clashing with this fixture.
class Thumbnail : public ::testing::TestWithParam<ThumbnailCase> {};

// Each thumbnail pixel against the mean of the source pixels it covers,
// where the scale is a whole number; the size alone otherwise.
TEST_P(Thumbnail, IsThePictureScaledToFit) {
    const ThumbnailCase& param = GetParam();
    TempDir dir;
    WriteBytes(dir.File("s.g00"), param.source);
    std::vector<std::string> arguments{"thumbnail"};
    arguments.insert(arguments.end(), param.sizeArguments.begin(), param.sizeArguments.end());
    arguments.insert(arguments.end(), {dir.File("s.g00"), dir.File("t.png")});
    CliResult run = RunCli(arguments);
    ASSERT_EQ(run.status, 0) << run.err;
    // Joining both streams lets one check show that a successful run prints nothing on either.
    EXPECT_EQ(run.out + run.err, "");

    // The reference is the full picture of the same source, so the expected means come from
    // decoded pixels and not from knowledge of how the fixture was made.
    PngFile full = ReadPngFile(ConvertDirectly(dir.File("s.g00"), dir.File("full/"), OutputPng));
    PngFile thumbnail = ReadPngFile(dir.File("t.png"));
    ASSERT_TRUE(full.readable && thumbnail.readable);
    ASSERT_EQ(thumbnail.width, param.width);
    ASSERT_EQ(thumbnail.height, param.height);
    // Both sides must shrink by the same whole number for each thumbnail pixel to cover a square
    // of source pixels. 64x32 to 16x8 gives 4 and 4 and goes on; 100x33 to 50x17 leaves a
    // remainder, and 200x1 to 8x1 gives 25 against 1, so both stop here.
    if (full.width % thumbnail.width != 0 || full.height % thumbnail.height != 0 ||
        full.width / thumbnail.width != full.height / thumbnail.height) {
        return;
    }
    const std::uint32_t factor = full.width / thumbnail.width;
    int worst = 0;
    for (std::uint32_t y = 0; y < thumbnail.height; ++y) {
        for (std::uint32_t x = 0; x < thumbnail.width; ++x) {
            double sums[4] = {0, 0, 0, 0};
            for (std::uint32_t dy = 0; dy < factor; ++dy) {
                for (std::uint32_t dx = 0; dx < factor; ++dx) {
                    // With a factor of 4 and a source 64 wide, thumbnail pixel x=1, y=2 at dx=3,
                    // dy=1 reads column 7 of row 9, which is byte (9 * 64 + 7) * 4 = 2332.
                    const std::uint8_t* p = &full.rgba[((y * factor + dy) * full.width + x * factor + dx) * 4];
                    // Weighting by alpha keeps the colour of transparent pixels out of the mean:
                    // red 200 at alpha 255 beside red 0 at alpha 0 gives 200, where a plain mean
                    // would give 100.
                    for (int c = 0; c < 3; ++c) sums[c] += p[c] * p[3];
                    sums[3] += p[3];
                }
            }
            const std::uint8_t* got = &thumbnail.rgba[(y * thumbnail.width + x) * 4];
            double expected[4];
            // The colour sums are divided by the summed alpha, which is zero when the whole square
            // is transparent; the test avoids that division. Alpha itself is a plain mean over the
            // factor squared.
            for (int c = 0; c < 3; ++c) expected[c] = sums[3] > 0 ? sums[c] / sums[3] : 0;
            expected[3] = sums[3] / (factor * factor);
            for (int c = 0; c < 4; ++c) {
                // A transparent pixel's colour is not seen.
                if (c < 3 && got[3] == 0) continue;
                // The difference is rounded to the nearest whole number, so 1.4 counts as 1 and
                // passes while 1.5 counts as 2 and fails. Keeping only the worst gives one failure
                // message instead of one per pixel.
                worst = std::max(worst, static_cast<int>(std::fabs(got[c] - expected[c]) + 0.5));
            }
        }
    }
    EXPECT_LE(worst, 1) << "a thumbnail pixel is not the mean of what it covers";
}

Bytes TranslucentPaletted() {
    // Alphas from 0 to 255 in the palette, so the weighting shows.
    return PalettedFixture(7, 40, 24);
}

// The longer side takes the requested size and the other follows, rounded but at least 1: 33 * 50
// / 100 = 16.5 becomes 17, and 1 * 8 / 200 = 0.04 becomes 1. The cases also cover the separate,
// attached and long spellings of the option.
INSTANTIATE_TEST_SUITE_P(
    Cases, Thumbnail,
    ::testing::Values(ThumbnailCase{"FullColourQuartered", FullColourFixture(1, 64, 32), {"-s", "16"}, 16, 8},
                      ThumbnailCase{"PalettedHalved", TranslucentPaletted(), {"--size=20"}, 20, 12},
                      ThumbnailCase{"TallKeepsItsAspect", FullColourFixture(2, 24, 40), {"-s10"}, 6, 10},
                      ThumbnailCase{"OddRatioRounded", FullColourFixture(3, 100, 33), {"-s", "50"}, 50, 17},
                      ThumbnailCase{"NeverBelowOnePixel", FullColourFixture(4, 200, 1), {"-s", "8"}, 8, 1},
                      ThumbnailCase{"SmallerPictureKeptAsItIs", FullColourFixture(5, 48, 32), {}, 48, 32},
                      ThumbnailCase{"CompositeStackedPicture", CompositeFixture(6), {"-s", "20"}, 20, 16}),
    [](const auto& test) { return std::string(test.param.name); });

TEST(Thumbnail, AFailedSourceIsReportedAndWritesNothing) {
    TempDir dir;
    WriteBytes(dir.File("short.g00"), Truncated(FullColourFixture(1), 20));
    struct Case {
        const char* source;
        std::string line;
    };
    // Not const, because the pipe case is added only where mkfifo exists.
    std::vector<Case> cases = {
        Case{"missing.g00", "the file could not be read (ReadFailed): " + SystemMessage(ERROR_FILE_NOT_FOUND)},
        Case{"folder.g00", "the file could not be read (ReadFailed): Is a folder"},
        Case{"short.g00", "the data is damaged (Corrupt)"}};
    std::filesystem::create_directory(dir.File("folder.g00"));
#if !defined(_WIN32)
    // Nothing ever opens the writing end, so a tool that simply opened the pipe for reading would
    // block and hang the test. It has to recognise the kind of file first.
    ASSERT_EQ(mkfifo(dir.File("pipe.g00").c_str(), 0600), 0);
    cases.push_back(Case{"pipe.g00", "the file could not be read (ReadFailed): Is a pipe or device, not a file"});
#endif
    for (const Case& c : cases) {
        CliResult run = RunCli({"thumbnail", dir.File(c.source), dir.File("t.png")});
        EXPECT_EQ(run.status, 1) << c.source;
        EXPECT_EQ(run.err, "g00kit: " + dir.File(c.source) + ": " + c.line + "\n");
        EXPECT_FALSE(FileExists(dir.File("t.png"))) << c.source;
    }
}

TEST(Thumbnail, UsageErrors) {
    struct Case {
        std::vector<std::string> arguments;
        const char* problem;
    };
    // 0 and 4097 lie just outside the accepted range, and the message repeats the option as it was
    // spelled. The last two cases show that convert's -f and thumbnail's -s are not shared between
    // the commands.
    const Case cases[] = {
        {{"thumbnail", "a.g00"}, "thumbnail needs SOURCE and OUTPUT.png"},
        {{"thumbnail", "a.g00", "b.png", "c.png"}, "thumbnail takes one SOURCE and one OUTPUT.png"},
        {{"thumbnail", "-s", "0", "a.g00", "b.png"}, "option -s needs a size from 1 to 4096, not '0'"},
        {{"thumbnail", "--size=4097", "a.g00", "b.png"}, "option --size needs a size from 1 to 4096, not '4097'"},
        {{"thumbnail", "-f", "bmp", "a.g00", "b.png"}, "unknown option -f"},
        {{"convert", "-s", "9", "a.g00"}, "unknown option -s"},
    };
    for (const Case& c : cases) {
        CliResult run = RunCli(c.arguments);
        EXPECT_EQ(run.status, 2) << c.problem;
        EXPECT_EQ(run.err, std::string("g00kit: ") + c.problem + "\nTry 'g00kit --help' for more information.\n");
    }
}

TEST(Thumbnail, SourceDateEpochMakesItReproducible) {
    TempDir dir;
    WriteBytes(dir.File("s.g00"), CompositeFixture(2));
    CliOptions options;
    options.environment = {"SOURCE_DATE_EPOCH=1234567890"};
    for (const char* name : {"one.png", "two.png"}) {
        ASSERT_EQ(RunCli({"thumbnail", "-s", "12", dir.File("s.g00"), dir.File(name)}, options).status, 0);
    }
    Bytes one = ReadBytes(dir.File("one.png"));
    // Two empty results would also compare equal, so the first is checked for content.
    EXPECT_FALSE(one.empty());
    EXPECT_TRUE(one == ReadBytes(dir.File("two.png")));
}

}  // namespace
