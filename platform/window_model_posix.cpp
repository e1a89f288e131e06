// The window table and the calls that act on one window: lifetime, text,
// enabled and visible state, focus, and synchronous messages.

#include "platform/window_model.h"

#include <cstring>
#include <memory>
#include <unordered_map>

#include "platform/window_hooks.h"

namespace {

// Owns the windows in one table keyed by handle and carries out the calls that look them up,
// change, message and destroy them. A change of the enabled or visible state first updates the
// record, then tells the display backend if there is one, then sends the matching message.
// SendMessageA picks the procedure of the window's class and runs it at once, without the queue.
// Such a procedure may destroy windows, so a pointer to a record is not relied on after a call
// out; handles are. Destruction takes two passes: messages over the whole tree, then removal of
// the records.
constexpr DWORD kInvalidWindowHandle = 1400;  // ERROR_INVALID_WINDOW_HANDLE

// Built on first use, so it does not depend on the order in which static objects are initialised.
// The records sit behind unique_ptr, so a Window keeps its address when the map grows, until its
// own entry is erased.
std::unordered_map<std::uintptr_t, std::unique_ptr<Window>>& Table() {
    static std::unordered_map<std::uintptr_t, std::unique_ptr<Window>> table;
    return table;
}

// Handles count upwards and are never given out twice.
std::uintptr_t nextHandle = 0x1000;
// Null when no window has the focus. SetFocusDirect is the one place that assigns it, which keeps
// the backend's view in step.
HWND focusWindow = nullptr;

std::uintptr_t Key(HWND handle) { return reinterpret_cast<std::uintptr_t>(handle); }

WNDPROC ProcFor(WindowClass windowClass) {
    switch (windowClass) {
        case WindowClass::Dialog: return DialogWindowProc;
        case WindowClass::Button: return ButtonProc;
        case WindowClass::Static: return StaticProc;
        case WindowClass::Progress: return ProgressProc;
    }
    // Reached only by a value outside the enumeration, since each enumerator returns above.
    return StaticProc;
}

// A window counts as within itself. The climb ends at a top-level window because looking up its
// null parent finds nothing.
bool IsWithin(HWND window, HWND ancestor) {
    for (Window* w = FindWindowRecord(window); w != nullptr; w = FindWindowRecord(w->parent)) {
        if (w->handle == ancestor) return true;
    }
    return false;
}

// WM_DESTROY goes to the window first and then to its children; only then
// are the records removed, children before their parent, so that every
// WM_DESTROY handler still finds the whole tree.
void SendDestroy(HWND handle) {
    SendMessageA(handle, WM_DESTROY, 0, 0);
    // The WM_DESTROY handler may have changed the table, so the record is looked up only after the
    // message.
    Window* window = FindWindowRecord(handle);
    if (window == nullptr) return;
    // A copy, because a handler that destroys a child erases it from the parent's own list during
    // the loop.
    std::vector<HWND> children = window->children;
    for (HWND child : children) SendDestroy(child);
}

// Removes children before their parent, so the backend hears of a control's end before its
// dialog's. With `tell` false the backend gets no WindowDestroyed calls. No window messages are
// sent from here.
void RemoveTree(HWND handle, bool tell) {
    Window* window = FindWindowRecord(handle);
    if (window == nullptr) return;
    // Each recursive call erases its child from window->children, so the loop has to walk a copy.
    std::vector<HWND> children = window->children;
    for (HWND child : children) RemoveTree(child, tell);
    // Done before the record goes, so that the focus does not name a window that no longer exists.
    if (focusWindow == handle) SetFocusDirect(nullptr);
    if (Window* parent = FindWindowRecord(window->parent)) {
        auto& siblings = parent->children;
        for (auto it = siblings.begin(); it != siblings.end(); ++it) {
            if (*it == handle) {
                siblings.erase(it);
                break;
            }
        }
    }
    // This frees the record; from here on only the handle may be used.
    Table().erase(Key(handle));
    if (tell) {
        if (DisplayBackend* backend = DisplayGetBackend()) backend->WindowDestroyed(handle);
    }
}

}  // namespace

// The order follows the hash map and means nothing. Dialogs already being destroyed are left out,
// though their records still exist while WM_DESTROY is handled.
std::vector<HWND> TopLevelDialogs() {
    std::vector<HWND> dialogs;
    for (const auto& [key, window] : Table()) {
        if (window->parent == nullptr && window->windowClass == WindowClass::Dialog && !window->destroying) {
            dialogs.push_back(window->handle);
        }
    }
    return dialogs;
}

// Gives null for a null handle and for one whose window is gone. The pointer is good only until
// that record is erased, so look it up again after calling out.
Window* FindWindowRecord(HWND handle) {
    if (handle == nullptr) return nullptr;
    auto& table = Table();
    auto it = table.find(Key(handle));
    return it == table.end() ? nullptr : it->second.get();
}

Window* NewWindowRecord() {
    auto window = std::make_unique<Window>();
    // Counted up before use, so the first window gets 0x1004 and the next 0x1008.
    nextHandle += 4;
    window->handle = reinterpret_cast<HWND>(nextHandle);
    Window* record = window.get();
    Table().emplace(nextHandle, std::move(window));
    return record;
}

DisplayWindowKind KindOf(const Window& window) {
    switch (window.windowClass) {
        case WindowClass::Dialog: return DisplayWindowKind::Dialog;
        case WindowClass::Static: return DisplayWindowKind::Static;
        case WindowClass::Progress: return DisplayWindowKind::ProgressBar;
        case WindowClass::Button: break;
    }
    // For buttons the kind is in the low style bits; the mask drops the rest. A style of
    // BS_AUTOCHECKBOX with WS_VISIBLE set is thus still reported as a CheckBox.
    switch (window.style & BS_TYPEMASK) {
        case BS_PUSHBUTTON: return DisplayWindowKind::PushButton;
        case BS_DEFPUSHBUTTON: return DisplayWindowKind::DefPushButton;
        case BS_CHECKBOX:
        case BS_AUTOCHECKBOX: return DisplayWindowKind::CheckBox;
        case BS_RADIOBUTTON:
        case BS_AUTORADIOBUTTON: return DisplayWindowKind::RadioButton;
        case BS_GROUPBOX: return DisplayWindowKind::GroupBox;
        default: return DisplayWindowKind::Other;
    }
}

void ReportCreated(const Window& window, DWORD templateStyle) {
    DisplayBackend* backend = DisplayGetBackend();
    if (backend == nullptr) return;
    // Only dialogs carry a font, so a control reports that of its parent.
    const Window* dialog = window.windowClass == WindowClass::Dialog ? &window : FindWindowRecord(window.parent);
    DisplayWindow info{};
    info.window = window.handle;
    info.parent = window.parent;
    info.kind = KindOf(window);
    // The text pointers borrow the record's own strings and hold only as long as those are
    // unchanged.
    info.className = window.className.c_str();
    info.text = window.text.c_str();
    info.style = templateStyle;
    info.exStyle = window.exStyle;
    info.id = window.id;
    info.x = window.x;
    info.y = window.y;
    info.cx = window.cx;
    info.cy = window.cy;
    info.fontPoints = dialog != nullptr ? dialog->fontPoints : 0;
    info.fontFace = dialog != nullptr ? dialog->fontFace.c_str() : "";
    // Taken from the present style, not from templateStyle: a dialog whose template says
    // WS_VISIBLE but which is still hidden reports that style together with visible = false.
    info.enabled = (window.style & WS_DISABLED) == 0;
    info.visible = (window.style & WS_VISIBLE) != 0;
    info.checkState = window.checkState;
    info.rangeMinimum = window.rangeMinimum;
    info.rangeMaximum = window.rangeMaximum;
    info.position = window.position;
    backend->WindowCreated(info);
}

HWND TopLevelOf(HWND handle) {
    Window* window = FindWindowRecord(handle);
    while (window != nullptr && window->parent != nullptr) {
        Window* parent = FindWindowRecord(window->parent);
        // If the parent's record is gone, the climb stops at the last window found.
        if (parent == nullptr) break;
        window = parent;
    }
    return window != nullptr ? window->handle : nullptr;
}

bool AcceptsInput(HWND handle) {
    Window* window = FindWindowRecord(handle);
    if (window == nullptr) return false;
    for (; window != nullptr; window = FindWindowRecord(window->parent)) {
        // Checked at each level, so an enabled button in a disabled dialog gets no input.
        if ((window->style & WS_DISABLED) != 0 || (window->style & WS_VISIBLE) == 0) return false;
        if (window->destroying) return false;
    }
    return true;
}

void SetFocusDirect(HWND handle) {
    // Setting the same focus again is not reported, so the backend hears of real changes only.
    if (focusWindow == handle) return;
    focusWindow = handle;
    if (DisplayBackend* backend = DisplayGetBackend()) backend->FocusChanged(handle);
}

LRESULT DefaultWindowProc(Window& window, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_SETTEXT: {
            const char* text = reinterpret_cast<const char*>(lParam);
            window.text = text != nullptr ? text : "";
            HWND handle = window.handle;
            if (DisplayBackend* backend = DisplayGetBackend()) backend->TextChanged(handle, window.text.c_str());
            return TRUE;
        }
        case WM_GETTEXT: {
            char* buffer = reinterpret_cast<char*>(lParam);
            // A size of 0 must leave here, or wParam - 1 below would wrap to a huge length.
            if (buffer == nullptr || wParam == 0) return 0;
            std::size_t length = window.text.size();
            // wParam counts the terminating zero. For the text "Cancel" and a size of 4, the
            // length becomes 3, the buffer gets "Can" and a zero, and 3 is returned.
            if (length > wParam - 1) length = wParam - 1;
            std::memcpy(buffer, window.text.data(), length);
            buffer[length] = '\0';
            return static_cast<LRESULT>(length);
        }
        case WM_GETTEXTLENGTH: return static_cast<LRESULT>(window.text.size());
        case WM_CLOSE:
            // A plain top-level window closes itself; dialogs decide in
            // their own procedure.
            if (window.parent == nullptr) DestroyWindow(window.handle);
            // The record behind `window` may have been erased by DestroyWindow, so it must not be
            // read any more.
            return 0;
        default: return 0;
    }
}

// ---------------------------------------------------------------------------
// The calls.

BOOL IsWindow(HWND window) { return FindWindowRecord(window) != nullptr ? TRUE : FALSE; }

BOOL DestroyWindow(HWND handle) {
    Window* window = FindWindowRecord(handle);
    if (window == nullptr) {
        SetLastError(kInvalidWindowHandle);
        return FALSE;
    }
    if (window->destroying) return TRUE;  // already on its way out
    // Set before any message goes out: a handler that calls DestroyWindow on this window again
    // then gets TRUE at once instead of starting a second destruction.
    window->destroying = true;
    // The focus is dropped while the parent links still exist, as IsWithin needs them. No
    // WM_KILLFOCUS is sent.
    if (focusWindow != nullptr && IsWithin(focusWindow, handle)) SetFocusDirect(nullptr);
    SendDestroy(handle);
    RemoveTree(handle, true);
    return TRUE;
}

HWND GetDlgItem(HWND dialog, int id) {
    Window* window = FindWindowRecord(dialog);
    if (window == nullptr) {
        SetLastError(kInvalidWindowHandle);
        return nullptr;
    }
    // Searches direct children in creation order, so among controls with the same id the first
    // created wins.
    for (HWND child : window->children) {
        Window* control = FindWindowRecord(child);
        if (control != nullptr && control->id == id) return child;
    }
    SetLastError(1421);  // ERROR_CONTROL_ID_NOT_FOUND
    return nullptr;
}

// Gives 0 both for a top-level window and for an unknown handle, without setting an error.
int GetDlgCtrlID(HWND handle) {
    Window* window = FindWindowRecord(handle);
    return window != nullptr && window->parent != nullptr ? window->id : 0;
}

HWND GetParent(HWND handle) {
    Window* window = FindWindowRecord(handle);
    return window != nullptr ? window->parent : nullptr;
}

LONG GetWindowLongA(HWND handle, int index) {
    Window* window = FindWindowRecord(handle);
    if (window == nullptr) {
        SetLastError(kInvalidWindowHandle);
        return 0;
    }
    switch (index) {
        case GWL_STYLE: return static_cast<LONG>(window->style);
        case GWL_EXSTYLE: return static_cast<LONG>(window->exStyle);
        case GWL_ID: return window->id;
        default: SetLastError(ERROR_INVALID_PARAMETER); return 0;
    }
}

LRESULT SendMessageA(HWND handle, UINT message, WPARAM wParam, LPARAM lParam) {
    Window* window = FindWindowRecord(handle);
    if (window == nullptr) {
        SetLastError(kInvalidWindowHandle);
        return 0;
    }
    // The procedure gets the handle, not the record, because the window may disappear while it
    // runs.
    return ProcFor(window->windowClass)(handle, message, wParam, lParam);
}

LRESULT SendDlgItemMessageA(HWND dialog, int id, UINT message, WPARAM wParam, LPARAM lParam) {
    HWND control = GetDlgItem(dialog, id);
    // A missing control gives 0, which looks the same as a procedure's answer of 0; GetDlgItem has
    // set the error.
    return control != nullptr ? SendMessageA(control, message, wParam, lParam) : 0;
}

BOOL SetWindowTextA(HWND window, LPCSTR text) {
    if (FindWindowRecord(window) == nullptr) {
        SetLastError(kInvalidWindowHandle);
        return FALSE;
    }
    return SendMessageA(window, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text)) != 0 ? TRUE : FALSE;
}

int GetWindowTextA(HWND window, LPSTR text, int size) {
    if (text == nullptr || size <= 0) return 0;
    // The buffer holds an empty string even when the handle turns out to be unknown.
    text[0] = '\0';
    if (FindWindowRecord(window) == nullptr) {
        SetLastError(kInvalidWindowHandle);
        return 0;
    }
    return static_cast<int>(
        SendMessageA(window, WM_GETTEXT, static_cast<WPARAM>(size), reinterpret_cast<LPARAM>(text)));
}

int GetWindowTextLengthA(HWND window) { return static_cast<int>(SendMessageA(window, WM_GETTEXTLENGTH, 0, 0)); }

// Returns whether the window was disabled before the call, not whether the call succeeded.
BOOL EnableWindow(HWND handle, BOOL enable) {
    Window* window = FindWindowRecord(handle);
    if (window == nullptr) {
        SetLastError(kInvalidWindowHandle);
        return FALSE;
    }
    bool wasDisabled = (window->style & WS_DISABLED) != 0;
    // Nothing to change, so neither the backend nor the window is told. Disabling a disabled
    // window compares true with true and returns TRUE.
    if (wasDisabled == (enable == FALSE)) return wasDisabled ? TRUE : FALSE;
    if (enable) {
        window->style &= ~WS_DISABLED;
    } else {
        window->style |= WS_DISABLED;
        window->pressed = false;  // a press in progress is lost
    }
    if (DisplayBackend* backend = DisplayGetBackend()) backend->EnabledChanged(handle, enable != FALSE);
    SendMessageA(handle, WM_ENABLE, enable != FALSE ? TRUE : FALSE, 0);
    return wasDisabled ? TRUE : FALSE;
}

// Looks at the window's own style only; AcceptsInput also takes the parents into account.
BOOL IsWindowEnabled(HWND handle) {
    Window* window = FindWindowRecord(handle);
    return window != nullptr && (window->style & WS_DISABLED) == 0 ? TRUE : FALSE;
}

BOOL ShowWindow(HWND handle, int command) {
    Window* window = FindWindowRecord(handle);
    if (window == nullptr) {
        SetLastError(kInvalidWindowHandle);
        return FALSE;
    }
    bool wasVisible = (window->style & WS_VISIBLE) != 0;
    // Any command other than SW_HIDE counts as showing.
    bool show = command != SW_HIDE;
    if (show != wasVisible) {
        if (show) {
            window->style |= WS_VISIBLE;
        } else {
            window->style &= ~WS_VISIBLE;
        }
        if (DisplayBackend* backend = DisplayGetBackend()) backend->VisibleChanged(handle, show);
        SendMessageA(handle, WM_SHOWWINDOW, show ? TRUE : FALSE, 0);
    }
    return wasVisible ? TRUE : FALSE;
}

// Needs the whole chain of parents to be visible, so a control with WS_VISIBLE in a hidden dialog
// gives FALSE.
BOOL IsWindowVisible(HWND handle) {
    Window* window = FindWindowRecord(handle);
    if (window == nullptr) return FALSE;
    for (; window != nullptr; window = FindWindowRecord(window->parent)) {
        if ((window->style & WS_VISIBLE) == 0) return FALSE;
    }
    return TRUE;
}

HWND GetFocus() { return focusWindow; }

HWND SetFocus(HWND handle) {
    HWND previous = focusWindow;
    if (handle != nullptr && FindWindowRecord(handle) == nullptr) {
        SetLastError(kInvalidWindowHandle);
        return nullptr;
    }
    if (handle == previous) return previous;
    // Sent before the focus moves, so during WM_KILLFOCUS GetFocus still names the old window,
    // while during WM_SETFOCUS it names the new one.
    if (previous != nullptr) SendMessageA(previous, WM_KILLFOCUS, reinterpret_cast<WPARAM>(handle), 0);
    SetFocusDirect(handle);
    if (handle != nullptr) SendMessageA(handle, WM_SETFOCUS, reinterpret_cast<WPARAM>(previous), 0);
    return previous;
}

UINT IsDlgButtonChecked(HWND dialog, int id) {
    return static_cast<UINT>(SendDlgItemMessageA(dialog, id, BM_GETCHECK, 0, 0));
}

// ---------------------------------------------------------------------------
// Test hooks.

long PlatformLiveWindows() { return static_cast<long>(Table().size()); }

void PlatformResetWindowModel() {
    ResetModalState();
    // RemoveTree erases from the table, which would upset a loop running over it, so the handles
    // are collected first.
    std::vector<HWND> topLevel;
    for (auto& [key, window] : Table()) {
        if (window->parent == nullptr) topLevel.push_back(window->handle);
    }
    for (HWND handle : topLevel) RemoveTree(handle, true);
    // Drops records that no top-level window led to. The handle counter is not reset, so a handle
    // kept from an earlier test does not come to name a new window.
    Table().clear();
    SetFocusDirect(nullptr);
    ResetMessageQueue();
    ResetRegisteredClasses();
}
