#include "core/failure_reason.h"

#include <algorithm>
#include <cstddef>
#include <cstring>

namespace {

// The note is kept in fixed buffers, not strings, so that it needs no
// destructor: mingw-w64 emulates thread-local storage and frees a thread's
// block before that thread's C++ destructors run, so a thread-local string
// is destroyed in freed memory when a worker thread ends (an intermittent
// crash at the end of a batch). A path is at most what the system opens
// (PATH_MAX); longer words are cut at a character's start.
struct NotedReason {
    bool noted;
    DWORD error;
    std::size_t pathLength;
    std::size_t detailLength;
    char path[4096];
    char detail[1024];
};

constinit thread_local NotedReason notedReason{};

std::size_t Keep(const char* text, char* buffer, std::size_t capacity) {
    if (text == nullptr) return 0;
    std::size_t length = std::strlen(text);
    if (length > capacity) {
        length = capacity;
        while (length > 0 && (static_cast<unsigned char>(text[length]) & 0xC0) == 0x80) --length;
    }
    std::copy(text, text + length, buffer);
    return length;
}

}  // namespace

void ClearFailureReason() {
    notedReason.noted = false;
    notedReason.error = ERROR_SUCCESS;
    notedReason.pathLength = 0;
    notedReason.detailLength = 0;
}

void NoteFailure(DWORD error, const char* path, const char* detail) {
    if (notedReason.noted) return;
    notedReason.noted = true;
    notedReason.error = error;
    notedReason.pathLength = Keep(path, notedReason.path, sizeof notedReason.path);
    notedReason.detailLength = Keep(detail, notedReason.detail, sizeof notedReason.detail);
}

FailureReason CurrentFailureReason() {
    FailureReason reason;
    reason.error = notedReason.error;
    reason.path.assign(notedReason.path, notedReason.pathLength);
    reason.detail.assign(notedReason.detail, notedReason.detailLength);
    return reason;
}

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
