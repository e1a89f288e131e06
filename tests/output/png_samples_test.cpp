// Every bundled sample converted to PNG the way the tools do it (probe, then
// each entry), checked by pngcheck, an independent validator, and compared
// pixel by pixel with the BMP of the same source.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "convert/image_list.h"
#include "tests/support/png_contents.h"
#include "tests/support/progress_recorder.h"
#include "tests/support/test_files.h"

namespace {

#if !defined(_WIN32)
// pngcheck's verdict: its exit status is 0 only for a file it accepts.
bool PngcheckAccepts(const std::string& path, std::string* report) {
    std::string command = "pngcheck -v '" + path + "' 2>&1";
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr) return false;
    char buffer[512];
    while (std::fgets(buffer, sizeof buffer, pipe) != nullptr) *report += buffer;
    return pclose(pipe) == 0;
}
#endif

// The BMP's pixels (bottom-up blue, green, red, alpha) in PNG form: top row
// first, red, green, blue, alpha, with an all-zero alpha written opaque.
Bytes BmpAsRgba(const Bytes& bmp, std::uint32_t width, std::uint32_t height) {
    constexpr std::size_t kHeaders = 54;
    const std::size_t rowBytes = std::size_t{width} * 4;
    Bytes rgba(rowBytes * height);
    if (bmp.size() != kHeaders + rgba.size()) return {};
    bool anyAlpha = false;
    for (std::size_t r = 0; r < height; ++r) {
        const std::uint8_t* in = bmp.data() + kHeaders + (height - 1 - r) * rowBytes;
        std::uint8_t* out = rgba.data() + r * rowBytes;
        for (std::size_t i = 0; i < rowBytes; i += 4) {
            out[i] = in[i + 2];
            out[i + 1] = in[i + 1];
            out[i + 2] = in[i];
            out[i + 3] = in[i + 3];
            anyAlpha = anyAlpha || in[i + 3] != 0;
        }
    }
    if (!anyAlpha) {
        for (std::size_t i = 3; i < rgba.size(); i += 4) rgba[i] = 0xFF;
    }
    return rgba;
}

TEST(PngSamples, EverySampleConvertsToAPngThatPngcheckAccepts) {
    std::vector<std::string> samples = SamplePaths();
    ASSERT_FALSE(samples.empty()) << "no samples under $G00KIT_SOURCE_DIR/samples";

    TempDir pngDir;
    TempDir bmpDir;
    for (const std::string& sample : samples) {
        SCOPED_TRACE(sample);
        ImageList list;
        ASSERT_EQ(list.Probe(sample.c_str()), ConvertResult::Ok);
        ASSERT_EQ(list.count, 1u);
        ProgressRecorder recorder;
        // Strict: a sample of a type whose decoder is missing fails here.
        ASSERT_EQ(list.ConvertEntry(sample.c_str(), 0, pngDir.Folder().c_str(), OutputPng, ProgressRecorder::Callback,
                                    recorder.Context()),
                  ConvertResult::Ok);
        ASSERT_EQ(list.ConvertEntry(sample.c_str(), 0, bmpDir.Folder().c_str(), OutputBmp, IgnoreProgress, nullptr),
                  ConvertResult::Ok);

        std::string stem = std::filesystem::path(sample).stem().string();
        std::string png = pngDir.File(stem + ".png");
        // Announced by ConvertEntry and again by the output stage.
        EXPECT_EQ(recorder.Texts(), (std::vector<std::string>{png, png}));

#if !defined(_WIN32)
        // pngcheck is a program of the build machine, which the Windows test
        // programs cannot start; the Windows build's own check runs it over
        // the PNG files that the Windows tool writes.
        std::string report;
        EXPECT_TRUE(PngcheckAccepts(png, &report)) << report;
#endif

        // The pixels through the library's own reading side.
        PngContents read;
        ASSERT_TRUE(ReadPng(png, &read));
        ASSERT_FALSE(read.rgba.empty());
        EXPECT_EQ(read.rgba, BmpAsRgba(ReadBytes(bmpDir.File(stem + ".bmp")), read.width, read.height));
    }
}

}  // namespace
