#include "cli/convert_run.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <map>
#include <vector>

#include "cli/folder.h"
#include "cli/interrupt.h"
#include "cli/job_threads.h"
#include "cli/memory_budget.h"
#include "cli/run_report.h"
#include "cli/source_list.h"
#include "cli/terminal.h"
#include "convert/composite_views.h"
#include "convert/image_list.h"
#include "convert/memory_prediction.h"
#include "convert/source_file.h"
#include "core/path.h"
#include "platform/win32.h"

namespace {

// Sources that would write the same output file form one group, converted
// in command-line order by one job: the last one wins, as with -j 1 (with
// --no-clobber the first), and two jobs never write one file at the same
// time. Each source joining a group is a collision, warned about before the
// run starts.
using SourceGroup = std::vector<std::size_t>;

std::vector<SourceGroup> GroupByOutput(const std::vector<SourceFile>& sources, OutputMode mode, RunReport* report) {
    std::vector<SourceGroup> groups;
    std::map<std::string, std::size_t> groupOfOutput;
    for (std::size_t i = 0; i < sources.size(); ++i) {
        char outputPath[MAX_PATH];
        if (sources[i].listing != ConvertResult::Ok ||
            !FormOutputPath(outputPath, sources[i].path.c_str(), sources[i].outputFolder.c_str(), mode)) {
            // Nothing will be written for it: a group of its own.
            groups.push_back(SourceGroup{i});
            continue;
        }
        auto [it, added] = groupOfOutput.try_emplace(SameNameKey(outputPath), groups.size());
        if (added) {
            groups.emplace_back();
        } else {
            ReportCollision(report, sources[groups[it->second].back()].path, sources[i].path, outputPath);
        }
        groups[it->second].push_back(i);
    }
    return groups;
}

// The output folders, created when missing, parents included. A folder that
// cannot be made is not reported here: each image written there then fails
// with WriteFailed, as in the desktop tool.
void CreateOutputFolders(const std::vector<SourceFile>& sources) {
    std::vector<std::string> folders;
    for (const SourceFile& source : sources) {
        if (source.listing == ConvertResult::Ok) folders.push_back(source.outputFolder);
    }
    std::sort(folders.begin(), folders.end());
    folders.erase(std::unique(folders.begin(), folders.end()), folders.end());
    for (const std::string& folder : folders) CreateFolders(folder);
}

struct RunState {
    const std::vector<SourceFile>* sources;
    const std::vector<SourceGroup>* groups;
    OutputMode mode;
    bool noClobber;
    CompositeViews views;  // --cuts, --canvas: composite sources as their cuts
    RunReport* report;
    MemoryBudget* budget;
    std::atomic<std::size_t> nextGroup{0};
};

// Converts the source held open in `file` (INVALID_HANDLE_VALUE when it
// could not be opened: ReadFailed, as the probe answers it), noting the
// cause of a failure in `reason`.
ConvertResult ConvertSource(const SourceFile& source, HANDLE file, const RunState& state, ImageList* list,
                            CallbackContext* context, FailureReason* reason) {
    if (source.listing != ConvertResult::Ok) return source.listing;
    if (file == INVALID_HANDLE_VALUE) {
        list->Clear();
        return ConvertResult::ReadFailed;
    }
    OutputMode mode = state.mode;
    ConvertResult result = list->ProbeOpen(file, source.path.c_str(), reason);
    if (result == ConvertResult::Ok && list->entries[0].type == 2 && (state.views.cuts || state.views.canvas)) {
        std::vector<std::string> warnings;
        result = ConvertOpenCompositeViews(file, source.path.c_str(), source.outputFolder.c_str(), mode, state.views,
                                           InterruptibleProgress, context, &warnings, reason);
        ReportWarnings(state.report, source.path, warnings);
        return result;
    }
    // Every source type has one image; a failed image ends the source with
    // its result.
    for (std::uint32_t index = 0; result == ConvertResult::Ok && index < list->count; ++index) {
        ConvertResult image = list->ConvertOpenEntry(file, source.path.c_str(), index, source.outputFolder.c_str(),
                                                     mode, InterruptibleProgress, context, reason);
        result = image;
    }
    return result;
}

// Whether anything (a file, a folder, a link even to nothing) holds the
// name the source's output would take: --no-clobber leaves it alone. With
// --cuts or --canvas, a composite source's names are the sidecar's and the
// canvas picture's instead.
bool OutputExists(const SourceFile& source, HANDLE file, OutputMode mode, const CompositeViews& views, ImageList* list,
                  FailureReason* reason) {
    char outputPath[MAX_PATH];
    if (source.listing != ConvertResult::Ok ||
        !FormOutputPath(outputPath, source.path.c_str(), source.outputFolder.c_str(), mode)) {
        return false;
    }
    std::vector<std::string> paths{outputPath};
    if ((views.cuts || views.canvas) && file != INVALID_HANDLE_VALUE &&
        list->ProbeOpen(file, source.path.c_str(), reason) == ConvertResult::Ok && list->entries[0].type == 2) {
        paths = CompositeViewPaths(source.path.c_str(), source.outputFolder.c_str(), mode, views);
    }
    for (const std::string& path : paths) {
        if (NameIsTaken(path)) return true;
    }
    return false;
}

void RunJob(RunState* state, unsigned job) {
    ImageList list;
    CallbackContext context{nullptr, RunningFlag(job)};
    for (;;) {
        std::size_t group = state->nextGroup.fetch_add(1);
        if (group >= state->groups->size()) return;
        for (std::size_t index : (*state->groups)[group]) {
            // After Ctrl-C no further source is started.
            if (Interrupted()) return;
            const SourceFile& source = (*state->sources)[index];
            // What failed for this source is noted in its own record from
            // its open on, by the calls that failed.
            FailureReason reason;
            // Held open for the whole conversion: the memory prediction, the
            // probe and the read all use this one open, so they see the same file.
            HeldFile file(source.listing == ConvertResult::Ok ? OpenSourceFile(source.path.c_str(), &reason)
                                                              : INVALID_HANDLE_VALUE);
            if (state->noClobber && OutputExists(source, file.Get(), state->mode, state->views, &list, &reason)) {
                ReportSkipped(state->report, source.path);
                continue;
            }
            // A source starts only once its predicted peak fits beside those
            // of the running ones.
            const std::uint64_t peak =
                file.Get() != INVALID_HANDLE_VALUE ? PredictedPeakBytesOf(file.Get(), state->mode) : 0;
            if (!state->budget->Admit(peak, Interrupted)) return;
            ReportStarted(state->report, source.path);
            ConvertResult result = ConvertSource(source, file.Get(), *state, &list, &context, &reason);
            std::string cause = source.listing != ConvertResult::Ok ? source.reason : FailureCause(reason, source.path);
            ReportFinished(state->report, source.path, result, cause);
            state->budget->Release(peak);
        }
    }
}

}  // namespace

int RunConvert(const CommandLine& line) {
    std::vector<std::string> paths;
    if (!GatherPaths(line, &paths)) return 1;
    WatchInterrupt();
    std::vector<SourceFile> sources = CollectSources(paths, line.outputFolder, line.recursive);
    if (sources.empty()) {
        StopWatchingInterrupt();
        for (const std::string& text : NoSourceLines(paths, line.recursive)) std::fprintf(stderr, "%s\n", text.c_str());
        return 1;
    }
    CreateOutputFolders(sources);

    RunReport report;
    report.progressLine = !line.quiet && StandardErrorIsTerminal();
    report.summary = !line.quiet;
    report.warnings = !line.quiet;
    report.columns = report.progressLine ? TerminalColumns() : 80;
    report.total = sources.size();
    std::vector<SourceGroup> groups = GroupByOutput(sources, line.mode, &report);

    RunState state;
    state.sources = &sources;
    state.groups = &groups;
    state.mode = line.mode;
    state.noClobber = line.noClobber;
    state.views = CompositeViews{line.cuts, line.canvas, line.canvasRegionsGiven, line.canvasRegions};
    state.report = &report;
    KeepLargeBlocksReturnable();
    MemoryBudget budget(line.memory != 0 ? line.memory : DefaultMemoryBudget());
    state.budget = &budget;

    unsigned jobs = line.jobs != 0 ? line.jobs : ProcessorCount();
    jobs = static_cast<unsigned>(std::min<std::size_t>(jobs, groups.size()));
    // The processors the jobs leave free compress each job's fast PNG in
    // pieces (the same files on any number).
    if (jobs > 0) SetConversionPngThreads(ProcessorCount() / jobs);
    RunOnJobs(jobs, [&state](unsigned job) { RunJob(&state, job); });
    return EndRun(&report);
}
