// A ProgressCallback for tests: records every call and can ask to stop at a
// chosen call. The CallbackContext comes first, so the core's context pointer
// is the recorder's address.
#pragma once

#include <string>
#include <vector>

#include "core/progress.h"

struct ProgressCall {
    bool hasText;
    std::string text;
    int position;
    int total;
};

struct ProgressRecorder {
    CallbackContext context{};  // must stay the first member
    std::vector<ProgressCall> calls;
    long stopAtCall = -1;  // the call (0-based, counting calls without text) that answers nonzero
    long tokenCallCount = 0;

    static int Callback(const char* text, int position, int total, CallbackContext* context);
    CallbackContext* Context() { return &context; }
    // The calls without text, as (position, total) pairs.
    std::vector<std::pair<int, int>> TokenCalls() const;
    std::vector<std::string> Texts() const;
};

// A callback that does nothing and never stops.
int IgnoreProgress(const char* text, int position, int total, CallbackContext* context);
