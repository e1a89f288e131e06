#include "core/image_list.h"

#include <cstring>

#include "core/heap_block.h"
#include "core/path.h"
#include "decode/decoders.h"
#include "platform/win32.h"

namespace {

HANDLE OpenSource(const char* path) {
    return CreateFileA(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                       FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
}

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
                         const char* outputPath, OutputMode mode, ProgressCallback callback,
                         CallbackContext* context) noexcept {
    try {
        return decoder(source, length, outputPath, mode, callback, context);
    } catch (...) {
        return InternalError;
    }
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

ConvertResult ImageList::Probe(const char* path) {
    if (path == nullptr) return InternalError;
    Clear();

    HANDLE file = OpenSource(path);
    if (file == INVALID_HANDLE_VALUE) {
        Clear();
        return ReadFailed;
    }
    entries = static_cast<ImageEntry*>(HeapAlloc(GetProcessHeap(), 0, sizeof(ImageEntry)));
    if (entries == nullptr) {
        CloseHandle(file);
        Clear();
        return NoMemory;
    }

    // The entry is zeroed first and the type byte read into its lowest byte,
    // so the type is the first byte zero-extended.
    std::memset(entries, 0, sizeof(ImageEntry));
    std::uint8_t type = 0;
    DWORD got = 0;
    ConvertResult result;
    if (!ReadFile(file, &type, 1, &got, nullptr) || got != 1) {
        result = ReadFailed;
    } else if (type > 2) {
        result = Unsupported;
    } else {
        entries[0].type = type;
        count = 1;
        result = Ok;
    }
    CloseHandle(file);
    if (result != Ok) Clear();
    return result;
}

ConvertResult ImageList::ConvertEntry(const char* path, std::uint32_t index, const char* outputFolder,
                                      OutputMode mode, ProgressCallback callback,
                                      CallbackContext* context) const {
    if (path == nullptr || index >= count || outputFolder == nullptr || callback == nullptr) {
        return InternalError;
    }
    HANDLE file = OpenSource(path);
    if (file == INVALID_HANDLE_VALUE) return ReadFailed;

    ConvertResult result = InternalError;
    DWORD sizeHigh = 0;
    SetLastError(ERROR_SUCCESS);
    DWORD size = GetFileSize(file, &sizeHigh);
    if ((size == INVALID_FILE_SIZE && GetLastError() != ERROR_SUCCESS) || sizeHigh != 0) {
        // The size cannot be had, or the file is 4 GiB or more: it cannot be
        // read whole.
        result = ReadFailed;
    } else {
        HeapBlock source(size);
        DWORD got = 0;
        char outputPath[MAX_PATH];
        if (source.Get() == nullptr) {
            result = NoMemory;
        } else if (ReadFile(file, source.Get(), size, &got, nullptr) && got == size &&
                   FormOutputPath(outputPath, path, outputFolder, mode)) {
            callback(outputPath, 0, 0, context);
            DecoderFunction decoder = DecoderFor(entries[index].type);
            if (decoder != nullptr) {
                result = RunDecoder(decoder, source.Get(), size, outputPath, mode, callback, context);
            }
        }
    }
    CloseHandle(file);
    return result;
}
