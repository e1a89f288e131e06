// A display without a screen: a scripted user for tests. It mirrors every
// window the model reports (and keeps the last state of destroyed ones, so a
// test can look at the dialog after the program has ended), records every
// message box and open-file request, and acts at the moments its script
// names: when the application waits for input, at the k-th poll of native
// events, or while the n-th message box is open.
//
// It polls on every PeekMessageA (interval 0), so the k-th poll is the k-th
// PeekMessageA call, whatever the machine's speed.
#pragma once

#include <deque>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "platform/display_backend.h"

class HeadlessDisplay : public DisplayBackend {
public:
    // What the user does.
    struct Action {
        enum class Kind { Click, Key, Close, Call } kind = Kind::Call;
        int controlId = 0;  // Click: the control of the dialog
        UINT key = 0;       // Key: sent to the focus
        bool shift = false;
        std::function<void()> call;  // Call: any code, e.g. to look at the dialog
    };
    static Action Click(int controlId);
    static Action Key(UINT virtualKey, bool shift = false);
    static Action Close();
    static Action Call(std::function<void()> call);

    // The script: steps run in the order given, each at its moment.
    // When the application next waits for input outside any modal operation.
    void WhenIdle(Action action);
    // At the `polls`-th poll after the previous step ran or the last modal
    // operation was answered (1 = the next poll). A poll step still pending
    // when the application waits for input runs then, and is counted in
    // StepsRunEarly().
    void AfterPolls(long polls, Action action);
    // At the `polls`-th poll after the next open-file dialog has been
    // answered (1 = the first poll of the run that the answer starts).
    void AfterChoosing(long polls, Action action);
    // While message box `number` (1 = the first of the whole script) is
    // open; the box is answered once no further step is for it.
    void InMessageBox(int number, Action action);

    // Answers to the open-file dialogs, in order. None left: cancel.
    // `names` with one entry gives the one-file form (folder, separator and
    // name as one path); several give the folder and the names. `folder` is
    // written as given.
    void ChooseFiles(const std::string& folder, const std::vector<std::string>& names);
    void CancelOpenFile();
    void FailOpenFile(DWORD extendedError);
    // Exactly these bytes (which must hold their own terminators) and this
    // nFileOffset, for layouts the other answers cannot make.
    void ChooseRaw(const std::string& bytes, WORD fileOffset);

    // ---- What was seen.
    struct MessageBoxSeen {
        HWND owner;
        std::string text;
        std::string caption;
        UINT type;
    };
    const std::vector<MessageBoxSeen>& MessageBoxes() const { return boxes_; }

    struct OpenFileSeen {
        DWORD structSize;
        HWND owner;
        HINSTANCE instance;
        std::vector<std::string> filter;  // the strings up to the empty one
        bool customFilterNull;
        DWORD filterIndex;
        DWORD maxFile;
        bool fileZeroed;  // the whole buffer was zero when the dialog opened
        bool initialDirNull;
        std::string initialDir;
        std::string startFolder;  // OpenFileStartFolder: where a real dialog opens
        std::string title;
        DWORD flags;
        bool fileTitleNull, defExtNull, hookNull, templateNull;
        bool ownerEnabled;  // the owner's state while the dialog was open
    };
    const std::vector<OpenFileSeen>& OpenFileRequests() const { return openFiles_; }

    struct Mirrored {
        DisplayWindow created;  // pointers in it are not kept: use the fields below
        HWND parent = nullptr;
        std::string className;
        std::string createdText;               // the text it was created with
        std::string text;                      // the text it shows now
        std::vector<std::string> textHistory;  // every TextChanged, in order
        bool enabled = true;
        bool visible = false;
        int checkState = 0;
        int rangeMinimum = 0, rangeMaximum = 0, position = 0;
        struct Progress {
            int minimum, maximum, position;
        };
        std::vector<Progress> progressHistory;  // every ProgressChanged, in order
        std::vector<HWND> children;
        bool destroyed = false;
    };
    // The dialog (the first top-level window reported) and its controls by
    // id, alive or destroyed.
    HWND Dialog() const { return dialog_; }
    const Mirrored* Find(HWND window) const;
    const Mirrored* Control(int id) const;
    std::vector<HWND> DestroyedOrder() const { return destroyedOrder_; }
    HWND Focus() const { return focus_; }

    long Polls() const { return polls_; }
    long StepsRunEarly() const { return early_; }
    bool StepsLeft() const { return !steps_.empty(); }
    // The application waited for input with nothing left in the script; the
    // display then posted WM_QUIT with kStuckExitCode so the test ends.
    bool Stuck() const { return stuck_; }
    static constexpr int kStuckExitCode = 99;

    // ---- DisplayBackend.
    void WindowCreated(const DisplayWindow& window) override;
    void WindowDestroyed(HWND window) override;
    void TextChanged(HWND window, const char* text) override;
    void EnabledChanged(HWND window, bool enabled) override;
    void VisibleChanged(HWND window, bool visible) override;
    void CheckChanged(HWND window, int checkState) override;
    void ProgressChanged(HWND window, int minimum, int maximum, int position) override;
    void FocusChanged(HWND window) override;
    void PollEvents() override;
    void WaitEvents() override;
    std::int64_t PollIntervalNanoseconds() const override { return 0; }
    void BeginMessageBox(DisplayModalId id, HWND owner, const char* text, const char* caption, UINT type) override;
    void BeginOpenFile(DisplayModalId id, OPENFILENAMEA* record) override;
    void EndModal(DisplayModalId id) override;

private:
    enum class Moment { Idle, Polls, PollsAfterChoosing, InBox };
    struct Step {
        Moment moment;
        long polls;
        int box;
        Action action;
    };
    struct Answer {
        enum class Kind { Choose, Cancel, Fail, Raw } kind = Kind::Cancel;
        std::string folder;
        std::vector<std::string> names;
        DWORD error = 0;
        std::string raw;
        WORD fileOffset = 0;
    };
    struct Pending {
        DisplayModalId id;
        bool isBox;
        int boxNumber;
        OPENFILENAMEA* record;
    };

    void Perform(const Action& action);
    void AnswerOpenFile(const Pending& pending);
    Mirrored* FindMutable(HWND window);

    std::deque<Step> steps_;
    std::deque<Answer> answers_;
    std::vector<Pending> pending_;  // open modal operations, innermost last
    std::vector<MessageBoxSeen> boxes_;
    std::vector<OpenFileSeen> openFiles_;
    std::map<HWND, Mirrored> windows_;
    std::vector<HWND> destroyedOrder_;
    HWND dialog_ = nullptr;
    HWND focus_ = nullptr;
    long polls_ = 0;
    long pollsSinceMark_ = 0;
    bool answeredOpenFile_ = false;  // since the front step became the front
    long early_ = 0;
    long stuckCalls_ = 0;
    bool stuck_ = false;
};
