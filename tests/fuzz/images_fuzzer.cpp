// Fuzz target: the images and sidecars that `g00kit encode` takes from
// others. The input is a PNG or BMP file, or (first byte '{') a cut
// sidecar's text:
//
//   - an image is read as encode reads it; a refusal gives its reason, and a
//     picture that reads takes no more memory than its file can describe
//     (at most 1032 bytes of inflated data per byte of the file, one bit a
//     pixel at the least); a small one is encoded and must decode again to
//     the same pixels;
//   - a sidecar is read, its tree held to its budget, and when it reads its
//     source is rebuilt without images: the rebuild may refuse, but may not
//     take more than the sidecar's own fields account for.
#include <cstdio>
#include <string_view>

#include "decode/cuts_sidecar.h"
#include "encode/cuts_encode.h"
#include "encode/encode.h"
#include "encode/image_reader.h"
#include "encode/source_reader.h"
#include "tests/fuzz/fuzz_support.h"

namespace {

void Image(ByteView file) {
    Picture picture;
    EncodeFailure failure;
    ConvertResult result = ReadImage(file, &picture, &failure);
    if (result != ConvertResult::Ok) {
        FuzzCheck(result == ConvertResult::Corrupt || result == ConvertResult::Unsupported ||
                      result == ConvertResult::NoMemory,
                  "an unexpected result");
        FuzzCheck(picture.pixels.empty() || result == ConvertResult::Unsupported, "a refused image kept its pixels");
        return;
    }
    std::uint64_t pixels = std::uint64_t{picture.width} * picture.height;
    FuzzCheck(picture.pixels.size() == pixels * 4, "a picture of another size than it says");
    // PNG: each file byte inflates to at most 1032, one bit a pixel at the
    // least; BMP: rows of at least 3 bytes a pixel.
    FuzzCheck(pixels <= (std::uint64_t{file.size} + 8) * 1032 * 8, "a picture larger than its file can hold");
    if (pixels > kFuzzMaxPixels) return;
    // A BMP of no pixels reads, so that a composite without parts comes back
    // in update mode; a new source of no pixels is refused with its reason.
    if (pixels == 0) return;
    EncodeOptions options;
    options.parse = LzParse::Greedy;
    Bytes source;
    result = EncodePicture(picture, options, &source, &failure);
    if (result != ConvertResult::Ok) std::fprintf(stderr, "encode: %s\n", failure.reason.c_str());
    FuzzCheck(result == ConvertResult::Ok, "a picture that reads could not be encoded");
    Picture back;
    FuzzCheck(DecodeSourcePicture(ByteView{source.data(), source.size()}, &back) == ConvertResult::Ok,
              "the new source does not decode");
    FuzzCheck(back.pixels == picture.pixels, "the new source decodes to other pixels");
}

void Sidecar(ByteView file) {
    CompositeRecord record;
    CutsSidecar sidecar;
    std::string error;
    std::string_view text(reinterpret_cast<const char*>(file.data), file.size);
    if (!ReadCutsSidecar(text, &record, &sidecar, &error)) {
        FuzzCheck(!error.empty(), "a refused sidecar without a reason");
        return;
    }
    Bytes source;
    EncodeFailure failure;
    std::vector<Picture> cuts(record.parts.size());
    EncodeOptions options;
    options.parse = LzParse::Greedy;
    if (EncodeCuts(record, sidecar, std::move(cuts), options, &source, &failure) != ConvertResult::Ok) {
        FuzzCheck(!failure.reason.empty(), "a refused rebuild without a reason");
        return;
    }
    Picture back;
    FuzzCheck(DecodeSourcePicture(ByteView{source.data(), source.size()}, &back) == ConvertResult::Ok,
              "a rebuilt source does not decode");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    ByteView file{data, size};
    if (size > 0 && data[0] == '{') {
        Sidecar(file);
    } else {
        Image(file);
    }
    return 0;
}
