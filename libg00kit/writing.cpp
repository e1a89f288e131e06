// The C interface's writing calls: a caller's picture as a PNG file in
// memory, as a new source, or as a source like the context's buffer (update
// mode). The bytes go into one block from the context's allocator, which
// the context owns until its next writing call or its end.
#include <cstring>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/decoded_image.h"
#include "core/quoting.h"
#include "core/size_math.h"
#include "encode/cuts_encode.h"
#include "encode/encode.h"
#include "encode/image_reader.h"
#include "libg00kit/context.h"
#include "output/output_image.h"
#include "output/png_profiles.h"
#include "output/png_writer.h"

namespace {

// The caller's picture (4 bytes a pixel in `fmt`, rows top-down unless
// `flags` say bottom-up) as blue, green, red, alpha rows in the order asked.
std::vector<std::uint8_t> BgraRows(const void* pixels, std::uint32_t width, std::uint32_t height, int fmt, int flags,
                                   bool bottomUp) {
    // Widening width before the multiplication keeps the product out of 32-bit arithmetic, where a
    // width of 2^30 would give 0. Both callers check the picture's size before they come here, so
    // the buffer below is bounded.
    const std::size_t rowBytes = std::size_t{width} * 4;
    std::vector<std::uint8_t> out(rowBytes * height);
    // The rows are turned over only when the order given differs from the order asked. EncodePng
    // asks for bottom-up, so a bottom-up picture is copied straight there, while EncodeSource asks
    // for top-down and turns the same picture over.
    const bool flip = ((flags & G00KIT_DECODE_BOTTOM_UP) != 0) != bottomUp;
    const bool swap = fmt == G00KIT_FMT_RGBA8;
    const auto* in = static_cast<const std::uint8_t*>(pixels);
    for (std::uint32_t row = 0; row < height; ++row) {
        const std::uint8_t* from = in + row * rowBytes;
        // With a height of 3 and flip set, row 0 goes to place 2, row 1 stays and row 2 goes to 0.
        // The unsigned subtraction cannot wrap, since row stays below height.
        std::uint8_t* to = out.data() + (flip ? height - 1 - row : row) * rowBytes;
        if (!swap) {
            std::memcpy(to, from, rowBytes);
            continue;
        }
        // Red and blue change places while green and alpha stay: the bytes 10 20 30 40 become 30
        // 20 10 40.
        for (std::size_t i = 0; i < rowBytes; i += 4) {
            to[i] = from[i + 2];
            to[i + 1] = from[i + 1];
            to[i + 2] = from[i];
            to[i + 3] = from[i + 3];
        }
    }
    return out;
}

// Hands `bytes` to the caller in a block of the context's, which replaces
// the last one.
int HandBack(g00kit_ctx* ctx, const std::vector<std::uint8_t>& bytes, const void** out, std::size_t* outSize) {
    // An allocator may answer a request for 0 bytes with a null pointer, which would read here as
    // out of memory, so an empty result asks for 1 byte. The size reported below is still 0.
    void* block = ctx->alloc.alloc_fn(ctx->alloc.user, bytes.empty() ? 1 : bytes.size());
    if (block == nullptr) return Fail(ctx, G00KIT_ENOMEM, "the allocator refused the output's block");
    if (!bytes.empty()) std::memcpy(block, bytes.data(), bytes.size());
    // Nothing is freed here: StartWriting has already released the previous block and cleared this
    // field. A call that came here without it would leak the old block. When the allocator
    // refuses, the caller keeps the null pointer and zero size that StartWriting stored.
    ctx->output = block;
    *out = block;
    *outSize = bytes.size();
    return Succeed(ctx);
}

// The checks of every writing call (`known` the flags it takes); the last
// call's bytes are given back.
int StartWriting(g00kit_ctx* ctx, int fmt, int flags, int known, const void** out, std::size_t* outSize) {
    // This comes first because the next lines write through both pointers. A refusal here also
    // leaves the previous call's block alive, unlike every later failure.
    if (out == nullptr || outSize == nullptr) return Fail(ctx, G00KIT_EINVAL, "nowhere to put the bytes");
    *out = nullptr;
    *outSize = 0;
    // The old bytes go before the other arguments are looked at, so even a call refused for its
    // flags ends their life. A caller must therefore not pass them back in as input, for instance
    // a PNG file just encoded as a cut image: they would be gone before they are read.
    if (ctx->output != nullptr) ctx->alloc.free_fn(ctx->alloc.user, ctx->output);
    // Clearing the field matters when the call fails later: the next writing call would otherwise
    // free the same block a second time.
    ctx->output = nullptr;
    // Any bit outside known refuses the call. EncodePng knows 1 and 4, together 5, so the alpha
    // rule's flag 2 is refused; EncodeSource knows only 1, so the palette flag 4 is refused there.
    if (!KnownFormat(fmt) || (flags & ~known) != 0) {
        return Fail(ctx, G00KIT_EINVAL, "unknown format or flags");
    }
    return G00KIT_OK;
}

// Collects the PNG file as the writer produces it; HandBack then copies it once into the context's
// block, when the final size is known.
struct MemorySink {
    std::vector<std::uint8_t> bytes;
};

// The write function of a PngSink, whose target is a MemorySink. Chunks are appended in the order
// they arrive. It has no failure of its own to report: if the vector cannot grow, insert throws.
bool WriteToMemory(void* target, const std::uint8_t* data, std::size_t size) {
    auto* sink = static_cast<MemorySink*>(target);
    sink->bytes.insert(sink->bytes.end(), data, data + size);
    return true;
}

// The source's palette for the small profile's indexed PNG, read by a
// decode when none has read it yet; nothing for another profile or type.
int SourcePaletteFor(g00kit_ctx* ctx, int profile, SourcePalette* palette, PngEncodeOptions* options) {
    // The source is read before the profile is looked at, so a caller who sets the palette flag
    // hears of a missing or damaged source under every profile, not just the small one.
    int error = ReadSource(ctx);
    if (error != G00KIT_OK) return error;
    if (profile != G00KIT_PNG_SMALL || ctx->type != 1) return G00KIT_OK;
    // The decode is run for the palette it leaves in the context. The picture itself is dropped at
    // the end of this block.
    if (!ctx->paletteKnown) {
        DecodedImage image;
        error = DecodeFlat(ctx, &image);
        if (error != G00KIT_OK) return error;
    }
    *palette = SourcePalette{ctx->palette, ctx->paletteCount};
    // The options keep a pointer to the caller's palette record, so that record has to outlive the
    // encoding. EncodePng declares it beside the options for this reason.
    options->palette = palette;
    return G00KIT_OK;
}

// Checks the arguments, brings the pixels into bottom-up blue, green, red, alpha rows, and lets
// the profile choose the writer. Both writers fill the same memory sink, and only a complete file
// reaches HandBack.
int EncodePng(g00kit_ctx* ctx, const void* pixels, std::uint32_t width, std::uint32_t height, int fmt, int flags,
              int profile, const void** png, std::size_t* pngSize) {
    int error =
        StartWriting(ctx, fmt, flags, int{G00KIT_DECODE_BOTTOM_UP} | int{G00KIT_PNG_SOURCE_PALETTE}, png, pngSize);
    if (error != G00KIT_OK) return error;
    if (profile != G00KIT_PNG_COMPAT && profile != G00KIT_PNG_FAST && profile != G00KIT_PNG_SMALL) {
        return Fail(ctx, G00KIT_EINVAL, "unknown PNG profile " + std::to_string(profile));
    }
    // The bound is on the pixel count, not on the sides: 8192 x 8192 is exactly 2^26 and is
    // refused, 8192 x 8191 passes. It has to be tested before BgraRows allocates and reads width *
    // height * 4 bytes.
    if (width == 0 || height == 0 || !PixelCountFits(width, height)) {
        return Fail(ctx, G00KIT_EUNSUPPORTED,
                    "a picture of " + std::to_string(width) + " x " + std::to_string(height) +
                        ": each side at least 1, fewer than 2^26 pixels");
    }
    if (pixels == nullptr) return Fail(ctx, G00KIT_EINVAL, "no pixels");
    PngEncodeOptions options;
    SourcePalette palette{};
    if ((flags & G00KIT_PNG_SOURCE_PALETTE) != 0) {
        error = SourcePaletteFor(ctx, profile, &palette, &options);
        if (error != G00KIT_OK) return error;
    }
    // The decoded image's form, which every PNG writer reads.
    std::vector<std::uint8_t> bgra = BgraRows(pixels, width, height, fmt, flags, true);
    MemorySink memory;
    const PngSink sink{WriteToMemory, &memory};
    ProgressBridge bridge(ctx);
    ConvertResult result = ConvertResult::Ok;
    // The compatible profile takes its own path: the pixels are converted into a second buffer of
    // the same size, and the writer gets an array of row pointers. Both vectors must live until
    // EncodePngRows returns. The options are not passed on, so a source palette has no effect
    // here.
    if (profile == G00KIT_PNG_COMPAT) {
        std::vector<std::uint8_t> rgba(bgra.size());
        std::vector<std::uint8_t*> rows(height);
        ConvertPngRows(bgra.data(), width, height, true, rgba.data(), rows.data());
        result = EncodePngRows(rows.data(), width, height, sink, BridgeProgress, &bridge.base);
    } else {
        BITMAPINFOHEADER header{};
        FillImageHeader(&header, width, height);
        result =
            EncodePngProfile(&header, bgra.data(), profile == G00KIT_PNG_FAST ? PngProfile::Fast : PngProfile::Small,
                             sink, BridgeProgress, &bridge.base, options);
    }
    // A write that failed or was cancelled may have left part of a file in the sink. It is dropped
    // with the sink, and the caller's pointer stays null.
    if (result != ConvertResult::Ok)
        return Fail(ctx, ErrorOf(result), std::string("writing the PNG file: ") + g00kit_strerror(ErrorOf(result)));
    return HandBack(ctx, memory.bytes, png, pngSize);
}

// Serves both g00kit_encode and g00kit_encode_like. With like set, the context's source is read
// and the picture must match its size; without it the source buffer is not touched, so none need
// be set.
int EncodeSource(g00kit_ctx* ctx, bool like, const void* pixels, std::uint32_t width, std::uint32_t height, int fmt,
                 int flags, const g00kit_encode_options* options, const void** source, std::size_t* sourceSize) {
    int error = StartWriting(ctx, fmt, flags, G00KIT_DECODE_BOTTOM_UP, source, sourceSize);
    if (error != G00KIT_OK) return error;
    // Null options leave these defaults in force. The C values are translated one by one below, so
    // a new field in g00kit_encode_options has no effect until it is copied here.
    EncodeOptions encoding;
    if (options != nullptr) {
        // The range test relies on the type constants running without a gap from -1 to 2. It
        // applies in update mode too, so a value outside the range is refused even there.
        if (options->type < G00KIT_TYPE_AUTO || options->type > G00KIT_TYPE_COMPOSITE) {
            return Fail(ctx, G00KIT_EINVAL, "unknown source type " + std::to_string(options->type));
        }
        if (options->parse != G00KIT_PARSE_OPTIMAL && options->parse != G00KIT_PARSE_FAST) {
            return Fail(ctx, G00KIT_EINVAL, "unknown parse " + std::to_string(options->parse));
        }
        encoding.type = options->type == G00KIT_TYPE_AUTO ? kAutoType : options->type;
        encoding.parse = options->parse == G00KIT_PARSE_FAST ? LzParse::Greedy : LzParse::Optimal;
        encoding.lossy = options->lossy != 0;
        encoding.retile = options->retile != 0;
    }
    EncodeFailure failure;
    if (CheckPictureSize(width, height, &failure) != ConvertResult::Ok)
        return Fail(ctx, ErrorOf(failure.result), failure.reason);
    if (pixels == nullptr) return Fail(ctx, G00KIT_EINVAL, "no pixels");
    if (like) {
        // The original is read as every source is: its limits hold.
        error = ReadSource(ctx);
        if (error != G00KIT_OK) return error;
        // The context's width and height are those of the picture decode_image gives. For a
        // composite that is the stacked parts, so a picture of the canvas's size is refused unless
        // the two happen to agree.
        if (width != ctx->width || height != ctx->height) {
            return Fail(ctx, G00KIT_EINVAL,
                        "the picture is " + std::to_string(width) + " x " + std::to_string(height) + ", the original " +
                            std::to_string(ctx->width) + " x " + std::to_string(ctx->height));
        }
    }
    Picture picture;
    picture.width = width;
    picture.height = height;
    // Top-down here, whereas EncodePng asks the same function for bottom-up rows.
    picture.pixels = BgraRows(pixels, width, height, fmt, flags, false);
    Bytes bytes;
    ConvertResult result = like ? UpdatePicture(ctx->source, picture, encoding, &bytes, &failure)
                                : EncodePicture(picture, encoding, &bytes, &failure);
    if (result != ConvertResult::Ok) {
        return Fail(ctx, ErrorOf(result), failure.reason.empty() ? std::string() : failure.reason);
    }
    return HandBack(ctx, bytes, source, sourceSize);
}

// The image given for the sidecar's name `utf8`: the one of that name, or,
// for a name the sidecar could not give as text, the one image whose name
// ends as it does from its last "_cut". Null when none is.
const g00kit_cut_image* ImageNamed(const g00kit_cut_image* images, std::size_t count, const std::string& utf8) {
    // An exact name wins over the looser match below, wherever it stands in the list. If two
    // images share the name, the first is taken.
    for (std::size_t i = 0; i < count; ++i) {
        if (images[i].name != nullptr && utf8 == images[i].name) return &images[i];
    }
    const std::size_t cut = utf8.rfind("_cut");
    // Without a replacement character the name was readable, so failing to find it is final. The
    // test for "_cut" must come before substr, which throws when given npos.
    if (utf8.find(kReplacementCharacter) == std::string::npos || cut == std::string::npos) return nullptr;
    const std::string tail = utf8.substr(cut);
    // The tail is all there is to match by, so it must be readable itself. A name with U+FFFD
    // before "_cut03.png" can match "a_cut03.png"; one with U+FFFD after "_cut" matches nothing.
    if (tail.find(kReplacementCharacter) != std::string::npos) return nullptr;
    const g00kit_cut_image* found = nullptr;
    for (std::size_t i = 0; i < count; ++i) {
        if (images[i].name == nullptr) continue;
        const std::string name = images[i].name;
        // The length is compared first because the subtraction would wrap for a name shorter than
        // the tail, and compare would throw on such a position.
        if (name.size() < tail.size() || name.compare(name.size() - tail.size(), tail.size(), tail) != 0) continue;
        if (found != nullptr) return nullptr;  // two could be meant
        found = &images[i];
    }
    return found;
}

// Parses the sidecar into a record and a set, then lets EncodeCutSet fetch each cut image through
// the read callback below, which finds it among the caller's images and decodes it.
int EncodeCutsSet(g00kit_ctx* ctx, const void* sidecar, std::size_t sidecarSize, const g00kit_cut_image* images,
                  std::size_t count, const g00kit_encode_options* options, const void** source, std::size_t* sourceSize,
                  std::size_t* blocksAdded) {
    // This call takes no format or flags, so it passes constants that satisfy the shared check.
    int error = StartWriting(ctx, G00KIT_FMT_BGRA8, 0, 0, source, sourceSize);
    if (error != G00KIT_OK) return error;
    if (blocksAdded != nullptr) *blocksAdded = 0;
    if (sidecar == nullptr && sidecarSize != 0) return Fail(ctx, G00KIT_EINVAL, "no sidecar");
    if (images == nullptr && count != 0) return Fail(ctx, G00KIT_EINVAL, "no images");
    // Every image is checked, even one the sidecar does not name. A null pointer with size 0
    // passes here as an empty file.
    for (std::size_t i = 0; i < count; ++i) {
        if (images[i].data == nullptr && images[i].size != 0) {
            return Fail(ctx, G00KIT_EINVAL, "image " + std::to_string(i) + " has no bytes");
        }
    }
    EncodeOptions encoding;
    if (options != nullptr) {
        // The type is only checked, not copied into the encoding options, and neither is lossy:
        // parse and retile are the two that count for a cut set.
        if (options->type != G00KIT_TYPE_AUTO && options->type != G00KIT_TYPE_COMPOSITE) {
            return Fail(ctx, G00KIT_EUNSUPPORTED, "a cut sidecar describes a composite source (type 2)");
        }
        if (options->parse != G00KIT_PARSE_OPTIMAL && options->parse != G00KIT_PARSE_FAST) {
            return Fail(ctx, G00KIT_EINVAL, "unknown parse " + std::to_string(options->parse));
        }
        if (options->parse == G00KIT_PARSE_FAST) encoding.parse = LzParse::Greedy;
        encoding.retile = options->retile != 0;
    }
    EncodeFailure failure;
    CompositeRecord record;
    CutsSidecar set;
    std::string_view text(static_cast<const char*>(sidecar), sidecarSize);
    if (ReadSidecarText(text, &record, &set, &failure) != ConvertResult::Ok)
        return Fail(ctx, ErrorOf(failure.result), failure.reason);
    // The callback can answer only with a ConvertResult, which cannot tell an image the caller
    // left out from one that is unsupported. This flag carries the difference out, so that the
    // former ends as G00KIT_EINVAL.
    bool missing = false;
    auto read = [&](const std::string& utf8, ByteView* file, Picture* cut, EncodeFailure* refusal) -> ConvertResult {
        const g00kit_cut_image* image = ImageNamed(images, count, utf8);
        if (image == nullptr) {
            missing = true;
            return Refuse(refusal, ConvertResult::Unsupported,
                          "cut image " + ShownName(utf8) + " is not among the images given");
        }
        *file = ByteView{static_cast<const std::uint8_t*>(image->data), image->size};
        if (ReadImage(*file, cut, refusal) != ConvertResult::Ok) {
            // The new text is built apart because it still reads the old reason, which it then
            // replaces. An image refused without a reason gets the error code's general text.
            std::string reason = "cut image " + ShownName(utf8) + ": ";
            reason +=
                refusal->reason.empty() ? std::string(g00kit_strerror(ErrorOf(refusal->result))) : refusal->reason;
            refusal->reason = std::move(reason);
            return refusal->result;
        }
        return ConvertResult::Ok;
    };
    Bytes bytes;
    EncodeChoice choice;
    // The original is optional: without a source buffer an empty view goes in its place, and the
    // comparison below is skipped.
    if (EncodeCutSet(record, set, read, encoding, &bytes, &failure, &choice,
                     ctx->hasSource ? ctx->source : ByteView{}) != ConvertResult::Ok) {
        return Fail(ctx, missing ? G00KIT_EINVAL : ErrorOf(failure.result), failure.reason);
    }
    // With the original, an unchanged set gives its bytes back, as update
    // mode does.
    if (ctx->hasSource && SameUnpackedSource(ByteView{bytes.data(), bytes.size()}, ctx->source)) {
        // The original is copied, so the caller receives a block of the context's as from every
        // writing call, not a pointer into the borrowed source buffer.
        bytes.assign(ctx->source.data, ctx->source.data + ctx->source.size);
    }
    if (blocksAdded != nullptr) *blocksAdded = choice.blocksAdded;
    return HandBack(ctx, bytes, source, sourceSize);
}

}  // namespace

extern "C" {

// A null context has nowhere to keep a reason, so the bare code is returned. All other work stays
// inside Guarded: the vectors and strings it builds can throw, and an exception must not cross
// into a C caller.
int g00kit_encode_png(g00kit_ctx* ctx, const void* pixels, std::uint32_t width, std::uint32_t height, int fmt,
                      int flags, int profile, const void** png, std::size_t* png_size) {
    if (ctx == nullptr) return G00KIT_EINVAL;
    return Guarded(ctx,
                   [&]() -> int { return EncodePng(ctx, pixels, width, height, fmt, flags, profile, png, png_size); });
}

int g00kit_encode(g00kit_ctx* ctx, const void* pixels, std::uint32_t width, std::uint32_t height, int fmt, int flags,
                  const g00kit_encode_options* options, const void** source, std::size_t* source_size) {
    if (ctx == nullptr) return G00KIT_EINVAL;
    return Guarded(
        ctx, [&] { return EncodeSource(ctx, false, pixels, width, height, fmt, flags, options, source, source_size); });
}

int g00kit_encode_like(g00kit_ctx* ctx, const void* pixels, std::uint32_t width, std::uint32_t height, int fmt,
                       int flags, const g00kit_encode_options* options, const void** source, std::size_t* source_size) {
    if (ctx == nullptr) return G00KIT_EINVAL;
    return Guarded(
        ctx, [&] { return EncodeSource(ctx, true, pixels, width, height, fmt, flags, options, source, source_size); });
}

int g00kit_encode_cuts(g00kit_ctx* ctx, const void* sidecar, std::size_t sidecar_size, const g00kit_cut_image* images,
                       std::size_t count, const g00kit_encode_options* options, const void** source,
                       std::size_t* source_size, std::size_t* blocks_added) {
    if (ctx == nullptr) return G00KIT_EINVAL;
    return Guarded(ctx, [&] {
        return EncodeCutsSet(ctx, sidecar, sidecar_size, images, count, options, source, source_size, blocks_added);
    });
}

}  // extern "C"
