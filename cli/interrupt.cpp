#include "cli/interrupt.h"

#include <atomic>
#include <signal.h>

namespace {

static_assert(std::atomic_ref<int>::is_always_lock_free, "the handler needs lock-free flags");
static_assert(std::atomic<int>::is_always_lock_free);

constexpr int kStopSignals[] = {SIGINT, SIGTERM, SIGHUP};
constexpr int kSignalCount = sizeof kStopSignals / sizeof kStopSignals[0];

int runningFlags[kMaxJobs];
std::atomic<int> firstSignal{0};  // 0: no stop request yet
struct sigaction previousActions[kSignalCount];
bool watched[kSignalCount];

extern "C" void OnStopRequest(int signal) {
    int none = 0;
    firstSignal.compare_exchange_strong(none, signal);
    for (int& flag : runningFlags) std::atomic_ref<int>(flag).store(0);
    // The next request of any kind ends the process at once. sigaction is
    // async-signal-safe; SA_RESETHAND has already done it for this signal.
    for (int i = 0; i < kSignalCount; ++i) {
        if (watched[i]) sigaction(kStopSignals[i], &previousActions[i], nullptr);
    }
}

}  // namespace

void WatchInterrupt() {
    for (int& flag : runningFlags) std::atomic_ref<int>(flag).store(1);
    for (int i = 0; i < kSignalCount; ++i) {
        watched[i] = false;
        struct sigaction current {};
        if (sigaction(kStopSignals[i], nullptr, &current) != 0 || current.sa_handler == SIG_IGN) continue;
        previousActions[i] = current;
        watched[i] = true;
    }
    for (int i = 0; i < kSignalCount; ++i) {
        if (!watched[i]) continue;
        struct sigaction action {};
        action.sa_handler = OnStopRequest;
        // Every stop signal is held off while the handler runs, so two of
        // them never interleave; interrupted calls resume.
        sigemptyset(&action.sa_mask);
        for (int other : kStopSignals) sigaddset(&action.sa_mask, other);
        action.sa_flags = SA_RESETHAND | SA_RESTART;
        if (sigaction(kStopSignals[i], &action, nullptr) != 0) watched[i] = false;
    }
}

void StopWatchingInterrupt() {
    for (int i = 0; i < kSignalCount; ++i) {
        if (!watched[i]) continue;
        watched[i] = false;
        // When a stop request already put the default back, leave it there.
        struct sigaction current {};
        if (sigaction(kStopSignals[i], nullptr, &current) == 0 && current.sa_handler == OnStopRequest) {
            sigaction(kStopSignals[i], &previousActions[i], nullptr);
        }
    }
}

int* RunningFlag(unsigned job) { return &runningFlags[job < kMaxJobs ? job : 0]; }

bool Interrupted() { return firstSignal.load() != 0; }

int InterruptedStatus() {
    int signal = firstSignal.load();
    return 128 + (signal != 0 ? signal : SIGINT);
}

bool StillRunning(int* flag) { return std::atomic_ref<int>(*flag).load(std::memory_order_relaxed) != 0; }

int InterruptibleProgress(const char* text, int, int, CallbackContext* context) {
    if (text != nullptr) return 0;
    return StillRunning(context->running) ? 0 : 1;
}
