// Starts the Windows desktop tool and looks at its window from outside, as a
// user would see it: the caption, then each control of the template in
// order (class, id, text, style and place) and the initial states; then asks
// the window to close, as its close box does, and requires the tool to end
// with exit code 0.
//
//   desktop_window_check GUI.exe SHOWN-FILE
//
// Once the window has been looked at, SHOWN-FILE is made and the close
// request waits until the caller has removed it again (the caller takes the
// picture from the X server meanwhile). Prints one line per difference and
// exits 1 when there is any. Every wait polls with a time limit.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "app/resources/main_dialog_template.h"
#include "app/resources/resource.h"
#include "app/resources/texts.h"
#include "platform/win32_user.h"

namespace {

int differences = 0;

void Differs(const std::string& what) {
    std::printf("desktop_window_check: %s\n", what.c_str());
    ++differences;
}

std::string Narrow(const std::wstring& text) {
    std::string out;
    for (wchar_t c : text) {
        if (c < 0x80) {
            out += static_cast<char>(c);
        } else {
            char buffer[16];
            std::snprintf(buffer, sizeof buffer, "\\u%04X", static_cast<unsigned>(c));
            out += buffer;
        }
    }
    return out;
}

std::wstring WindowTextW(HWND window) {
    wchar_t buffer[512] = {};
    GetWindowTextW(window, buffer, 512);
    return buffer;
}

std::string WindowTextA(HWND window) {
    char buffer[512] = {};
    GetWindowTextA(window, buffer, sizeof buffer);
    return buffer;
}

struct Search {
    DWORD processId;
    HWND found;
};

BOOL CALLBACK FindTopWindow(HWND window, LPARAM parameter) {
    auto* search = reinterpret_cast<Search*>(parameter);
    DWORD owner = 0;
    GetWindowThreadProcessId(window, &owner);
    if (owner == search->processId && IsWindowVisible(window) && WindowTextA(window) == kCaption) {
        search->found = window;
        return FALSE;
    }
    return TRUE;
}

// Waits, polling, until `done` holds or `seconds` have passed.
template <typename Condition>
bool PollFor(int seconds, Condition done) {
    for (DWORD start = GetTickCount(); GetTickCount() - start < static_cast<DWORD>(seconds) * 1000;) {
        if (done()) return true;
        Sleep(20);
    }
    return done();
}

// The dialog's base units, from its own client size: MapDialogRect works
// only inside the tool's process, and every control must then lie where
// these units put it.
bool FindBaseUnits(HWND dialog, int* baseX, int* baseY) {
    RECT client{};
    GetClientRect(dialog, &client);
    *baseX = *baseY = 0;
    for (int unit = 1; unit < 64; ++unit) {
        if (*baseX == 0 && MulDiv(kMainDialogTable.cx, unit, 4) == client.right) *baseX = unit;
        if (*baseY == 0 && MulDiv(kMainDialogTable.cy, unit, 8) == client.bottom) *baseY = unit;
    }
    if (*baseX == 0 || *baseY == 0) {
        Differs("the client area of " + std::to_string(client.right) + " x " + std::to_string(client.bottom) +
                " is no whole number of dialog units");
        return false;
    }
    return true;
}

void CheckControls(HWND dialog) {
    int baseX = 0;
    int baseY = 0;
    bool placed = FindBaseUnits(dialog, &baseX, &baseY);
    HWND child = GetWindow(dialog, GW_CHILD);
    for (std::size_t i = 0; i < kMainDialogTable.itemCount; ++i, child = GetWindow(child, GW_HWNDNEXT)) {
        const DialogItemRow& row = kMainDialogTable.items[i];
        std::string name = "control " + std::to_string(i + 1) + " (id " + std::to_string(row.id) + ")";
        if (child == nullptr) {
            Differs(name + " is missing");
            return;
        }
        wchar_t className[64] = {};
        GetClassNameW(child, className, 64);
        const wchar_t* expectedClass = row.classAtom == 0x0080   ? L"Button"
                                       : row.classAtom == 0x0082 ? L"Static"
                                                                 : L"msctls_progress32";
        if (_wcsicmp(className, expectedClass) != 0) Differs(name + " is of class " + Narrow(className));
        if ((GetDlgCtrlID(child) & 0xFFFF) != row.id) Differs(name + " has id " + std::to_string(GetDlgCtrlID(child)));

        auto style = static_cast<std::uint32_t>(GetWindowLongA(child, GWL_STYLE));
        bool disabled = (style & WS_DISABLED) != 0;
        // A progress bar may take its WS_BORDER off for an edge of its own.
        std::uint32_t ignored = WS_DISABLED | (row.classAtom == 0 ? WS_BORDER : 0u);
        std::uint32_t expectedStyle = row.style & ~ignored;
        if ((style & ~ignored) != expectedStyle) {
            char text[64];
            std::snprintf(text, sizeof text, " has style 0x%08X, not 0x%08X", style, row.style);
            Differs(name + text);
        }
        if (disabled != (row.id == IDC_ABORT)) Differs(name + (disabled ? " is disabled" : " is enabled"));

        // Texts: the template's, but the status line shows the prompt.
        if (row.id == IDC_STATUS) {
            if (WindowTextA(child) != kPrompt) Differs(name + " does not show the prompt");
        } else {
            std::wstring expected(row.text, row.text + std::char_traits<char16_t>::length(row.text));
            if (row.classAtom != 0 && WindowTextW(child) != expected) {
                Differs(name + " reads \"" + Narrow(WindowTextW(child)) + "\", not \"" + Narrow(expected) + "\"");
            }
        }

        // Its place: the template's dialog units in the dialog's font.
        if (!placed) continue;
        // As the dialog manager places them: position and size each mapped.
        int left = MulDiv(row.x, baseX, 4);
        int top = MulDiv(row.y, baseY, 8);
        RECT expected{left, top, left + MulDiv(row.cx, baseX, 4), top + MulDiv(row.cy, baseY, 8)};
        RECT actual{};
        GetWindowRect(child, &actual);
        MapWindowPoints(nullptr, dialog, reinterpret_cast<POINT*>(&actual), 2);
        if (std::memcmp(&expected, &actual, sizeof expected) != 0) {
            char text[160];
            std::snprintf(text, sizeof text, " lies at %ld,%ld-%ld,%ld, not %ld,%ld-%ld,%ld", actual.left, actual.top,
                          actual.right, actual.bottom, expected.left, expected.top, expected.right, expected.bottom);
            Differs(name + text);
        }
    }
    if (child != nullptr) Differs("the window has more controls than the template");

    if (SendDlgItemMessageA(dialog, IDC_OUTPUT_BMP, BM_GETCHECK, 0, 0) != BST_CHECKED) Differs("BMP is not checked");
    if (SendDlgItemMessageA(dialog, IDC_OUTPUT_PNG, BM_GETCHECK, 0, 0) != BST_UNCHECKED) Differs("PNG is checked");
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: desktop_window_check GUI.exe SHOWN-FILE\n");
        return 2;
    }
    STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    std::string commandLine = std::string("\"") + argv[1] + "\"";
    if (!CreateProcessA(argv[1], commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                        &process)) {
        std::printf("desktop_window_check: cannot start %s (error %lu)\n", argv[1], GetLastError());
        return 1;
    }
    CloseHandle(process.hThread);

    Search search{process.dwProcessId, nullptr};
    bool shown = PollFor(60, [&] {
        EnumWindows(FindTopWindow, reinterpret_cast<LPARAM>(&search));
        return search.found != nullptr || WaitForSingleObject(process.hProcess, 0) == WAIT_OBJECT_0;
    });
    if (!shown || search.found == nullptr) {
        DWORD ended = 0;
        if (WaitForSingleObject(process.hProcess, 0) == WAIT_OBJECT_0 && GetExitCodeProcess(process.hProcess, &ended)) {
            Differs("the tool ended with exit code " + std::to_string(ended) + " before showing its window");
        }
        Differs("no window titled with the caption");
        TerminateProcess(process.hProcess, 1);
        CloseHandle(process.hProcess);
        return 1;
    }
    HWND dialog = search.found;
    // The tool answers once it has handled everything before: initialised
    // and painted.
    DWORD_PTR answer = 0;
    SendMessageTimeoutA(dialog, WM_NULL, 0, 0, SMTO_ABORTIFHUNG, 10000, &answer);
    RedrawWindow(dialog, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_FRAME | RDW_ALLCHILDREN | RDW_UPDATENOW);
    SendMessageTimeoutA(dialog, WM_NULL, 0, 0, SMTO_ABORTIFHUNG, 10000, &answer);

    CheckControls(dialog);

    HANDLE shownFile = CreateFileA(argv[2], GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    if (shownFile == INVALID_HANDLE_VALUE) {
        Differs(std::string("cannot make ") + argv[2]);
    } else {
        CloseHandle(shownFile);
        if (!PollFor(60, [&] { return GetFileAttributesA(argv[2]) == INVALID_FILE_ATTRIBUTES; })) {
            Differs(std::string("nobody removed ") + argv[2]);
        }
    }

    // The close box's request: WM_SYSCOMMAND with SC_CLOSE, which the dialog
    // manager turns into WM_CLOSE.
    PostMessageA(dialog, WM_SYSCOMMAND, SC_CLOSE, 0);
    DWORD exitCode = 1;
    if (WaitForSingleObject(process.hProcess, 30000) != WAIT_OBJECT_0) {
        Differs("the tool did not end after the close request");
        TerminateProcess(process.hProcess, 1);
    } else if (!GetExitCodeProcess(process.hProcess, &exitCode) || exitCode != 0) {
        Differs("the tool ended with exit code " + std::to_string(exitCode));
    }
    CloseHandle(process.hProcess);
    if (differences == 0)
        std::printf("desktop_window_check: the window and its %zu controls are as the template says\n",
                    kMainDialogTable.itemCount);
    return differences == 0 ? 0 : 1;
}
