// The C interface's view of composite sources (type 2): the canvas, the
// region table, the parts and their blocks, one part as a picture of its
// own (a cut) and the canvas with cuts drawn over it, as `convert --cuts`
// and `--canvas` make them. All of it is read from the unpacked data the
// context keeps once the source is read.
#include <string>
#include <vector>

#include "core/size_math.h"
#include "decode/composite_cuts.h"
#include "libg00kit/context.h"

namespace {

// Reads the source and insists on a composite.
int ReadComposite(g00kit_ctx* ctx) {
    // ReadSource keeps its result, so only the first call on a buffer unpacks anything. It must
    // come before the type test, because ctx->type is 0 until a source has been read.
    int error = ReadSource(ctx);
    if (error != G00KIT_OK) return error;
    if (ctx->type != 2) {
        return Fail(ctx, G00KIT_ENOTCOMPOSITE, "the source is of type " + std::to_string(ctx->type) + ", not 2");
    }
    return G00KIT_OK;
}

// The canvas is any size the header's 16-bit fields give; as for every
// picture, one of 2^26 pixels or more is not taken.
int CheckCanvasSize(g00kit_ctx* ctx) {
    // For example, 8192 x 8191 is taken, while 8192 x 8192 is exactly 2^26 pixels and is refused.
    if (PixelCountFits(ctx->record.canvasWidth, ctx->record.canvasHeight)) return G00KIT_OK;
    return Fail(ctx, G00KIT_EUNSUPPORTED,
                "the canvas is " + std::to_string(ctx->record.canvasWidth) + " x " +
                    std::to_string(ctx->record.canvasHeight) + ", 2^26 pixels or more");
}

// The view ends at the record's unpackedSize, not at ctx->unpackedBytes, which also counts the
// spare room behind the data. It borrows the context's block, so it is good only until the source
// is forgotten, as a new buffer or new limits cause.
ByteView Data(const g00kit_ctx* ctx) { return ByteView{ctx->unpacked.Get(), ctx->record.unpackedSize}; }

// Whether `index` lies inside a table of `count` entries; when not, the
// failure names it and the table ("region 7: the source has 4").
int CheckIndex(g00kit_ctx* ctx, const char* what, std::uint32_t index, std::size_t count, const char* holder) {
    // A table of no entries refuses every index, since even 0 is not below 0.
    if (index < count) return G00KIT_OK;
    return Fail(ctx, G00KIT_EINVAL,
                std::string(what) + " " + std::to_string(index) + ": " + holder + " has " + std::to_string(count));
}

int CheckRegion(g00kit_ctx* ctx, std::uint32_t index) {
    return CheckIndex(ctx, "region", index, ctx->record.regions.size(), "the source");
}

int CheckPart(g00kit_ctx* ctx, std::uint32_t index) {
    return CheckIndex(ctx, "part", index, ctx->record.parts.size(), "the index");
}

// The part that index entry `index` shows (itself or the earlier entry it
// repeats); null, with the failure noted in `error`, for an entry past the
// index or an empty one.
const PartRecord* ShownPartOf(g00kit_ctx* ctx, std::uint32_t index, int* error) {
    *error = CheckPart(ctx, index);
    if (*error != G00KIT_OK) return nullptr;
    // ShownPart is asked only once the index is known to lie in the table. A negative answer marks
    // an empty entry, which is an error here, though g00kit_get_part and DecodeCanvas accept it.
    std::int32_t shown = ShownPart(ctx->record, index);
    if (shown < 0) {
        *error = Fail(ctx, G00KIT_EINVAL, "part " + std::to_string(index) + " is empty");
        return nullptr;
    }
    // The pointer leads into the context's own record, so it must not be kept past the call:
    // forgetting the source replaces that record.
    return &ctx->record.parts[static_cast<std::size_t>(shown)];
}

// A cut of `part`, bottom-up as the decoded image holds its rows, with
// every pixel no block covers transparent black.
int DrawCut(g00kit_ctx* ctx, const PartRecord& part, HeapBlock* cut) {
    // Starting from std::size_t makes the whole product that wide. A part of 100 x 50 takes 100 *
    // 50 * 4 = 20000 bytes.
    const std::size_t bytes = std::size_t{part.header.width} * part.header.height * 4;
    *cut = HeapBlock(bytes, HEAP_ZERO_MEMORY);
    // A part without pixels succeeds with an empty block, so a null pointer means lack of memory
    // only when bytes were asked for.
    if (bytes != 0 && cut->Get() == nullptr) return Fail(ctx, G00KIT_ENOMEM);
    if (bytes != 0) DrawCompositeCut(Data(ctx), part, cut->Get());
    return G00KIT_OK;
}

// Everything that can be refused is checked before the cut is allocated, and `out` is written only
// by the final copy, so a failed call leaves the caller's buffer as it was.
int DecodeCut(g00kit_ctx* ctx, std::uint32_t index, void* out, std::size_t outSize, int fmt, int flags) {
    if (!KnownFormat(fmt) || !KnownDecodeFlags(flags)) return Fail(ctx, G00KIT_EINVAL, "unknown format or flags");
    int error = ReadComposite(ctx);
    if (error != G00KIT_OK) return error;
    const PartRecord* part = ShownPartOf(ctx, index, &error);
    if (part == nullptr) return error;
    const std::uint32_t width = part->header.width;
    const std::uint32_t height = part->header.height;
    const std::size_t needed = std::size_t{width} * height * 4;
    error = CheckOutput(ctx, out, outSize, needed);
    if (error != G00KIT_OK) return error;
    // The cut is drawn in a block of its own beside the unpacked data, so both count as working
    // memory; the caller's buffer does not. With 1000000 bytes held and a 100 x 50 part, the sum
    // is 1020000. The 64-bit sum cannot wrap where size_t is narrower.
    error = CheckLimits(ctx, width, height, std::uint64_t{ctx->unpackedBytes} + needed);
    if (error != G00KIT_OK) return error;
    HeapBlock cut;
    error = DrawCut(ctx, *part, &cut);
    if (error != G00KIT_OK) return error;
    // CheckOutput lets a null `out` through when nothing is needed, so the copy is skipped then.
    if (needed != 0) CopyPicture(cut.Get(), width, height, static_cast<std::uint8_t*>(out), fmt, flags);
    return Succeed(ctx);
}

// Works in two passes over the same order: the first checks each region and finds the largest cut,
// the second draws. A bad index late in the list therefore fails before the canvas is allocated,
// and `out` is filled only once every cut has been drawn.
int DecodeCanvas(g00kit_ctx* ctx, const std::uint32_t* regions, std::size_t count, void* out, std::size_t outSize,
                 int fmt, int flags) {
    if (!KnownFormat(fmt) || !KnownDecodeFlags(flags)) return Fail(ctx, G00KIT_EINVAL, "unknown format or flags");
    if (regions == nullptr && count != 0) return Fail(ctx, G00KIT_EINVAL, "a null region list of nonzero length");
    int error = ReadComposite(ctx);
    if (error != G00KIT_OK) return error;
    const CompositeRecord& record = ctx->record;
    std::vector<std::uint32_t> order;
    // The pointer decides, not the count: a null list means every region in table order, while a
    // list that is not null but has a count of 0 draws none and gives a transparent canvas.
    if (regions == nullptr) {
        for (std::uint32_t i = 0; i < record.regions.size(); ++i) order.push_back(i);
    } else {
        // The caller's order is the drawing order, so later regions go over earlier ones. Repeated
        // entries are kept and drawn again.
        order.assign(regions, regions + count);
    }
    // The largest cut drawn is held beside the canvas.
    std::uint64_t largestCut = 0;
    for (std::uint32_t region : order) {
        error = CheckRegion(ctx, region);
        if (error != G00KIT_OK) return error;
        // A region's number also serves as the index of its part, which may in turn repeat an
        // earlier one.
        std::int32_t shown = ShownPart(record, region);
        if (shown < 0) continue;
        const PartHeader& header = record.parts[static_cast<std::size_t>(shown)].header;
        const std::uint64_t bytes = std::uint64_t{header.width} * header.height * 4;
        // Only the maximum counts, because one cut at a time is alive: cuts of 400, 1600 and 900
        // bytes add 1600 to the working memory, not 2900.
        if (bytes > largestCut) largestCut = bytes;
    }
    const std::uint32_t width = record.canvasWidth;
    const std::uint32_t height = record.canvasHeight;
    // This comes before the byte count is formed: below 2^26 pixels, four bytes each stay below
    // 2^28, which fits even a 32-bit size_t.
    error = CheckCanvasSize(ctx);
    if (error != G00KIT_OK) return error;
    const std::size_t needed = std::size_t{width} * height * 4;
    error = CheckOutput(ctx, out, outSize, needed);
    if (error != G00KIT_OK) return error;
    error = CheckLimits(ctx, width, height, std::uint64_t{ctx->unpackedBytes} + needed + largestCut);
    if (error != G00KIT_OK) return error;
    // The zeroed block is the transparent black background that shows wherever no cut is drawn.
    HeapBlock canvas(needed, HEAP_ZERO_MEMORY);
    if (needed != 0 && canvas.Get() == nullptr) return Fail(ctx, G00KIT_ENOMEM);
    for (std::uint32_t region : order) {
        std::int32_t shown = ShownPart(record, region);
        if (shown < 0 || needed == 0) continue;  // an empty part draws nothing
        const PartRecord& part = record.parts[static_cast<std::size_t>(shown)];
        // A part with a zero side would give an empty block with no pixels to draw from.
        if (part.header.width == 0 || part.header.height == 0) continue;
        // Declared inside the loop so that each cut is released before the next is made; the limit
        // check above counts on this.
        HeapBlock cut;
        error = DrawCut(ctx, part, &cut);
        if (error != G00KIT_OK) return error;
        const RegionEntry& r = record.regions[region];
        // The region gives only the position, x1 and y1; the size drawn is the part's own, and x2
        // and y2 play no role.
        DrawCutOver(canvas.Get(), width, height, cut.Get(), part.header.width, part.header.height, r.x1, r.y1);
    }
    if (needed != 0) CopyPicture(canvas.Get(), width, height, static_cast<std::uint8_t*>(out), fmt, flags);
    return Succeed(ctx);
}

}  // namespace

extern "C" {

// Reports the size as the header gives it, even for a canvas that g00kit_canvas_size and
// g00kit_decode_canvas refuse as too large.
int g00kit_get_canvas(g00kit_ctx* ctx, std::uint32_t* width, std::uint32_t* height) {
    // Without a context there is nowhere to note a reason, so the bare code is returned.
    if (ctx == nullptr) return G00KIT_EINVAL;
    if (width == nullptr || height == nullptr) return Fail(ctx, G00KIT_EINVAL, "no width or height");
    return Guarded(ctx, [&]() -> int {
        int error = ReadComposite(ctx);
        if (error != G00KIT_OK) return error;
        *width = ctx->record.canvasWidth;
        *height = ctx->record.canvasHeight;
        return Succeed(ctx);
    });
}

int g00kit_get_region(g00kit_ctx* ctx, std::uint32_t index, g00kit_region* region) {
    if (ctx == nullptr) return G00KIT_EINVAL;
    if (region == nullptr) return Fail(ctx, G00KIT_EINVAL, "no region record");
    return Guarded(ctx, [&]() -> int {
        int error = ReadComposite(ctx);
        if (error != G00KIT_OK) return error;
        error = CheckRegion(ctx, index);
        if (error != G00KIT_OK) return error;
        // The last field filled below is the part actually shown, with repeats already followed;
        // it is negative when that part is empty.
        const RegionEntry& r = ctx->record.regions[index];
        *region = g00kit_region{r.x1, r.y1, r.x2, r.y2, r.originX, r.originY, ShownPart(ctx->record, index)};
        return Succeed(ctx);
    });
}

int g00kit_get_part(g00kit_ctx* ctx, std::uint32_t index, g00kit_part* part) {
    if (ctx == nullptr) return G00KIT_EINVAL;
    if (part == nullptr) return Fail(ctx, G00KIT_EINVAL, "no part record");
    return Guarded(ctx, [&]() -> int {
        int error = ReadComposite(ctx);
        if (error != G00KIT_OK) return error;
        error = CheckPart(ctx, index);
        if (error != G00KIT_OK) return error;
        *part = g00kit_part{};
        // The record mixes two entries: alias_of comes from the entry asked for, while the size
        // and block count come from the part it shows.
        const PartRecord& entry = ctx->record.parts[index];
        part->alias_of = entry.aliasOf;
        std::int32_t shown = ShownPart(ctx->record, index);
        // An empty part is a success here, with `used` and the sizes left at the zeros set above,
        // so a caller can walk the whole index without meeting errors.
        if (shown >= 0) {
            const PartRecord& shownPart = ctx->record.parts[static_cast<std::size_t>(shown)];
            part->used = 1;
            part->width = shownPart.header.width;
            part->height = shownPart.header.height;
            part->block_count = static_cast<std::uint32_t>(shownPart.blocks.size());
        }
        return Succeed(ctx);
    });
}

int g00kit_get_block(g00kit_ctx* ctx, std::uint32_t part, std::uint32_t block, g00kit_block* out) {
    if (ctx == nullptr) return G00KIT_EINVAL;
    if (out == nullptr) return Fail(ctx, G00KIT_EINVAL, "no block record");
    return Guarded(ctx, [&]() -> int {
        int error = ReadComposite(ctx);
        if (error != G00KIT_OK) return error;
        // For a repeated part, the blocks listed are those of the earlier entry, matching the
        // block_count that g00kit_get_part reports.
        const PartRecord* shown = ShownPartOf(ctx, part, &error);
        if (shown == nullptr) return error;
        error = CheckIndex(ctx, "block", block, shown->blocks.size(), "the part");
        if (error != G00KIT_OK) return error;
        const BlockHeader& header = shown->blocks[block].header;
        *out = g00kit_block{header.x, header.y, header.width, header.height};
        return Succeed(ctx);
    });
}

// The format is checked but does not change the answer, as both known formats take four bytes a
// pixel. The context's limits are not applied to the cut until it is decoded.
int g00kit_cut_size(g00kit_ctx* ctx, std::uint32_t part, int fmt, std::size_t* size) {
    if (ctx == nullptr) return G00KIT_EINVAL;
    if (size == nullptr || !KnownFormat(fmt)) return Fail(ctx, G00KIT_EINVAL, "no size, or an unknown format");
    return Guarded(ctx, [&]() -> int {
        int error = ReadComposite(ctx);
        if (error != G00KIT_OK) return error;
        const PartRecord* shown = ShownPartOf(ctx, part, &error);
        if (shown == nullptr) return error;
        *size = std::size_t{shown->header.width} * shown->header.height * 4;
        return Succeed(ctx);
    });
}

int g00kit_decode_cut(g00kit_ctx* ctx, std::uint32_t part, void* out, std::size_t out_size, int fmt, int flags) {
    if (ctx == nullptr) return G00KIT_EINVAL;
    return Guarded(ctx, [&]() -> int { return DecodeCut(ctx, part, out, out_size, fmt, flags); });
}

int g00kit_canvas_size(g00kit_ctx* ctx, int fmt, std::size_t* size) {
    if (ctx == nullptr) return G00KIT_EINVAL;
    if (size == nullptr || !KnownFormat(fmt)) return Fail(ctx, G00KIT_EINVAL, "no size, or an unknown format");
    return Guarded(ctx, [&]() -> int {
        int error = ReadComposite(ctx);
        if (error != G00KIT_OK) return error;
        // Refusing here as DecodeCanvas does keeps a caller from allocating a buffer for a canvas
        // that could never be decoded.
        error = CheckCanvasSize(ctx);
        if (error != G00KIT_OK) return error;
        *size = std::size_t{ctx->record.canvasWidth} * ctx->record.canvasHeight * 4;
        return Succeed(ctx);
    });
}

int g00kit_decode_canvas(g00kit_ctx* ctx, const std::uint32_t* regions, std::size_t count, void* out,
                         std::size_t out_size, int fmt, int flags) {
    if (ctx == nullptr) return G00KIT_EINVAL;
    return Guarded(ctx, [&]() -> int { return DecodeCanvas(ctx, regions, count, out, out_size, fmt, flags); });
}

}  // extern "C"
