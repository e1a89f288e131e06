#include "cli/thumbnail.h"

#include <cstdio>
#include <utility>

#include "cli/folder.h"
#include "cli/interrupt.h"
#include "cli/run_report.h"
#include "convert/source_file.h"
#include "convert/thumbnail.h"
#include "core/failure_reason.h"
#include "libg00kit/g00kit.h"

namespace {

// The interface's answer as the conversion's result, for the failure line.
ConvertResult ResultOf(int error) {
    switch (error) {
        case G00KIT_OK: return ConvertResult::Ok;
        case G00KIT_EDAMAGED: return ConvertResult::Corrupt;
        case G00KIT_EUNSUPPORTED: return ConvertResult::Unsupported;
        case G00KIT_ENOMEM: return ConvertResult::NoMemory;
        case G00KIT_ECANCELLED: return ConvertResult::Cancelled;
        default: return ConvertResult::InternalError;
    }
}

int StopWhenInterrupted(void* /*user*/, std::uint64_t /*done*/, std::uint64_t /*total*/) {
    return Interrupted() ? 1 : 0;
}

struct ContextHolder {
    g00kit_ctx* ctx = g00kit_ctx_new();
    ContextHolder() = default;
    ContextHolder(const ContextHolder&) = delete;
    ContextHolder& operator=(const ContextHolder&) = delete;
    ~ContextHolder() { g00kit_ctx_free(ctx); }
};

// The picture through the C interface, as the PNG file of `convert` holds
// its rows: top row first, red first, the alpha rule applied.
ConvertResult DecodeThroughInterface(const WholeSource& source, std::vector<std::uint8_t>* rgba, std::uint32_t* width,
                                     std::uint32_t* height) {
    ContextHolder holder;
    g00kit_ctx* ctx = holder.ctx;
    if (ctx == nullptr) return ConvertResult::NoMemory;
    // As large as `convert` takes: no limit of the interface's own.
    int error = g00kit_set_limits(ctx, 0, 0, SIZE_MAX);
    if (error == G00KIT_OK) error = g00kit_set_progress(ctx, StopWhenInterrupted, nullptr);
    if (error == G00KIT_OK) error = g00kit_set_buffer(ctx, source.block.Get(), source.size);
    g00kit_info info{};
    if (error == G00KIT_OK) error = g00kit_get_info(ctx, &info);
    std::size_t bytes = 0;
    if (error == G00KIT_OK) error = g00kit_decoded_size(ctx, G00KIT_FMT_RGBA8, &bytes);
    if (error == G00KIT_OK) {
        rgba->resize(bytes);
        error = g00kit_decode_image(ctx, rgba->data(), rgba->size(), G00KIT_FMT_RGBA8, G00KIT_DECODE_ALPHA_RULE);
    }
    *width = info.width;
    *height = info.height;
    return ResultOf(error);
}

ConvertResult WriteThumbnail(const CommandLine& line, FailureReason* reason) {
    const char* sourcePath = line.paths[0].c_str();
    // As for convert: a folder, pipe or device has no size to read whole.
    PathKind kind = KindOfPath(sourcePath);
    if (kind == PathKind::Folder) {
        NoteFailure(reason, ERROR_SUCCESS, sourcePath, "Is a folder");
        return ConvertResult::ReadFailed;
    }
    if (kind != PathKind::Missing && kind != PathKind::File) {
        NoteFailure(reason, ERROR_SUCCESS, sourcePath, "Is a pipe or device, not a file");
        return ConvertResult::ReadFailed;
    }
    // The source stays open until the thumbnail is written, so that an
    // output that is the source itself, by any of its names, is refused.
    WholeSource source;
    HeldFile held;
    ConvertResult result = ReadHeldSource(sourcePath, &source, &held, reason);
    if (result != ConvertResult::Ok) return result;

    std::vector<std::uint8_t> rgba;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    result = DecodeThroughInterface(source, &rgba, &width, &height);
    if (result != ConvertResult::Ok) return result;

    return WriteThumbnailPng(line.paths[1].c_str(), std::move(rgba), width, height, line.thumbnailSize, reason);
}

}  // namespace

int RunThumbnail(const CommandLine& line) {
    WatchInterrupt();
    FailureReason reason;
    ConvertResult result = ConvertResult::Ok;
    try {
        result = WriteThumbnail(line, &reason);
    } catch (const std::bad_alloc&) {
        result = ConvertResult::NoMemory;
    }
    StopWatchingInterrupt();
    if (Interrupted()) return InterruptedStatus();
    if (result != ConvertResult::Ok) {
        // As convert reports it: the output's path and the system's reason
        // behind a failed write.
        const std::string cause = FailureCause(reason, line.paths[0]);
        std::fprintf(stderr, "%s\n", FailureLine(line.paths[0], result, cause).c_str());
        return 1;
    }
    return 0;
}
