// `g00kit convert --cuts` and `--canvas`: a composite source (type 2) as its
// cuts instead of the stacked picture. --cuts writes one image per part
// (NAME_cut000.png and so on, numbered by the part's index entry, which is
// the number of the region that shows it) and the sidecar NAME.cuts.json;
// --canvas writes one picture of the canvas size with the cut of every
// region, or of the regions asked for, drawn at its (x1, y1).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/bytes.h"
#include "core/convert_result.h"
#include "core/failure_reason.h"
#include "core/output_mode.h"
#include "core/progress.h"
#include "platform/win32.h"

struct CompositeViews {
    bool cuts = false;
    bool canvas = false;
    bool regionsGiven = false;           // false: every region, in table order
    std::vector<std::uint32_t> regions;  // drawn in this order
};

// Converts the composite source `path` as `views` asks, into `outputFolder`
// (ending in the separator) in `mode`. The source is read and judged as the
// decoder does (the same Corrupt and Unsupported); what is odd but does not
// stop the conversion goes to `warnings`. Returns the first failure, or Ok;
// the cause of a failed read or write is noted in `reason` (may be null).
ConvertResult ConvertCompositeViews(const char* path, const char* outputFolder, OutputMode mode,
                                    const CompositeViews& views, ProgressCallback callback, CallbackContext* context,
                                    std::vector<std::string>* warnings, FailureReason* reason = nullptr);

// The same for a source that the caller holds open (`file`, from
// OpenSourceFile), read whole from its start; the file stays open.
ConvertResult ConvertOpenCompositeViews(HANDLE file, const char* path, const char* outputFolder, OutputMode mode,
                                        const CompositeViews& views, ProgressCallback callback,
                                        CallbackContext* context, std::vector<std::string>* warnings,
                                        FailureReason* reason = nullptr);

// The same for a source already in memory: `name` is its file name, from
// which the output names are formed.
ConvertResult ConvertCompositeViewsOf(ByteView source, const char* name, const char* outputFolder, OutputMode mode,
                                      const CompositeViews& views, ProgressCallback callback, CallbackContext* context,
                                      std::vector<std::string>* warnings, FailureReason* reason = nullptr);

// The files that stand for what `views` writes for the source `name` in
// `outputFolder`: the sidecar (for the cut images, whose number only the
// source tells) and the canvas picture. For --no-clobber.
std::vector<std::string> CompositeViewPaths(const char* name, const char* outputFolder, OutputMode mode,
                                            const CompositeViews& views);

// "_cut007", or "_canvas000+002" for the regions drawn (empty: every region).
std::string CutSuffix(std::uint32_t entry);
std::string CanvasSuffix(const CompositeViews& views);
