// Starts the Windows desktop tool and converts one source through it as a
// user would: Convert, the source's path typed into the system's open-file
// dialog, Open; then requires the BMP file, byte-equal to the expected one,
// in the folder the tool is to write to, and nothing in the other one; and
// ends the tool through its close box with exit code 0.
//
//   desktop_convert_check GUI.exe SOURCE.g00 EXPECTED.bmp beside|pictures
//
// beside: the tool's folder is the user's to write to, the image goes to
// conv\ beside it; pictures: it is not, the image goes to g00kit\ in the
// user's Pictures folder. The image found is removed again (and the folder
// g00kit\ when this check made it), so the user's folders stay as they were.
// Prints one line per difference and exits 1 when there is any. Every wait
// polls with a time limit.
#include <cstdio>
#include <string>
#include <vector>

#include "app/resources/resource.h"
#include "app/resources/texts.h"
#include "platform/win32_user.h"

namespace {

int differences = 0;

void Differs(const std::string& what) {
    std::printf("desktop_convert_check: %s\n", what.c_str());
    ++differences;
}

std::string WindowTextA(HWND window) {
    char buffer[512] = {};
    GetWindowTextA(window, buffer, sizeof buffer);
    return buffer;
}

template <typename Condition>
bool PollFor(int seconds, Condition done) {
    for (DWORD start = GetTickCount(); GetTickCount() - start < static_cast<DWORD>(seconds) * 1000;) {
        if (done()) return true;
        Sleep(20);
    }
    return done();
}

struct Search {
    DWORD processId;
    const char* title;
    HWND found;
};

BOOL CALLBACK FindTopWindow(HWND window, LPARAM parameter) {
    auto* search = reinterpret_cast<Search*>(parameter);
    DWORD owner = 0;
    GetWindowThreadProcessId(window, &owner);
    if (owner == search->processId && IsWindowVisible(window) && WindowTextA(window) == search->title) {
        search->found = window;
        return FALSE;
    }
    return TRUE;
}

HWND FindWindowOf(DWORD processId, const char* title) {
    Search search{processId, title, nullptr};
    EnumWindows(FindTopWindow, reinterpret_cast<LPARAM>(&search));
    return search.found;
}

// The open-file dialog's file name field: the first visible edit field.
BOOL CALLBACK FindEdit(HWND window, LPARAM parameter) {
    char className[32] = {};
    GetClassNameA(window, className, sizeof className);
    if (lstrcmpiA(className, "Edit") == 0 && IsWindowVisible(window)) {
        *reinterpret_cast<HWND*>(parameter) = window;
        return FALSE;
    }
    return TRUE;
}

std::vector<char> ReadAll(const std::string& path) {
    std::vector<char> bytes;
    HANDLE file =
        CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE) return bytes;
    char chunk[65536];
    DWORD got = 0;
    while (ReadFile(file, chunk, sizeof chunk, &got, nullptr) && got > 0) bytes.insert(bytes.end(), chunk, chunk + got);
    CloseHandle(file);
    return bytes;
}

std::string FolderOf(const std::string& path) { return path.substr(0, path.find_last_of("\\/") + 1); }

std::string NameOf(const std::string& path) {
    std::string name = path.substr(path.find_last_of("\\/") + 1);
    return name.substr(0, name.find_last_of('.'));
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 5 || (std::string(argv[4]) != "beside" && std::string(argv[4]) != "pictures")) {
        std::fprintf(stderr, "usage: desktop_convert_check GUI.exe SOURCE.g00 EXPECTED.bmp beside|pictures\n");
        return 2;
    }
    const std::string gui = argv[1];
    const std::string source = argv[2];
    const bool intoPictures = std::string(argv[4]) == "pictures";
    const std::vector<char> expected = ReadAll(argv[3]);
    if (expected.empty()) {
        std::printf("desktop_convert_check: cannot read %s\n", argv[3]);
        return 1;
    }
    const std::string beside = FolderOf(gui) + "conv\\";
    char picturesFolder[MAX_PATH] = {};
    if (FAILED(SHGetFolderPathA(nullptr, CSIDL_MYPICTURES, nullptr, SHGFP_TYPE_CURRENT, picturesFolder))) {
        std::printf("desktop_convert_check: the user has no Pictures folder\n");
        return 1;
    }
    const std::string pictures = std::string(picturesFolder) + "\\g00kit\\";
    const bool picturesFolderThere = GetFileAttributesA(pictures.c_str()) != INVALID_FILE_ATTRIBUTES;
    const std::string output = (intoPictures ? pictures : beside) + NameOf(source) + ".bmp";
    const std::string other = (intoPictures ? beside : pictures) + NameOf(source) + ".bmp";
    DeleteFileA(output.c_str());
    DeleteFileA(other.c_str());

    STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    std::string commandLine = "\"" + gui + "\"";
    if (!CreateProcessA(gui.c_str(), commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                        &process)) {
        std::printf("desktop_convert_check: cannot start %s (error %lu)\n", gui.c_str(), GetLastError());
        return 1;
    }
    CloseHandle(process.hThread);
    auto ended = [&] { return WaitForSingleObject(process.hProcess, 0) == WAIT_OBJECT_0; };

    HWND dialog = nullptr;
    PollFor(60, [&] {
        dialog = FindWindowOf(process.dwProcessId, kCaption);
        return dialog != nullptr || ended();
    });
    HWND chooser = nullptr;
    if (dialog == nullptr) {
        Differs("no window titled with the caption");
    } else {
        // The Convert button's click, as the button itself reports it.
        PostMessageA(dialog, WM_COMMAND, MAKEWPARAM(IDC_CONVERT, BN_CLICKED),
                     reinterpret_cast<LPARAM>(GetDlgItem(dialog, IDC_CONVERT)));
        PollFor(60, [&] {
            chooser = FindWindowOf(process.dwProcessId, kOpenTitle);
            return chooser != nullptr || ended();
        });
        if (chooser == nullptr) Differs("Convert opened no open-file dialog");
    }
    if (chooser != nullptr) {
        HWND name = nullptr;
        PollFor(30, [&] {
            EnumChildWindows(chooser, FindEdit, reinterpret_cast<LPARAM>(&name));
            return name != nullptr;
        });
        if (name == nullptr) {
            Differs("the open-file dialog has no file name field");
        } else {
            SendMessageA(name, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(source.c_str()));
            PostMessageA(chooser, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED),
                         reinterpret_cast<LPARAM>(GetDlgItem(chooser, IDOK)));
            // Done when the run has put the prompt back and the file is there.
            bool written = PollFor(60, [&] {
                return WindowTextA(GetDlgItem(dialog, IDC_STATUS)) == kPrompt &&
                       !IsWindow(FindWindowOf(process.dwProcessId, kOpenTitle)) &&
                       GetFileAttributesA(output.c_str()) != INVALID_FILE_ATTRIBUTES;
            });
            if (!written) {
                Differs("no " + output + " after the run");
            } else if (ReadAll(output) != expected) {
                Differs(output + " is not the expected BMP");
            }
            if (GetFileAttributesA(other.c_str()) != INVALID_FILE_ATTRIBUTES) Differs("the run wrote " + other);
            std::string shown = WindowTextA(GetDlgItem(dialog, IDC_DEST_PATH));
            if (lstrcmpiA(shown.c_str(), output.c_str()) != 0) Differs("the destination reads " + shown);
        }
    }

    if (dialog != nullptr) PostMessageA(dialog, WM_SYSCOMMAND, SC_CLOSE, 0);
    DWORD exitCode = 1;
    if (WaitForSingleObject(process.hProcess, 30000) != WAIT_OBJECT_0) {
        Differs("the tool did not end after the close request");
        TerminateProcess(process.hProcess, 1);
    } else if (!GetExitCodeProcess(process.hProcess, &exitCode) || exitCode != 0) {
        Differs("the tool ended with exit code " + std::to_string(exitCode));
    }
    CloseHandle(process.hProcess);

    DeleteFileA(output.c_str());
    if (!picturesFolderThere) RemoveDirectoryA(pictures.c_str());
    if (differences == 0) std::printf("desktop_convert_check: %s written as expected\n", output.c_str());
    return differences == 0 ? 0 : 1;
}
