#include "convert/image_list.h"

#include <cstring>
#include <string>

#include "convert/source_file.h"
#include "core/path.h"
#include "decode/decoders.h"
#include "output/png_profiles.h"
#include "platform/win32.h"

namespace {

DecoderFunction DecoderFor(std::uint32_t type) {
    switch (type) {
        case 0: return DecodeFullColour;
        case 1: return DecodePaletted;
        case 2: return DecodeComposite;
        default: return nullptr;
    }
}

// The decoder runs behind a catch-all: whatever escapes from it, the output
// stage or a writer becomes InternalError, and the caller still closes the
// file and frees the buffer.
ConvertResult RunDecoder(DecoderFunction decoder, const std::uint8_t* source, std::uint32_t length,
                         const char* outputPath, OutputMode mode, ProgressCallback callback, CallbackContext* context,
                         FailureReason* reason) noexcept {
    try {
        return decoder(source, length, outputPath, mode, callback, context, reason);
    } catch (...) {
        return ConvertResult::InternalError;
    }
}

// The probe's read of the type byte from where `file` stands; a failed
// probe leaves the list empty.
ConvertResult ProbeFrom(ImageList* list, HANDLE file, const char* path, FailureReason* reason) {
    list->entries = static_cast<ImageEntry*>(HeapAlloc(GetProcessHeap(), 0, sizeof(ImageEntry)));
    if (list->entries == nullptr) {
        list->Clear();
        return ConvertResult::NoMemory;
    }

    // The entry is zeroed first and the type byte read into its lowest byte,
    // so the type is the first byte zero-extended.
    std::memset(list->entries, 0, sizeof(ImageEntry));
    std::uint8_t type = 0;
    DWORD got = 0;
    ConvertResult result;
    if (!ReadFile(file, &type, 1, &got, nullptr)) {
        NoteFailure(reason, GetLastError(), path);
        result = ConvertResult::ReadFailed;
    } else if (got != 1) {
        NoteFailure(reason, ERROR_SUCCESS, path, "The file is empty");
        result = ConvertResult::ReadFailed;
    } else if (type > 2) {
        result = ConvertResult::Unsupported;
    } else {
        list->entries[0].type = type;
        list->count = 1;
        result = ConvertResult::Ok;
    }
    if (result != ConvertResult::Ok) list->Clear();
    return result;
}

// ConvertEntry's work on the open `file`, read whole from where it stands.
ConvertResult ConvertFrom(const ImageEntry& entry, HANDLE file, const char* path, const char* outputFolder,
                          OutputMode mode, ProgressCallback callback, CallbackContext* context, FailureReason* reason) {
    // The file stays open, shared for reading, until the decoder returns.
    WholeSource source;
    ConvertResult result = ReadWholeSource(file, &source, reason);
    char outputPath[MAX_PATH];
    if (result == ConvertResult::Ok && !FormOutputPath(outputPath, path, outputFolder, mode)) {
        // A source that names no file is a caller's fault; a name that makes
        // the output path too long is a file that cannot be written.
        int separator = FindLastChar(path, kPathSeparator);
        const char* name = path + separator + 1;
        if (*name == '\0') {
            result = ConvertResult::InternalError;
        } else {
            result = ConvertResult::WriteFailed;
            std::string wanted = std::string(outputFolder) + name;
            NoteFailure(reason, ERROR_FILENAME_EXCED_RANGE, wanted.c_str(),
                        "The path is longer than the 260-byte limit");
        }
    }
    if (result == ConvertResult::Ok) {
        callback(outputPath, 0, 0, context);
        DecoderFunction decoder = DecoderFor(entry.type);
        result = decoder != nullptr
                     ? RunDecoder(decoder, source.block.Get(), source.size, outputPath, mode, callback, context, reason)
                     : ConvertResult::InternalError;
    }
    return result;
}

}  // namespace

ImageList::~ImageList() { Clear(); }

void ImageList::Clear() {
    if (entries != nullptr) {
        HeapFree(GetProcessHeap(), 0, entries);
        entries = nullptr;
    }
    count = 0;
}

ConvertResult ImageList::Probe(const char* path, FailureReason* reason) {
    if (path == nullptr) return ConvertResult::InternalError;
    Clear();

    HeldFile file(OpenSourceFile(path, reason));
    if (file.Get() == INVALID_HANDLE_VALUE) return ConvertResult::ReadFailed;
    return ProbeFrom(this, file.Get(), path, reason);
}

ConvertResult ImageList::ProbeOpen(HANDLE file, const char* path, FailureReason* reason) {
    if (path == nullptr) return ConvertResult::InternalError;
    Clear();
    if (!RewindSourceFile(file, path, reason)) return ConvertResult::ReadFailed;
    return ProbeFrom(this, file, path, reason);
}

ConvertResult ImageList::ConvertEntry(const char* path, std::uint32_t index, const char* outputFolder, OutputMode mode,
                                      ProgressCallback callback, CallbackContext* context,
                                      FailureReason* reason) const {
    if (path == nullptr || index >= count || outputFolder == nullptr || callback == nullptr) {
        return ConvertResult::InternalError;
    }
    HeldFile file(OpenSourceFile(path, reason));
    if (file.Get() == INVALID_HANDLE_VALUE) return ConvertResult::ReadFailed;
    return ConvertFrom(entries[index], file.Get(), path, outputFolder, mode, callback, context, reason);
}

ConvertResult ImageList::ConvertOpenEntry(HANDLE file, const char* path, std::uint32_t index, const char* outputFolder,
                                          OutputMode mode, ProgressCallback callback, CallbackContext* context,
                                          FailureReason* reason) const {
    if (path == nullptr || index >= count || outputFolder == nullptr || callback == nullptr) {
        return ConvertResult::InternalError;
    }
    if (!RewindSourceFile(file, path, reason)) return ConvertResult::ReadFailed;
    return ConvertFrom(entries[index], file, path, outputFolder, mode, callback, context, reason);
}

void SetConversionPngThreads(unsigned threads) { SetPngThreads(threads); }
