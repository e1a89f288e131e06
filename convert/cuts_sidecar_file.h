// A cut sidecar read from its file for `g00kit encode`: whole, as a source
// is read (convert/source_file.h), unless it is larger than any source's
// sidecar can be, then through the sidecar reader (decode/cuts_sidecar.h).
#pragma once

#include <string>

#include "convert/source_file.h"
#include "core/convert_result.h"
#include "decode/composite_layout.h"
#include "decode/cuts_sidecar.h"

// Ok, or the failure: ReadFailed when `path` cannot be opened, Unsupported
// when it is larger than kMaxCutsSidecarBytes, the whole read's result when
// that fails, Corrupt when the sidecar cannot be used. `reason` receives the
// failure's words, or "" when the result says it all. With `held`, the file
// stays open in it (convert/source_file.h), so that no output replaces it
// while its source is made. A failed open or read is noted in `unread`
// (core/failure_reason.h) when it is given.
ConvertResult ReadCutsSidecarFile(const char* path, CompositeRecord* record, CutsSidecar* sidecar, std::string* reason,
                                  HeldFile* held = nullptr, FailureReason* unread = nullptr);
