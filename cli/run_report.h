// What a run tells its user on standard error: one line per failed source
// ("g00kit: PATH: MESSAGE"), the progress line redrawn in place while
// standard error is a terminal, and a final summary. Every job reports
// through one RunReport; its lock keeps their lines whole.
#pragma once

#include <cstddef>
#include <mutex>
#include <string>
#include <vector>

#include "core/convert_result.h"
#include "core/failure_reason.h"

struct RunReport {
    std::mutex lock;
    bool progressLine = false;   // redraw the progress line (a terminal, no -q)
    bool summary = false;        // print the summary at the end (no -q)
    bool warnings = false;       // print warnings (no -q)
    unsigned columns = 80;       // width of the terminal, for the progress line
    std::size_t total = 0;       // sources in the run
    std::size_t done = 0;        // sources finished, whatever their result
    std::size_t failed = 0;      // sources that failed
    std::size_t converted = 0;   // sources written
    std::size_t skipped = 0;     // sources whose output existed, with --no-clobber
    std::size_t unchanged = 0;   // encode --changed: sources not written, their pictures the originals'
    std::size_t collisions = 0;  // sources writing the output of a source named before them
    std::string current;         // the source most recently started
    bool lineShown = false;
    // The summary's words for what was done: "sources converted", or
    // "images encoded" for `g00kit encode`.
    const char* doneWords = "sources converted";
};

// "g00kit: PATH: the data is damaged (Corrupt)", without the line break,
// followed by ": CAUSE" when a cause is given. With a `reason`, that stands
// in place of the code's message: "g00kit: PATH: type 1 holds at most 256
// colours (Unsupported)". Names are shown as ShownName gives them, so no
// name can forge a line.
std::string FailureLine(const std::string& path, ConvertResult result, const std::string& cause = "",
                        const std::string& reason = "");

// The cause of a failure in words: the system's text for its error (or the
// words noted with it), behind the file it concerns when that is not the
// source itself ("out/a.png: No space left on device"). Empty when nothing
// was noted.
std::string FailureCause(const FailureReason& reason, const std::string& sourcePath);

// "g00kit: PATH: warning: TEXT", without the line break.
std::string WarningLine(const std::string& path, const std::string& warning);

// What a source has that is odd but did not stop it, one line per warning.
void ReportWarnings(RunReport* report, const std::string& path, const std::vector<std::string>& warnings);

void ReportStarted(RunReport* report, const std::string& path);
// A source has ended; a failure (any result but Ok and Cancelled) gets
// its line, with `cause` and `reason` as FailureLine takes them.
void ReportFinished(RunReport* report, const std::string& path, ConvertResult result, const std::string& cause = "",
                    const std::string& reason = "");
// A line about a source that is no failure ("g00kit: PATH: TEXT"), printed
// unless the report is quiet (no summary).
void ReportNote(RunReport* report, const std::string& path, const std::string& text);
// A source not converted because its output exists (--no-clobber).
void ReportSkipped(RunReport* report, const std::string& path);
// A source not written because its picture is its original's (--changed).
void ReportUnchanged(RunReport* report, const std::string& path);
// "g00kit: warning: FIRST and SECOND both write OUTPUT", counted.
void ReportCollision(RunReport* report, const std::string& first, const std::string& second, const std::string& output);
// Takes the progress line away and prints the summary (when asked for).
void EndReport(RunReport* report, bool interrupted);

// The progress line's text for the given counts, cut to `columns` - 1
// columns so the terminal never wraps it (which would break the redraw).
std::string ProgressText(std::size_t done, std::size_t total, std::size_t failed, const std::string& current,
                         unsigned columns);
