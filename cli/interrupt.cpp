#include "cli/interrupt.h"

#include <atomic>

namespace {

static_assert(std::atomic_ref<int>::is_always_lock_free, "the handler needs lock-free flags");
static_assert(std::atomic<bool>::is_always_lock_free);

int runningFlags[kMaxJobs];
std::atomic<bool> interrupted{false};

}  // namespace

void SetRunningFlags() {
    for (int& flag : runningFlags) std::atomic_ref<int>(flag).store(1);
}

void StopEveryJob() {
    interrupted.store(true);
    for (int& flag : runningFlags) std::atomic_ref<int>(flag).store(0);
}

int* RunningFlag(unsigned job) { return &runningFlags[job < kMaxJobs ? job : 0]; }

bool Interrupted() { return interrupted.load(); }

bool StillRunning(int* flag) { return std::atomic_ref<int>(*flag).load(std::memory_order_relaxed) != 0; }

int InterruptibleProgress(const char* text, int, int, CallbackContext* context) {
    if (text != nullptr) return 0;
    return StillRunning(context->running) ? 0 : 1;
}
