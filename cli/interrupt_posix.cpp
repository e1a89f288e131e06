// Stop requests on POSIX: SIGINT, SIGTERM and SIGHUP.
#include "cli/interrupt.h"

#include <signal.h>

namespace {

constexpr int kStopSignals[] = {SIGINT, SIGTERM, SIGHUP};
constexpr int kSignalCount = sizeof kStopSignals / sizeof kStopSignals[0];

struct sigaction previousActions[kSignalCount];
bool watched[kSignalCount];

extern "C" void OnStopRequest(int signal) {
    StopEveryJob(128 + signal);
    // The next request of any kind ends the process at once. sigaction is
    // async-signal-safe; SA_RESETHAND has already done it for this signal.
    for (int i = 0; i < kSignalCount; ++i) {
        if (watched[i]) sigaction(kStopSignals[i], &previousActions[i], nullptr);
    }
}

}  // namespace

static_assert(kCtrlCStatus == 128 + SIGINT);

void WatchInterrupt() {
    SetRunningFlags();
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
