// The control classes: buttons (push, default push, radio, check, group
// box), statics and the common controls' progress bar, with their window
// procedures, and the registration of the common controls' classes.

#include <cstdint>
#include <strings.h>

#include "platform/window_model.h"

namespace {

// Each window procedure here finds its control's record by handle for every message, answers 0
// when there is none, changes the state kept in that record and tells the display backend, if one
// is set. A button turns a press and its release, or BM_CLICK, into a click, which settles the
// check state first and then reaches the parent as WM_COMMAND. A progress bar keeps its state to
// itself and sends its parent nothing. The flag below is the one piece of state outside the
// records: the progress class counts as registered once InitCommonControls or InitCommonControlsEx
// has set it, until ResetRegisteredClasses clears it.
bool progressRegistered = false;

UINT ButtonType(const Window& window) { return window.style & BS_TYPEMASK; }

void ReportCheck(const Window& window) {
    if (DisplayBackend* backend = DisplayGetBackend()) backend->CheckChanged(window.handle, window.checkState);
}

void ReportProgress(const Window& window) {
    if (DisplayBackend* backend = DisplayGetBackend()) {
        backend->ProgressChanged(window.handle, window.rangeMinimum, window.rangeMaximum, window.position);
    }
}

// What a completed click does: an auto radio button checks itself and clears
// its group, an auto check box toggles; then the dialog hears of it.
void Click(HWND handle) {
    Window* window = FindWindowRecord(handle);
    if (window == nullptr) return;
    UINT type = ButtonType(*window);
    if (type == BS_GROUPBOX) return;
    if (type == BS_AUTORADIOBUTTON) {
        // A radio button that is already checked changes nothing here, yet the parent is still
        // notified below.
        CheckRadioInGroup(handle);
    } else if (type == BS_AUTOCHECKBOX) {
        window->checkState = window->checkState == BST_CHECKED ? BST_UNCHECKED : BST_CHECKED;
        ReportCheck(*window);
    }
    // Looked up again because the backend has been called in between: if the record is gone by
    // now, the click ends without a notification.
    window = FindWindowRecord(handle);
    if (window == nullptr || window->parent == nullptr) return;
    // The parent's procedure runs inside this call and may destroy the button, so callers must not
    // touch the record after Click.
    SendMessageA(window->parent, WM_COMMAND, MAKEWPARAM(window->id, BN_CLICKED), reinterpret_cast<LPARAM>(handle));
}

}  // namespace

bool ClassRegistered(const std::string& className) {
    if (strcasecmp(className.c_str(), "Button") == 0 || strcasecmp(className.c_str(), "Static") == 0) return true;
    if (strcasecmp(className.c_str(), PROGRESS_CLASSA) == 0) return progressRegistered;
    return false;
}

void ResetRegisteredClasses() { progressRegistered = false; }

// The class is tested first because style bits mean different things per class: BS_PUSHBUTTON is
// 0, so a plain left-aligned static would otherwise pass.
bool IsPushButton(const Window& window) {
    if (window.windowClass != WindowClass::Button) return false;
    UINT type = ButtonType(window);
    return type == BS_PUSHBUTTON || type == BS_DEFPUSHBUTTON;
}

// Clears the rest of the group before checking the button, and reports only the buttons whose
// state really changes. If the parent has no record, just the button itself is checked.
void CheckRadioInGroup(HWND button) {
    Window* chosen = FindWindowRecord(button);
    if (chosen == nullptr) return;
    if (Window* dialog = FindWindowRecord(chosen->parent)) {
        // The group: back to its first control (WS_GROUP, or the dialog's
        // first control), then forward to the next WS_GROUP.
        const std::vector<HWND>& controls = dialog->children;
        std::size_t index = 0;
        while (index < controls.size() && controls[index] != button) ++index;
        // With controls A (WS_GROUP), B, C, D (WS_GROUP) and C chosen, this walks from 2 back to
        // 0, and the loop after it visits A, B and C and stops at D.
        std::size_t first = index;
        while (first > 0) {
            Window* w = FindWindowRecord(controls[first]);
            if (w != nullptr && (w->style & WS_GROUP) != 0) break;
            --first;
        }
        for (std::size_t i = first; i < controls.size(); ++i) {
            Window* w = FindWindowRecord(controls[i]);
            if (w == nullptr) continue;
            // The first control usually carries WS_GROUP itself; without i > first the loop would
            // end before clearing anything.
            if (i > first && (w->style & WS_GROUP) != 0) break;
            if (w->handle == button || w->windowClass != WindowClass::Button) continue;
            // Plain BS_RADIOBUTTON controls in the group keep their state; their owner manages
            // them.
            if (ButtonType(*w) != BS_AUTORADIOBUTTON || w->checkState == BST_UNCHECKED) continue;
            w->checkState = BST_UNCHECKED;
            ReportCheck(*w);
        }
    }
    chosen = FindWindowRecord(button);
    if (chosen != nullptr && chosen->checkState != BST_CHECKED) {
        chosen->checkState = BST_CHECKED;
        ReportCheck(*chosen);
    }
}

LRESULT ButtonProc(HWND handle, UINT message, WPARAM wParam, LPARAM lParam) {
    Window* window = FindWindowRecord(handle);
    if (window == nullptr) return 0;
    bool groupBox = ButtonType(*window) == BS_GROUPBOX;
    switch (message) {
        case WM_LBUTTONDOWN:
            if (groupBox || !AcceptsInput(handle)) return 0;
            // Set before SetFocus, whose messages can run other code; the record is not used after
            // that call.
            window->pressed = true;
            SetFocus(handle);
            return 0;
        case WM_LBUTTONUP:
            if (!window->pressed) return 0;
            // Cleared before Click, so that code re-entered from the parent's handler finds the
            // press already used up.
            window->pressed = false;
            // Asked again on release: a button disabled while held loses its press without a
            // click.
            if (AcceptsInput(handle)) Click(handle);
            return 0;
        case WM_KEYDOWN:
            // Key repeat merely sets the flag again, so holding the space bar gives one click, on
            // release.
            if (wParam == VK_SPACE && !groupBox && AcceptsInput(handle)) window->pressed = true;
            return 0;
        case WM_KEYUP:
            if (wParam == VK_SPACE && window->pressed) {
                window->pressed = false;
                if (AcceptsInput(handle)) Click(handle);
            }
            return 0;
        case BM_CLICK:
            // As a press and release of the mouse: nothing on a disabled
            // button.
            if (groupBox || (window->style & WS_DISABLED) != 0) return 0;
            Click(handle);
            return 0;
        case BM_GETCHECK: return window->checkState;
        // Any value other than BST_CHECKED, BST_INDETERMINATE included, unchecks. The parent is
        // not notified.
        case BM_SETCHECK: {
            // No group effect: only this button changes.
            int state = wParam == BST_CHECKED ? BST_CHECKED : BST_UNCHECKED;
            if (groupBox || state == window->checkState) return 0;
            window->checkState = state;
            ReportCheck(*window);
            return 0;
        }
        // A checked button that is held down answers 1 | 4 = 5.
        case BM_GETSTATE: return window->checkState | (window->pressed ? 0x0004 : 0);
        default: return DefaultWindowProc(*window, message, wParam, lParam);
    }
}

LRESULT StaticProc(HWND handle, UINT message, WPARAM wParam, LPARAM lParam) {
    Window* window = FindWindowRecord(handle);
    if (window == nullptr) return 0;
    return DefaultWindowProc(*window, message, wParam, lParam);
}

// The progress bar keeps a range (16-bit through PBM_SETRANGE, 32-bit through
// PBM_SETRANGE32), a position clamped to it and a step. PBM_STEPIT that
// passes either end starts over from the other: past the maximum at the
// minimum.
LRESULT ProgressProc(HWND handle, UINT message, WPARAM wParam, LPARAM lParam) {
    Window* window = FindWindowRecord(handle);
    if (window == nullptr) return 0;
    // Takes a 64-bit value so that a sum beyond int is compared with the range before it is
    // narrowed.
    auto clamp = [window](long long value) {
        if (value < window->rangeMinimum) return window->rangeMinimum;
        if (value > window->rangeMaximum) return window->rangeMaximum;
        return static_cast<int>(value);
    };
    // The position is clamped against the new range: at 80, a change to 0..50 moves it to 50. The
    // backend is told even when the position stays.
    auto setRange = [&](int minimum, int maximum) {
        window->rangeMinimum = minimum;
        window->rangeMaximum = maximum;
        window->position = clamp(window->position);
        ReportProgress(*window);
    };
    switch (message) {
        case PBM_SETRANGE: {
            // Read before setRange overwrites it. MAKELONG keeps 16 bits of each end, so an old
            // maximum of 70000 comes back as 4464.
            LRESULT old = MAKELONG(window->rangeMinimum, window->rangeMaximum);
            // Both words are unsigned, so negative ends need PBM_SETRANGE32.
            setRange(LOWORD(lParam), HIWORD(lParam));
            return old;
        }
        case PBM_SETRANGE32: {
            LRESULT old = MAKELONG(window->rangeMinimum, window->rangeMaximum);
            // Going through 32 bits restores the sign: 0xFFFFFFFF reads as -1 even where WPARAM is
            // wider.
            setRange(static_cast<int>(static_cast<std::int32_t>(wParam)),
                     static_cast<int>(static_cast<std::int32_t>(lParam)));
            return old;
        }
        case PBM_GETRANGE: {
            if (PBRANGE* range = reinterpret_cast<PBRANGE*>(lParam)) {
                range->iLow = window->rangeMinimum;
                range->iHigh = window->rangeMaximum;
            }
            // wParam selects the end returned; the structure, when given, receives both.
            return wParam != 0 ? window->rangeMinimum : window->rangeMaximum;
        }
        case PBM_SETPOS: {
            int old = window->position;
            window->position = clamp(static_cast<int>(static_cast<std::int32_t>(wParam)));
            if (window->position != old) ReportProgress(*window);
            return old;
        }
        case PBM_DELTAPOS: {
            int old = window->position;
            // Added in 64 bits: 2147483647 plus 1 would overflow an int before the clamp could
            // act.
            window->position = clamp(static_cast<long long>(old) + static_cast<std::int32_t>(wParam));
            if (window->position != old) ReportProgress(*window);
            return old;
        }
        case PBM_SETSTEP: {
            int old = window->step;
            window->step = static_cast<int>(static_cast<std::int32_t>(wParam));
            return old;
        }
        case PBM_STEPIT: {
            int old = window->position;
            long long next = static_cast<long long>(old) + window->step;
            // In 0..100 with step 10, 90 goes to 100 and stays there, while 95 gives 105 and
            // restarts at 0; the excess of 5 is dropped.
            if (next > window->rangeMaximum) {
                next = window->rangeMinimum;
            } else if (next < window->rangeMinimum) {
                next = window->rangeMaximum;
            }
            window->position = static_cast<int>(next);
            if (window->position != old) ReportProgress(*window);
            return old;
        }
        case PBM_GETPOS: return window->position;
        default: return DefaultWindowProc(*window, message, wParam, lParam);
    }
}

BOOL InitCommonControlsEx(LPINITCOMMONCONTROLSEX init) {
    if (init == nullptr || init->dwSize != sizeof(INITCOMMONCONTROLSEX)) return FALSE;
    // The flag is only ever set here: a later call without ICC_PROGRESS_CLASS succeeds and leaves
    // the class registered.
    if ((init->dwICC & ICC_PROGRESS_CLASS) != 0) progressRegistered = true;
    return TRUE;
}

void InitCommonControls() { progressRegistered = true; }
