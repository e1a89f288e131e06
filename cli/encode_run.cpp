#include "cli/encode_run.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <map>
#include <set>
#include <string_view>
#include <vector>

#include "cli/folder.h"
#include "cli/interrupt.h"
#include "cli/job_threads.h"
#include "cli/memory_budget.h"
#include "cli/run_report.h"
#include "cli/source_list.h"
#include "cli/terminal.h"
#include "convert/cuts_sidecar_file.h"
#include "convert/memory_prediction.h"
#include "convert/source_file.h"
#include "core/code_page.h"
#include "core/failure_reason.h"
#include "core/path.h"
#include "core/quoting.h"
#include "encode/cuts_encode.h"
#include "encode/encode.h"
#include "encode/image_reader.h"
#include "encode/memory_prediction.h"
#include "platform/win32.h"

namespace {

const char kSidecarSuffix[] = ".cuts.json";

bool EndsWithNoCase(const std::string& name, const char* suffix) {
    std::size_t length = std::char_traits<char>::length(suffix);
    if (name.size() < length) return false;
    for (std::size_t i = 0; i < length; ++i) {
        char c = name[name.size() - length + i];
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        if (c != suffix[i]) return false;
    }
    return true;
}

// Where the file name starts: behind the last separator, found as every path
// of the tool is searched (a double-byte character's second byte is no
// separator).
std::size_t FileNameStart(const std::string& path) {
    const int last = FindLastChar(path.c_str(), kPathSeparator);
    return last < 0 ? 0 : static_cast<std::size_t>(last) + 1;
}

std::string FileNameOf(const std::string& path) { return path.substr(FileNameStart(path)); }

// The files an encoding reads, kept open until its source is written, so
// that the output cannot be any of them (convert/source_file.h).
using HeldInputs = std::vector<HeldFile>;

// The whole of a file, read as every source is read (convert/source_file.h),
// and held in `held`; why it could not be read (the system's reason) is
// noted in `reason`.
ConvertResult ReadWholeFile(const std::string& path, WholeSource* whole, HeldInputs* held, EncodeFailure* failure,
                            FailureReason* reason) {
    HeldFile file;
    ConvertResult result = ReadHeldSource(path.c_str(), whole, &file, reason);
    held->push_back(std::move(file));
    return Refuse(failure, result, "");
}

// The file name of a cut image the sidecar at `sidecarPath` names as `utf8`:
// the name in the code page of file names. A name that the writer could not
// give in UTF-8 (its bytes were not text: they show as U+FFFD) or that the
// code page lacks a character of is formed again from the sidecar's own
// name, as convert named it: <stem>.cuts.json goes with <stem>_cutNNN.<ext>.
// False when neither gives a name.
bool ImageFileName(const std::string& sidecarPath, const std::string& utf8, std::string* name) {
    if (utf8.find(kReplacementCharacter) == std::string::npos && FromUtf8(utf8, name)) return true;
    std::size_t cut = utf8.rfind("_cut");
    std::string sidecarName = FileNameOf(sidecarPath);
    if (cut == std::string::npos || !EndsWithNoCase(sidecarName, kSidecarSuffix)) return false;
    std::string tail;
    if (!FileNameFault(utf8.substr(cut)).empty() || utf8.find(kReplacementCharacter, cut) != std::string::npos ||
        !FromUtf8(utf8.substr(cut), &tail)) {
        return false;
    }
    *name = sidecarName.substr(0, sidecarName.size() - (sizeof kSidecarSuffix - 1)) + tail;
    return true;
}

bool SameNameNoCase(const std::string& a, const std::string& b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        char x = a[i];
        char y = b[i];
        if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
        if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
        if (x != y) return false;
    }
    return true;
}

struct EncodeJob {
    const CommandLine* line;
    EncodeOptions options;
};

// The name of a sidecar's original: the source the sidecar names, or,
// without a name it can give as text, the sidecar's own.
std::string SidecarOriginalName(const CutsSidecar& sidecar, const SourceFile& input) {
    std::string name;
    if (sidecar.source.empty() || !FromUtf8(sidecar.source, &name)) name = EncodedName(FileNameOf(input.path));
    return name;
}

// Where the original of a source named `name` lies for --like: the file
// itself, or in a folder the file of that name, below the same subfolder as
// the input's below the folder PATH it was found in (with -r). Game folders
// mix cases (AYU_03.g00 beside ayu_02.g00) and the game's own platform
// ignores case, so a name that differs only in case is taken when the exact
// name is missing. False, with the refusal, when there is none.
bool OriginalFor(const EncodeJob& job, const SourceFile& input, const std::string& name, std::string* path,
                 EncodeFailure* failure) {
    const std::string& like = job.line->like;
    if (KindOfPath(like) != PathKind::Folder) {
        *path = like;
        return true;
    }
    std::string below;
    std::string outputRoot = WithSeparator(job.line->outputFolder);
    if (input.outputFolder.compare(0, outputRoot.size(), outputRoot) == 0) {
        below = input.outputFolder.substr(outputRoot.size());
    }
    std::string folder = WithSeparator(like) + below;
    if (KindOfPath(folder + name) == PathKind::File) {
        *path = folder + name;
        return true;
    }
    std::vector<FolderEntry> entries;
    std::string reason;
    ListFolderEntries(folder, &entries, &reason);
    std::vector<std::string> matches;
    for (const FolderEntry& entry : entries) {
        if (entry.kind == PathKind::File && SameNameNoCase(entry.name, name)) matches.push_back(entry.name);
    }
    if (matches.empty()) {
        Refuse(failure, ConvertResult::ReadFailed, "no original named " + ShownName(name) + " in " + ShownName(folder));
        return false;
    }
    std::sort(matches.begin(), matches.end());
    *path = folder + matches.front();
    return true;
}

// Reads the original at `path` for update mode.
ConvertResult ReadOriginal(const std::string& path, WholeSource* original, HeldInputs* held, EncodeFailure* failure) {
    FailureReason reason;
    if (ReadWholeFile(path, original, held, failure, &reason) == ConvertResult::Ok) return ConvertResult::Ok;
    const std::string text = FailureText(reason);
    failure->reason = "the original " + ShownName(path) + " cannot be read" + (text.empty() ? "" : ": " + text);
    return failure->result;
}

// The sidecar at `path`, read and judged (convert/cuts_sidecar_file.h), and
// held in `held` when that is given; a failed open or read is noted in
// `unread`.
ConvertResult ReadSidecar(const std::string& path, CompositeRecord* record, CutsSidecar* sidecar, HeldInputs* held,
                          EncodeFailure* failure, FailureReason* unread) {
    std::string reason;
    HeldFile file;
    ConvertResult result = ReadCutsSidecarFile(path.c_str(), record, sidecar, &reason, &file, unread);
    if (held != nullptr) held->push_back(std::move(file));
    return Refuse(failure, result, std::move(reason));
}

// The images a sidecar names, as paths beside it (UTF-8 names in the code
// page of file names). Names that are no file beside it are left out; the
// sidecar's own encode refuses them.
std::vector<std::string> SidecarImages(const std::string& path, const CutsSidecar& sidecar) {
    std::vector<std::string> images;
    std::string folder = path.substr(0, FileNameStart(path));
    for (const CutImage& image : sidecar.images) {
        std::string name;
        if (image.file.empty() || !ImageFileName(path, image.file, &name)) continue;
        images.push_back(folder + name);
    }
    return images;
}

// A composite source from its cut sidecar and the cut images beside it.
// `edited` receives the names of the images that differ from what the
// sidecar records of them. Images that another run wrote (their set is not
// the sidecar's) are refused, every one named: encoded, they would give a
// source that is neither run's.
ConvertResult EncodeSidecar(const EncodeJob& job, const std::string& path, const CompositeRecord& record,
                            const CutsSidecar& sidecar, ByteView original, Bytes* source, HeldInputs* held,
                            EncodeFailure* failure, EncodeChoice* choice, std::vector<std::string>* edited) {
    if (job.options.type != kAutoType && job.options.type != 2) {
        return Refuse(failure, ConvertResult::Unsupported, "a cut sidecar describes a composite source (type 2)");
    }
    // The images lie beside the sidecar, named by it (the reader has made
    // sure that each name is a plain file name).
    std::string folder = path.substr(0, FileNameStart(path));
    WholeSource image;
    auto read = [&path, &folder, held, &image](const std::string& utf8, ByteView* file, Picture* cut,
                                               EncodeFailure* refusal) -> ConvertResult {
        std::string name;
        if (!ImageFileName(path, utf8, &name)) {
            return Refuse(refusal, ConvertResult::Unsupported,
                          "the sidecar names " + ShownName(utf8) + ", which no file name here can hold");
        }
        image = WholeSource{};
        FailureReason unread;
        if (ReadWholeFile(folder + name, &image, held, refusal, &unread) != ConvertResult::Ok ||
            ReadImage(image.View(), cut, refusal) != ConvertResult::Ok) {
            std::string reason = "cut image " + ShownName(folder + name) + ": ";
            reason += refusal->reason.empty() ? std::string(MessageFor(refusal->result).meaning) : refusal->reason;
            const std::string system = FailureText(unread);
            if (!system.empty()) reason += ": " + system;
            refusal->reason = std::move(reason);
            return refusal->result;
        }
        *file = image.View();
        return ConvertResult::Ok;
    };
    return EncodeCutSet(record, sidecar, read, job.options, source, failure, choice, original, edited);
}

struct Outcome {
    ConvertResult result = ConvertResult::Ok;
    std::string reason;
    std::string cause;  // behind the code's message: the output and the system's reason
    std::string note;   // the type chosen, the sizes, the alpha lost
    std::vector<std::string> warnings;
    bool unchanged = false;  // with --changed: nothing written
};

std::string SizesText(std::size_t written, std::size_t original) {
    return std::to_string(written) + " bytes, the original " + std::to_string(original);
}

Outcome EncodeInput(const EncodeJob& job, const SourceFile& input, const std::string& outputPath) {
    Outcome outcome;
    EncodeFailure failure;
    auto fail = [&outcome, &failure](const std::string& prefix = "") {
        outcome.result = failure.result;
        outcome.reason = failure.reason.empty() || prefix.empty() ? failure.reason : prefix + failure.reason;
        return outcome;
    };
    if (input.listing != ConvertResult::Ok) {
        outcome.result = input.listing;
        return outcome;
    }
    Bytes source;
    bool unchanged = false;
    HeldInputs held;
    if (EndsWithNoCase(input.path, kSidecarSuffix)) {
        CompositeRecord record;
        CutsSidecar sidecar;
        FailureReason unread;
        if (ReadSidecar(input.path, &record, &sidecar, &held, &failure, &unread) != ConvertResult::Ok) {
            outcome.cause = FailureCause(unread, input.path);
            return fail();
        }
        // The original as the sidecar recorded it: header, region table and
        // the stream behind its stream header.
        std::uint64_t originalSize = 9 + std::uint64_t{24} * record.regions.size() + record.packedLength;
        WholeSource original;
        if (!job.line->like.empty()) {
            std::string originalPath;
            if (!OriginalFor(job, input, SidecarOriginalName(sidecar, input), &originalPath, &failure) ||
                ReadOriginal(originalPath, &original, &held, &failure) != ConvertResult::Ok) {
                return fail();
            }
            originalSize = original.size;
        }
        EncodeChoice choice;
        std::vector<std::string> edited;
        if (EncodeSidecar(job, input.path, record, sidecar, original.View(), &source, &held, &failure, &choice,
                          &edited) != ConvertResult::Ok) {
            return fail();
        }
        if (!job.line->like.empty() && SameUnpackedSource(ByteView{source.data(), source.size()}, original.View())) {
            source.assign(original.View().data, original.View().data + original.size);
            unchanged = true;
        }
        outcome.note = SizesText(source.size(), originalSize);
        std::string more = ChoiceText(choice);
        if (!more.empty()) outcome.note += "; " + more;
        for (std::string& name : edited) name = ShownName(name);
        if (!edited.empty()) outcome.note += "; edited: " + ListText(edited);
    } else {
        Picture picture;
        {
            WholeSource file;
            FailureReason unread;
            if (ReadWholeFile(input.path, &file, &held, &failure, &unread) != ConvertResult::Ok) {
                // As convert says it: the code's message, then the system's reason.
                outcome.cause = FailureCause(unread, input.path);
                return fail();
            }
            if (ReadImage(file.View(), &picture, &failure) != ConvertResult::Ok) return fail();
        }
        EncodeChoice choice;
        if (job.line->like.empty()) {
            if (EncodePicture(picture, job.options, &source, &failure, &choice) != ConvertResult::Ok) return fail();
            outcome.note = ChoiceText(choice);
        } else {
            std::string name = EncodedName(FileNameOf(input.path));
            std::string originalPath;
            WholeSource original;
            if (!OriginalFor(job, input, name, &originalPath, &failure)) return fail();
            if (!SameNameNoCase(FileNameOf(originalPath), name)) {
                outcome.warnings.push_back("the original " + ShownName(originalPath) + " is named unlike the image");
            }
            if (ReadOriginal(originalPath, &original, &held, &failure) != ConvertResult::Ok) return fail();
            if (UpdatePicture(original.View(), picture, job.options, &source, &failure, &choice) != ConvertResult::Ok) {
                return fail(ShownName(originalPath) + ": ");
            }
            unchanged = choice.unchanged;
            outcome.note = SizesText(source.size(), original.size);
            std::string more = ChoiceText(choice);
            if (!more.empty()) outcome.note += "; " + more;
        }
    }
    if (unchanged) {
        if (job.line->changed) {
            outcome.unchanged = true;
            outcome.note.clear();
            return outcome;
        }
        outcome.note += "; unchanged: the original's own bytes";
    }
    // After Ctrl-C nothing more is written, as with convert.
    if (Interrupted()) return Outcome{ConvertResult::Cancelled, "", "", "", {}, false};
    // Every file read is still held: an output that is one of them is
    // refused, not written over it.
    FailureReason unwritten;
    if (!WriteSourceFile(outputPath.c_str(), source.data(), source.size(), &unwritten)) {
        outcome.result = ConvertResult::WriteFailed;
        outcome.cause = FailureCause(unwritten, input.path);
    }
    return outcome;
}

// Inputs that would write the same source form one group, taken in
// command-line order by one job, as `convert` does it.
using InputGroup = std::vector<std::size_t>;

struct RunState {
    EncodeJob job;
    const std::vector<SourceFile>* inputs;
    const std::vector<std::string>* outputs;  // per input; empty: none
    const std::vector<InputGroup>* groups;
    // The predicted peaks of the sidecars, from the reading that found their
    // images (an image's is predicted when it starts).
    const std::map<std::string, std::uint64_t>* sidecarPeaks;
    RunReport* report;
    MemoryBudget* budget;
    std::atomic<std::size_t> nextGroup{0};
};

// The size of the file at `path`; 0 when it cannot be had.
std::uint64_t FileBytes(const std::string& path) {
    HANDLE file = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE) return 0;
    DWORD high = 0;
    DWORD low = GetFileSize(file, &high);
    CloseHandle(file);
    return low == INVALID_FILE_SIZE ? 0 : (std::uint64_t{high} << 32) | low;
}

// What encoding `input` is predicted to take at its peak: the image's or
// the sidecar's own prediction and, in update mode, its original's
// conversion, from the files' sizes and headers.
std::uint64_t PredictedEncodePeak(const RunState& state, const SourceFile& input) {
    if (input.listing != ConvertResult::Ok) return 0;
    const LzParse parse = state.job.options.parse;
    const bool sidecar = EndsWithNoCase(input.path, kSidecarSuffix);
    std::uint64_t peak = 0;
    if (sidecar) {
        auto found = state.sidecarPeaks->find(input.path);
        peak = found != state.sidecarPeaks->end() ? found->second : 0;
    } else {
        peak = PredictedImageEncodeBytes(input.path, parse);
    }
    if (!sidecar && !state.job.line->like.empty()) {
        std::string originalPath;
        EncodeFailure ignored;
        if (OriginalFor(state.job, input, EncodedName(FileNameOf(input.path)), &originalPath, &ignored)) {
            peak += PredictedPeakBytes(originalPath, OutputBmp);
        }
    }
    return peak;
}

void RunJob(RunState* state) {
    for (;;) {
        std::size_t group = state->nextGroup.fetch_add(1);
        if (group >= state->groups->size()) return;
        for (std::size_t index : (*state->groups)[group]) {
            if (Interrupted()) return;
            const SourceFile& input = (*state->inputs)[index];
            const std::string& output = (*state->outputs)[index];
            if (state->job.line->noClobber && input.listing == ConvertResult::Ok && NameIsTaken(output)) {
                ReportSkipped(state->report, input.path);
                continue;
            }
            // An input starts only once its predicted peak fits beside those
            // of the running ones; one larger than the budget runs alone.
            const std::uint64_t peak = PredictedEncodePeak(*state, input);
            if (!state->budget->Admit(peak, Interrupted)) return;
            ReportStarted(state->report, input.path);
            Outcome outcome = EncodeInput(state->job, input, output);
            state->budget->Release(peak);
            if (!outcome.warnings.empty()) ReportWarnings(state->report, input.path, outcome.warnings);
            if (outcome.unchanged) {
                ReportUnchanged(state->report, input.path);
                continue;
            }
            if (outcome.result == ConvertResult::Ok && !outcome.note.empty())
                ReportNote(state->report, input.path, outcome.note);
            ReportFinished(state->report, input.path, outcome.result, outcome.cause, outcome.reason);
        }
    }
}

}  // namespace

bool IsEncodeInput(const std::string& name) {
    return EndsWithNoCase(name, ".png") || EndsWithNoCase(name, ".bmp") || EndsWithNoCase(name, kSidecarSuffix);
}

std::string EncodedName(const std::string& fileName) {
    std::size_t cut = fileName.size();
    if (EndsWithNoCase(fileName, kSidecarSuffix)) {
        cut -= sizeof kSidecarSuffix - 1;
    } else {
        int dot = FindLastChar(fileName.c_str(), '.');
        if (dot > 0) cut = static_cast<std::size_t>(dot);
    }
    return fileName.substr(0, cut) + ".g00";
}

int RunEncode(const CommandLine& line) {
    std::vector<std::string> paths;
    if (!GatherPaths(line, &paths)) return 1;
    WatchInterrupt();
    std::vector<SourceFile> inputs = CollectSources(paths, line.outputFolder, line.recursive, IsEncodeInput);
    if (inputs.empty()) {
        StopWatchingInterrupt();
        std::fprintf(stderr, "g00kit: no image or sidecar found\n");
        return 1;
    }

    EncodeJob job;
    job.line = &line;
    job.options.type = line.sourceType;
    job.options.lossy = line.lossy;
    job.options.parse = line.fast ? LzParse::Greedy : LzParse::Optimal;
    job.options.retile = line.retile;

    // A sidecar and the images it names are one unit: the sidecar is
    // encoded, never its images alone. Its peak is predicted from this
    // reading, which knows its parts and its images.
    std::set<std::string> ofSidecars;
    std::map<std::string, std::uint64_t> sidecarPeaks;
    for (const SourceFile& input : inputs) {
        if (input.listing != ConvertResult::Ok || !EndsWithNoCase(input.path, kSidecarSuffix)) continue;
        CompositeRecord record;
        CutsSidecar sidecar;
        EncodeFailure failure;
        if (ReadSidecar(input.path, &record, &sidecar, nullptr, &failure, nullptr) != ConvertResult::Ok) continue;
        std::uint64_t imageBytes = 0;
        for (const std::string& image : SidecarImages(input.path, sidecar)) {
            ofSidecars.insert(SameNameKey(image));
            imageBytes += FileBytes(image);
        }
        std::uint64_t peak = PredictedSidecarEncodeBytes(FileBytes(input.path), record, imageBytes, job.options.parse);
        std::string originalPath;
        if (!line.like.empty()) {
            if (OriginalFor(job, input, SidecarOriginalName(sidecar, input), &originalPath, &failure))
                peak += PredictedPeakBytes(originalPath, OutputBmp);
        }
        sidecarPeaks[input.path] = peak;
    }
    if (!ofSidecars.empty()) {
        inputs.erase(std::remove_if(inputs.begin(), inputs.end(),
                                    [&ofSidecars](const SourceFile& input) {
                                        return input.listing == ConvertResult::Ok &&
                                               ofSidecars.count(SameNameKey(input.path)) > 0;
                                    }),
                     inputs.end());
    }

    RunReport report;
    report.warnings = !line.quiet;
    report.progressLine = !line.quiet && StandardErrorIsTerminal();
    report.summary = !line.quiet;
    report.columns = report.progressLine ? TerminalColumns() : 80;
    report.total = inputs.size();
    report.doneWords = "images encoded";

    std::vector<std::string> outputs(inputs.size());
    std::vector<InputGroup> groups;
    std::map<std::string, std::size_t> groupOfOutput;
    std::vector<std::string> folders;
    for (std::size_t i = 0; i < inputs.size(); ++i) {
        if (inputs[i].listing != ConvertResult::Ok) {
            groups.push_back(InputGroup{i});
            continue;
        }
        outputs[i] = inputs[i].outputFolder + EncodedName(FileNameOf(inputs[i].path));
        folders.push_back(inputs[i].outputFolder);
        auto [it, added] = groupOfOutput.try_emplace(SameNameKey(outputs[i]), groups.size());
        if (added) {
            groups.emplace_back();
        } else {
            ReportCollision(&report, inputs[groups[it->second].back()].path, inputs[i].path, outputs[i]);
        }
        groups[it->second].push_back(i);
    }
    std::sort(folders.begin(), folders.end());
    folders.erase(std::unique(folders.begin(), folders.end()), folders.end());
    for (const std::string& folder : folders) CreateFolders(folder);

    RunState state;
    state.job = job;
    state.inputs = &inputs;
    state.outputs = &outputs;
    state.groups = &groups;
    state.sidecarPeaks = &sidecarPeaks;
    state.report = &report;
    // Unlike convert, encode keeps the C library's own threshold for mapping
    // blocks (no KeepLargeBlocksReturnable): with the fixed one, a 1024 x
    // 1024 image's encoding peaked at three times what it does without it.
    MemoryBudget budget(line.memory != 0 ? line.memory : DefaultMemoryBudget());
    state.budget = &budget;

    unsigned jobs = line.jobs != 0 ? line.jobs : ProcessorCount();
    jobs = static_cast<unsigned>(std::min<std::size_t>(jobs, groups.size()));
    RunOnJobs(jobs, [&state](unsigned) { RunJob(&state); });
    return EndRun(&report);
}
