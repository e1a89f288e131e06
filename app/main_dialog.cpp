#include "app/main_dialog.h"

#include "app/resources/resource.h"
#include "app/resources/texts.h"

int runningFlag = 0;

namespace {

void OnInitDialog(HWND dialog) {
    SetWindowTextA(dialog, kCaption);
    SetWindowTextA(GetDlgItem(dialog, IDC_STATUS), kPrompt);
    SendDlgItemMessageA(dialog, IDC_OUTPUT_BMP, BM_SETCHECK, BST_CHECKED, 0);
    SendDlgItemMessageA(dialog, IDC_IMAGE_PROGRESS, PBM_SETSTEP, 1, 0);
    SendDlgItemMessageA(dialog, IDC_FILE_PROGRESS, PBM_SETSTEP, 1, 0);
    EnableWindow(GetDlgItem(dialog, IDC_ABORT), FALSE);
}

// While a run is going, a close request becomes an Abort followed by the
// same request again, which the run's pump leaves queued once the flag is 0,
// so it is handled after the run has unwound. A message box of the run
// dispatches it itself, though, with the run still on the stack: then it is
// kept until the run returns instead of destroying the dialog under it.
void OnClose(HWND dialog) {
    if (runningFlag != 0) {
        PostMessageA(dialog, WM_COMMAND, IDC_ABORT, 0);
        PostMessageA(dialog, WM_CLOSE, 0, 0);
    } else if (ConversionInProgress()) {
        DeferCloseUntilRunEnds();
    } else {
        DestroyWindow(dialog);
        PostQuitMessage(0);
    }
}

}  // namespace

INT_PTR CALLBACK MainDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM /*lParam*/) {
    switch (message) {
        case WM_INITDIALOG:
            OnInitDialog(dialog);
            return TRUE;  // the dialog manager focuses the first tab stop, Convert
        case WM_CLOSE: OnClose(dialog); return TRUE;
        case WM_COMMAND:
            switch (LOWORD(wParam)) {
                case IDC_CONVERT: RunConversion(dialog); return TRUE;
                case IDC_ABORT:
                    if (runningFlag != 0) runningFlag = 0;
                    return TRUE;
                default:
                    // Radio buttons' notifications and the dialog manager's
                    // IDCANCEL (Escape): nothing to do, so Escape does not
                    // close the dialog.
                    return FALSE;
            }
        default: return FALSE;
    }
}

int WINAPI WinMain(HINSTANCE instance, HINSTANCE /*previousInstance*/, LPSTR /*commandLine*/, int /*showCommand*/) {
    // The progress bars' class must exist before the template names it.
    INITCOMMONCONTROLSEX controls{sizeof(INITCOMMONCONTROLSEX), ICC_PROGRESS_CLASS};
    InitCommonControlsEx(&controls);

    HWND dialog = CreateDialogParamA(instance, MAKEINTRESOURCEA(IDD_MAIN), nullptr, MainDialogProc, 0);
    // Nothing would ever post a quit message for a dialog that does not exist.
    if (dialog == nullptr) return kDialogFailedExitCode;

    MSG message;
    for (;;) {
        if (!PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) {
            WaitMessage();
            continue;
        }
        if (message.message == WM_QUIT) {
            if (IsWindow(dialog)) DestroyWindow(dialog);
            return static_cast<int>(message.wParam);
        }
        if (!IsDialogMessageA(dialog, &message)) {
            TranslateMessage(&message);
            DispatchMessageA(&message);
        }
    }
}

#if !defined(_WIN32)
#include "app/resources/main_dialog_template.h"
#include "platform/resources.h"

namespace {

// On Windows the resource compiler links the template into the executable;
// here it is registered before the entry runs, from the same table.
const bool mainTemplateRegistered = [] {
    std::size_t size = 0;
    const std::uint8_t* bytes = MainDialogTemplate(&size);
    PlatformRegisterResource(PlatformResource{5, IDD_MAIN, kMainDialogTable.language, bytes, size});
    return true;
}();

}  // namespace
#endif
