// The C interface: contexts, errors, limits, the reading of the borrowed
// source and the stacked picture. Every entry point checks its arguments,
// keeps faults from escaping (a C caller cannot catch them) and leaves the
// reason of a failure in the context.
#include <bit>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <utility>

#include "core/decoded_image.h"
#include "decode/decoders.h"
#include "decode/flat_source.h"
#include "decode/lz.h"
#include "libg00kit/context.h"

namespace {

struct ErrorText {
    int error;
    const char* text;
};

// One table for every code's words.
constexpr ErrorText kErrorTexts[] = {
    {G00KIT_OK, "success"},
    {G00KIT_EDAMAGED, "the source's data are damaged"},
    {G00KIT_EUNSUPPORTED, "not a source type or picture size g00kit handles"},
    {G00KIT_ENOMEM, "out of memory"},
    {G00KIT_ELIMITS, "beyond the limits set for the context"},
    {G00KIT_ECANCELLED, "cancelled by the progress callback"},
    {G00KIT_EINVAL, "invalid argument"},
    {G00KIT_EORDER, "call out of order: no source buffer set"},
    {G00KIT_ENOTCOMPOSITE, "the source is not a composite (type 2)"},
    {G00KIT_EBUFSIZ, "the output buffer is too small"},
    {G00KIT_EINTERNAL, "internal error"},
};

void* DefaultAlloc(void* /*user*/, std::size_t size) { return std::malloc(size); }
void DefaultFree(void* /*user*/, void* block) { std::free(block); }

std::string Bytes(std::uint64_t count) { return std::to_string(count) + " bytes"; }

// Types 0 and 1: the headers alone tell the picture.
int ReadFlat(g00kit_ctx* ctx) {
    ConvertResult result = ReadFlatSource(ctx->source, ctx->type, &ctx->flat);
    if (result != ConvertResult::Ok)
        return Fail(ctx, ErrorOf(result), std::string("reading the headers: ") + g00kit_strerror(ErrorOf(result)));
    ctx->width = ctx->flat.header.width;
    ctx->height = ctx->flat.header.height;
    return CheckLimits(ctx, ctx->width, ctx->height, 0);
}

// Type 2: the stacked picture's size lies in the unpacked data, which are
// kept for the calls that follow (the picture, the cuts, the canvas).
int ReadComposite(g00kit_ctx* ctx) {
    std::uint32_t regionCount = 0;
    StreamHeader stream{};
    ConvertResult result = CheckCompositeStream(ctx->source, &regionCount, &stream);
    if (result != ConvertResult::Ok)
        return Fail(ctx, ErrorOf(result), std::string("reading the headers: ") + g00kit_strerror(ErrorOf(result)));
    const std::size_t capacity = std::size_t{stream.unpackedSize} + kByteLzSpare;
    int error = CheckLimits(ctx, 0, 0, capacity);
    if (error != G00KIT_OK) return error;
    HeapBlock block(capacity);
    if (block.Get() == nullptr) return Fail(ctx, G00KIT_ENOMEM, "the unpacked data need " + Bytes(capacity));
    ProgressBridge bridge(ctx);
    result = UnpackByteLz(stream.stream, block.Get(), capacity, stream.unpackedSize, BridgeProgress, &bridge.base);
    if (result != ConvertResult::Ok)
        return Fail(ctx, ErrorOf(result), std::string("unpacking: ") + g00kit_strerror(ErrorOf(result)));
    result = ReadCompositeRecord(ctx->source, ByteView{block.Get(), stream.unpackedSize}, &ctx->record);
    if (result != ConvertResult::Ok) {
        return Fail(ctx, ErrorOf(result), std::string("reading the parts: ") + g00kit_strerror(ErrorOf(result)));
    }
    ctx->unpacked = std::move(block);
    ctx->unpackedBytes = capacity;
    ctx->width = ctx->record.pictureWidth;
    ctx->height = ctx->record.pictureHeight;
    return CheckLimits(ctx, ctx->width, ctx->height, 0);
}

int ReadNow(g00kit_ctx* ctx) {
    if (ctx->source.size == 0) return Fail(ctx, G00KIT_EDAMAGED, "the source is empty");
    ctx->type = ctx->source.data[0];
    if (ctx->type > 2) {
        return Fail(ctx, G00KIT_EUNSUPPORTED,
                    "source type " + std::to_string(ctx->type) + ": only types 0, 1 and 2 exist");
    }
    return ctx->type == 2 ? ReadComposite(ctx) : ReadFlat(ctx);
}

// Forgets what was learnt of the source.
void ForgetSource(g00kit_ctx* ctx) {
    ctx->read = false;
    ctx->readError = G00KIT_OK;
    ctx->readReason.clear();
    ctx->type = 0;
    ctx->width = 0;
    ctx->height = 0;
    ctx->flat = FlatSource{};
    ctx->unpacked = HeapBlock{};
    ctx->unpackedBytes = 0;
    ctx->record = CompositeRecord{};
    ctx->paletteKnown = false;
    ctx->paletteCount = 0;
}

// The working memory of decoding the stacked picture: the decoder's
// buffers for a flat source (its picture, its header record and the flip's
// scratch row; type 1 reads its palette from a copy of the unpacked data),
// the held data for a composite (its blocks go straight into the caller's
// memory).
std::uint64_t DecodeWorkingBytes(const g00kit_ctx* ctx) {
    const std::uint64_t flat =
        std::uint64_t{ctx->flat.bufferBytes} + sizeof(BITMAPINFOHEADER) + std::uint64_t{ctx->width} * 4;
    switch (ctx->type) {
        case 0: return flat;
        case 1: return flat + ctx->flat.stream.unpackedSize;
        default: return std::uint64_t{ctx->unpackedBytes};
    }
}

int NoProgress(const char* /*text*/, int /*position*/, int /*total*/, CallbackContext* /*context*/) { return 0; }

// The decoders call before every token: without a caller's function to
// hear of it, a call that does nothing.
ProgressCallback ProgressOf(const g00kit_ctx* ctx) { return ctx->progress != nullptr ? BridgeProgress : NoProgress; }

// What a straight decode answers when it cannot be made: the decoder's own
// buffers are taken instead.
constexpr int kNotStraight = -1;

// Type 0 straight into the caller's memory, when it holds the unpacked data:
// the stream's pixels are the picture's rows top-down, which are then put
// in the form asked in place. A stream whose last token reaches past that
// memory (into the room a decoder's buffer has behind the data) is
// kNotStraight.
int DecodeFullColourInto(g00kit_ctx* ctx, std::uint8_t* target, std::size_t outSize, int fmt, int flags) {
    const FlatSource& flat = ctx->flat;
    if (flat.stream.unpackedSize > outSize) return kNotStraight;
    ProgressBridge bridge(ctx);
    ConvertResult result =
        UnpackPixelLz(flat.stream.stream, target, outSize, flat.stream.unpackedSize, ProgressOf(ctx), &bridge.base);
    if (result == ConvertResult::Cancelled)
        return Fail(ctx, G00KIT_ECANCELLED, "decoding: " + std::string(g00kit_strerror(G00KIT_ECANCELLED)));
    if (result != ConvertResult::Ok) return kNotStraight;
    ctx->paletteCount = 0;
    ctx->paletteKnown = true;
    // Top-down already: the row order asked is the other way round from the
    // bottom-up picture CopyPicture expects.
    CopyPicture(target, ctx->width, ctx->height, target, fmt, flags ^ G00KIT_DECODE_BOTTOM_UP);
    return G00KIT_OK;
}

// Type 1 straight into the caller's memory: the palette and indexes are
// unpacked apart, and each index becomes its colour (in the format asked;
// an index past the palette transparent black) in the row asked.
int DecodePalettedInto(g00kit_ctx* ctx, std::uint8_t* target, int fmt, int flags) {
    const FlatSource& flat = ctx->flat;
    const std::size_t unpacked = flat.stream.unpackedSize;
    HeapBlock data(unpacked + kByteLzSpare);
    if (data.Get() == nullptr) return kNotStraight;
    ProgressBridge bridge(ctx);
    ConvertResult result = UnpackByteLz(flat.stream.stream, data.Get(), unpacked + kByteLzSpare,
                                        flat.stream.unpackedSize, ProgressOf(ctx), &bridge.base);
    PaletteAndIndexes paletted{};
    if (result == ConvertResult::Ok)
        result = ReadPalettedData(ByteView{data.Get(), unpacked}, flat.pixelCount, &paletted);
    if (result != ConvertResult::Ok)
        return Fail(ctx, ErrorOf(result), std::string("decoding: ") + g00kit_strerror(ErrorOf(result)));
    ctx->paletteCount = paletted.paletteCount < 256 ? paletted.paletteCount : 256;
    std::memset(ctx->palette, 0, sizeof ctx->palette);
    std::memcpy(ctx->palette, paletted.palette.data, std::size_t{ctx->paletteCount} * 4);
    ctx->paletteKnown = true;
    std::uint32_t colours[256];
    for (std::size_t i = 0; i < 256; ++i) {
        std::uint32_t colour = ctx->palette[i];
        if (fmt == G00KIT_FMT_RGBA8) {
            colour = (colour & 0xFF00FF00u) | ((colour >> 16) & 0xFFu) | ((colour & 0xFFu) << 16);
        }
        colours[i] = colour;
    }
    const std::size_t rowBytes = std::size_t{ctx->width} * 4;
    const bool bottomUp = (flags & G00KIT_DECODE_BOTTOM_UP) != 0;
    const std::uint8_t* index = paletted.indexes.data;
    for (std::uint32_t row = 0; row < ctx->height; ++row) {
        std::uint8_t* to = target + (bottomUp ? ctx->height - 1 - row : row) * rowBytes;
        for (std::uint32_t x = 0; x < ctx->width; ++x) std::memcpy(to + std::size_t{x} * 4, &colours[*index++], 4);
    }
    // The alpha rule alone is left, in place (the rows are in their order).
    if ((flags & G00KIT_DECODE_ALPHA_RULE) != 0) {
        CopyPicture(target, ctx->width, ctx->height, target, G00KIT_FMT_BGRA8,
                    G00KIT_DECODE_ALPHA_RULE | G00KIT_DECODE_BOTTOM_UP);
    }
    return G00KIT_OK;
}

int DecodeImage(g00kit_ctx* ctx, void* out, std::size_t outSize, int fmt, int flags) {
    if (!KnownFormat(fmt) || !KnownDecodeFlags(flags)) return Fail(ctx, G00KIT_EINVAL, "unknown format or flags");
    int error = ReadSource(ctx);
    if (error != G00KIT_OK) return error;
    const std::size_t needed = std::size_t{ctx->width} * ctx->height * 4;
    error = CheckOutput(ctx, out, outSize, needed);
    if (error != G00KIT_OK) return error;
    error = CheckLimits(ctx, ctx->width, ctx->height, DecodeWorkingBytes(ctx));
    if (error != G00KIT_OK) return error;
    auto* target = static_cast<std::uint8_t*>(out);
    if (ctx->type == 2) {
        // Straight into the caller's memory, zeroed first (a pixel that no
        // block covers is transparent black), then put in the form asked.
        if (needed == 0) return Succeed(ctx);
        std::memset(target, 0, needed);
        ConvertResult result = PlaceCompositeBlocks(ByteView{ctx->unpacked.Get(), ctx->record.unpackedSize}, ctx->width,
                                                    ctx->height, target);
        if (result != ConvertResult::Ok) return Fail(ctx, ErrorOf(result));
        CopyPicture(target, ctx->width, ctx->height, target, fmt, flags);
        return Succeed(ctx);
    }
    error = ctx->type == 0 ? DecodeFullColourInto(ctx, target, outSize, fmt, flags)
                           : DecodePalettedInto(ctx, target, fmt, flags);
    if (error != kNotStraight) return error == G00KIT_OK ? Succeed(ctx) : error;
    DecodedImage image;
    error = DecodeFlat(ctx, &image);
    if (error != G00KIT_OK) return error;
    CopyPicture(image.Pixels(), ctx->width, ctx->height, target, fmt, flags);
    return Succeed(ctx);
}

}  // namespace

// ---------------------------------------------------------------------------
// Shared by the calls

int ErrorOf(ConvertResult result) {
    switch (result) {
        case ConvertResult::Ok:
        case ConvertResult::Done: return G00KIT_OK;
        case ConvertResult::NoMemory: return G00KIT_ENOMEM;
        case ConvertResult::ReadFailed:
        case ConvertResult::Corrupt: return G00KIT_EDAMAGED;
        case ConvertResult::Unsupported: return G00KIT_EUNSUPPORTED;
        case ConvertResult::Cancelled: return G00KIT_ECANCELLED;
        case ConvertResult::WriteFailed:
        case ConvertResult::InternalError: break;
    }
    return G00KIT_EINTERNAL;
}

int Fail(g00kit_ctx* ctx, int error, std::string reason) {
    ctx->reason = reason.empty() && error != G00KIT_OK ? std::string(g00kit_strerror(error)) : std::move(reason);
    return error;
}

int BridgeProgress(const char* text, int position, int total, CallbackContext* context) {
    if (text != nullptr) return 0;  // an announced path: there are none here
    auto* bridge = static_cast<ProgressBridge*>(context->frontEnd);
    g00kit_ctx* ctx = bridge->ctx;
    if (ctx->progress == nullptr) return 0;
    // The decoders call before every token: the caller hears of every 64th
    // part of a step, its start and its end.
    const std::int64_t step = total / 64 > 0 ? total / 64 : 1;
    const bool report = bridge->lastReported < 0 || position < bridge->lastReported || position >= total ||
                        position - bridge->lastReported >= step;
    if (!report) return 0;
    bridge->lastReported = position;
    const auto done = static_cast<std::uint64_t>(position < 0 ? 0 : position);
    const auto all = static_cast<std::uint64_t>(total < 0 ? 0 : total);
    return ctx->progress(ctx->progressUser, done, all) != 0 ? 1 : 0;
}

int ReadSource(g00kit_ctx* ctx) {
    if (!ctx->hasSource) return Fail(ctx, G00KIT_EORDER, "no source buffer set: g00kit_set_buffer comes first");
    if (ctx->read) return ctx->readError == G00KIT_OK ? G00KIT_OK : Fail(ctx, ctx->readError, ctx->readReason);
    int error = ReadNow(ctx);
    if (error == G00KIT_ECANCELLED) {
        ForgetSource(ctx);
        return error;
    }
    ctx->read = true;
    ctx->readError = error;
    ctx->readReason = error == G00KIT_OK ? std::string() : ctx->reason;
    return error;
}

int DecodeFlat(g00kit_ctx* ctx, DecodedImage* image) {
    int error = CheckLimits(ctx, ctx->width, ctx->height, DecodeWorkingBytes(ctx));
    if (error != G00KIT_OK) return error;
    ProgressBridge bridge(ctx);
    ConvertResult result = DecodeSourceImage(ctx->source, BridgeProgress, &bridge.base, image);
    if (result != ConvertResult::Ok)
        return Fail(ctx, ErrorOf(result), std::string("decoding: ") + g00kit_strerror(ErrorOf(result)));
    ctx->paletteCount = image->paletteCount;
    std::memcpy(ctx->palette, image->palette, sizeof ctx->palette);
    ctx->paletteKnown = true;
    return G00KIT_OK;
}

int CheckLimits(g00kit_ctx* ctx, std::uint32_t width, std::uint32_t height, std::uint64_t working) {
    if (width > ctx->maxWidth || height > ctx->maxHeight) {
        return Fail(ctx, G00KIT_ELIMITS,
                    "the picture is " + std::to_string(width) + " x " + std::to_string(height) +
                        ", beyond the limit of " + std::to_string(ctx->maxWidth) + " x " +
                        std::to_string(ctx->maxHeight));
    }
    if (working > ctx->maxBytes) {
        return Fail(
            ctx, G00KIT_ELIMITS,
            "the call needs " + Bytes(working) + " of working memory, above the limit of " + Bytes(ctx->maxBytes));
    }
    return G00KIT_OK;
}

bool KnownFormat(int fmt) { return fmt == G00KIT_FMT_RGBA8 || fmt == G00KIT_FMT_BGRA8; }

bool KnownDecodeFlags(int flags) { return (flags & ~(G00KIT_DECODE_BOTTOM_UP | G00KIT_DECODE_ALPHA_RULE)) == 0; }

namespace {

// A pixel as a word: blue in the low byte, alpha in the high one. RGBA swaps
// the low and the third byte; the alpha rule sets the high one.
static_assert(std::endian::native == std::endian::little, "the pixel words are read little-endian");
inline void MovePixel(const std::uint8_t* from, std::uint8_t* to, bool swap, std::uint32_t alphaMask) {
    std::uint32_t pixel = 0;
    std::memcpy(&pixel, from, 4);
    pixel |= alphaMask;
    if (swap) pixel = (pixel & 0xFF00FF00u) | ((pixel >> 16) & 0xFFu) | ((pixel & 0xFFu) << 16);
    std::memcpy(to, &pixel, 4);
}

}  // namespace

void CopyPicture(const std::uint8_t* bottomUpBgra, std::uint32_t width, std::uint32_t height, std::uint8_t* out,
                 int fmt, int flags) {
    const std::size_t rowBytes = std::size_t{width} * 4;
    const std::size_t bytes = rowBytes * height;
    // The alpha rule looks at every alpha first: only a picture whose alpha
    // is 0 everywhere comes out opaque.
    bool opaque = false;
    if ((flags & G00KIT_DECODE_ALPHA_RULE) != 0) {
        std::uint8_t alphaSeen = 0;
        for (std::size_t i = 3; i < bytes; i += 4) alphaSeen |= bottomUpBgra[i];
        opaque = alphaSeen == 0;
    }
    const bool swap = fmt == G00KIT_FMT_RGBA8;
    const bool bottomUp = (flags & G00KIT_DECODE_BOTTOM_UP) != 0;
    const bool asIs = !swap && !opaque;
    const std::uint32_t alphaMask = opaque ? 0xFF000000u : 0u;
    const bool inPlace = bottomUpBgra == out;
    if (bottomUp || !inPlace) {
        if (asIs && bottomUp) {
            if (!inPlace) std::memcpy(out, bottomUpBgra, bytes);
            return;
        }
        for (std::uint32_t row = 0; row < height; ++row) {
            // Buffer row `row` is picture row height - 1 - row.
            const std::uint8_t* in = bottomUpBgra + row * rowBytes;
            std::uint8_t* to = out + (bottomUp ? row : height - 1 - row) * rowBytes;
            if (asIs) {
                std::memcpy(to, in, rowBytes);
                continue;
            }
            for (std::size_t i = 0; i < rowBytes; i += 4) MovePixel(in + i, to + i, swap, alphaMask);
        }
        return;
    }
    // In place and top-down: rows trade places in pairs from both ends.
    if (height == 0) return;
    for (std::uint32_t top = 0, bottom = height - 1; top < bottom; ++top, --bottom) {
        std::uint8_t* upper = out + top * rowBytes;
        std::uint8_t* lower = out + bottom * rowBytes;
        for (std::size_t i = 0; i < rowBytes; i += 4) {
            std::uint8_t held[4];
            std::memcpy(held, upper + i, 4);
            MovePixel(lower + i, upper + i, swap, alphaMask);
            MovePixel(held, lower + i, swap, alphaMask);
        }
    }
    if (height % 2 == 1 && !asIs) {
        std::uint8_t* middle = out + (height / 2) * rowBytes;
        for (std::size_t i = 0; i < rowBytes; i += 4) MovePixel(middle + i, middle + i, swap, alphaMask);
    }
}

int CheckOutput(g00kit_ctx* ctx, const void* out, std::size_t outSize, std::size_t needed) {
    if (out == nullptr && needed != 0) return Fail(ctx, G00KIT_EINVAL, "no output buffer");
    if (outSize < needed) {
        return Fail(ctx, G00KIT_EBUFSIZ,
                    "the output buffer holds " + Bytes(outSize) + ", the picture " + Bytes(needed));
    }
    return G00KIT_OK;
}

// ---------------------------------------------------------------------------
// The interface

extern "C" {

const char* g00kit_strerror(int error) {
    for (const ErrorText& entry : kErrorTexts) {
        if (entry.error == error) return entry.text;
    }
    return "unknown error";
}

const char* g00kit_version(void) { return "0.1.0"; }

g00kit_ctx* g00kit_ctx_new(void) { return g00kit_ctx_new_with(nullptr); }

g00kit_ctx* g00kit_ctx_new_with(const g00kit_alloc* alloc) {
    g00kit_alloc hooks{DefaultAlloc, DefaultFree, nullptr};
    if (alloc != nullptr) {
        if (alloc->alloc_fn == nullptr || alloc->free_fn == nullptr) return nullptr;
        hooks = *alloc;
    }
    void* block = hooks.alloc_fn(hooks.user, sizeof(g00kit_ctx));
    if (block == nullptr) return nullptr;
    try {
        auto* ctx = new (block) g00kit_ctx;
        ctx->alloc = hooks;
        return ctx;
    } catch (...) {
        hooks.free_fn(hooks.user, block);
        return nullptr;
    }
}

void g00kit_ctx_free(g00kit_ctx* ctx) {
    if (ctx == nullptr) return;
    const g00kit_alloc hooks = ctx->alloc;
    if (ctx->output != nullptr) hooks.free_fn(hooks.user, ctx->output);
    ctx->~g00kit_ctx();
    hooks.free_fn(hooks.user, ctx);
}

int g00kit_set_buffer(g00kit_ctx* ctx, const void* data, std::size_t size) {
    if (ctx == nullptr) return G00KIT_EINVAL;
    ForgetSource(ctx);
    ctx->hasSource = false;
    ctx->source = ByteView{};
    if (data == nullptr && size != 0) return Fail(ctx, G00KIT_EINVAL, "a null buffer of nonzero size");
    ctx->source = ByteView{static_cast<const std::uint8_t*>(data), size};
    ctx->hasSource = true;
    return Succeed(ctx);
}

int g00kit_set_limits(g00kit_ctx* ctx, std::uint32_t max_width, std::uint32_t max_height, std::size_t max_bytes) {
    if (ctx == nullptr) return G00KIT_EINVAL;
    ctx->maxWidth = max_width != 0 ? max_width : UINT32_MAX;
    ctx->maxHeight = max_height != 0 ? max_height : UINT32_MAX;
    ctx->maxBytes = max_bytes != 0 ? max_bytes : kDefaultMaxBytes;
    // What was read under other limits is read again under these.
    ForgetSource(ctx);
    return Succeed(ctx);
}

int g00kit_get_limits(g00kit_ctx* ctx, std::uint32_t* max_width, std::uint32_t* max_height, std::size_t* max_bytes) {
    if (ctx == nullptr) return G00KIT_EINVAL;
    if (max_width != nullptr) *max_width = ctx->maxWidth;
    if (max_height != nullptr) *max_height = ctx->maxHeight;
    if (max_bytes != nullptr) *max_bytes = ctx->maxBytes;
    return Succeed(ctx);
}

int g00kit_set_progress(g00kit_ctx* ctx, g00kit_progress_fn fn, void* user) {
    if (ctx == nullptr) return G00KIT_EINVAL;
    ctx->progress = fn;
    ctx->progressUser = user;
    return Succeed(ctx);
}

const char* g00kit_last_error(const g00kit_ctx* ctx) {
    if (ctx == nullptr) return "no context";
    return ctx->reason.c_str();
}

int g00kit_get_info(g00kit_ctx* ctx, g00kit_info* info) {
    if (ctx == nullptr) return G00KIT_EINVAL;
    if (info == nullptr) return Fail(ctx, G00KIT_EINVAL, "no info record");
    return Guarded(ctx, [&]() -> int {
        int error = ReadSource(ctx);
        if (error != G00KIT_OK) return error;
        *info = g00kit_info{};
        info->type = ctx->type;
        info->width = ctx->width;
        info->height = ctx->height;
        if (ctx->type == 2) {
            info->region_count = static_cast<std::uint32_t>(ctx->record.regions.size());
            info->part_count = static_cast<std::uint32_t>(ctx->record.parts.size());
        }
        return Succeed(ctx);
    });
}

int g00kit_decoded_size(g00kit_ctx* ctx, int fmt, std::size_t* size) {
    if (ctx == nullptr) return G00KIT_EINVAL;
    if (size == nullptr || !KnownFormat(fmt)) return Fail(ctx, G00KIT_EINVAL, "no size, or an unknown format");
    return Guarded(ctx, [&]() -> int {
        int error = ReadSource(ctx);
        if (error != G00KIT_OK) return error;
        *size = std::size_t{ctx->width} * ctx->height * 4;
        return Succeed(ctx);
    });
}

int g00kit_decode_image(g00kit_ctx* ctx, void* out, std::size_t out_size, int fmt, int flags) {
    if (ctx == nullptr) return G00KIT_EINVAL;
    return Guarded(ctx, [&]() -> int { return DecodeImage(ctx, out, out_size, fmt, flags); });
}

}  // extern "C"
