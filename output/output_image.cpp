#include "output/output_image.h"

#include <algorithm>
#include <cstring>

#include "core/path.h"
#include "output/bmp_writer.h"
#include "output/png_chunks.h"
#include "output/png_profiles.h"
#include "output/png_writer.h"

namespace {

// The output stage's PNG path for `outputPath` (ending in ".png") into
// `path`, announced through the callback. False, noted in `reason`, when the
// picture cannot be a PNG file.
bool PngPath(const BITMAPINFOHEADER* header, const char* outputPath, ProgressCallback callback,
             CallbackContext* context, char (&path)[MAX_PATH], FailureReason* reason) {
    // The output stage names the file itself and shows the name again;
    // ConvertEntry already ended it in ".png", so the copy is the same.
    if (outputPath == nullptr || std::strlen(outputPath) >= sizeof path) return false;
    std::memcpy(path, outputPath, std::strlen(outputPath) + 1);
    if (!ReplaceExtension(path, sizeof path, ".png")) return false;
    if (callback != nullptr) callback(path, 0, 0, context);
    // A composite without parts has a picture of no pixels, which a PNG
    // file cannot hold (a BMP file can).
    if (header->biWidth == 0 || header->biHeight == 0) {
        NoteFailure(reason, ERROR_SUCCESS, path,
                    "the picture has no pixels (a composite without parts has nothing to draw); "
                    "a BMP file can hold it");
        return false;
    }
    return true;
}

// A sink over an output file that puts a chunk of its own behind the
// signature and IHDR (the first 33 bytes every writer gives) and keeps the
// size and CRC-32 of what it wrote.
struct RecordingSink {
    OutputFile* file;
    const std::string* chunk;
    WrittenFile* written;
    bool chunkDone;
    FailureReason* reason;
};

constexpr std::uint64_t kPngHeadBytes = kPngSignatureSize + kPngChunkOverhead + 13;

bool Pass(RecordingSink* sink, const std::uint8_t* data, std::size_t size) {
    if (!WriteOutputData(sink->file, data, size, sink->reason)) return false;
    sink->written->size += size;
    sink->written->crc = Crc32Of(data, size, sink->written->crc);
    return true;
}

bool WriteRecorded(void* target, const std::uint8_t* data, std::size_t size) {
    auto* sink = static_cast<RecordingSink*>(target);
    if (!sink->chunkDone) {
        std::size_t head = static_cast<std::size_t>(std::min<std::uint64_t>(size, kPngHeadBytes - sink->written->size));
        if (!Pass(sink, data, head)) return false;
        data += head;
        size -= head;
        if (sink->written->size == kPngHeadBytes) {
            sink->chunkDone = true;
            if (!Pass(sink, reinterpret_cast<const std::uint8_t*>(sink->chunk->data()), sink->chunk->size())) {
                return false;
            }
        }
    }
    return size == 0 || Pass(sink, data, size);
}

}  // namespace

ConvertResult OutputImage(const BITMAPINFOHEADER* header, const std::uint8_t* pixels, const char* outputPath,
                          OutputMode mode, ProgressCallback callback, CallbackContext* context,
                          const SourcePalette* palette, FailureReason* reason) {
    bool written;
    switch (mode) {
        case OutputBmp:
            // ConvertEntry has already announced this path.
            written = WriteBmpFile(outputPath, header, pixels, nullptr, reason);
            break;
        case OutputPng:
        case OutputPngFast:
        case OutputPngSmall: {
            char path[MAX_PATH];
            if (!PngPath(header, outputPath, callback, context, path, reason)) return ConvertResult::WriteFailed;
            // The long compression calls the callback after every row, so a
            // stop request can end it: that is Cancelled, not a failure.
            PngProfile profile = PngProfile::Compat;
            PngProfileOf(mode, &profile);
            ConvertResult result =
                profile == PngProfile::Compat
                    ? WritePngImage(path, header, pixels, callback, context, reason)
                    : WritePngProfileImage(path, header, pixels, profile, callback, context, palette, reason);
            return result == ConvertResult::Ok || result == ConvertResult::Cancelled ? result
                                                                                     : ConvertResult::WriteFailed;
        }
        default: return ConvertResult::InternalError;
    }
    return written ? ConvertResult::Ok : ConvertResult::WriteFailed;
}

ConvertResult OutputRecordedImage(const BITMAPINFOHEADER* header, const std::uint8_t* pixels, const char* outputPath,
                                  OutputMode mode, ProgressCallback callback, CallbackContext* context,
                                  const std::string& pngChunk, WrittenFile* written, FailureReason* reason) {
    *written = WrittenFile{};
    PngProfile profile = PngProfile::Compat;
    if (!PngProfileOf(mode, &profile)) {
        if (mode != OutputBmp) return ConvertResult::InternalError;
        return WriteBmpFile(outputPath, header, pixels, written, reason) ? ConvertResult::Ok
                                                                         : ConvertResult::WriteFailed;
    }
    char path[MAX_PATH];
    if (!PngPath(header, outputPath, callback, context, path, reason)) return ConvertResult::WriteFailed;
    OutputFile file;
    if (!OpenOutputFile(path, &file, reason)) return ConvertResult::WriteFailed;
    RecordingSink recording{&file, &pngChunk, written, false, reason};
    PngSink sink{WriteRecorded, &recording};
    PngEncodeOptions options;
    // The library's own words come without a file (it writes to the sink):
    // they are noted here under the output's name. A failed write of the
    // sink was noted under it already, and stands.
    FailureReason encoding;
    ConvertResult result = profile == PngProfile::Compat
                               ? EncodePngImage(header, pixels, sink, callback, context, &encoding)
                               : EncodePngProfile(header, pixels, profile, sink, callback, context, options);
    if (result != ConvertResult::Ok) {
        if (result != ConvertResult::Cancelled) {
            const bool worded = encoding.noted && !encoding.detail.empty();
            NoteFailure(reason, encoding.noted ? encoding.error : ERROR_SUCCESS, path,
                        worded ? encoding.detail.c_str() : "PNG: the picture cannot be written");
        }
        return result == ConvertResult::Cancelled ? ConvertResult::Cancelled : ConvertResult::WriteFailed;
    }
    return CommitOutputFile(&file, reason) ? ConvertResult::Ok : ConvertResult::WriteFailed;
}
