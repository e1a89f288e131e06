// The calls the page's script makes into the module. One module instance
// (the page's own, or one per worker) does one thing at a time, so the last
// call's outcome is kept here until the next call or web_release: the
// picture, the output bytes, the failure in the tool's own words, warnings
// and the size line of an update.
//
// Pictures, PNG files in memory and the way back go through the C interface
// (g00kit.h). Whole conversions go through the same road as `convert`: the
// source is a file in the module's memory (MEMFS), written there by the
// script, and the outputs land in a folder there under the names `convert`
// gives them (cuts, their sidecar, the canvas), with the same bytes, for the
// script to read back.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "convert/composite_views.h"
#include "convert/image_list.h"
#include "core/bytes.h"
#include "core/convert_result.h"
#include "core/failure_reason.h"
#include "core/output_mode.h"
#include "core/progress.h"
#include "encode/encode.h"
#include "encode/image_reader.h"
#include "encode/picture.h"
#include "libg00kit/g00kit.h"

namespace {

struct LastOutcome {
    std::string message;   // the failure, as the command line words it; empty after Ok
    std::string warnings;  // one line each
    std::string note;      // the size line of an update
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    int type = -1;
    Bytes output;
    // The output's bytes: `output`'s, or those of the shared context's last
    // writing call (valid until its next one).
    const std::uint8_t* outputData = nullptr;
    std::size_t outputSize = 0;
};

// A block of the module's memory that a call after another reuses: pictures
// and sources of the size a page meets are taken once, not for each call.
struct Reused {
    std::uint8_t* data = nullptr;
    std::size_t size = 0;
};

// At most this much stays taken between calls; a larger block goes back at
// web_release, so that one large source does not keep a worker's memory.
constexpr std::size_t kKeptBetweenCalls = std::size_t{16} << 20;

// `bytes` bytes of `block`, its old contents dropped; null when they cannot
// be had (the page's build has no exceptions to throw).
std::uint8_t* Reuse(Reused* block, std::size_t bytes) {
    if (bytes <= block->size && block->data != nullptr) return block->data;
    std::free(block->data);
    block->data = static_cast<std::uint8_t*>(std::malloc(bytes == 0 ? 1 : bytes));
    block->size = block->data != nullptr ? bytes : 0;
    return block->data;
}

void Shrink(Reused* block) {
    if (block->size <= kKeptBetweenCalls) return;
    std::free(block->data);
    *block = Reused{};
}

Reused decoded;  // RGBA of web_decode, top row first, alpha as stored
Reused input;    // the source the script puts in for web_decode and web_png

LastOutcome last;

// The page stops a run by ending its worker, so nothing asks to stop here.
int KeepGoing(const char* /*text*/, int /*position*/, int /*total*/, CallbackContext* /*context*/) { return 0; }

// "the data is damaged (Corrupt)", with the reason in place of the message
// and the cause behind it, as the command line's failure line has them.
int Finish(ConvertResult result, const std::string& reason = "", const std::string& cause = "") {
    if (result == ConvertResult::Ok) return static_cast<int>(ConvertResult::Ok);
    const ResultMessage& message = MessageFor(result);
    last.message = (reason.empty() ? std::string(message.meaning) : reason) + " (" + message.name + ")";
    if (!cause.empty()) last.message += ": " + cause;
    return static_cast<int>(result);
}

void Forget() { last = LastOutcome{}; }

// What a page may give one call to work in: a tab's memory is bounded, and a
// source that would need more is refused with a reason before it takes it.
constexpr std::size_t kPageWorkingBytes = std::size_t{768} << 20;

// One context of the C interface for one call.
struct Context {
    g00kit_ctx* ctx = g00kit_ctx_new();
    Context() = default;
    Context(const Context&) = delete;
    Context& operator=(const Context&) = delete;
    ~Context() { g00kit_ctx_free(ctx); }
};

// The context that decodes and writes PNG files, kept from call to call: a
// new source only replaces its buffer. Null when it cannot be had.
g00kit_ctx* SharedContext() {
    static g00kit_ctx* shared = nullptr;
    if (shared == nullptr) {
        shared = g00kit_ctx_new();
        if (shared != nullptr && g00kit_set_limits(shared, 0, 0, kPageWorkingBytes) != G00KIT_OK) {
            g00kit_ctx_free(shared);
            shared = nullptr;
        }
    }
    return shared;
}

// Sizes a buffer without letting a failed allocation end the module (the
// page's build has no exceptions to throw).
bool Take(std::vector<std::uint8_t>* buffer, std::size_t bytes) {
    if (bytes > buffer->max_size()) return false;
    auto* probe = static_cast<std::uint8_t*>(std::malloc(bytes == 0 ? 1 : bytes));
    if (probe == nullptr) return false;
    std::free(probe);
    buffer->resize(bytes);
    return true;
}

// A copy of the `size` bytes at `bytes` (a context's, which goes with it)
// as the output; false when there is no memory for it.
bool Output(const void* bytes, std::size_t size) {
    if (!Take(&last.output, size)) return false;
    const auto* from = static_cast<const std::uint8_t*>(bytes);
    std::copy(from, from + size, last.output.begin());
    last.outputData = last.output.data();
    last.outputSize = last.output.size();
    return true;
}

// The interface's code as the conversion's result.
ConvertResult ResultOf(int error) {
    switch (error) {
        case G00KIT_OK: return ConvertResult::Ok;
        case G00KIT_EDAMAGED: return ConvertResult::Corrupt;
        case G00KIT_EUNSUPPORTED: return ConvertResult::Unsupported;
        case G00KIT_ENOMEM:
        case G00KIT_ELIMITS: return ConvertResult::NoMemory;
        case G00KIT_ECANCELLED: return ConvertResult::Cancelled;
        default: return ConvertResult::InternalError;
    }
}

// A failure of the interface in the command line's words: a damaged or
// unsupported source as `convert` says it; a source beyond what the page
// may take, and everything the way back refuses, with the interface's
// reason.
int Refuse(g00kit_ctx* ctx, int error) {
    ConvertResult result = ResultOf(error);
    std::string reason = ctx != nullptr ? g00kit_last_error(ctx) : "";
    if (error == G00KIT_EDAMAGED || error == G00KIT_EUNSUPPORTED) return Finish(result);
    if (error == G00KIT_ELIMITS)
        return Finish(result, "the picture needs more memory than the page may take: " + reason);
    return Finish(result, reason);
}

}  // namespace

extern "C" {

// `size` bytes of the module's memory for the source of the next
// web_decode or web_png, kept for the calls after it; null when they cannot
// be had.
std::uint8_t* web_input(std::size_t size) { return Reuse(&input, size); }

// Decodes a source in memory: its picture (a composite's stacked picture)
// as top-down RGBA with the alpha it stores.
int web_decode(const std::uint8_t* data, std::size_t size) {
    Forget();
    g00kit_ctx* ctx = SharedContext();
    if (ctx == nullptr) return Finish(ConvertResult::NoMemory);
    g00kit_info info{};
    int error = g00kit_set_buffer(ctx, data, size);
    if (error == G00KIT_OK) error = g00kit_get_info(ctx, &info);
    std::size_t bytes = 0;
    if (error == G00KIT_OK) error = g00kit_decoded_size(ctx, G00KIT_FMT_RGBA8, &bytes);
    if (error == G00KIT_OK && Reuse(&decoded, bytes) == nullptr) return Finish(ConvertResult::NoMemory);
    if (error == G00KIT_OK) error = g00kit_decode_image(ctx, decoded.data, bytes, G00KIT_FMT_RGBA8, 0);
    if (error != G00KIT_OK) return Refuse(ctx, error);
    last.width = info.width;
    last.height = info.height;
    last.type = info.type;
    return static_cast<int>(ConvertResult::Ok);
}

// The PNG file `convert --png` writes with `profile` (g00kit_png_profile),
// into the output: the source's own palette order in an indexed picture of
// the small profile, as convert keeps it.
int web_png(const std::uint8_t* data, std::size_t size, int profile) {
    int result = web_decode(data, size);
    if (result != static_cast<int>(ConvertResult::Ok)) return result;
    g00kit_ctx* ctx = SharedContext();
    const void* png = nullptr;
    std::size_t pngSize = 0;
    int error = g00kit_encode_png(ctx, decoded.data, last.width, last.height, G00KIT_FMT_RGBA8,
                                  G00KIT_PNG_SOURCE_PALETTE, profile, &png, &pngSize);
    if (error != G00KIT_OK) return Refuse(ctx, error);
    last.outputData = static_cast<const std::uint8_t*>(png);
    last.outputSize = pngSize;
    return static_cast<int>(ConvertResult::Ok);
}

std::uint8_t* web_picture() { return decoded.data; }
std::uint32_t web_width() { return last.width; }
std::uint32_t web_height() { return last.height; }
int web_type() { return last.type; }
const char* web_message() { return last.message.c_str(); }
const char* web_warnings() { return last.warnings.c_str(); }
const char* web_note() { return last.note.c_str(); }
const std::uint8_t* web_output() { return last.outputData; }
std::size_t web_output_size() { return last.outputSize; }
void web_release() {
    Forget();
    Shrink(&decoded);
    Shrink(&input);
}

// Converts the source file `path` into `folder` (ending in "/") as
// `convert` does in `mode` (an OutputMode). `view` 1 makes a composite's
// cuts and their sidecar (--cuts), 2 its canvas (--canvas) with the
// `regionCount` regions of `regions` or, when there are none, every region;
// other sources convert as usual with either.
int web_convert(const char* path, const char* folder, std::uint32_t mode, int view, const std::uint32_t* regions,
                std::uint32_t regionCount) {
    Forget();
    FailureReason reason;
    CallbackContext context{};
    ImageList list;
    ConvertResult result = list.Probe(path, &reason);
    if (result == ConvertResult::Ok && view != 0 && list.entries[0].type == 2) {
        CompositeViews views;
        views.cuts = view == 1;
        views.canvas = view == 2;
        views.regionsGiven = regionCount > 0;
        if (regions != nullptr) views.regions.assign(regions, regions + regionCount);
        std::vector<std::string> warnings;
        result = ConvertCompositeViews(path, folder, static_cast<OutputMode>(mode), views, KeepGoing, &context,
                                       &warnings, &reason);
        for (const std::string& warning : warnings) last.warnings += warning + "\n";
    } else if (result == ConvertResult::Ok) {
        result = list.ConvertEntry(path, 0, folder, static_cast<OutputMode>(mode), KeepGoing, &context, &reason);
    }
    return Finish(result, "", FailureText(reason));
}

// The way back: an edited PNG or BMP `image` into a source like `original`
// (`encode --like`: its type, layout and every field kept, only the pixels
// new), or, with no original, a new source of the type the picture needs
// (`encode`). `fast` takes the greedy parse. The source is checked by
// decoding it again; on Ok it is the output, and an update's note gives
// its size beside the original's.
int web_encode(const std::uint8_t* original, std::size_t originalSize, const std::uint8_t* image, std::size_t imageSize,
               int fast) {
    Forget();
    EncodeFailure failure;
    Picture picture;
    if (ReadImage(ByteView{image, imageSize}, &picture, &failure) != ConvertResult::Ok) {
        return Finish(failure.result, failure.reason);
    }
    Context context;
    if (context.ctx == nullptr) return Finish(ConvertResult::NoMemory);
    g00kit_encode_options options{G00KIT_TYPE_AUTO, fast != 0 ? G00KIT_PARSE_FAST : G00KIT_PARSE_OPTIMAL, 0, 0};
    const void* source = nullptr;
    std::size_t sourceSize = 0;
    int error = G00KIT_OK;
    if (originalSize == 0) {
        error = g00kit_encode(context.ctx, picture.pixels.data(), picture.width, picture.height, G00KIT_FMT_BGRA8, 0,
                              &options, &source, &sourceSize);
    } else {
        error = g00kit_set_buffer(context.ctx, original, originalSize);
        if (error == G00KIT_OK) {
            error = g00kit_encode_like(context.ctx, picture.pixels.data(), picture.width, picture.height,
                                       G00KIT_FMT_BGRA8, 0, &options, &source, &sourceSize);
        }
    }
    if (error != G00KIT_OK) return Finish(ResultOf(error), g00kit_last_error(context.ctx));
    if (!Output(source, sourceSize)) return Finish(ConvertResult::NoMemory);
    if (originalSize != 0) {
        last.note = std::to_string(sourceSize) + " bytes, the original " + std::to_string(originalSize);
    }
    return static_cast<int>(ConvertResult::Ok);
}

// The way back for a cut set: the sidecar's text and its images (`count`
// records of the C interface, names in UTF-8) into the composite source
// `encode` makes of them, like `original` when one is given (`encode
// --like`). On Ok it is the output; an update's note gives its size beside
// the original's, and the blocks added for pixels past the original's.
int web_encode_cuts(const std::uint8_t* original, std::size_t originalSize, const std::uint8_t* sidecar,
                    std::size_t sidecarSize, const g00kit_cut_image* images, std::size_t count, int fast) {
    Forget();
    Context context;
    if (context.ctx == nullptr) return Finish(ConvertResult::NoMemory);
    g00kit_encode_options options{G00KIT_TYPE_AUTO, fast != 0 ? G00KIT_PARSE_FAST : G00KIT_PARSE_OPTIMAL, 0, 0};
    const void* source = nullptr;
    std::size_t sourceSize = 0;
    std::size_t added = 0;
    int error = originalSize != 0 ? g00kit_set_buffer(context.ctx, original, originalSize) : G00KIT_OK;
    if (error == G00KIT_OK) {
        error = g00kit_encode_cuts(context.ctx, sidecar, sidecarSize, images, count, &options, &source, &sourceSize,
                                   &added);
    }
    if (error != G00KIT_OK) return Finish(ResultOf(error), g00kit_last_error(context.ctx));
    if (!Output(source, sourceSize)) return Finish(ConvertResult::NoMemory);
    if (originalSize != 0) {
        last.note = std::to_string(sourceSize) + " bytes, the original " + std::to_string(originalSize);
        EncodeChoice choice;
        choice.blocksAdded = added;
        if (added > 0) last.note += "; " + ChoiceText(choice);
    }
    return static_cast<int>(ConvertResult::Ok);
}

}  // extern "C"
