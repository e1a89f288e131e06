// The desktop tool's user interface: the process entry, the main dialog's
// procedure and the conversion run behind its Convert button.
#pragma once

#include "core/progress.h"
#include "platform/win32_user.h"

// 1 while a conversion run may go on; Abort (or a close request) sets it to
// 0, which the run's progress callback reports to the decoder.
extern int runningFlag;

// The Windows entry: creates the main dialog and runs the message loop until
// the quit message, whose wParam it returns. Ends with kDialogFailedExitCode
// when the dialog cannot be created.
int WINAPI WinMain(HINSTANCE instance, HINSTANCE previousInstance, LPSTR commandLine, int showCommand);
inline constexpr int kDialogFailedExitCode = 1;

INT_PTR CALLBACK MainDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);

// The Convert command: asks for source files, converts them into the folder
// "conv" beside the executable, and returns when the run is over.
void RunConversion(HWND dialog);

// The desktop tool's record behind CallbackContext::frontEnd during a run.
struct DesktopWindows {
    HWND dialog;            // offered every pumped message first; may be null
    HWND destinationLabel;  // shows announced output paths; null: none
};

// The run's ProgressCallback (its context's frontEnd a DesktopWindows, or
// null for none): shows an announced output path, pumps the
// thread's messages while the run may go on, and answers 1 once it may not.
int OnProgress(const char* text, int position, int total, CallbackContext* context);

// The open-file dialog's initial folder: always empty, so the system's
// dialog chooses where to start.
extern const char initialFolder[];

// Whether a Convert command is under way (from the moment it starts until
// it returns), and the close request that arrived meanwhile from a modal
// loop: it is posted again once the run has returned.
bool ConversionInProgress();
void DeferCloseUntilRunEnds();
