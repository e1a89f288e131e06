/*
 * Opens the sidecar, bounds its size, reads it whole and parses it, the first failing step
 * deciding the result; only the size check and the parse fill `reason`, since open and read are
 * given `unread` for their cause.
 */
#include "convert/cuts_sidecar_file.h"

#include <string_view>

#include "convert/source_file.h"
#include "platform/win32.h"

ConvertResult ReadCutsSidecarFile(const char* path, CompositeRecord* record, CutsSidecar* sidecar, std::string* reason,
                                  HeldFile* held, FailureReason* unread) {
    reason->clear();
    HeldFile file(OpenSourceFile(path, unread));
    if (file.Get() == INVALID_HANDLE_VALUE) return ConvertResult::ReadFailed;
    DWORD high = 0;
    DWORD low = GetFileSize(file.Get(), &high);
    // Both halves count: a file of exactly 4 GiB has a low half of 0 and a high half of 1. A size
    // that cannot be had is not refused here but left to the read.
    if (low != INVALID_FILE_SIZE && (high != 0 || low > kMaxCutsSidecarBytes)) {
        *reason = "the sidecar is larger than the " + std::to_string(kMaxCutsSidecarBytes) +
                  " bytes a source's sidecar can need";
        return ConvertResult::Unsupported;
    }
    WholeSource whole;
    ConvertResult result = ReadWholeSource(file.Get(), &whole, unread);
    // Handed over before the result is tested, so the caller holds the file even when the read or
    // the parse fails.
    if (held != nullptr) *held = std::move(file);
    if (result != ConvertResult::Ok) return result;
    // Borrows the bytes of `whole`, so it is valid only while that lives.
    std::string_view text(reinterpret_cast<const char*>(whole.View().data), whole.View().size);
    std::string error;
    if (!ReadCutsSidecar(text, record, sidecar, &error)) {
        *reason = "the sidecar cannot be used: " + error;
        return ConvertResult::Corrupt;
    }
    return ConvertResult::Ok;
}
