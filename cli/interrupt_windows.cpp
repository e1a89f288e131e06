// Ctrl-C on Windows: the console's control events, which the system delivers
// on a thread of its own.
#include "cli/interrupt.h"

#include <atomic>

#include "cli/interrupt_windows.h"
#include "platform/win32.h"

namespace {

// A closed console ends the run as a hang-up does on POSIX (128 + SIGHUP).
constexpr int kHangUpStatus = 129;

std::atomic<bool> watching{false};
// Set once the run has stopped its jobs and given back what it held.
HANDLE runUnwound = nullptr;

}  // namespace

BOOL WINAPI OnConsoleEvent(DWORD event) {
    switch (event) {
        case CTRL_C_EVENT:
        case CTRL_BREAK_EVENT:
            // The second one goes on to the default handler, which ends the
            // process at once.
            if (Interrupted()) return FALSE;
            StopEveryJob(kCtrlCStatus);
            return TRUE;
        case CTRL_CLOSE_EVENT:
        case CTRL_LOGOFF_EVENT:
        case CTRL_SHUTDOWN_EVENT:
            // The system ends the process when this returns, or a few seconds
            // after the event: stop the jobs and give the run that long to
            // unwind, so no half-written output is left behind.
            StopEveryJob(kHangUpStatus);
            if (runUnwound != nullptr) WaitForSingleObject(runUnwound, 4000);
            return TRUE;
        default: return FALSE;
    }
}

void WatchInterrupt() {
    SetRunningFlags();
    if (runUnwound == nullptr) runUnwound = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    if (runUnwound != nullptr) ResetEvent(runUnwound);
    watching.store(SetConsoleCtrlHandler(OnConsoleEvent, TRUE) != FALSE);
}

void StopWatchingInterrupt() {
    if (!watching.exchange(false)) return;
    if (runUnwound != nullptr) SetEvent(runUnwound);
    SetConsoleCtrlHandler(OnConsoleEvent, FALSE);
}
