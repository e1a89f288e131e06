/*
 * Plays a scripted user against the display model. Tests queue steps and open-file answers
 * beforehand; the model then reports window changes, which go into a mirror keyed by window
 * handle, and calls PollEvents and WaitEvents, which take steps from the front of one queue and
 * turn them into Display calls. Message boxes and open-file dialogs go on a pending list when they
 * begin, WaitEvents answers the innermost, and EndModal removes it by its id. Only the front step
 * is looked at, so a step whose moment has not come holds back those behind it.
 */
#include "tests/support/headless_display.h"

#include <cstdlib>
#include <cstring>
#include <utility>

#include "platform/path_separator.h"

namespace {

// A script that never lets the program end would hang the test run; after
// this many waits with nothing to do the process stops instead.
constexpr long kStuckLimit = 1000;

}  // namespace

HeadlessDisplay::Action HeadlessDisplay::Click(int controlId) {
    Action action;
    action.kind = Action::Kind::Click;
    action.controlId = controlId;
    return action;
}

HeadlessDisplay::Action HeadlessDisplay::Key(UINT virtualKey, bool shift) {
    Action action;
    action.kind = Action::Kind::Key;
    action.key = virtualKey;
    action.shift = shift;
    return action;
}

HeadlessDisplay::Action HeadlessDisplay::Close() {
    Action action;
    action.kind = Action::Kind::Close;
    return action;
}

HeadlessDisplay::Action HeadlessDisplay::Call(std::function<void()> call) {
    Action action;
    action.kind = Action::Kind::Call;
    action.call = std::move(call);
    return action;
}

void HeadlessDisplay::WhenIdle(Action action) { steps_.push_back(Step{Moment::Idle, 0, 0, std::move(action)}); }

// Counts below 1 become 1: PollEvents raises its counter before it compares, so the next poll is
// the earliest moment there is.
void HeadlessDisplay::AfterPolls(long polls, Action action) {
    steps_.push_back(Step{Moment::Polls, polls < 1 ? 1 : polls, 0, std::move(action)});
}

void HeadlessDisplay::AfterChoosing(long polls, Action action) {
    steps_.push_back(Step{Moment::PollsAfterChoosing, polls < 1 ? 1 : polls, 0, std::move(action)});
}

void HeadlessDisplay::InMessageBox(int number, Action action) {
    steps_.push_back(Step{Moment::InBox, 0, number, std::move(action)});
}

void HeadlessDisplay::ChooseFiles(const std::string& folder, const std::vector<std::string>& names) {
    Answer answer;
    answer.kind = Answer::Kind::Choose;
    answer.folder = folder;
    answer.names = names;
    answers_.push_back(std::move(answer));
}

// A default Answer is already a cancel.
void HeadlessDisplay::CancelOpenFile() { answers_.push_back(Answer{}); }

void HeadlessDisplay::FailOpenFile(DWORD extendedError) {
    Answer answer;
    answer.kind = Answer::Kind::Fail;
    answer.error = extendedError;
    answers_.push_back(std::move(answer));
}

void HeadlessDisplay::ChooseRaw(const std::string& bytes, WORD fileOffset) {
    Answer answer;
    answer.kind = Answer::Kind::Raw;
    answer.raw = bytes;
    answer.fileOffset = fileOffset;
    answers_.push_back(std::move(answer));
}

// Null for a handle that was never reported. Destroyed windows are still found, as their entries
// are marked and not erased.
const HeadlessDisplay::Mirrored* HeadlessDisplay::Find(HWND window) const {
    auto it = windows_.find(window);
    return it == windows_.end() ? nullptr : &it->second;
}

HeadlessDisplay::Mirrored* HeadlessDisplay::FindMutable(HWND window) {
    auto it = windows_.find(window);
    return it == windows_.end() ? nullptr : &it->second;
}

// Looks only at the dialog's direct children, in the order they were reported, so the first one
// created wins when two share an id.
const HeadlessDisplay::Mirrored* HeadlessDisplay::Control(int id) const {
    const Mirrored* dialog = Find(dialog_);
    if (dialog == nullptr) return nullptr;
    for (HWND child : dialog->children) {
        const Mirrored* control = Find(child);
        if (control != nullptr && control->created.id == id) return control;
    }
    return nullptr;
}

// ---------------------------------------------------------------------------
// The mirror.

void HeadlessDisplay::WindowCreated(const DisplayWindow& window) {
    Mirrored& mirrored = windows_[window.window];
    // A handle can come back for a new window; the reset keeps the old window's histories,
    // children and destroyed mark out of the new entry.
    mirrored = Mirrored{};
    mirrored.created = window;
    // The mirror outlives this call, so the borrowed pointers are cleared and their strings copied
    // from `window` below.
    mirrored.created.className = nullptr;
    mirrored.created.text = nullptr;
    mirrored.created.fontFace = nullptr;
    mirrored.parent = window.parent;
    mirrored.className = window.className != nullptr ? window.className : "";
    mirrored.text = window.text != nullptr ? window.text : "";
    mirrored.createdText = mirrored.text;
    mirrored.enabled = window.enabled;
    mirrored.visible = window.visible;
    mirrored.checkState = window.checkState;
    mirrored.rangeMinimum = window.rangeMinimum;
    mirrored.rangeMaximum = window.rangeMaximum;
    mirrored.position = window.position;
    // Only a window without a parent can become the dialog, and a further one does not replace it
    // while it is alive. If a new program's window gets the old dialog's handle, the reset above
    // has already cleared the destroyed mark and dialog_ stays right.
    if (window.parent == nullptr) {
        // A new program run in the same test process starts a new mirror.
        if (dialog_ == nullptr || (Find(dialog_) != nullptr && Find(dialog_)->destroyed)) dialog_ = window.window;
    } else if (Mirrored* parent = FindMutable(window.parent)) {
        parent->children.push_back(window.window);
    }
}

void HeadlessDisplay::WindowDestroyed(HWND window) {
    if (Mirrored* mirrored = FindMutable(window)) mirrored->destroyed = true;
    // Recorded even for a window the mirror does not know.
    destroyedOrder_.push_back(window);
}

void HeadlessDisplay::TextChanged(HWND window, const char* text) {
    if (Mirrored* mirrored = FindMutable(window)) {
        mirrored->text = text != nullptr ? text : "";
        // Repeats of the same text are kept too; the text given at creation is not in the history
        // but in createdText.
        mirrored->textHistory.push_back(mirrored->text);
    }
}

void HeadlessDisplay::EnabledChanged(HWND window, bool enabled) {
    if (Mirrored* mirrored = FindMutable(window)) mirrored->enabled = enabled;
}

void HeadlessDisplay::VisibleChanged(HWND window, bool visible) {
    if (Mirrored* mirrored = FindMutable(window)) mirrored->visible = visible;
}

void HeadlessDisplay::CheckChanged(HWND window, int checkState) {
    if (Mirrored* mirrored = FindMutable(window)) mirrored->checkState = checkState;
}

void HeadlessDisplay::ProgressChanged(HWND window, int minimum, int maximum, int position) {
    if (Mirrored* mirrored = FindMutable(window)) {
        mirrored->rangeMinimum = minimum;
        mirrored->rangeMaximum = maximum;
        mirrored->position = position;
        mirrored->progressHistory.push_back(Mirrored::Progress{minimum, maximum, position});
    }
}

void HeadlessDisplay::FocusChanged(HWND window) { focus_ = window; }

// ---------------------------------------------------------------------------
// The user.

void HeadlessDisplay::Perform(const Action& action) {
    switch (action.kind) {
        case Action::Kind::Click: {
            const Mirrored* control = Control(action.controlId);
            // A click on an unknown or destroyed control does nothing, yet the step is used up.
            if (control != nullptr && !control->destroyed) DisplayClick(control->created.window);
            break;
        }
        case Action::Kind::Key: DisplayKey(nullptr, action.key, action.shift); break;
        case Action::Kind::Close: DisplayRequestClose(dialog_); break;
        case Action::Kind::Call:
            // Calling an empty std::function would throw.
            if (action.call) action.call();
            break;
    }
}

// Counts every poll, but runs at most one step in each. With AfterPolls(2, ...) at the front and
// the count just restarted, the first poll leaves it (1 < 2) and the second runs it.
void HeadlessDisplay::PollEvents() {
    ++polls_;
    ++pollsSinceMark_;
    if (steps_.empty()) return;
    const Step& front = steps_.front();
    // Idle and InBox steps are never due here; they wait for WaitEvents. A step from AfterChoosing
    // also needs a dialog that was answered with files, so polls before that answer do not set it
    // off.
    bool due = (front.moment == Moment::Polls || (front.moment == Moment::PollsAfterChoosing && answeredOpenFile_)) &&
               pollsSinceMark_ >= front.polls;
    if (!due) return;
    // The step leaves the queue and the counters restart before it is performed, so an action that
    // leads to another poll meets the next step with a fresh count. `front` must not be used after
    // the pop.
    Step step = std::move(steps_.front());
    steps_.pop_front();
    pollsSinceMark_ = 0;
    answeredOpenFile_ = false;
    Perform(step.action);
}

// Does one thing per call, in this order: serve the innermost open modal operation, run the front
// step, or give up as stuck.
void HeadlessDisplay::WaitEvents() {
    if (!pending_.empty()) {
        // A copy, because ending the operation can bring EndModal, which erases the entry.
        Pending current = pending_.back();
        // A step for this box runs in place of the answer. With two steps for box 1, the first two
        // waits run them and the third, finding no further one at the front, answers with OK.
        if (current.isBox && !steps_.empty() && steps_.front().moment == Moment::InBox &&
            steps_.front().box == current.boxNumber) {
            Step step = std::move(steps_.front());
            steps_.pop_front();
            Perform(step.action);
            return;  // the model dispatches what the step posted, with the box still open
        }
        // Restarted before the answer, so that the polls of the run it starts count from 1.
        pollsSinceMark_ = 0;
        if (current.isBox) {
            DisplayEndMessageBox(current.id, IDOK);
        } else {
            AnswerOpenFile(current);
        }
        return;
    }
    // A front step for a message box cannot run with no box open, so it falls through to the stuck
    // case.
    if (!steps_.empty() && steps_.front().moment != Moment::InBox) {
        Step step = std::move(steps_.front());
        steps_.pop_front();
        // A polling step reached here has not had its polls; running it now keeps the script
        // moving, and the count lets a test notice.
        if (step.moment != Moment::Idle) ++early_;
        pollsSinceMark_ = 0;
        answeredOpenFile_ = false;
        Perform(step.action);
        return;
    }
    // Nothing the user could do now: end the program so the test can fail
    // instead of hanging.
    stuck_ = true;
    // The count is never reset: the first 1000 stuck waits each post a quit message and the 1001st
    // aborts the process.
    if (++stuckCalls_ > kStuckLimit) std::abort();
    PostQuitMessage(kStuckExitCode);
}

void HeadlessDisplay::BeginMessageBox(DisplayModalId id, HWND owner, const char* text, const char* caption, UINT type) {
    boxes_.push_back(MessageBoxSeen{owner, text, caption, type});
    // The box was added just before, so the size is its number counted from 1, the number that
    // InMessageBox steps are matched against.
    pending_.push_back(Pending{id, true, static_cast<int>(boxes_.size()), nullptr});
}

void HeadlessDisplay::BeginOpenFile(DisplayModalId id, OPENFILENAMEA* record) {
    OpenFileSeen seen{};
    seen.structSize = record->lStructSize;
    seen.owner = record->hwndOwner;
    seen.instance = record->hInstance;
    // The filter is a run of zero-terminated strings closed by an empty one: "A\0*.a\0\0" gives
    // the two entries "A" and "*.a".
    for (const char* p = record->lpstrFilter; p != nullptr && *p != '\0'; p += std::strlen(p) + 1) {
        seen.filter.emplace_back(p);
    }
    seen.customFilterNull = record->lpstrCustomFilter == nullptr;
    seen.filterIndex = record->nFilterIndex;
    seen.maxFile = record->nMaxFile;
    seen.fileZeroed = true;
    // Looked at now, before an answer is written into the same buffer.
    for (DWORD i = 0; i < record->nMaxFile; ++i) {
        if (record->lpstrFile[i] != '\0') {
            seen.fileZeroed = false;
            break;
        }
    }
    seen.initialDirNull = record->lpstrInitialDir == nullptr;
    seen.initialDir = record->lpstrInitialDir != nullptr ? record->lpstrInitialDir : "";
    seen.startFolder = OpenFileStartFolder(*record);
    seen.title = record->lpstrTitle != nullptr ? record->lpstrTitle : "";
    seen.flags = record->Flags;
    seen.fileTitleNull = record->lpstrFileTitle == nullptr;
    seen.defExtNull = record->lpstrDefExt == nullptr;
    seen.hookNull = record->lpfnHook == nullptr;
    seen.templateNull = record->lpTemplateName == nullptr;
    seen.ownerEnabled = record->hwndOwner != nullptr && IsWindowEnabled(record->hwndOwner);
    openFiles_.push_back(std::move(seen));
    // Only the pointer is kept, so the record must stay valid until the dialog is answered.
    pending_.push_back(Pending{id, false, 0, record});
}

// Searched by id and not simply popped, so operations may end in any order; an unknown id changes
// nothing.
void HeadlessDisplay::EndModal(DisplayModalId id) {
    for (auto it = pending_.begin(); it != pending_.end(); ++it) {
        if (it->id == id) {
            pending_.erase(it);
            return;
        }
    }
}

// Writes the answer in the layout the Windows dialog gives: one file as its
// full path, several as the folder and the names, each zero-terminated, and
// one more zero at the end.
void HeadlessDisplay::AnswerOpenFile(const Pending& pending) {
    OPENFILENAMEA* record = pending.record;
    Answer answer;
    answer.kind = Answer::Kind::Cancel;
    // With no answer left, the dialog is cancelled.
    if (!answers_.empty()) {
        answer = std::move(answers_.front());
        answers_.pop_front();
    }
    std::string layout;
    WORD fileOffset = 0;
    WORD fileExtension = 0;
    switch (answer.kind) {
        // An error of 0 is what tells a cancel from a failure. Neither sets answeredOpenFile_, so
        // AfterChoosing steps go on waiting.
        case Answer::Kind::Cancel: DisplayEndOpenFile(pending.id, FALSE, 0); return;
        case Answer::Kind::Fail: DisplayEndOpenFile(pending.id, FALSE, answer.error); return;
        case Answer::Kind::Raw:
            layout = answer.raw;
            fileOffset = answer.fileOffset;
            break;
        case Answer::Kind::Choose:
            if (answer.names.size() == 1) {
                std::string path = answer.folder;
                // Adds the separator only where the folder lacks one. With "/" as separator,
                // folder "/in" and name "a.b.dat" give "/in/a.b.dat", file offset 4 and, from the
                // last dot at 3 in the name, extension offset 4 + 3 + 1 = 8. A name without a dot
                // leaves the extension offset 0.
                if (!path.empty() && path.back() != kPathSeparator) path += kPathSeparator;
                fileOffset = static_cast<WORD>(path.size());
                path += answer.names[0];
                std::size_t dot = answer.names[0].rfind('.');
                if (dot != std::string::npos) fileExtension = static_cast<WORD>(fileOffset + dot + 1);
                layout = path;
                layout += '\0';
                layout += '\0';
            } else {
                // Folder "/in" with names "a" and "b" gives "/in\0a\0b\0\0" and file offset 4, the
                // first name. An empty list of names also comes here and gives the folder and two
                // zeros.
                layout = answer.folder;
                layout += '\0';
                fileOffset = static_cast<WORD>(layout.size());
                for (const std::string& name : answer.names) {
                    layout += name;
                    layout += '\0';
                }
                layout += '\0';
            }
            break;
    }
    // The size includes the terminators, so an exact fit passes. A longer answer leaves the buffer
    // untouched and does not count as a choice.
    if (layout.size() > record->nMaxFile) {
        DisplayEndOpenFile(pending.id, FALSE, FNERR_BUFFERTOOSMALL);
        return;
    }
    std::memcpy(record->lpstrFile, layout.data(), layout.size());
    record->nFileOffset = fileOffset;
    record->nFileExtension = fileExtension;
    // Set before the dialog ends, so that it already holds for polls made in the run which the
    // answer starts.
    answeredOpenFile_ = true;
    DisplayEndOpenFile(pending.id, TRUE, 0);
}
