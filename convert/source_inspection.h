// What a source holds, read through the bounds-checked path: its header, its
// stream's sizes and, for a composite source, its layout. The stream is
// unpacked as the decoder would unpack it, so a source that a conversion
// refuses as damaged is refused here with the same result.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/bytes.h"
#include "core/convert_result.h"
#include "core/failure_reason.h"
#include "core/progress.h"
#include "decode/composite_layout.h"

struct SourceInfo {
    std::uint8_t type = 0;
    std::uint16_t width = 0;  // the common header's sizes (type 2 does not use them)
    std::uint16_t height = 0;
    std::uint32_t unpackedSize = 0;
    std::uint32_t regionCount = 0;      // type 2 only
    CompositeRecord composite;          // type 2 only
    std::vector<std::string> warnings;  // type 2 only: CompositeWarnings
};

// Inspects the whole source in memory. `callback` and `context` go to the LZ
// unpacking, which stops with Cancelled when the callback asks.
ConvertResult InspectSource(ByteView source, ProgressCallback callback, CallbackContext* context, SourceInfo* info);

// Probes and reads the file as ConvertEntry does (same results for a file
// that is missing, empty, unreadable or of an unknown type, and the same
// cause noted in `reason`), then inspects it.
ConvertResult ReadSourceInfo(const char* path, ProgressCallback callback, CallbackContext* context, SourceInfo* info,
                             FailureReason* reason = nullptr);
