/*
 * Keeps the first failure of a conversion in the caller's record and later turns that record into
 * one line of words.
 */
#include "core/failure_reason.h"

void NoteFailure(FailureReason* reason, DWORD error, const char* path, const char* detail) {
    if (reason == nullptr || reason->noted) return;
    reason->noted = true;
    reason->error = error;
    // Copying the words can throw; the flag and code are set beforehand, so they survive, and the
    // exception does not replace the failure being reported.
    try {
        reason->path = path != nullptr ? path : "";
        reason->detail = detail != nullptr ? detail : "";
    } catch (...) {
        // Without memory for the words the code alone is kept.
        reason->path.clear();
        reason->detail.clear();
    }
}

std::string FailureText(const FailureReason& reason) {
    // A detail wins over the code; with neither, the result is empty instead of the system's text
    // for success.
    if (!reason.detail.empty() || reason.error == ERROR_SUCCESS) return reason.detail;
    char system[256];
    DWORD length = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, reason.error, 0,
                                  system, sizeof system, nullptr);
    // When the system has no text, length is 0, the loop is skipped and the numeric fallback below
    // applies.
    while (length > 0 && (system[length - 1] == '\n' || system[length - 1] == '\r' || system[length - 1] == ' ')) {
        --length;
    }
    std::string text(system, length);
    return text.empty() ? "error " + std::to_string(reason.error) : text;
}
