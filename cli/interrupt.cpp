#include "cli/interrupt.h"

#include <atomic>
#include <signal.h>

namespace {

static_assert(std::atomic_ref<int>::is_always_lock_free, "the handler needs lock-free flags");
static_assert(std::atomic<bool>::is_always_lock_free);

int runningFlags[kMaxJobs];
std::atomic<bool> interrupted{false};
struct sigaction previousAction;
bool watching = false;

extern "C" void OnInterrupt(int) {
    interrupted.store(true);
    for (int& flag : runningFlags) std::atomic_ref<int>(flag).store(0);
}

}  // namespace

void WatchInterrupt() {
    for (int& flag : runningFlags) std::atomic_ref<int>(flag).store(1);
    struct sigaction current {};
    if (sigaction(SIGINT, nullptr, &current) != 0 || current.sa_handler == SIG_IGN) return;
    struct sigaction action {};
    action.sa_handler = OnInterrupt;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESETHAND;
    watching = sigaction(SIGINT, &action, &previousAction) == 0;
}

void StopWatchingInterrupt() {
    if (!watching) return;
    watching = false;
    // When the first Ctrl-C already put the default back, leave it there.
    struct sigaction current {};
    if (sigaction(SIGINT, nullptr, &current) == 0 && current.sa_handler == OnInterrupt) {
        sigaction(SIGINT, &previousAction, nullptr);
    }
}

int* RunningFlag(unsigned job) { return &runningFlags[job < kMaxJobs ? job : 0]; }

bool Interrupted() { return interrupted.load(); }

bool StillRunning(int* flag) { return std::atomic_ref<int>(*flag).load(std::memory_order_relaxed) != 0; }

int InterruptibleProgress(const char* text, int, int, CallbackContext* context) {
    if (text != nullptr) return 0;
    return StillRunning(context->running) ? 0 : 1;
}
