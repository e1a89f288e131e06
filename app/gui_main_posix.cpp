// The desktop tool's process entry on POSIX: what the Windows start-up code
// does before it calls WinMain, with a display backend in place of the
// window system.

#include <csignal>
#include <cstdio>
#include <pthread.h>
#include <string>

#include "app/main_dialog.h"
#include "platform/display_backend.h"

int main(int argc, char** argv) {
    // The toolkit's own threads start with SIGTERM and SIGHUP blocked, so
    // those signals reach this thread, whose wait for events they end.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGTERM);
    sigaddset(&stopSignals, SIGHUP);
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);
    DisplayBackend* backend = CreateDisplayBackend(&argc, &argv);
    pthread_sigmask(SIG_UNBLOCK, &stopSignals, nullptr);
    if (backend == nullptr) {
        std::fprintf(stderr,
                     "g00kit-gui: no display is available; to convert files without one, use the command-line "
                     "tool g00kit\n");
        return 1;
    }
    DisplaySetBackend(backend);
    // SIGTERM and SIGHUP close the window (stopping a run first, as Abort).
    PlatformCloseOnSignals();

    // WinMain's command line: the arguments behind the program's name.
    std::string commandLine;
    for (int i = 1; i < argc; ++i) {
        if (i > 1) commandLine += ' ';
        commandLine += argv[i];
    }
    int exitCode = WinMain(GetModuleHandleA(nullptr), nullptr, commandLine.data(), SW_SHOWDEFAULT);

    DisplaySetBackend(nullptr);
    delete backend;
    return exitCode;
}
