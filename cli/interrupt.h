// Stop requests: Ctrl-C (SIGINT), SIGTERM and SIGHUP. The handler clears
// every job's running flag, so each decoder stops at its next LZ token, and
// a PNG write after its next row, with Cancelled, exactly as Abort stops the
// desktop tool; the image in progress is given up (its temporary file
// removed) and the run takes no further source. The flags are plain ints
// (what CallbackContext's `running` points to) in static storage, so they
// outlive any handler call; the handler and the progress callback touch
// them only as lock-free atomics, which is what a signal handler may do.
//
// The signals are POSIX (interrupt_posix.cpp); on Windows the console's
// Ctrl-C, Ctrl-Break and close events stop the run alike
// (interrupt_windows.cpp).
#pragma once

#include "cli/command_line.h"
#include "core/progress.h"

// Sets every running flag to 1 and watches the three signals until
// StopWatchingInterrupt. A signal that the process was told to ignore stays
// ignored. After the first stop request the default actions are back, so a
// second one ends the process at once (leaving at most a temporary file).
void WatchInterrupt();
void StopWatchingInterrupt();

// The running flag of job `job` (below kMaxJobs).
int* RunningFlag(unsigned job);

// For those two: every running flag to 1; and what a stop request does, safe
// to call from a signal handler or the console's handler thread: every flag
// to 0, Interrupted() true, and `exitStatus` kept if it is the first.
void SetRunningFlags();
void StopEveryJob(int exitStatus);

// True once a stop request came during a watch.
bool Interrupted();

// The exit status of a run ended by a stop request: 128 + the number of the
// first signal, as shells report a process ended by it (130 for Ctrl-C).
int InterruptedStatus();
inline constexpr int kCtrlCStatus = 130;

// Reads a running flag as the handler writes it: true while it is nonzero.
bool StillRunning(int* flag);

// The ProgressCallback of every job: announced paths need nothing; before a
// token (or after a written PNG row) it asks to stop once a stop request has
// cleared the context's running flag.
int InterruptibleProgress(const char* text, int position, int total, CallbackContext* context);
