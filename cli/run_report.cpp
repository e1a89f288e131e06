/*
 * Builds the lines a run prints on standard error and keeps the counts behind them. The Report
 * functions take the report's lock, change the counts, and write; a full line first erases a
 * progress line that is on the screen, then the progress line is drawn again below it. lineShown
 * records whether the cursor stands on a progress line, so it must be updated with each write. The
 * text builders touch no shared state and need no lock.
 */
#include "cli/run_report.h"

#include <cstdio>
#include <vector>

#include "core/code_page.h"
#include "core/quoting.h"
#include "platform/win32.h"

namespace {

// The characters of `text` in the code page, by where each starts; a byte
// that is none counts as a character of its own.
std::vector<std::size_t> CharacterStarts(const std::string& text) {
    // The starts ascend from 0, and the step of at least one byte makes the loop end even on
    // damaged text. Empty text gives no starts.
    std::vector<std::size_t> starts;
    for (std::size_t i = 0; i < text.size();) {
        starts.push_back(i);
        std::size_t length = CharacterLength(text, i);
        i += length != 0 ? length : 1;
    }
    return starts;
}

// `k` must be below starts.size(); the last character ends where the text does.
unsigned ColumnsAt(const std::string& text, const std::vector<std::size_t>& starts, std::size_t k) {
    std::size_t end = k + 1 < starts.size() ? starts[k + 1] : text.size();
    return CharacterColumns(text, starts[k], end - starts[k]);
}

unsigned WidthOf(const std::string& text) {
    std::vector<std::size_t> starts = CharacterStarts(text);
    unsigned width = 0;
    for (std::size_t k = 0; k < starts.size(); ++k) width += ColumnsAt(text, starts, k);
    return width;
}

// The end of `text` that fits in `width` columns, whole characters only. The
// characters are found from the start: in code page 932 a second byte may
// look like a first one.
std::string TailWithin(const std::string& text, unsigned width) {
    std::vector<std::size_t> starts = CharacterStarts(text);
    // Starting at the end gives an empty string when not even the last character fits.
    std::size_t start = text.size();
    unsigned used = 0;
    for (std::size_t k = starts.size(); k > 0; --k) {
        unsigned columns = ColumnsAt(text, starts, k - 1);
        // A wide character is never split, so the result may be a column short: with widths 2, 1,
        // 1 and room for 3, only the last two are kept.
        if (used + columns > width) break;
        used += columns;
        start = starts[k - 1];
    }
    return text.substr(start);
}

// Each call hands over its text in one piece and flushes it, so a progress line without a line
// break still appears at once.
void Write(const std::string& text) {
    std::fwrite(text.data(), 1, text.size(), stderr);
    std::fflush(stderr);
}

// Carriage return and erase to the end of the line.
const char kClearLine[] = "\r\033[K";

// The caller must hold the report's lock: the counts are read and lineShown is set here.
void Redraw(RunReport* report) {
    Write(kClearLine + ProgressText(report->done, report->total, report->failed, report->current, report->columns));
    report->lineShown = true;
}

}  // namespace

std::string FailureLine(const std::string& path, ConvertResult result, const std::string& cause,
                        const std::string& reason) {
    const ResultMessage& message = MessageFor(result);
    // A reason replaces only the meaning; the result's name stays in parentheses either way.
    // `cause` is appended as it comes, so a name inside it must already have gone through
    // ShownName, as FailureCause does.
    std::string line = "g00kit: " + ShownName(path) + ": " + (reason.empty() ? std::string(message.meaning) : reason) +
                       " (" + message.name + ")";
    return cause.empty() ? line : line + ": " + cause;
}

std::string FailureCause(const FailureReason& reason, const std::string& sourcePath) {
    std::string text = FailureText(reason);
    if (text.empty()) return "";
    // The paths are compared as plain strings, so the file is left out only when both are spelled
    // the same.
    if (reason.path.empty() || reason.path == sourcePath) return text;
    return ShownName(reason.path) + ": " + text;
}

std::string WarningLine(const std::string& path, const std::string& warning) {
    return "g00kit: " + ShownName(path) + ": warning: " + warning;
}

void ReportWarnings(RunReport* report, const std::string& path, const std::vector<std::string>& warnings) {
    if (warnings.empty() || !report->warnings) return;
    std::lock_guard<std::mutex> hold(report->lock);
    // One erase in front is enough: each warning ends in a line break, so the next starts on an
    // empty line.
    std::string text = report->lineShown ? kClearLine : "";
    for (const std::string& warning : warnings) text += WarningLine(path, warning) + "\n";
    Write(text);
    report->lineShown = false;
    if (report->progressLine) Redraw(report);
}

std::string ProgressText(std::size_t done, std::size_t total, std::size_t failed, const std::string& current,
                         unsigned columns) {
    std::string text = "g00kit: " + std::to_string(done) + "/" + std::to_string(total) + " done, " +
                       std::to_string(failed) + " failed";
    if (!current.empty()) text += ": ";
    // The last column stays free; a width of 0 or 1 leaves no room at all instead of wrapping
    // below zero.
    unsigned limit = columns > 1 ? columns - 1 : 0;
    unsigned used = WidthOf(text);
    // Returning here also keeps the unsigned subtraction below from wrapping. When the counts
    // alone are too wide, their end is kept.
    if (used >= limit) return TailWithin(text, limit);
    unsigned room = limit - used;
    if (WidthOf(current) <= room) return text + current;
    // Keep the end of the path, where the file name is.
    if (room <= 3) return text;
    // Room is at least 4 here, so a column or more remains behind the dots. At 40 columns the
    // limit is 39; "g00kit: 3/10 done, 0 failed: " takes 29, leaving 10: the dots and the last 7
    // columns of the path.
    return text + "..." + TailWithin(current, room - 3);
}

void ReportStarted(RunReport* report, const std::string& path) {
    std::lock_guard<std::mutex> hold(report->lock);
    // Stored in its shown form, so ProgressText measures what is really printed and a line break
    // in a name cannot split the progress line.
    report->current = ShownName(path);
    if (report->progressLine) Redraw(report);
}

void ReportFinished(RunReport* report, const std::string& path, ConvertResult result, const std::string& cause,
                    const std::string& reason) {
    std::lock_guard<std::mutex> hold(report->lock);
    // A cancelled source counts as done but as neither converted nor failed, and gets no line.
    ++report->done;
    if (result == ConvertResult::Ok) ++report->converted;
    if (result != ConvertResult::Ok && result != ConvertResult::Cancelled) {
        ++report->failed;
        Write((report->lineShown ? kClearLine : "") + FailureLine(path, result, cause, reason) + "\n");
        report->lineShown = false;
    }
    if (report->progressLine) Redraw(report);
}

void ReportNote(RunReport* report, const std::string& path, const std::string& text) {
    std::lock_guard<std::mutex> hold(report->lock);
    if (!report->summary) return;
    Write(std::string(report->lineShown ? kClearLine : "") + "g00kit: " + ShownName(path) + ": " + text + "\n");
    report->lineShown = false;
    if (report->progressLine) Redraw(report);
}

void ReportUnchanged(RunReport* report, const std::string& path) {
    std::lock_guard<std::mutex> hold(report->lock);
    ++report->done;
    ++report->unchanged;
    // Sets the current name itself, so the progress line shows this source without a ReportStarted
    // call.
    report->current = ShownName(path);
    if (report->progressLine) Redraw(report);
}

void ReportSkipped(RunReport* report, const std::string& path) {
    std::lock_guard<std::mutex> hold(report->lock);
    ++report->done;
    ++report->skipped;
    report->current = ShownName(path);
    if (report->progressLine) Redraw(report);
}

void ReportCollision(RunReport* report, const std::string& first, const std::string& second,
                     const std::string& output) {
    // A collision is no finished source, so `done` stays as it is. The progress line is not
    // redrawn here; it returns with the next report that draws it.
    std::lock_guard<std::mutex> hold(report->lock);
    ++report->collisions;
    Write(std::string(report->lineShown ? kClearLine : "") + "g00kit: warning: " + ShownName(first) + " and " +
          ShownName(second) + " both write " + ShownName(output) + "\n");
    report->lineShown = false;
}

void EndReport(RunReport* report, bool interrupted) {
    std::lock_guard<std::mutex> hold(report->lock);
    // The progress line goes even when no summary is wanted, so that it does not stay behind in
    // the terminal.
    if (report->lineShown) Write(kClearLine);
    report->lineShown = false;
    if (!report->summary) return;
    std::string text = "g00kit: " + std::to_string(report->converted) + " of " + std::to_string(report->total) + " " +
                       report->doneWords + ", " + std::to_string(report->failed) + " failed";
    // Counts of zero are left out from here on: "g00kit: 8 of 10 sources converted, 1 failed, 1
    // skipped".
    if (report->skipped > 0) text += ", " + std::to_string(report->skipped) + " skipped";
    if (report->unchanged > 0) text += ", " + std::to_string(report->unchanged) + " unchanged";
    if (report->collisions > 0) {
        text += ", " + std::to_string(report->collisions) + (report->collisions == 1 ? " collision" : " collisions");
    }
    if (interrupted) text += ", interrupted";
    Write(text + "\n");
}
