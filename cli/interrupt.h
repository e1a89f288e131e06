// Ctrl-C. The handler clears every job's running flag, so each decoder stops
// at its next LZ token with Cancelled, exactly as Abort stops the desktop
// tool, and the run takes no further source. The flags are plain ints (what
// CallbackContext's `running` points to) in static storage, so they outlive
// any handler call; the handler and the progress callback touch them only as
// lock-free atomics, which is what a signal handler may do.
#pragma once

#include "cli/command_line.h"
#include "core/progress.h"

// Sets every running flag to 1 and watches Ctrl-C until StopWatchingInterrupt:
// SIGINT on POSIX (interrupt_posix.cpp), the console's Ctrl-C, Ctrl-Break and
// close events on Windows (interrupt_windows.cpp). A SIGINT that the process
// was told to ignore stays ignored. After the first Ctrl-C the default action
// is back, so a second one ends the process at once.
void WatchInterrupt();
void StopWatchingInterrupt();

// For those two: every running flag to 1; and what Ctrl-C does, safe to call
// from a signal handler or the console's handler thread: every flag to 0 and
// Interrupted() true.
void SetRunningFlags();
void StopEveryJob();

// The running flag of job `job` (below kMaxJobs).
int* RunningFlag(unsigned job);

// True once Ctrl-C came during a watch.
bool Interrupted();

// Reads a running flag as the handler writes it: true while it is nonzero.
bool StillRunning(int* flag);

// The exit status of a run ended by Ctrl-C (128 + SIGINT, as shells report).
inline constexpr int kInterruptedStatus = 130;

// The ProgressCallback of every job: announced paths need nothing; before a
// token it asks to stop once Ctrl-C has cleared the context's running flag.
int InterruptibleProgress(const char* text, int position, int total, CallbackContext* context);
