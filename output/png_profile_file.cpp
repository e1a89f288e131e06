// The fast and small PNG profiles' file: the encoding's bytes go into a
// temporary file that takes its name only once complete (output_file.h).
#include "output/png_profiles.h"

#include "core/failure_reason.h"
#include "output/output_file.h"

namespace {

// The sink over a safe output file: a failed or short write is noted with
// the system's reason and the file's final name.
bool WriteToFile(void* target, const std::uint8_t* data, std::size_t size) {
    auto* file = static_cast<OutputFile*>(target);
    if (WriteOutputBytes(file->handle, data, size)) return true;
    DWORD error = GetLastError();
    NoteFailure(error != ERROR_SUCCESS ? error : ERROR_HANDLE_DISK_FULL, file->finalPath);
    return false;
}

}  // namespace

ConvertResult WritePngProfileImage(const char* path, const BITMAPINFOHEADER* header, const std::uint8_t* pixels,
                                   PngProfile profile, ProgressCallback callback, CallbackContext* context,
                                   const SourcePalette* palette) {
    if (path == nullptr || header == nullptr || pixels == nullptr) return ConvertResult::WriteFailed;
    OutputFile file;
    if (!OpenOutputFile(path, &file)) {
        NoteFailure(GetLastError(), path);
        return ConvertResult::WriteFailed;
    }
    PngSink sink{WriteToFile, &file};
    PngEncodeOptions options;
    options.palette = palette;
    ConvertResult result = EncodePngProfile(header, pixels, profile, sink, callback, context, options);
    if (result != ConvertResult::Ok) {
        if (result != ConvertResult::Cancelled) NoteFailure(ERROR_SUCCESS, path, "PNG: the picture cannot be written");
        return result;
    }
    if (!CommitOutputFile(&file)) {
        NoteFailure(GetLastError(), path);
        return ConvertResult::WriteFailed;
    }
    return ConvertResult::Ok;
}
