// Fuzz target: the way back. The input is a source of any type; whatever
// the decoders make of it is encoded again, as a new source and in update
// mode with the input as the original, and both must come back:
//
//   - a picture that decodes is encoded (type chosen as -t auto does) unless
//     a side lies outside 1 to 65535, which no source can write;
//   - the new source decodes to exactly that picture;
//   - update mode with the unchanged picture succeeds and unpacks to the
//     input's own unpacked data, byte for byte;
//   - a composite's picture with one byte changed, through update mode with
//     its parts tiled anew (--retile), is written and decodes to exactly
//     that picture, or is refused with a reason.
//
// Small pictures take the optimal parse, larger ones the greedy one, so each
// run stays short; both parse the same tokens.
#include <cstdio>

#include "encode/encode.h"
#include "encode/source_reader.h"
#include "tests/fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    ByteView original{data, size};
    Picture picture;
    if (DecodeSourcePicture(original, &picture) != ConvertResult::Ok) return 0;
    std::uint64_t pixels = std::uint64_t{picture.width} * picture.height;
    if (pixels > kFuzzMaxPixels) return 0;

    EncodeOptions options;
    options.parse = pixels <= 4096 ? LzParse::Optimal : LzParse::Greedy;
    bool writable = picture.width >= 1 && picture.height >= 1 && picture.width <= 0xFFFF && picture.height <= 0xFFFF;
    Bytes source;
    EncodeFailure failure;
    ConvertResult result = EncodePicture(picture, options, &source, &failure);
    if (!writable) {
        FuzzCheck(result == ConvertResult::Unsupported, "a picture no source can hold was not refused");
    } else {
        if (result != ConvertResult::Ok) std::fprintf(stderr, "encode: %s\n", failure.reason.c_str());
        FuzzCheck(result == ConvertResult::Ok, "a decoded picture could not be encoded");
        Picture back;
        FuzzCheck(DecodeSourcePicture(ByteView{source.data(), source.size()}, &back) == ConvertResult::Ok,
                  "the new source does not decode");
        FuzzCheck(back.width == picture.width && back.height == picture.height, "the new source has another size");
        // Type 0 decodes opaque; only a picture that was opaque chose it.
        FuzzCheck(back.pixels == picture.pixels, "the new source decodes to other pixels");
    }

    Bytes updated;
    result = UpdatePicture(original, picture, options, &updated, &failure);
    if (result != ConvertResult::Ok) std::fprintf(stderr, "update: %s\n", failure.reason.c_str());
    FuzzCheck(result == ConvertResult::Ok, "update mode refused the original's own picture");
    SourceContents before;
    SourceContents after;
    FuzzCheck(UnpackSource(original, &before) == ConvertResult::Ok, "an original that decodes does not unpack");
    FuzzCheck(UnpackSource(ByteView{updated.data(), updated.size()}, &after) == ConvertResult::Ok,
              "the update does not unpack");
    FuzzCheck(before.unpacked == after.unpacked, "update mode changed the unpacked data");
    FuzzCheck(before.regionTable == after.regionTable, "update mode changed the region table");

    if (before.type != 2 || picture.pixels.empty()) return 0;
    Picture edited = picture;
    edited.pixels[(size * 7) % edited.pixels.size()] ^= 0x41;
    options.retile = true;
    Bytes retiled;
    result = UpdatePicture(original, edited, options, &retiled, &failure);
    if (result != ConvertResult::Ok) {
        FuzzCheck(result == ConvertResult::Unsupported && !failure.reason.empty(),
                  "a retiling refused without a reason");
        return 0;
    }
    Picture back;
    FuzzCheck(DecodeSourcePicture(ByteView{retiled.data(), retiled.size()}, &back) == ConvertResult::Ok,
              "the retiled source does not decode");
    FuzzCheck(back.pixels == edited.pixels, "the retiled source decodes to other pixels");
    return 0;
}
