// The context behind the C interface's opaque g00kit_ctx, and what its
// calls share: the failure record, the progress bridge, the reading of the
// borrowed source and the copy of a decoded picture into the caller's form.
#pragma once

#include <cstddef>
#include <cstdint>
#include <new>
#include <string>

#include "core/bytes.h"
#include "core/convert_result.h"
#include "core/decoded_image.h"
#include "core/heap_block.h"
#include "core/progress.h"
#include "decode/composite_layout.h"
#include "decode/flat_source.h"
#include "libg00kit/g00kit.h"

// The working memory a context allows when the caller sets no limit: every
// flat picture the format can describe (fewer than 2^26 pixels) decodes well
// inside it.
inline constexpr std::size_t kDefaultMaxBytes = std::size_t{1} << 30;

struct g00kit_ctx {
    g00kit_alloc alloc{};

    ByteView source{};
    bool hasSource = false;

    std::uint32_t maxWidth = UINT32_MAX;
    std::uint32_t maxHeight = UINT32_MAX;
    std::size_t maxBytes = kDefaultMaxBytes;

    g00kit_progress_fn progress = nullptr;
    void* progressUser = nullptr;

    // What was learnt of the source, on the first call that needs it. A
    // failed reading is kept as well (the same source fails alike), except
    // a cancelled one, which the next call tries again.
    bool read = false;
    int readError = G00KIT_OK;
    std::string readReason;
    std::uint8_t type = 0;
    std::uint32_t width = 0;  // the picture decode_image gives
    std::uint32_t height = 0;
    FlatSource flat{};              // types 0 and 1
    HeapBlock unpacked;             // type 2: the unpacked data, with the last token's room
    std::size_t unpackedBytes = 0;  // what `unpacked` holds
    CompositeRecord record;         // type 2: every field
    // Type 1: the palette, in the source's order, once a decode has read it
    // (the small PNG profile keeps that order).
    bool paletteKnown = false;
    std::uint32_t paletteCount = 0;
    std::uint32_t palette[256] = {};

    std::string reason;  // the last failure's words; empty after a success

    // The bytes of the last writing call, from the allocator hooks.
    void* output = nullptr;
};

// The error code for a conversion's result.
int ErrorOf(ConvertResult result);

// Notes the failure `error` with `reason` (the code's text when empty) and
// returns `error`; G00KIT_OK clears the note.
int Fail(g00kit_ctx* ctx, int error, std::string reason = {});
inline int Succeed(g00kit_ctx* ctx) {
    ctx->reason.clear();
    return G00KIT_OK;
}

// The callback every decoder and writer below is given: it turns their
// calls into the caller's progress function, at most about once for each
// 64th part of a step, and its answer into a stop request. The bridge is the
// callback context's front-end record, so it stays where it was made.
struct ProgressBridge {
    explicit ProgressBridge(g00kit_ctx* owner) : base{this, nullptr}, ctx(owner) {}
    ProgressBridge(const ProgressBridge&) = delete;
    ProgressBridge& operator=(const ProgressBridge&) = delete;

    CallbackContext base;
    g00kit_ctx* ctx;
    std::int64_t lastReported = -1;
};
int BridgeProgress(const char* text, int position, int total, CallbackContext* context);

// Reads the source's headers (and, for type 2, unpacks its data) once per
// buffer: G00KIT_OK or the error, with the reason noted.
int ReadSource(g00kit_ctx* ctx);

// Decodes the picture of a type 0 or 1 source that ReadSource has read into
// `image`, within the limits, noting a paletted source's palette: G00KIT_OK
// or the error, with the reason.
int DecodeFlat(g00kit_ctx* ctx, DecodedImage* image);

// Checks a requested picture of width x height against the limits and
// `working` bytes of working memory against max_bytes.
int CheckLimits(g00kit_ctx* ctx, std::uint32_t width, std::uint32_t height, std::uint64_t working);

// True for G00KIT_FMT_RGBA8 and G00KIT_FMT_BGRA8; flags only of those known.
bool KnownFormat(int fmt);
bool KnownDecodeFlags(int flags);

// Copies a decoded picture (bottom-up rows of blue, green, red, alpha) into
// the caller's `out` in `fmt`, in the row order and with the alpha rule
// that `flags` ask for. `out` may be the picture itself (in place).
void CopyPicture(const std::uint8_t* bottomUpBgra, std::uint32_t width, std::uint32_t height, std::uint8_t* out,
                 int fmt, int flags);

// The checks every decoding call makes of its output buffer: G00KIT_OK when
// `out` can take `needed` bytes.
int CheckOutput(g00kit_ctx* ctx, const void* out, std::size_t outSize, std::size_t needed);

// Runs `body`, turning a fault that escapes from the conversion into an
// error code: running out of memory and anything else.
template <typename Body>
int Guarded(g00kit_ctx* ctx, Body body) {
    try {
        return body();
    } catch (const std::bad_alloc&) {
        return Fail(ctx, G00KIT_ENOMEM);
    } catch (...) {
        return Fail(ctx, G00KIT_EINTERNAL, "an unexpected fault inside g00kit");
    }
}
