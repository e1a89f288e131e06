// The batch's threads, shared by the commands that work through many files:
// `jobs` threads take work from one shared queue, and the run ends with the
// summary and the exit status every such command gives.
#pragma once

#include <system_error>
#include <thread>
#include <vector>

#include "cli/interrupt.h"
#include "cli/run_report.h"

// Runs `job(index)` for index 0 to jobs - 1 at once, index 0 on this thread,
// and returns when every one has ended. A thread that cannot be started
// leaves fewer jobs; the others still take all the work.
template <typename Job>
void RunOnJobs(unsigned jobs, Job job) {
    std::vector<std::thread> threads;
    for (unsigned index = 1; index < jobs; ++index) {
        try {
            threads.emplace_back(job, index);
        } catch (const std::system_error&) {
            break;
        }
    }
    if (jobs > 0) job(0u);
    for (std::thread& thread : threads) thread.join();
}

// Stops watching for stop requests, prints the summary and gives the exit
// status: 0 when every file succeeded, 1 when any failed, 128 + the signal
// after a stop request.
inline int EndRun(RunReport* report) {
    StopWatchingInterrupt();
    bool interrupted = Interrupted();
    EndReport(report, interrupted);
    if (interrupted) return InterruptedStatus();
    return report->failed == 0 ? 0 : 1;
}
