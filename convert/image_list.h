// The dispatch: the image entries of a probed source file, and the
// conversion of one entry into one output file by the decoder for its type.
#pragma once

#include <cstdint>

#include "core/convert_result.h"
#include "core/failure_reason.h"
#include "core/output_mode.h"
#include "core/progress.h"
#include "platform/win32.h"

// One image of a probed source.
struct ImageEntry {
    std::uint32_t type;  // the source file's first byte: 0, 1 or 2
};

class ImageList final {
public:
    ImageList() = default;
    ImageList(const ImageList&) = delete;
    ImageList& operator=(const ImageList&) = delete;

    // Empties the list, giving its entries back to the heap; the destructor
    // does the same.
    void Clear();
    ~ImageList();

    // Fills the list from the file's first byte: one entry for types 0 to 2.
    // A failed probe leaves the list empty; a null path leaves it untouched.
    // Why a file could not be opened or read is noted in `reason` (may be
    // null), as for every operation below.
    ConvertResult Probe(const char* path, FailureReason* reason = nullptr);

    // Converts entry `index` of the probed file `path` into one file in
    // `outputFolder` (which ends in the path separator). `callback` must not
    // be null; `context` is passed to it unchanged. The cause of a failed
    // read or write is noted in `reason` (the first cause met).
    ConvertResult ConvertEntry(const char* path, std::uint32_t index, const char* outputFolder, OutputMode mode,
                               ProgressCallback callback, CallbackContext* context,
                               FailureReason* reason = nullptr) const;

    // Probe and ConvertEntry for a source that the caller holds open (`file`,
    // from OpenSourceFile; `path` names it), so that one open serves a whole
    // conversion: each reads from the file's start (ReadFailed when it cannot
    // be moved there) and leaves the file open.
    ConvertResult ProbeOpen(HANDLE file, const char* path, FailureReason* reason = nullptr);
    ConvertResult ConvertOpenEntry(HANDLE file, const char* path, std::uint32_t index, const char* outputFolder,
                                   OutputMode mode, ProgressCallback callback, CallbackContext* context,
                                   FailureReason* reason = nullptr) const;

    ImageEntry* entries = nullptr;  // owned, from the process heap; null when empty
    std::uint32_t count = 0;
};

// The threads one picture's fast PNG may be compressed on, for every
// conversion of the process (output/png_profiles.h's SetPngThreads): a front
// end that runs several conversions at once gives each the processors its
// jobs leave free. Any number gives the same files.
void SetConversionPngThreads(unsigned threads);
