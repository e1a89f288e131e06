// The seam between our window model and a real (or scripted) display.
//
// The window model (platform/window_*.cpp) is the whole of USER32 as g00kit
// sees it: windows, the per-thread message queue, the dialog manager, the
// controls, the modal loops. It works without any display. A display backend
// only mirrors it: the model tells the backend what exists and how it looks,
// and the backend feeds the user's input back as posted messages through the
// Display* functions at the end of this header. The backend never calls a
// window procedure and never changes a control itself; it never sees the
// message queue.
//
// Threads: everything here happens on the one user-interface thread. The
// model calls the backend from inside Win32 calls (CreateDialogParamA,
// SetWindowTextA, PeekMessageA, MessageBoxA, ...); the backend calls the
// Display* functions only from inside its own PollEvents / WaitEvents (or
// from native callbacks that those run), never from another thread.
//
// Texts are in the 8-bit code page (UTF-8 on POSIX). Pointers handed to the
// backend are valid only during the call: copy what you keep.
//
// Stability: this interface only grows. New notifications get an empty
// default body, so an existing backend keeps compiling.
#pragma once

#include <string>

#include <cstdint>

#include "platform/win32_user.h"

// What kind of control a window is, decided from its class and style.
enum class DisplayWindowKind {
    Dialog,         // a top-level dialog ("#32770")
    PushButton,     // Button, BS_PUSHBUTTON
    DefPushButton,  // Button, BS_DEFPUSHBUTTON (drawn with the default frame)
    RadioButton,    // Button, BS_AUTORADIOBUTTON or BS_RADIOBUTTON
    CheckBox,       // Button, BS_CHECKBOX or BS_AUTOCHECKBOX
    GroupBox,       // Button, BS_GROUPBOX (a frame with a title; never takes input)
    Static,         // Static text; SS_LEFT / SS_CENTER / SS_RIGHT, SS_CENTERIMAGE in `style`
    ProgressBar,    // "msctls_progress32"; PBS_SMOOTH in `style`
    Other,          // any other class: draw a plain frame, or nothing
};

// One window as the model created it. For a dialog the backend first gets
// the dialog (hidden), then every control in template order (which is also
// the tab order), then WM_INITDIALOG runs (with its change notifications),
// and only then VisibleChanged(dialog, true) when the template asked for
// WS_VISIBLE. A backend can therefore build the whole native window before
// showing it.
struct DisplayWindow {
    HWND window;
    HWND parent;  // null for a top-level window
    DisplayWindowKind kind;
    const char* className;  // "#32770", "Button", "Static", "msctls_progress32", ...
    const char* text;       // the template's text (caption for a dialog)
    DWORD style;            // the whole style word from the template
    DWORD exStyle;
    int id;  // the control id (-1 when it has none; 0 for a dialog)
    // Position and size in dialog units, as the template gives them. A
    // control's position is relative to its dialog's client area. A dialog's
    // position is in screen dialog units; with DS_CENTER in `style` the
    // backend centres it on the screen's work area instead.
    int x, y, cx, cy;
    // The dialog's font (DS_SETFONT): its point size and face name. Controls
    // carry their dialog's font. 0 / empty: the system's dialog font.
    int fontPoints;
    const char* fontFace;
    // Initial state (later changes arrive as notifications).
    bool enabled;      // not WS_DISABLED
    bool visible;      // the window's own WS_VISIBLE bit
    int checkState;    // buttons: BST_UNCHECKED / BST_CHECKED
    int rangeMinimum;  // progress bars: range and position
    int rangeMaximum;
    int position;
};

// Identifies one modal operation (a message box or an open-file dialog)
// between its Begin* call and the backend's Display*End* answer.
using DisplayModalId = std::uint32_t;

class DisplayBackend {
public:
    virtual ~DisplayBackend() = default;

    // ---- The mirror. Each call reports a change that has already happened
    // in the model; the backend just redraws.
    virtual void WindowCreated(const DisplayWindow& window) { (void)window; }
    // After WM_DESTROY has been delivered. Children are reported before
    // their dialog; the handle is dead afterwards.
    virtual void WindowDestroyed(HWND window) { (void)window; }
    virtual void TextChanged(HWND window, const char* text) { (void)window, (void)text; }
    virtual void EnabledChanged(HWND window, bool enabled) { (void)window, (void)enabled; }
    virtual void VisibleChanged(HWND window, bool visible) { (void)window, (void)visible; }
    virtual void CheckChanged(HWND window, int checkState) { (void)window, (void)checkState; }
    // Range and position after any progress-bar message that changed one.
    virtual void ProgressChanged(HWND window, int minimum, int maximum, int position) {
        (void)window, (void)minimum, (void)maximum, (void)position;
    }
    // The keyboard focus moved to `window` (null: no window has it).
    virtual void FocusChanged(HWND window) { (void)window; }

    // ---- Native events.
    // Handle whatever native events are pending, without waiting, and post
    // the user's input through the Display* functions. Called from
    // PeekMessageA, at most once per PollIntervalNanoseconds() of the
    // monotonic clock, so that an empty queue costs almost nothing while a
    // decoder calls PeekMessageA before every token.
    virtual void PollEvents() = 0;
    // Block until at least one native event has been handled (it may have
    // posted a message, or ended a modal operation), then return. Called
    // from WaitMessage and from the modal loops when the queue is empty.
    virtual void WaitEvents() = 0;
    // The least time between two PollEvents calls from PeekMessageA. Read
    // once, when the backend is installed. 0 polls on every PeekMessageA
    // (the scripted backend does so, to be deterministic).
    virtual std::int64_t PollIntervalNanoseconds() const { return 1000000; }

    // ---- Modal operations. The model runs the modal loop itself: after
    // Begin* it keeps dispatching the thread's posted messages to their
    // windows (without the application's IsDialogMessageA, as Windows does)
    // and calls PollEvents / WaitEvents, until the backend answers with
    // DisplayEndMessageBox / DisplayEndOpenFile for this id. Begin* must not
    // block; show the native window and return.
    //
    // MessageBoxA(owner, text, caption, type). `owner` may be null; a box
    // without owner leaves every other window usable. Answer with the id of
    // the button pressed (IDOK for MB_OK, also for Escape or the close box).
    virtual void BeginMessageBox(DisplayModalId id, HWND owner, const char* text, const char* caption, UINT type) = 0;
    // GetOpenFileNameA. `record` was checked by the model (lStructSize,
    // lpstrFile, nMaxFile) and stays valid until the answer. The model has
    // disabled `record->hwndOwner` (when there is one) and enables it again
    // after the answer. To answer with a selection, write it into
    // record->lpstrFile (at most record->nMaxFile bytes) in the Windows
    // layout ("dir/name" NUL NUL for one file, "dir" NUL "n1" NUL ... NUL NUL
    // for several), set nFileOffset and nFileExtension, then call
    // DisplayEndOpenFile(id, TRUE, 0). Cancel: DisplayEndOpenFile(id, FALSE,
    // 0). Failure: DisplayEndOpenFile(id, FALSE, code), e.g.
    // FNERR_BUFFERTOOSMALL or CDERR_DIALOGFAILURE.
    // Open the dialog in OpenFileStartFolder(*record).
    virtual void BeginOpenFile(DisplayModalId id, OPENFILENAMEA* record) = 0;
    // The modal operation `id` is over: either the backend answered it, or
    // the model ended it on its own (a WM_QUIT reached the modal loop).
    // Remove its native window if it is still shown.
    virtual void EndModal(DisplayModalId id) { (void)id; }
};

// A display that no one watches, for programs that run the dialog with no
// screen and no user (the benchmarks of the run's callback): a message box
// is answered IDOK and the open-file dialog cancelled the moment either
// begins. Its native events are the deriving class's.
class UnattendedDisplay : public DisplayBackend {
public:
    void BeginMessageBox(DisplayModalId id, HWND owner, const char* text, const char* caption, UINT type) override;
    void BeginOpenFile(DisplayModalId id, OPENFILENAMEA* record) override;
};

// ---- Stop requests from the system.

// Installs handlers for SIGTERM and SIGHUP (unless they are ignored) that
// ask every top-level dialog to close, as the window system's close box
// does: the desktop tool then stops its run as Abort does and closes.
void PlatformCloseOnSignals();
// What those handlers do; async-signal-safe: a flag that the next look at
// the message queue turns into WM_CLOSE.
void PlatformRequestCloseFromSignal();

// ---- Selecting the backend.

// Installs `backend` (not owned; it must outlive its use) and returns the one
// it replaces. Null: no display; then WaitMessage returns at once, a message
// box answers IDOK at once and the open-file dialog fails with
// CDERR_INITIALIZATION. Windows that exist already are not replayed to a new
// backend: install it before creating any.
DisplayBackend* DisplaySetBackend(DisplayBackend* backend);
DisplayBackend* DisplayGetBackend();

// Defined by exactly one backend target linked into the desktop tool
// (g00kit_display_gtk, or the fallback g00kit_display_none). The process
// entry calls it first, with main's arguments (a toolkit may take its own
// options out of them). Returns the backend (owned by the caller, who
// deletes it after WinMain returns), or null when no display can be used;
// the entry then says so on standard error and exits nonzero.
DisplayBackend* CreateDisplayBackend(int* argc, char*** argv);

// ---- Input, from the backend into the model. All of them post messages
// (none runs a window procedure directly), so input is handled in order by
// the application's own message loop, the run's pump, or a modal loop.

// A mouse click (press and release) on `control`. Ignored when the control
// or its dialog is disabled, hidden or gone, and for statics, group boxes
// and progress bars. A button takes the focus and, on the release, notifies
// its dialog with WM_COMMAND / BN_CLICKED; an auto radio button is checked
// first and the others of its group cleared.
void DisplayClick(HWND control);
// A key pressed and released: WM_KEYDOWN and WM_KEYUP with `virtualKey`
// (VK_TAB, VK_RETURN, VK_ESCAPE, VK_LEFT, ... or a letter's upper-case
// code) to the window with the focus, or to `window` when given. `shift`
// reports the Shift key held (for Shift+Tab). The dialog manager
// (IsDialogMessageA) turns them into navigation and commands.
void DisplayKey(HWND window, UINT virtualKey, bool shift);
// The close box, Alt+F4 or the system menu's Close on top-level `window`:
// posts WM_SYSCOMMAND / SC_CLOSE, which the dialog turns into WM_CLOSE.
void DisplayRequestClose(HWND window);
// The folder an open-file dialog opens in, chosen as Windows chooses it:
// lpstrInitialDir when it names one; for a missing or empty one, the folder
// of the last selection made in this process; before any, the current
// folder. (Windows also remembers folders across runs; this process keeps
// nothing between runs.)
std::string OpenFileStartFolder(const OPENFILENAMEA& record);

// The answer to a modal operation begun by BeginMessageBox / BeginOpenFile.
// An answer for an id that is not open (any more) is ignored.
void DisplayEndMessageBox(DisplayModalId id, int result);
void DisplayEndOpenFile(DisplayModalId id, BOOL chosen, DWORD extendedError);
