// The window model behind our USER32 subset: the windows that exist, their
// class behaviour, and the thread's message queue. Internal to platform/.
//
// Windows are owned by one table and named by handles that are never reused,
// so a handle kept across a call that destroyed its window (a dialog closed
// from inside its own procedure) simply stops naming anything. Every piece of
// code that calls out to a window procedure or to the backend looks its
// window up again afterwards instead of keeping a pointer.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/display_backend.h"
#include "platform/win32_user.h"

enum class WindowClass { Dialog, Button, Static, Progress };

struct Window {
    HWND handle = nullptr;
    HWND parent = nullptr;  // the dialog, for a control
    WindowClass windowClass = WindowClass::Static;
    std::string className;
    std::string text;
    DWORD style = 0;  // WS_VISIBLE and WS_DISABLED are kept up to date here
    DWORD exStyle = 0;
    int id = 0;
    int x = 0, y = 0, cx = 0, cy = 0;  // dialog units
    std::vector<HWND> children;        // creation order (tab order)

    // Dialogs.
    DLGPROC dialogProc = nullptr;
    int fontPoints = 0;
    std::string fontFace;
    bool destroying = false;

    // Buttons.
    int checkState = BST_UNCHECKED;
    bool pressed = false;  // a press seen, its release not yet

    // Progress bars: the control's defaults.
    int rangeMinimum = 0;
    int rangeMaximum = 100;
    int position = 0;
    int step = 10;
};

// ---- The table (window_model_posix.cpp).
Window* FindWindowRecord(HWND handle);
Window* NewWindowRecord();  // added to the table with a fresh handle
std::vector<HWND> TopLevelDialogs();
DisplayWindowKind KindOf(const Window& window);
// `templateStyle`: the style word to report when it differs from the
// window's present one (a dialog is created hidden whatever its template says).
void ReportCreated(const Window& window, DWORD templateStyle);
HWND TopLevelOf(HWND window);
// True when the window and every window above it are enabled and visible:
// the condition for user input to reach it.
bool AcceptsInput(HWND window);
LRESULT DefaultWindowProc(Window& window, UINT message, WPARAM wParam, LPARAM lParam);
void SetFocusDirect(HWND window);  // no messages to the windows, only the record and the backend

// ---- Class procedures (controls_posix.cpp, dialog_manager_posix.cpp).
LRESULT ButtonProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
LRESULT StaticProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
LRESULT ProgressProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
LRESULT DialogWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
bool ClassRegistered(const std::string& className);
void ResetRegisteredClasses();
bool IsPushButton(const Window& window);
// An auto radio button chosen by the user: checks it and clears the others
// of its group.
void CheckRadioInGroup(HWND button);

// ---- The queue (message_queue_posix.cpp).
// Also empties the idle-peek budget whenever something is posted.
// Removes the next posted message, or WM_QUIT when nothing is posted and a
// quit was asked for. Does not look at the backend.
bool TakeQueuedMessage(MSG* message);
bool QueueHasMessages();
void ResetMessageQueue();
// Waits for the backend's next native event (or returns at once without a
// backend), as the modal loops and WaitMessage do when the queue is empty.
void WaitForBackendEvents();
// Whether the Shift key was down when the last key message was removed.
bool ShiftKeyDown();

// ---- Modal loops (common_dialogs_posix.cpp).
void ResetModalState();

// ---- Resources (resources_posix.cpp).
const void* FindDialogResource(HINSTANCE instance, WORD id, std::size_t* size);
