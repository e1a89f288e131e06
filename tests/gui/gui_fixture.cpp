// Inputs and expected outputs for the desktop tool's end-to-end test.
//
//   gui_fixture large PATH              a full-colour source big enough that
//                                       its decoding lasts a good while
//   gui_fixture convert SOURCE FOLDER bmp|png
//                                       converts SOURCE into FOLDER (ending in
//                                       the separator) as the tools do
#include <cstdio>
#include <cstring>
#include <string>

#include "convert/image_list.h"
#include "tests/support/source_builder.h"
#include "tests/support/test_files.h"

namespace {

int Quiet(const char*, int, int, CallbackContext*) { return 0; }

int Convert(const char* source, const char* folder, OutputMode mode) {
    ImageList list;
    ConvertResult result = list.Probe(source);
    for (std::uint32_t i = 0; result == ConvertResult::Ok && i < list.count; ++i) {
        result = list.ConvertEntry(source, i, folder, mode, Quiet, nullptr);
    }
    if (result != ConvertResult::Ok) std::fprintf(stderr, "gui_fixture: %s: %s\n", source, MessageFor(result).meaning);
    return result == ConvertResult::Ok ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 3 && std::strcmp(argv[1], "large") == 0) {
        // 32 million pixels: long enough to decode that a click on Abort
        // lands well inside it, small enough on disk (about 12 MB).
        const std::uint16_t width = 8192, height = 4096;
        WriteBytes(argv[2], FullColourSource(width, height, NaturalPicture(width, height, 11)));
        return FileExists(argv[2]) ? 0 : 1;
    }
    if (argc == 5 && std::strcmp(argv[1], "convert") == 0) {
        OutputMode mode = std::strcmp(argv[4], "png") == 0 ? OutputPng : OutputBmp;
        return Convert(argv[2], argv[3], mode);
    }
    std::fprintf(stderr, "usage: %s large PATH | convert SOURCE FOLDER bmp|png\n", argv[0]);
    return 2;
}
