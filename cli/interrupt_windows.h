// The console control handler that WatchInterrupt installs on Windows, named
// here so that its effect can be checked without a console: the system
// calls it on a thread of its own with the event's code.
#pragma once

#include "platform/win32.h"

// Ctrl-C and Ctrl-Break: the first stops every job with status 130 and is
// handled (TRUE); a later one is left to the system's default handler, which
// ends the process at once. Closing the console, logging off and shutting
// down stop every job (status 129 unless a stop came first) and wait, a few
// seconds at most, for the run to unwind (StopWatchingInterrupt). Any other
// event is not handled.
BOOL WINAPI OnConsoleEvent(DWORD event);
