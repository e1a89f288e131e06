// The calls the page's script makes into the module. One module instance
// (the page's own, or one per worker) does one thing at a time, so the last
// call's outcome is kept here until the next call or web_release: the
// picture, the output bytes, the failure in the tool's own words, warnings
// and the size line of an update.
//
// Conversions go through the same road as `convert`: the source is a file
// in the module's memory (MEMFS), written there by the script, and the
// outputs land in a folder there under the names `convert` gives them, with
// the same bytes, for the script to read back.
#include <cstdint>
#include <string>
#include <vector>

#include "cli/composite_views.h"
#include "convert/image_list.h"
#include "core/bytes.h"
#include "core/convert_result.h"
#include "core/decoded_image.h"
#include "core/failure_reason.h"
#include "core/output_mode.h"
#include "core/progress.h"
#include "decode/decoders.h"
#include "encode/encode.h"
#include "encode/image_reader.h"
#include "encode/picture.h"
#include "platform/win32.h"

namespace {

struct LastOutcome {
    std::string message;                // the failure, as the command line words it; empty after Ok
    std::string warnings;               // one line each
    std::string note;                   // the size line of an update
    std::vector<std::uint8_t> picture;  // RGBA, top row first, alpha as stored
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    int type = -1;
    Bytes output;
};

LastOutcome last;

// The page stops a run by ending its worker, so nothing asks to stop here.
int KeepGoing(const char* /*text*/, int /*position*/, int /*total*/, CallbackContext* /*context*/) { return 0; }

// What the system or a library said behind the failure, as the command line
// appends it.
std::string FailureCause(const FailureReason& reason) {
    std::string text = reason.detail;
    if (text.empty() && reason.error != ERROR_SUCCESS) {
        char system[256];
        DWORD length = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, reason.error,
                                      0, system, sizeof system, nullptr);
        while (length > 0 && (system[length - 1] == '\n' || system[length - 1] == '\r' || system[length - 1] == ' ')) {
            --length;
        }
        text.assign(system, length);
    }
    return text;
}

// "the data is damaged (Corrupt)", with the reason in place of the message
// and the cause behind it, as the command line's failure line has them.
int Finish(ConvertResult result, const std::string& reason = "", const std::string& cause = "") {
    if (result == Ok) return Ok;
    const ResultMessage& message = MessageFor(result);
    last.message = (reason.empty() ? std::string(message.meaning) : reason) + " (" + message.name + ")";
    if (!cause.empty()) last.message += ": " + cause;
    return static_cast<int>(result);
}

void Forget() { last = LastOutcome{}; }

}  // namespace

extern "C" {

// Decodes a source in memory: its picture (a composite's stacked picture)
// as top-down RGBA with the alpha it stores.
int web_decode(const std::uint8_t* data, std::size_t size) {
    Forget();
    ClearFailureReason();
    CallbackContext context{};
    DecodedImage image;
    ConvertResult result = DecodeSourceImage(ByteView{data, size}, KeepGoing, &context, &image);
    if (result != Ok) return Finish(result, "", FailureCause(CurrentFailureReason()));
    std::uint32_t width = image.Width();
    std::uint32_t height = image.Height();
    std::size_t rowBytes = std::size_t{width} * 4;
    try {
        last.picture.resize(rowBytes * height);
    } catch (const std::bad_alloc&) {
        return Finish(NoMemory);
    }
    // The decoded image is bottom-up blue, green, red, alpha.
    for (std::uint32_t y = 0; y < height; ++y) {
        const std::uint8_t* from = image.Pixels() + (std::size_t{height} - 1 - y) * rowBytes;
        std::uint8_t* to = last.picture.data() + std::size_t{y} * rowBytes;
        for (std::size_t x = 0; x < rowBytes; x += 4) {
            to[x] = from[x + 2];
            to[x + 1] = from[x + 1];
            to[x + 2] = from[x];
            to[x + 3] = from[x + 3];
        }
    }
    last.width = width;
    last.height = height;
    last.type = data[0];
    return Ok;
}

std::uint8_t* web_picture() { return last.picture.data(); }
std::uint32_t web_width() { return last.width; }
std::uint32_t web_height() { return last.height; }
int web_type() { return last.type; }
const char* web_message() { return last.message.c_str(); }
const char* web_warnings() { return last.warnings.c_str(); }
const char* web_note() { return last.note.c_str(); }
const std::uint8_t* web_output() { return last.output.data(); }
std::size_t web_output_size() { return last.output.size(); }
void web_release() { Forget(); }

// Converts the source file `path` into `folder` (ending in "/") as
// `convert` does in `mode` (an OutputMode). `view` 1 makes a composite's
// cuts and their sidecar (--cuts), 2 its canvas (--canvas) with the
// `regionCount` regions of `regions` or, when there are none, every region;
// other sources convert as usual with either.
int web_convert(const char* path, const char* folder, std::uint32_t mode, int view, const std::uint32_t* regions,
                std::uint32_t regionCount) {
    Forget();
    ClearFailureReason();
    CallbackContext context{};
    ImageList list;
    ConvertResult result = list.Probe(path);
    if (result == Ok && view != 0 && list.entries[0].type == 2) {
        CompositeViews views;
        views.cuts = view == 1;
        views.canvas = view == 2;
        views.regionsGiven = regionCount > 0;
        if (regions != nullptr) views.regions.assign(regions, regions + regionCount);
        std::vector<std::string> warnings;
        result =
            ConvertCompositeViews(path, folder, static_cast<OutputMode>(mode), views, KeepGoing, &context, &warnings);
        for (const std::string& warning : warnings) last.warnings += warning + "\n";
    } else if (result == Ok) {
        result = list.ConvertEntry(path, 0, folder, static_cast<OutputMode>(mode), KeepGoing, &context);
    }
    return Finish(result, "", FailureCause(CurrentFailureReason()));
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
    if (ReadImage(ByteView{image, imageSize}, &picture, &failure) != Ok) {
        return Finish(failure.result, failure.reason);
    }
    EncodeOptions options;
    options.parse = fast != 0 ? LzParse::Greedy : LzParse::Optimal;
    if (originalSize == 0) {
        if (EncodePicture(picture, options, &last.output, &failure) != Ok) {
            return Finish(failure.result, failure.reason);
        }
        return Ok;
    }
    if (UpdatePicture(ByteView{original, originalSize}, picture, options, &last.output, &failure) != Ok) {
        last.output.clear();
        return Finish(failure.result, failure.reason);
    }
    last.note = std::to_string(last.output.size()) + " bytes, the original " + std::to_string(originalSize);
    return Ok;
}

}  // extern "C"
