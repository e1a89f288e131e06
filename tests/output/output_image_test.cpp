// The output stage's frame: the BMP branch writes the given path without a
// callback, and an unknown mode writes nothing. Its PNG branch is tested with
// the PNG writer.
#include "output/output_image.h"

#include <gtest/gtest.h>

#include <string>

#include "core/decoded_image.h"
#include "tests/support/progress_recorder.h"
#include "tests/support/source_builder.h"
#include "tests/support/test_files.h"

namespace {

TEST(OutputImage, BmpWritesTheGivenPathWithoutCallingBack) {
    TempDir dir;
    BITMAPINFOHEADER header;
    FillImageHeader(&header, 1, 1);
    Bytes pixel = {1, 2, 3, 0};  // alpha is written as it is
    ProgressRecorder recorder;
    std::string path = dir.File("x.bmp");
    EXPECT_EQ(
        OutputImage(&header, pixel.data(), path.c_str(), OutputBmp, ProgressRecorder::Callback, recorder.Context()),
        ConvertResult::Ok);
    EXPECT_TRUE(recorder.calls.empty());
    Bytes file = ReadBytes(path);
    ASSERT_EQ(file.size(), 58u);
    EXPECT_EQ(Bytes(file.begin() + 54, file.end()), pixel);
    EXPECT_EQ(OutputImage(&header, pixel.data(), dir.File("no/x.bmp").c_str(), OutputBmp, IgnoreProgress, nullptr),
              ConvertResult::WriteFailed);
}

TEST(OutputImage, AnUnknownModeIsAnInternalErrorThatWritesNothing) {
    TempDir dir;
    BITMAPINFOHEADER header;
    FillImageHeader(&header, 1, 1);
    Bytes pixel = {1, 2, 3, 4};
    ProgressRecorder recorder;
    std::string path = dir.File("x.bmp");
    EXPECT_EQ(OutputImage(&header, pixel.data(), path.c_str(), static_cast<OutputMode>(3), ProgressRecorder::Callback,
                          recorder.Context()),
              ConvertResult::InternalError);
    EXPECT_TRUE(recorder.calls.empty());
    EXPECT_FALSE(FileExists(path));
}

}  // namespace
