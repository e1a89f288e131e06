#include "output/output_image.h"

#include <cstring>

#include "core/failure_reason.h"
#include "core/path.h"
#include "output/bmp_writer.h"
#include "output/png_profiles.h"
#include "output/png_writer.h"

ConvertResult OutputImage(const BITMAPINFOHEADER* header, const std::uint8_t* pixels, const char* outputPath,
                          OutputMode mode, ProgressCallback callback, CallbackContext* context,
                          const SourcePalette* palette) {
    bool written;
    switch (mode) {
        case OutputBmp:
            // ConvertEntry has already announced this path.
            written = WriteBmpFile(outputPath, header, pixels);
            break;
        case OutputPng:
        case OutputPngFast:
        case OutputPngSmall: {
            // The output stage names the file itself and shows the name again;
            // ConvertEntry already ended it in ".png", so the copy is the same.
            char path[MAX_PATH];
            if (outputPath == nullptr || std::strlen(outputPath) >= sizeof path) return WriteFailed;
            std::memcpy(path, outputPath, std::strlen(outputPath) + 1);
            if (!ReplaceExtension(path, sizeof path, ".png")) return WriteFailed;
            if (callback != nullptr) callback(path, 0, 0, context);
            // A composite without parts has a picture of no pixels, which a
            // PNG file cannot hold (a BMP file can).
            if (header->biWidth == 0 || header->biHeight == 0) {
                NoteFailure(ERROR_SUCCESS, path,
                            "the picture has no pixels (a composite without parts has nothing to draw); "
                            "a BMP file can hold it");
                return WriteFailed;
            }
            // The long compression calls the callback after every row, so a
            // stop request can end it: that is Cancelled, not a failure.
            PngProfile profile = PngProfile::Compat;
            PngProfileOf(mode, &profile);
            ConvertResult result =
                profile == PngProfile::Compat
                    ? WritePngImage(path, header, pixels, callback, context)
                    : WritePngProfileImage(path, header, pixels, profile, callback, context, palette);
            return result == Ok || result == Cancelled ? result : WriteFailed;
        }
        default: return InternalError;
    }
    return written ? Ok : WriteFailed;
}
