/*
 * Logs each progress call in arrival order and answers nonzero at one chosen call without text.
 * The two getters split the log afterwards by whether a call carried text.
 */
#include "tests/support/progress_recorder.h"

#include <cstddef>
#include <type_traits>

// `Callback` casts the context pointer back to the recorder, which is valid only while both share
// one address.
static_assert(std::is_standard_layout_v<ProgressRecorder> && offsetof(ProgressRecorder, context) == 0);

int ProgressRecorder::Callback(const char* text, int position, int total, CallbackContext* context) {
    auto* recorder = reinterpret_cast<ProgressRecorder*>(context);
    recorder->calls.push_back(ProgressCall{text != nullptr, text != nullptr ? text : "", position, total});
    if (text != nullptr) return 0;
    // Compares before counting: `stopAtCall` 2 stops at the third such call, and -1 never matches.
    return recorder->tokenCallCount++ == recorder->stopAtCall ? 1 : 0;
}

std::vector<std::pair<int, int>> ProgressRecorder::TokenCalls() const {
    std::vector<std::pair<int, int>> result;
    for (const ProgressCall& call : calls) {
        if (!call.hasText) result.emplace_back(call.position, call.total);
    }
    return result;
}

std::vector<std::string> ProgressRecorder::Texts() const {
    std::vector<std::string> result;
    for (const ProgressCall& call : calls) {
        if (call.hasText) result.push_back(call.text);
    }
    return result;
}

int IgnoreProgress(const char*, int, int, CallbackContext*) { return 0; }
