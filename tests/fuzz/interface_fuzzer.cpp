// Fuzz target: the C interface as a program drives it. The input is a
// source; a context with a memory limit reads it (info, the size query, the
// picture; for composites every region, part and block, the cuts and the
// canvas) and writes what it decoded back (a new source and update mode),
// and:
//
//   - every call answers 0 or a known code, and a failure has a reason;
//   - the heap bytes held at once during the reading calls stay within the
//     limit (the decoders' buffers are what the limit bounds);
//   - the picture written back as a new source decodes to the same pixels,
//     and update mode takes the original's own picture;
//   - every block is given back when the context goes.
#include <cstdio>
#include <vector>

#include "libg00kit/g00kit.h"
#include "tests/fuzz/fuzz_support.h"
#include "tests/support/platform_faults.h"

namespace {

// The reading calls' working memory; the slack covers the allocator's
// rounding of each block and the small records beside the buffers.
constexpr std::size_t kLimitBytes = std::size_t{48} << 20;
constexpr unsigned long long kSlackBytes = 64ull * 1024;
// Parts and regions looked at per input, and the largest cut or canvas
// drawn: more take the same paths.
constexpr std::uint32_t kMaxEntries = 64;

void CheckAnswer(g00kit_ctx* ctx, int error, const char* call) {
    if (error == G00KIT_OK) return;
    if (error < 0 || error > G00KIT_EINTERNAL) std::fprintf(stderr, "%s: code %d\n", call, error);
    FuzzCheck(error > 0 && error <= G00KIT_EINTERNAL, "a call answered an unknown code");
    FuzzCheck(error != G00KIT_EINTERNAL, "a reading call failed inside");
    FuzzCheck(g00kit_last_error(ctx)[0] != '\0', "a failure without a reason");
}

void CheckMemory(unsigned long long held) {
    if (PlatformPeakHeapBytes() > held + kLimitBytes + kSlackBytes) {
        std::fprintf(stderr, "peak %llu over %llu held\n", PlatformPeakHeapBytes(), held);
    }
    FuzzCheck(PlatformPeakHeapBytes() <= held + kLimitBytes + kSlackBytes, "a call took more than the limit");
}

void ReadComposite(g00kit_ctx* ctx, const g00kit_info& info) {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    int error = g00kit_get_canvas(ctx, &width, &height);
    CheckAnswer(ctx, error, "get_canvas");
    for (std::uint32_t i = 0; i < info.region_count && i < kMaxEntries; ++i) {
        g00kit_region region{};
        CheckAnswer(ctx, g00kit_get_region(ctx, i, &region), "get_region");
        FuzzCheck(region.part < static_cast<std::int64_t>(info.part_count), "a region shows a part past the index");
    }
    for (std::uint32_t i = 0; i < info.part_count && i < kMaxEntries; ++i) {
        g00kit_part part{};
        CheckAnswer(ctx, g00kit_get_part(ctx, i, &part), "get_part");
        for (std::uint32_t b = 0; b < part.block_count && b < kMaxEntries; ++b) {
            g00kit_block block{};
            CheckAnswer(ctx, g00kit_get_block(ctx, i, b, &block), "get_block");
        }
        std::size_t size = 0;
        error = g00kit_cut_size(ctx, i, G00KIT_FMT_RGBA8, &size);
        CheckAnswer(ctx, error, "cut_size");
        if (error != G00KIT_OK || size / 4 > kFuzzMaxPixels) continue;
        std::vector<std::uint8_t> cut(size);
        CheckAnswer(ctx, g00kit_decode_cut(ctx, i, cut.data(), cut.size(), G00KIT_FMT_RGBA8, 0), "decode_cut");
    }
    std::size_t size = 0;
    error = g00kit_canvas_size(ctx, G00KIT_FMT_BGRA8, &size);
    CheckAnswer(ctx, error, "canvas_size");
    if (error != G00KIT_OK || size / 4 > kFuzzMaxPixels) return;
    std::vector<std::uint8_t> canvas(size);
    CheckAnswer(ctx, g00kit_decode_canvas(ctx, nullptr, 0, canvas.data(), canvas.size(), G00KIT_FMT_BGRA8, 0),
                "decode_canvas");
}

void WriteBack(g00kit_ctx* ctx, const std::vector<std::uint8_t>& picture, const g00kit_info& info) {
    const g00kit_encode_options options{G00KIT_TYPE_AUTO, G00KIT_PARSE_FAST, 0, 0};
    const void* source = nullptr;
    std::size_t size = 0;
    const bool writable = info.width >= 1 && info.height >= 1 && info.width <= 0xFFFF && info.height <= 0xFFFF;
    int error =
        g00kit_encode(ctx, picture.data(), info.width, info.height, G00KIT_FMT_RGBA8, 0, &options, &source, &size);
    if (!writable) {
        FuzzCheck(error == G00KIT_EUNSUPPORTED, "a picture no source can hold was not refused");
        return;
    }
    if (error != G00KIT_OK) std::fprintf(stderr, "encode: %s\n", g00kit_last_error(ctx));
    FuzzCheck(error == G00KIT_OK, "a decoded picture could not be encoded");
    const std::vector<std::uint8_t> written(static_cast<const std::uint8_t*>(source),
                                            static_cast<const std::uint8_t*>(source) + size);
    g00kit_ctx* again = g00kit_ctx_new();
    FuzzCheck(again != nullptr, "no second context");
    std::vector<std::uint8_t> back(picture.size());
    FuzzCheck(g00kit_set_buffer(again, written.data(), written.size()) == G00KIT_OK &&
                  g00kit_decode_image(again, back.data(), back.size(), G00KIT_FMT_RGBA8, 0) == G00KIT_OK,
              "the new source does not decode");
    FuzzCheck(back == picture, "the new source decodes to other pixels");
    g00kit_ctx_free(again);

    error =
        g00kit_encode_like(ctx, picture.data(), info.width, info.height, G00KIT_FMT_RGBA8, 0, &options, &source, &size);
    if (error != G00KIT_OK) std::fprintf(stderr, "update: %s\n", g00kit_last_error(ctx));
    FuzzCheck(error == G00KIT_OK, "update mode refused the original's own picture");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const long blocks = PlatformLiveHeapBlocks();
    g00kit_ctx* ctx = g00kit_ctx_new();
    FuzzCheck(ctx != nullptr, "no context");
    FuzzCheck(g00kit_set_limits(ctx, 0, 0, kLimitBytes) == G00KIT_OK, "limits refused");
    FuzzCheck(g00kit_set_buffer(ctx, data, size) == G00KIT_OK, "buffer refused");

    PlatformResetPeakHeapBytes();
    const unsigned long long held = PlatformPeakHeapBytes();
    g00kit_info info{};
    int error = g00kit_get_info(ctx, &info);
    CheckAnswer(ctx, error, "get_info");
    std::vector<std::uint8_t> picture;
    bool decoded = false;
    if (error == G00KIT_OK && std::uint64_t{info.width} * info.height <= kFuzzMaxPixels) {
        std::size_t bytes = 0;
        CheckAnswer(ctx, g00kit_decoded_size(ctx, G00KIT_FMT_RGBA8, &bytes), "decoded_size");
        FuzzCheck(bytes == std::size_t{info.width} * info.height * 4, "the size query is not the picture's");
        picture.resize(bytes);
        error = g00kit_decode_image(ctx, picture.data(), picture.size(), G00KIT_FMT_RGBA8, 0);
        CheckAnswer(ctx, error, "decode_image");
        decoded = error == G00KIT_OK;
    }
    if (error == G00KIT_OK && info.type == 2) ReadComposite(ctx, info);
    CheckMemory(held);
    if (decoded && std::uint64_t{info.width} * info.height <= 4096) WriteBack(ctx, picture, info);

    g00kit_ctx_free(ctx);
    FuzzCheck(PlatformLiveHeapBlocks() == blocks, "the context left heap blocks behind");
    return 0;
}
