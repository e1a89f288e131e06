// The fast and small PNG profiles' file: the encoding's bytes go into a
// temporary file that takes its name only once complete (output_file.h).
#include "output/png_profiles.h"

#include "output/output_file.h"

namespace {

// The sink over a safe output file: a failed or short write is noted in
// `reason` with the system's reason and the file's final name.
struct FileSink {
    OutputFile* file;
    FailureReason* reason;
};

bool WriteToFile(void* target, const std::uint8_t* data, std::size_t size) {
    auto* sink = static_cast<FileSink*>(target);
    return WriteOutputData(sink->file, data, size, sink->reason);
}

}  // namespace

ConvertResult WritePngProfileImage(const char* path, const BITMAPINFOHEADER* header, const std::uint8_t* pixels,
                                   PngProfile profile, ProgressCallback callback, CallbackContext* context,
                                   const SourcePalette* palette, FailureReason* reason) {
    if (path == nullptr || header == nullptr || pixels == nullptr) return ConvertResult::WriteFailed;
    OutputFile file;
    if (!OpenOutputFile(path, &file, reason)) return ConvertResult::WriteFailed;
    FileSink target{&file, reason};
    PngSink sink{WriteToFile, &target};
    PngEncodeOptions options;
    options.palette = palette;
    ConvertResult result = EncodePngProfile(header, pixels, profile, sink, callback, context, options);
    if (result != ConvertResult::Ok) {
        if (result != ConvertResult::Cancelled) {
            NoteFailure(reason, ERROR_SUCCESS, path, "PNG: the picture cannot be written");
        }
        return result;
    }
    return CommitOutputFile(&file, reason) ? ConvertResult::Ok : ConvertResult::WriteFailed;
}
