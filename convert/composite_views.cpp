#include "convert/composite_views.h"

#include <cstdio>
#include <new>

#include "convert/source_file.h"
#include "core/code_page.h"
#include "core/decoded_image.h"
#include "core/heap_block.h"
#include "core/path.h"
#include "core/size_math.h"
#include "decode/composite_cuts.h"
#include "decode/composite_layout.h"
#include "decode/cut_set.h"
#include "decode/cuts_sidecar.h"
#include "decode/lz.h"
#include "output/output_file.h"
#include "output/output_image.h"
#include "output/png_chunks.h"
#include "platform/win32.h"

namespace {

// `outputFolder` + the source's file name with its extension replaced by
// `suffix` and the extension of `mode` (or `extension` when given).
bool OutputName(char* out, const char* name, const char* outputFolder, OutputMode mode, const std::string& suffix,
                const char* extension = nullptr) {
    if (!FormOutputPath(out, name, outputFolder, mode)) return false;
    std::string ext = suffix + (extension != nullptr ? extension : IsPngMode(mode) ? ".png" : ".bmp");
    return ReplaceExtension(out, MAX_PATH, ext.c_str());
}

// The file name behind the last separator.
const char* FileNameOf(const char* path) {
    int last = FindLastChar(path, kPathSeparator);
    return path + last + 1;
}

// A cut or canvas picture of width × height, every pixel 0 (transparent
// black). False when its memory cannot be had.
bool TakePicture(std::uint32_t width, std::uint32_t height, DecodedImage* picture) {
    *picture = DecodedImage{};
    if (!TakeImageHeader(picture)) return false;
    FillImageHeader(picture->Header(), width, height);
    return TakeImagePixels(picture, std::size_t{width} * height * 4, HEAP_ZERO_MEMORY);
}

bool AlphaAllZero(const std::uint8_t* pixels, std::size_t count) {
    std::uint8_t any = 0;
    for (std::size_t k = 0; k < count; ++k) any |= pixels[k * 4 + 3];
    return any == 0;
}

struct Run {
    ByteView source;
    ByteView data;
    const CompositeRecord* record;
    const char* name;
    const char* outputFolder;
    OutputMode mode;
    ProgressCallback callback;
    CallbackContext* context;
    FailureReason* reason;
};

ConvertResult Write(const Run& run, const DecodedImage& picture, const char* path) {
    run.callback(path, 0, 0, run.context);
    return OutputImage(picture.Header(), picture.Pixels(), path, run.mode, run.callback, run.context, nullptr,
                       run.reason);
}

// A name as the sidecar's UTF-8 JSON holds it: converted from the code page
// (a no-op on POSIX, where names are UTF-8 already); a name that is not text
// there keeps its bytes, which the JSON shows as U+FFFD.
std::string SidecarName(const std::string& name) {
    std::string utf8;
    return ToUtf8(name, &utf8) ? utf8 : name;
}

// The old sidecar of the set, when there is one, is removed before any
// image is written, and the new one takes its name only once every image is
// written: a run that stops midway (a full disk, a failed write, Ctrl-C)
// never leaves a sidecar beside images it does not describe. The sidecar's
// temporary file is opened first, so that a name that cannot take it (a
// folder there, a path too long) stops the run before it writes anything.
// Each PNG image carries the set's identity, and the sidecar records the
// size and CRC-32 of every image as written (decode/cut_set.h).
ConvertResult WriteCuts(const Run& run, const std::vector<std::string>& warnings) {
    const CompositeRecord& record = *run.record;
    CutsSidecar sidecar;
    sidecar.source = SidecarName(FileNameOf(run.name));
    sidecar.set = CutSetIdentity(run.source);
    sidecar.warnings = warnings;
    sidecar.images.resize(record.parts.size());
    char sidecarPath[MAX_PATH];
    if (!OutputName(sidecarPath, run.name, run.outputFolder, run.mode, "", ".cuts.json"))
        return ConvertResult::InternalError;
    // Its temporary file goes on every way out but the commit.
    OutputFile sidecarFile;
    if (!OpenOutputFile(sidecarPath, &sidecarFile, run.reason)) return ConvertResult::WriteFailed;
    if (!DeleteFileA(sidecarPath) && GetLastError() != ERROR_FILE_NOT_FOUND && GetLastError() != ERROR_PATH_NOT_FOUND) {
        NoteFailure(run.reason, GetLastError(), sidecarPath);
        return ConvertResult::WriteFailed;
    }
    const std::string chunk = PngTextChunk(kCutSetKeyword, sidecar.set);
    for (std::size_t entry = 0; entry < record.parts.size(); ++entry) {
        const PartRecord& part = record.parts[entry];
        if (!part.used || part.aliasOf != kNoAlias) continue;
        // A part with a zero side has no picture; its blocks' pixels, if it
        // has any, are kept in the sidecar.
        if (part.header.width == 0 || part.header.height == 0) continue;
        char path[MAX_PATH];
        if (!OutputName(path, run.name, run.outputFolder, run.mode, CutSuffix(static_cast<std::uint32_t>(entry)))) {
            return ConvertResult::InternalError;
        }
        DecodedImage cut;
        if (!TakePicture(part.header.width, part.header.height, &cut)) return ConvertResult::NoMemory;
        DrawCompositeCut(run.data, part, cut.Pixels());
        run.callback(path, 0, 0, run.context);
        WrittenFile written;
        ConvertResult result = OutputRecordedImage(cut.Header(), cut.Pixels(), path, run.mode, run.callback,
                                                   run.context, chunk, &written, run.reason);
        if (result != ConvertResult::Ok) return result;
        CutImage& image = sidecar.images[entry];
        image.file = SidecarName(FileNameOf(path));
        image.alphaAllZero = AlphaAllZero(cut.Pixels(), std::size_t{part.header.width} * part.header.height);
        image.recorded = true;
        image.size = written.size;
        image.crc = written.crc;
    }
    run.callback(sidecarPath, 0, 0, run.context);
    const std::string text = CutsSidecarJson(record, run.data, sidecar);
    if (!WriteOutputData(&sidecarFile, text.data(), text.size(), run.reason)) return ConvertResult::WriteFailed;
    return CommitOutputFile(&sidecarFile, run.reason) ? ConvertResult::Ok : ConvertResult::WriteFailed;
}

ConvertResult WriteCanvas(const Run& run, const CompositeViews& views, std::vector<std::string>* warnings) {
    const CompositeRecord& record = *run.record;
    if (!PixelCountFits(record.canvasWidth, record.canvasHeight)) return ConvertResult::Unsupported;
    std::vector<std::uint32_t> regions = views.regions;
    if (!views.regionsGiven) {
        regions.clear();
        for (std::uint32_t i = 0; i < record.regions.size(); ++i) regions.push_back(i);
    }
    DecodedImage canvas;
    if (!TakePicture(record.canvasWidth, record.canvasHeight, &canvas)) return ConvertResult::NoMemory;
    for (std::uint32_t region : regions) {
        if (region >= record.regions.size()) {
            warnings->push_back("region " + std::to_string(region) + ": not in the source (it has " +
                                std::to_string(record.regions.size()) + "), not drawn");
            continue;
        }
        std::int32_t shown = ShownPart(record, region);
        if (shown < 0) continue;  // an empty or missing part draws nothing
        const PartRecord& part = record.parts[static_cast<std::size_t>(shown)];
        if (part.header.width == 0 || part.header.height == 0) continue;
        DecodedImage cut;
        if (!TakePicture(part.header.width, part.header.height, &cut)) return ConvertResult::NoMemory;
        DrawCompositeCut(run.data, part, cut.Pixels());
        const RegionEntry& r = record.regions[region];
        DrawCutOver(canvas.Pixels(), record.canvasWidth, record.canvasHeight, cut.Pixels(), part.header.width,
                    part.header.height, r.x1, r.y1);
    }
    char path[MAX_PATH];
    if (!OutputName(path, run.name, run.outputFolder, run.mode, CanvasSuffix(views)))
        return ConvertResult::InternalError;
    return Write(run, canvas, path);
}

ConvertResult ConvertUnpacked(const Run& base, const CompositeViews& views, std::vector<std::string>* warnings) {
    CompositeRecord record;
    ConvertResult result = ReadCompositeRecord(base.source, base.data, &record);
    if (result != ConvertResult::Ok) return result;
    Run run = base;
    run.record = &record;
    *warnings = CompositeWarnings(record);
    if (views.cuts) {
        result = WriteCuts(run, *warnings);
        if (result != ConvertResult::Ok) return result;
    }
    if (views.canvas) result = WriteCanvas(run, views, warnings);
    return result;
}

}  // namespace

std::vector<std::string> CompositeViewPaths(const char* name, const char* outputFolder, OutputMode mode,
                                            const CompositeViews& views) {
    std::vector<std::string> paths;
    char path[MAX_PATH];
    if (views.cuts && OutputName(path, name, outputFolder, mode, "", ".cuts.json")) paths.emplace_back(path);
    if (views.canvas && OutputName(path, name, outputFolder, mode, CanvasSuffix(views))) paths.emplace_back(path);
    return paths;
}

std::string CutSuffix(std::uint32_t entry) {
    char text[24];
    std::snprintf(text, sizeof text, "_cut%03u", static_cast<unsigned>(entry));
    return text;
}

std::string CanvasSuffix(const CompositeViews& views) {
    if (!views.regionsGiven) return "";
    std::string suffix = "_canvas";
    for (std::size_t k = 0; k < views.regions.size(); ++k) {
        char text[16];
        std::snprintf(text, sizeof text, "%s%03u", k == 0 ? "" : "+", static_cast<unsigned>(views.regions[k]));
        suffix += text;
    }
    return suffix;
}

ConvertResult ConvertCompositeViewsOf(ByteView source, const char* name, const char* outputFolder, OutputMode mode,
                                      const CompositeViews& views, ProgressCallback callback, CallbackContext* context,
                                      std::vector<std::string>* warnings, FailureReason* reason) {
    warnings->clear();
    std::uint32_t regionCount = 0;
    StreamHeader stream{};
    ConvertResult result = CheckCompositeStream(source, &regionCount, &stream);
    if (result != ConvertResult::Ok) return result;
    HeapBlock unpacked(stream.unpackedSize);
    if (unpacked.Get() == nullptr) return ConvertResult::NoMemory;
    result = UnpackByteLz(stream.stream, unpacked.Get(), stream.unpackedSize, stream.unpackedSize, callback, context);
    if (result != ConvertResult::Ok) return result;
    Run run{source, ByteView{unpacked.Get(), stream.unpackedSize}, nullptr, name, outputFolder, mode, callback, context,
            reason};
    try {
        return ConvertUnpacked(run, views, warnings);
    } catch (const std::bad_alloc&) {
        return ConvertResult::NoMemory;
    } catch (...) {
        return ConvertResult::InternalError;
    }
}

namespace {

// The open source read whole from where it stands, then converted.
ConvertResult ReadAndConvert(HANDLE file, const char* path, const char* outputFolder, OutputMode mode,
                             const CompositeViews& views, ProgressCallback callback, CallbackContext* context,
                             std::vector<std::string>* warnings, FailureReason* reason) {
    WholeSource source;
    ConvertResult result = ReadWholeSource(file, &source, reason);
    if (result != ConvertResult::Ok) return result;
    return ConvertCompositeViewsOf(source.View(), path, outputFolder, mode, views, callback, context, warnings, reason);
}

}  // namespace

ConvertResult ConvertCompositeViews(const char* path, const char* outputFolder, OutputMode mode,
                                    const CompositeViews& views, ProgressCallback callback, CallbackContext* context,
                                    std::vector<std::string>* warnings, FailureReason* reason) {
    warnings->clear();
    // Read as ConvertEntry reads it; the file stays open until the
    // conversion has returned, as there.
    HeldFile file(OpenSourceFile(path, reason));
    if (file.Get() == INVALID_HANDLE_VALUE) return ConvertResult::ReadFailed;
    return ReadAndConvert(file.Get(), path, outputFolder, mode, views, callback, context, warnings, reason);
}

ConvertResult ConvertOpenCompositeViews(HANDLE file, const char* path, const char* outputFolder, OutputMode mode,
                                        const CompositeViews& views, ProgressCallback callback,
                                        CallbackContext* context, std::vector<std::string>* warnings,
                                        FailureReason* reason) {
    warnings->clear();
    if (!RewindSourceFile(file, path, reason)) return ConvertResult::ReadFailed;
    return ReadAndConvert(file, path, outputFolder, mode, views, callback, context, warnings, reason);
}
