#include "core/failure_reason.h"

namespace {

thread_local FailureReason reason;
thread_local bool noted = false;

}  // namespace

void ClearFailureReason() {
    reason = FailureReason{};
    noted = false;
}

void NoteFailure(DWORD error, const char* path, const char* detail) {
    if (noted) return;
    noted = true;
    try {
        reason.error = error;
        reason.path = path != nullptr ? path : "";
        reason.detail = detail != nullptr ? detail : "";
    } catch (...) {
        // Without memory for the words the code alone is kept.
        reason.path.clear();
        reason.detail.clear();
    }
}

const FailureReason& CurrentFailureReason() { return reason; }
