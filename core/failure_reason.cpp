#include "core/failure_reason.h"

namespace {

thread_local FailureReason notedReason;
thread_local bool noted = false;

}  // namespace

void ClearFailureReason() {
    notedReason = FailureReason{};
    noted = false;
}

void NoteFailure(DWORD error, const char* path, const char* detail) {
    if (noted) return;
    noted = true;
    try {
        notedReason.error = error;
        notedReason.path = path != nullptr ? path : "";
        notedReason.detail = detail != nullptr ? detail : "";
    } catch (...) {
        // Without memory for the words the code alone is kept.
        notedReason.path.clear();
        notedReason.detail.clear();
    }
}

const FailureReason& CurrentFailureReason() { return notedReason; }

std::string FailureText(const FailureReason& reason) {
    if (!reason.detail.empty() || reason.error == ERROR_SUCCESS) return reason.detail;
    char system[256];
    DWORD length = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, reason.error, 0,
                                  system, sizeof system, nullptr);
    while (length > 0 && (system[length - 1] == '\n' || system[length - 1] == '\r' || system[length - 1] == ' ')) {
        --length;
    }
    std::string text(system, length);
    return text.empty() ? "error " + std::to_string(reason.error) : text;
}
