// `convert --cuts` writes a set as a unit: the old sidecar goes before the
// first image is written and the new one comes last, so a run that fails at
// any write leaves no sidecar beside images it does not describe, and each
// failure names the file it concerns with the system's reason.
#include "convert/composite_views.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "core/failure_reason.h"
#include "decode/cut_set.h"
#include "tests/support/composite_builder.h"
#include "tests/support/platform_faults.h"
#include "tests/support/progress_recorder.h"
#include "tests/support/test_files.h"

namespace {

ByteView View(const Bytes& bytes) { return ByteView{bytes.data(), bytes.size()}; }

// Three parts, the second of two blocks; `seed` makes another version.
Bytes Sheet(std::uint32_t seed) {
    std::vector<CompositePart> parts(3);
    parts[0].width = 24;
    parts[0].height = 16;
    parts[0].blocks = {PictureBlock(0, 0, 24, 16, seed)};
    parts[1].width = 16;
    parts[1].height = 8;
    parts[1].blocks = {PictureBlock(0, 0, 8, 8, seed + 1), PictureBlock(8, 0, 8, 8, seed + 2)};
    parts[2].width = 8;
    parts[2].height = 8;
    parts[2].blocks = {SolidBlock(0, 0, 8, 8, 0x80402010u + seed)};
    CompositeOptions options;
    options.width = 24;
    options.height = 16;
    options.regions = RegionsForParts(parts, 24);
    return CompositeSource(CompositeData(parts).data, options);
}

struct WriteFault {
    const char* name;
    OutputMode mode;
};

void PrintTo(const WriteFault& c, std::ostream* out) { *out << c.name; }

class CutSetWrite : public ::testing::TestWithParam<WriteFault> {};

// The set of one version is written; the next version's run is made to
// fail at its first write, its second, and so on until it succeeds.
TEST_P(CutSetWrite, AFailedWriteLeavesNoSidecarBesideOtherImages) {
    const WriteFault& c = GetParam();
    TempDir dir;
    const char* ext = c.mode == OutputBmp ? ".bmp" : ".png";
    const std::string sidecar = dir.File("sheet.cuts.json");
    CompositeViews views;
    views.cuts = true;
    ProgressRecorder recorder;
    std::vector<std::string> warnings;
    Bytes first = Sheet(1);
    ASSERT_EQ(ConvertCompositeViewsOf(View(first), "sheet.g00", dir.Folder().c_str(), c.mode, views,
                                      ProgressRecorder::Callback, recorder.Context(), &warnings),
              ConvertResult::Ok);
    ASSERT_TRUE(FileExists(sidecar));
    const std::vector<std::string> names = EntryNames(dir.Path());

    Bytes second = Sheet(7);
    bool sidecarFailed = false;
    long writes = 0;
    for (;; ++writes) {
        ASSERT_LT(writes, 1000);
        FailureReason reason;
        PlatformInjectFault(FaultPoint::WriteFile, writes);
        ConvertResult result =
            ConvertCompositeViewsOf(View(second), "sheet.g00", dir.Folder().c_str(), c.mode, views,
                                    ProgressRecorder::Callback, recorder.Context(), &warnings, &reason);
        PlatformClearFaults();
        if (result == ConvertResult::Ok) break;
        ASSERT_EQ(result, ConvertResult::WriteFailed) << writes;
        // No sidecar, the old one least of all, and no temporary file.
        EXPECT_FALSE(FileExists(sidecar)) << writes;
        std::vector<std::string> now = EntryNames(dir.Path());
        EXPECT_TRUE(std::includes(names.begin(), names.end(), now.begin(), now.end())) << writes;
        // The file whose write failed, and the system's reason.
        EXPECT_EQ(reason.error, DWORD{ERROR_WRITE_FAULT}) << writes;
        const std::string& path = reason.path;
        bool image = path.size() > 4 && path.compare(path.size() - 4, 4, ext) == 0 &&
                     path.compare(0, dir.File("sheet_cut").size(), dir.File("sheet_cut")) == 0;
        EXPECT_TRUE(image || path == sidecar) << writes << ": " << path;
        sidecarFailed = sidecarFailed || path == sidecar;
        if (path == sidecar) {
            EXPECT_EQ(reason.detail, "") << "the system's words, not ours";
        }
    }
    EXPECT_TRUE(sidecarFailed) << "the sidecar's own write was never reached";
    EXPECT_GE(writes, 4);  // three images and the sidecar
    EXPECT_EQ(EntryNames(dir.Path()), names);
    Bytes text = ReadBytes(sidecar);
    EXPECT_NE(std::string(text.begin(), text.end()).find("\"set\": \"" + CutSetIdentity(View(second)) + "\""),
              std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(Formats, CutSetWrite,
                         ::testing::Values(WriteFault{"Png", OutputPng}, WriteFault{"PngFast", OutputPngFast},
                                           WriteFault{"Bmp", OutputBmp}),
                         [](const auto& test) { return std::string(test.param.name); });

// A folder where the sidecar goes stops the run before any image is
// written, naming it.
TEST(CutSetWrite, ASidecarNameThatCannotTakeAFileStopsTheRunFirst) {
    TempDir dir;
    ASSERT_TRUE(CreateDirectoryA(dir.File("sheet.cuts.json").c_str(), nullptr));
    CompositeViews views;
    views.cuts = true;
    ProgressRecorder recorder;
    std::vector<std::string> warnings;
    Bytes source = Sheet(1);
    FailureReason reason;
    EXPECT_EQ(ConvertCompositeViewsOf(View(source), "sheet.g00", dir.Folder().c_str(), OutputPng, views,
                                      ProgressRecorder::Callback, recorder.Context(), &warnings, &reason),
              ConvertResult::WriteFailed);
    EXPECT_EQ(reason.path, dir.File("sheet.cuts.json"));
    EXPECT_EQ(EntryNames(dir.Path()), std::vector<std::string>{"sheet.cuts.json"});
}

}  // namespace
