/*
 * Keeps a running flag for each job and the first stop request's status; a stop clears the flags,
 * and jobs notice through the progress callback.
 */
#include "cli/interrupt.h"

#include <atomic>

namespace {

static_assert(std::atomic_ref<int>::is_always_lock_free, "the handler needs lock-free flags");
static_assert(std::atomic<int>::is_always_lock_free);

int runningFlags[kMaxJobs];
std::atomic<int> firstStatus{0};  // 0: no stop request yet

}  // namespace

void SetRunningFlags() {
    for (int& flag : runningFlags) std::atomic_ref<int>(flag).store(1);
}

void StopEveryJob(int exitStatus) {
    int none = 0;
    // Succeeds only while the status is 0: after 130, a later 143 changes nothing.
    firstStatus.compare_exchange_strong(none, exitStatus);
    for (int& flag : runningFlags) std::atomic_ref<int>(flag).store(0);
}

// A job number out of range gets job 0's flag, never memory past the array.
int* RunningFlag(unsigned job) { return &runningFlags[job < kMaxJobs ? job : 0]; }

bool Interrupted() { return firstStatus.load() != 0; }

int InterruptedStatus() {
    int status = firstStatus.load();
    return status != 0 ? status : kCtrlCStatus;
}

bool StillRunning(int* flag) { return std::atomic_ref<int>(*flag).load(std::memory_order_relaxed) != 0; }

int InterruptibleProgress(const char* text, int, int, CallbackContext* context) {
    if (text != nullptr) return 0;
    return StillRunning(context->running) ? 0 : 1;
}
