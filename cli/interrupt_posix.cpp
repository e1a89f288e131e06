// Ctrl-C on POSIX: SIGINT.
#include "cli/interrupt.h"

#include <signal.h>

namespace {

struct sigaction previousAction;
bool watching = false;

extern "C" void OnInterrupt(int) { StopEveryJob(); }

}  // namespace

void WatchInterrupt() {
    SetRunningFlags();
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
