#include "cli/encode_run.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <map>
#include <vector>

#include "cli/code_page.h"
#include "cli/folder.h"
#include "cli/interrupt.h"
#include "cli/job_threads.h"
#include "cli/run_report.h"
#include "cli/source_list.h"
#include "cli/terminal.h"
#include "convert/source_file.h"
#include "core/path.h"
#include "decode/cuts_sidecar.h"
#include "encode/cuts_encode.h"
#include "encode/encode.h"
#include "encode/image_reader.h"
#include "output/output_file.h"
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

// The whole of a file, read as every source is read (convert/source_file.h).
ConvertResult ReadWholeFile(const std::string& path, WholeSource* whole, EncodeFailure* failure) {
    HANDLE file = OpenSourceFile(path.c_str());
    if (file == INVALID_HANDLE_VALUE) return Refuse(failure, ReadFailed, "");
    ConvertResult result = ReadWholeSource(file, whole);
    CloseHandle(file);
    return Refuse(failure, result, "");
}

// Writes `bytes` through the safe output file: a temporary file beside
// `path`, renamed over it once complete and flushed, removed on failure, so
// `path` holds either its old contents or all of the new ones.
ConvertResult WriteSafely(const std::string& path, const Bytes& bytes, EncodeFailure* failure) {
    OutputFile file;
    if (!OpenOutputFile(path.c_str(), &file)) {
        if (GetLastError() == ERROR_FILENAME_EXCED_RANGE) {
            return Refuse(failure, WriteFailed,
                          "the output path " + path + " is longer than " + std::to_string(MAX_PATH - 1) + " bytes");
        }
        return Refuse(failure, WriteFailed, "");
    }
    std::size_t done = 0;
    bool written = true;
    while (written && done < bytes.size()) {
        DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(bytes.size() - done, 1u << 30));
        DWORD put = 0;
        written = WriteFile(file.handle, bytes.data() + done, chunk, &put, nullptr) && put == chunk;
        done += put;
    }
    if (!written) {
        DiscardOutputFile(&file);
        return Refuse(failure, WriteFailed, "");
    }
    return CommitOutputFile(&file) ? Ok : Refuse(failure, WriteFailed, "");
}

// The original that --like names for `input`: the file itself, or in a
// folder the source named like the image ("title.png" -> "title.g00", in
// either case of the extension).
std::string OriginalFor(const std::string& like, const std::string& input) {
    if (KindOfPath(like) != PathKind::Folder) return like;
    std::string name = EncodedName(FileNameOf(input));
    std::string folder = WithSeparator(like);
    std::string path = folder + name;
    if (KindOfPath(path) != PathKind::Missing) return path;
    std::string upper = folder + name.substr(0, name.size() - 4) + ".G00";
    return KindOfPath(upper) != PathKind::Missing ? upper : path;
}

struct EncodeJob {
    const CommandLine* line;
    EncodeOptions options;
};

// A composite source from its cut sidecar and the cut images beside it.
ConvertResult EncodeSidecar(const EncodeJob& job, const std::string& path, Bytes* source, EncodeFailure* failure) {
    if (!job.line->like.empty()) {
        return Refuse(failure, Unsupported, "a cut sidecar holds its source's layout itself; --like does not apply");
    }
    if (job.options.type != kAutoType && job.options.type != 2) {
        return Refuse(failure, Unsupported, "a cut sidecar describes a composite source (type 2)");
    }
    CompositeRecord record;
    CutsSidecar sidecar;
    {
        WholeSource file;
        if (ReadWholeFile(path, &file, failure) != Ok) return failure->result;
        std::string text(reinterpret_cast<const char*>(file.View().data), file.View().size);
        std::string error;
        if (!ReadCutsSidecar(text, &record, &sidecar, &error)) {
            return Refuse(failure, Corrupt, "the sidecar cannot be used: " + error);
        }
    }
    // The images lie beside the sidecar, named by it.
    std::string folder = path.substr(0, FileNameStart(path));
    std::vector<Picture> cuts(record.parts.size());
    for (std::size_t entry = 0; entry < record.parts.size() && entry < sidecar.images.size(); ++entry) {
        // Its names are UTF-8; the file system's are in the code page.
        std::string name = sidecar.images[entry].file;
        FromUtf8(sidecar.images[entry].file, &name);
        const PartRecord& part = record.parts[entry];
        if (name.empty() || !part.used || part.aliasOf != kNoAlias) continue;
        // (A separator found as a character: in code page 932 its byte may
        // also be the second byte of one.)
        if (FindLastChar(name.c_str(), kPathSeparator) >= 0 || name == "." || name == "..") {
            return Refuse(failure, Unsupported, "the sidecar names " + name + ", which is not a file beside it");
        }
        WholeSource image;
        if (ReadWholeFile(folder + name, &image, failure) != Ok ||
            ReadImage(image.View(), &cuts[entry], failure) != Ok) {
            std::string reason = "cut image " + folder;
            reason += name;
            reason += ": ";
            reason += failure->reason.empty() ? std::string(MessageFor(failure->result).meaning) : failure->reason;
            failure->reason = std::move(reason);
            return failure->result;
        }
    }
    return EncodeCuts(record, sidecar, std::move(cuts), job.options.parse, source, failure);
}

struct Outcome {
    ConvertResult result = Ok;
    std::string reason;
    std::string note;  // the type chosen, the sizes, the alpha lost
};

Outcome EncodeInput(const EncodeJob& job, const SourceFile& input, const std::string& outputPath) {
    Outcome outcome;
    EncodeFailure failure;
    auto fail = [&outcome, &failure](const std::string& prefix = "") {
        outcome.result = failure.result;
        outcome.reason = failure.reason.empty() || prefix.empty() ? failure.reason : prefix + failure.reason;
        return outcome;
    };
    if (input.listing != Ok) {
        outcome.result = input.listing;
        return outcome;
    }
    Bytes source;
    if (EndsWithNoCase(input.path, kSidecarSuffix)) {
        if (EncodeSidecar(job, input.path, &source, &failure) != Ok) return fail();
        if (Interrupted()) return Outcome{Cancelled, "", ""};
        if (WriteSafely(outputPath, source, &failure) != Ok) return fail();
        return outcome;
    }
    Picture picture;
    {
        WholeSource file;
        if (ReadWholeFile(input.path, &file, &failure) != Ok) return fail();
        if (ReadImage(file.View(), &picture, &failure) != Ok) return fail();
    }

    EncodeChoice choice;
    if (job.line->like.empty()) {
        if (EncodePicture(picture, job.options, &source, &failure, &choice) != Ok) return fail();
        outcome.note = ChoiceText(choice);
    } else {
        std::string originalPath = OriginalFor(job.line->like, input.path);
        WholeSource original;
        if (ReadWholeFile(originalPath, &original, &failure) != Ok) {
            failure.reason = "the original " + originalPath + " cannot be read" +
                             (failure.reason.empty() ? "" : ": " + failure.reason);
            return fail();
        }
        if (UpdatePicture(original.View(), picture, job.options, &source, &failure, &choice) != Ok) {
            return fail(originalPath + ": ");
        }
        outcome.note = std::to_string(source.size()) + " bytes, the original " + std::to_string(original.size);
        std::string more = ChoiceText(choice);
        if (!more.empty()) outcome.note += "; " + more;
    }
    // After Ctrl-C nothing more is written, as with convert.
    if (Interrupted()) return Outcome{Cancelled, "", ""};
    if (WriteSafely(outputPath, source, &failure) != Ok) return fail();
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
    RunReport* report;
    std::atomic<std::size_t> nextGroup{0};
};

void RunJob(RunState* state) {
    for (;;) {
        std::size_t group = state->nextGroup.fetch_add(1);
        if (group >= state->groups->size()) return;
        for (std::size_t index : (*state->groups)[group]) {
            if (Interrupted()) return;
            const SourceFile& input = (*state->inputs)[index];
            const std::string& output = (*state->outputs)[index];
            if (state->job.line->noClobber && input.listing == Ok && NameIsTaken(output)) {
                ReportSkipped(state->report, input.path);
                continue;
            }
            ReportStarted(state->report, input.path);
            Outcome outcome = EncodeInput(state->job, input, output);
            if (outcome.result == Ok && !outcome.note.empty()) ReportNote(state->report, input.path, outcome.note);
            ReportFinished(state->report, input.path, outcome.result, "", outcome.reason);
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

    RunReport report;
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
        if (inputs[i].listing != Ok) {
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
    state.job.line = &line;
    state.job.options.type = line.sourceType;
    state.job.options.lossy = line.lossy;
    state.job.options.parse = line.fast ? LzParse::Greedy : LzParse::Optimal;
    state.inputs = &inputs;
    state.outputs = &outputs;
    state.groups = &groups;
    state.report = &report;

    unsigned jobs = line.jobs != 0 ? line.jobs : ProcessorCount();
    jobs = static_cast<unsigned>(std::min<std::size_t>(jobs, groups.size()));
    RunOnJobs(jobs, [&state](unsigned) { RunJob(&state); });
    return EndRun(&report);
}
