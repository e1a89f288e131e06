// The Convert command: the open-file dialog, the output folder, and the loop
// over the chosen files and their images with its progress display.

#include <cstring>

#include "app/main_dialog.h"
#include "app/resources/resource.h"
#include "app/resources/texts.h"
#include "convert/image_list.h"
#include "core/convert_result.h"
#include "core/path.h"

const char initialFolder[] = "";

namespace {

// The open-file dialog's buffer: a selection of 32,767 bytes holds at most
// 16,383 names, so every count fits the counters' five digits.
constexpr DWORD kNamesBufferSize = 0x7FFF;
constexpr DWORD kOpenFileFlags = OFN_EXPLORER | OFN_FILEMUSTEXIST | OFN_PATHMUSTEXIST | OFN_ALLOWMULTISELECT;
constexpr int kCounterBufferSize = 20;
// wsprintfA writes at most 1024 bytes, so a message naming a path of any
// length fits (cut at that length) in a buffer of this size.
constexpr int kMessageBufferSize = 1024;

bool commandInProgress = false;
bool closeDeferred = false;

// Every failure box: no owner, so the dialog stays usable (Abort, the radio
// buttons), no icon, OK only; the text names the source.
void ShowFailure(const char* text, const char* path) {
    char message[kMessageBufferSize];
    wsprintfA(message, kFailureFormat, text, path);
    MessageBoxA(nullptr, message, kErrorCaption, MB_OK);
}

void ShowCounter(HWND dialog, int id, DWORD count, DWORD total) {
    char text[kCounterBufferSize];
    wsprintfA(text, kCounterFormat, static_cast<int>(count), static_cast<int>(total));
    SetWindowTextA(GetDlgItem(dialog, id), text);
}

std::size_t LengthWithin(const char* text, std::size_t limit) {
    const void* end = std::memchr(text, 0, limit);
    return end != nullptr ? static_cast<std::size_t>(static_cast<const char*>(end) - text) : limit;
}

// True unless the system's access check says that this process's user may
// not add files and folders to `folder` (a program installed in a folder of
// the administrator's). A check that cannot be made answers true: the
// folder beside the program is then used, and its writers say what fails.
bool UserMayAddTo(const char* folder) {
    const SECURITY_INFORMATION asked =
        OWNER_SECURITY_INFORMATION | GROUP_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION;
    DWORD needed = 0;
    GetFileSecurityA(folder, asked, nullptr, 0, &needed);
    if (needed == 0) return true;
    void* descriptor = HeapAlloc(GetProcessHeap(), 0, needed);
    if (descriptor == nullptr) return true;
    BOOL allowed = TRUE;
    HANDLE processToken = nullptr;
    if (GetFileSecurityA(folder, asked, descriptor, needed, &needed) &&
        OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY | TOKEN_DUPLICATE, &processToken)) {
        // The check asks for a token of the kind a server impersonating its
        // client holds.
        HANDLE token = nullptr;
        if (DuplicateToken(processToken, SecurityImpersonation, &token)) {
            GENERIC_MAPPING mapping{FILE_GENERIC_READ, FILE_GENERIC_WRITE, FILE_GENERIC_EXECUTE, FILE_ALL_ACCESS};
            DWORD wanted = FILE_ADD_FILE | FILE_ADD_SUBDIRECTORY;
            MapGenericMask(&wanted, &mapping);
            PRIVILEGE_SET privileges{};
            DWORD privilegesLength = sizeof privileges;
            DWORD granted = 0;
            BOOL status = FALSE;
            if (AccessCheck(descriptor, token, wanted, &mapping, &privileges, &privilegesLength, &granted, &status)) {
                allowed = status;
            }
            CloseHandle(token);
        }
        CloseHandle(processToken);
    }
    HeapFree(GetProcessHeap(), 0, descriptor);
    return allowed != FALSE;
}

// Appends `name` and the separator to the folder path of `length` bytes in
// `folder` (MAX_PATH bytes), with a separator between them unless the
// folder ends in one. False, with nothing changed, when that does not fit.
bool AppendFolder(char* folder, std::size_t length, const char* name, std::size_t nameLength) {
    bool addSeparator = length == 0 || FindLastChar(folder, kPathSeparator) != static_cast<int>(length) - 1;
    if (length + (addSeparator ? 1 : 0) + nameLength + 1 + 1 > MAX_PATH) return false;
    char* end = folder + length;
    if (addSeparator) *end++ = kPathSeparator;
    std::memcpy(end, name, nameLength);
    end += nameLength;
    *end++ = kPathSeparator;
    *end = '\0';
    return true;
}

enum class FolderForm { Formed, Unavailable, TooLong };

// The folder for a program the user may not write beside: "g00kit" in the
// user's pictures folder, which is made when it is missing.
FolderForm FormPicturesFolder(char* folder) {
    char pictures[MAX_PATH];
    if (FAILED(
            SHGetFolderPathA(nullptr, CSIDL_MYPICTURES | CSIDL_FLAG_CREATE, nullptr, SHGFP_TYPE_CURRENT, pictures))) {
        return FolderForm::Unavailable;
    }
    pictures[MAX_PATH - 1] = '\0';
    std::size_t length = std::strlen(pictures);
    std::memcpy(folder, pictures, length + 1);
    if (!AppendFolder(folder, length, kPicturesFolderName, sizeof kPicturesFolderName - 1)) {
        ShowFailure(kPathTooLong, pictures);
        return FolderForm::TooLong;
    }
    return FolderForm::Formed;
}

// The output folder, in MAX_PATH bytes: "conv" and the separator behind the
// executable's folder, or, when the user may not add anything to that
// folder (looked at once, here, before any file is tried), the folder in the
// user's pictures. Fails with a message, and no output anywhere, when the
// executable's path cannot be had or the folder does not fit.
bool FormOutputFolder(char* folder) {
    DWORD length = GetModuleFileNameA(nullptr, folder, MAX_PATH);
    if (length == 0) {
        MessageBoxA(nullptr, kNoModulePath, kErrorCaption, MB_OK);
        return false;
    }
    if (length >= MAX_PATH) {  // cut to fit the buffer: not the real path
        ShowFailure(kPathTooLong, folder);
        return false;
    }
    int last = FindLastChar(folder, kPathSeparator);
    std::size_t kept = last >= 0 ? static_cast<std::size_t>(last) + 1 : std::strlen(folder);
    char executable[MAX_PATH];
    std::memcpy(executable, folder, length + 1);
    folder[kept] = '\0';

    // The folder as the check wants it: without its separator, unless it is
    // a root ("/", "C:\\").
    char checked[MAX_PATH];
    std::memcpy(checked, folder, kept + 1);
    if (last >= 0 && kept > 1 && checked[kept - 2] != ':') checked[kept - 1] = '\0';
    if (!UserMayAddTo(checked)) {
        char beside[MAX_PATH];
        std::memcpy(beside, folder, kept + 1);
        FolderForm pictures = FormPicturesFolder(folder);
        if (pictures != FolderForm::Unavailable) return pictures == FolderForm::Formed;
        std::memcpy(folder, beside, kept + 1);
    }

    // Without a separator in the path, one goes behind it all.
    if (!AppendFolder(folder, kept, kOutputFolderName, sizeof kOutputFolderName - 1)) {
        ShowFailure(kPathTooLong, executable);
        return false;
    }
    return true;
}

// Creates the folder unless a directory of that name is there. The search
// is made for the path without its final separator, since a search for a
// path that ends in one never finds anything. When the folder cannot be
// made, each image's writer fails and says so.
void EnsureFolder(const char* folder) {
    char lookup[MAX_PATH];
    std::size_t length = std::strlen(folder);
    std::memcpy(lookup, folder, length + 1);
    if (length > 1 && lookup[length - 1] == kPathSeparator) lookup[length - 1] = '\0';
    WIN32_FIND_DATAA found;
    HANDLE search = FindFirstFileA(lookup, &found);
    if (search == INVALID_HANDLE_VALUE) {
        CreateDirectoryA(folder, nullptr);
        return;
    }
    if ((found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0) CreateDirectoryA(folder, nullptr);
    FindClose(search);
}

// Where the chosen names lie in the names buffer, and the folder part that
// goes in front of each.
struct Selection {
    DWORD count;            // N, the number of names
    std::size_t firstName;  // offset of the first name
    const char* folder;     // the folder part (not zero-terminated at folderLength in the one-file form)
    std::size_t folderLength;
    bool addSeparator;  // the folder needs a separator behind it
};

// One file: the first string is its full path, split at its last separator.
// Several: the folder, then the names from nFileOffset up to an empty one.
// The buffer's last byte is zero, so every string in it ends inside it.
Selection ParseSelection(const char* names, std::size_t size, WORD fileOffset) {
    Selection selection{};
    std::size_t firstLength = LengthWithin(names, size);
    selection.folder = names;
    if (firstLength + 1 < size && names[firstLength + 1] != '\0') {
        std::size_t offset = fileOffset > firstLength && fileOffset < size ? fileOffset : firstLength + 1;
        selection.firstName = offset;
        while (offset < size && names[offset] != '\0') {
            ++selection.count;
            offset += LengthWithin(names + offset, size - offset) + 1;
        }
        selection.folderLength = firstLength;
        selection.addSeparator =
            firstLength > 0 && FindLastChar(names, kPathSeparator) != static_cast<int>(firstLength) - 1;
    } else {
        int last = FindLastChar(names, kPathSeparator);
        // Without a separator the whole string is the folder and the name is
        // empty, so nothing is converted.
        selection.folderLength = last >= 0 ? static_cast<std::size_t>(last) + 1 : firstLength;
        selection.firstName = selection.folderLength;
        selection.count = 1;
    }
    return selection;
}

// Holds the folder part in `sourcePath` when it fits; each name is then
// copied in behind it.
bool PlaceFolder(const Selection& selection, char* sourcePath, std::size_t* length) {
    std::size_t folderLength = selection.folderLength + (selection.addSeparator ? 1 : 0);
    if (folderLength >= MAX_PATH) return false;
    std::memcpy(sourcePath, selection.folder, selection.folderLength);
    if (selection.addSeparator) sourcePath[selection.folderLength] = kPathSeparator;
    sourcePath[folderLength] = '\0';
    *length = folderLength;
    return true;
}

// A folder and name that do not fit in MAX_PATH bytes: refused with a
// message naming the whole path.
void ShowPathTooLong(const Selection& selection, const char* name) {
    char message[kMessageBufferSize];
    char separator[2] = {selection.addSeparator ? kPathSeparator : '\0', '\0'};
    // The folder is shown from the buffer itself; in the one-file form it is
    // followed there by the name already.
    if (selection.folder + selection.folderLength == name) {
        wsprintfA(message, "%s\n%s", kPathTooLong, selection.folder);
    } else {
        wsprintfA(message, "%s\n%s%s%s", kPathTooLong, selection.folder, separator, name);
    }
    MessageBoxA(nullptr, message, kErrorCaption, MB_OK);
}

OutputMode ChosenMode(HWND dialog) {
    return SendDlgItemMessageA(dialog, IDC_OUTPUT_BMP, BM_GETCHECK, 0, 0) == BST_CHECKED ? OutputBmp : OutputPng;
}

// The loop over the chosen names: for each, the file counter, the probe, the
// source label and the conversion of each of its images, with the bars and
// counters stepped after it. Returns when every name was handled, an empty
// name was met, or an image was cancelled.
void ConvertSelection(HWND dialog, ImageList& list, const char* names, const Selection& selection,
                      const char* outputFolder, CallbackContext& context) {
    char sourcePath[MAX_PATH] = "";
    std::size_t folderLength = 0;
    bool folderFits = PlaceFolder(selection, sourcePath, &folderLength);
    DWORD count = selection.count;

    SendDlgItemMessageA(dialog, IDC_FILE_PROGRESS, PBM_SETRANGE, 0, MAKELPARAM(0, count));
    SendDlgItemMessageA(dialog, IDC_FILE_PROGRESS, PBM_SETPOS, 0, 0);
    SetWindowTextA(GetDlgItem(dialog, IDC_STATUS), kConverting);

    std::size_t offset = selection.firstName;
    DWORD total = 0;
    DWORD done = 0;
    for (DWORD file = 0; file < count;) {
        if (offset >= kNamesBufferSize || names[offset] == '\0') return;
        // A close request that came while a failure box was open: the run
        // ends here, as after Abort, before the next file can show a box.
        if (closeDeferred) {
            SendDlgItemMessageA(dialog, IDC_IMAGE_PROGRESS, PBM_SETPOS, 0, 0);
            SendDlgItemMessageA(dialog, IDC_FILE_PROGRESS, PBM_SETPOS, 0, 0);
            return;
        }
        ShowCounter(dialog, IDC_FILE_COUNTER, file, count);
        const char* name = names + offset;
        std::size_t nameLength = LengthWithin(name, kNamesBufferSize - offset);

        if (!folderFits || folderLength + nameLength >= MAX_PATH) {
            ShowPathTooLong(selection, name);
        } else {
            std::memcpy(sourcePath + folderLength, name, nameLength + 1);
            ConvertResult probed = list.Probe(sourcePath);
            SetWindowTextA(GetDlgItem(dialog, IDC_SOURCE_PATH), sourcePath);
            if (probed != ConvertResult::Ok) {
                ShowFailure(MessageFor(probed).text, sourcePath);
            } else {
                total += list.count;
                SendDlgItemMessageA(dialog, IDC_IMAGE_PROGRESS, PBM_SETRANGE, 0, MAKELPARAM(0, total));
                SendDlgItemMessageA(dialog, IDC_IMAGE_PROGRESS, PBM_SETPOS, done, 0);
                for (std::uint32_t image = 0; image < list.count; ++image) {
                    ShowCounter(dialog, IDC_IMAGE_COUNTER, done, total);
                    OutputMode mode = ChosenMode(dialog);
                    // The output file's path must fit as well; checked here so
                    // the message can say why the image was refused.
                    char outputPath[MAX_PATH];
                    bool outputFits = FormOutputPath(outputPath, sourcePath, outputFolder, mode);
                    ConvertResult result =
                        outputFits ? list.ConvertEntry(sourcePath, image, outputFolder, mode, OnProgress, &context)
                                   : ConvertResult::InternalError;
                    ++done;
                    SendDlgItemMessageA(dialog, IDC_IMAGE_PROGRESS, PBM_STEPIT, 0, 0);
                    ShowCounter(dialog, IDC_IMAGE_COUNTER, done, total);
                    if (result == ConvertResult::Ok) continue;
                    if (result == ConvertResult::Cancelled) {
                        SendDlgItemMessageA(dialog, IDC_IMAGE_PROGRESS, PBM_SETPOS, 0, 0);
                        SendDlgItemMessageA(dialog, IDC_FILE_PROGRESS, PBM_SETPOS, 0, 0);
                        return;
                    }
                    ShowFailure(outputFits ? MessageFor(result).text : kPathTooLong, sourcePath);
                }
            }
        }
        ++file;
        SendDlgItemMessageA(dialog, IDC_FILE_PROGRESS, PBM_STEPIT, 0, 0);
        offset += nameLength + 1;
        ShowCounter(dialog, IDC_FILE_COUNTER, file, count);
    }
}

// Everything a run does between taking the names buffer and giving it back:
// the open-file dialog, the buttons swapped and the running flag set, the
// output folder, the loop over the names, and the buttons and prompt put back.
void RunWithNames(HWND dialog, ImageList& list, char* names) {
    OPENFILENAMEA record;
    std::memset(&record, 0, sizeof record);
    record.lStructSize = OPENFILENAME_SIZE_VERSION_400A;
    record.hwndOwner = dialog;
    record.hInstance = GetModuleHandleA(nullptr);
    record.lpstrFilter = kOpenFilter;
    record.lpstrCustomFilter = nullptr;
    record.nFilterIndex = 0;
    record.lpstrFile = names;
    record.nMaxFile = kNamesBufferSize;
    record.lpstrInitialDir = initialFolder;
    record.lpstrTitle = kOpenTitle;
    record.Flags = kOpenFileFlags;

    DesktopWindows windows{dialog, GetDlgItem(dialog, IDC_DEST_PATH)};
    CallbackContext context{&windows, &runningFlag};

    if (!GetOpenFileNameA(&record)) {
        if (CommDlgExtendedError() != 0) MessageBoxA(nullptr, kDialogFailed, kErrorCaption, MB_OK);
        return;
    }
    // Whatever the dialog wrote, every string of the buffer ends inside it.
    names[kNamesBufferSize - 1] = '\0';

    EnableWindow(GetDlgItem(dialog, IDC_CONVERT), FALSE);
    EnableWindow(GetDlgItem(dialog, IDC_ABORT), TRUE);
    runningFlag = 1;

    char outputFolder[MAX_PATH];
    if (FormOutputFolder(outputFolder)) {
        EnsureFolder(outputFolder);
        Selection selection = ParseSelection(names, kNamesBufferSize, record.nFileOffset);
        ConvertSelection(dialog, list, names, selection, outputFolder, context);
    }

    SetWindowTextA(GetDlgItem(dialog, IDC_STATUS), kPrompt);
    runningFlag = 0;
    EnableWindow(GetDlgItem(dialog, IDC_CONVERT), TRUE);
    EnableWindow(GetDlgItem(dialog, IDC_ABORT), FALSE);
}

}  // namespace

bool ConversionInProgress() { return commandInProgress; }

void DeferCloseUntilRunEnds() { closeDeferred = true; }

void RunConversion(HWND dialog) {
    commandInProgress = true;
    {
        ImageList list;
        char* names = static_cast<char*>(HeapAlloc(GetProcessHeap(), HEAP_ZERO_MEMORY, kNamesBufferSize));
        if (names != nullptr) {
            RunWithNames(dialog, list, names);
            HeapFree(GetProcessHeap(), 0, names);
        }
    }
    commandInProgress = false;
    if (closeDeferred) {
        closeDeferred = false;
        PostMessageA(dialog, WM_CLOSE, 0, 0);
    }
}

// Keeps a function out of its callers.
#if defined(_MSC_VER)
#define G00KIT_NOINLINE __declspec(noinline)
#else
#define G00KIT_NOINLINE [[gnu::noinline]]
#endif

namespace {

// One message taken from the queue, handled as the dialog's own loop would;
// false when it is the request to end the program: the quit message is
// posted again for the main loop, and the run stops.
bool HandleMessage(MSG* message, HWND dialog, int* running) {
    if (message->message == WM_QUIT) {
        PostQuitMessage(static_cast<int>(message->wParam));
        *running = 0;
        return false;
    }
    if (!IsDialogMessageA(dialog, message)) {
        TranslateMessage(message);
        DispatchMessageA(message);
    }
    return true;
}

// Shows `text` when given, then handles every message queued while the run
// goes on. Kept out of OnProgress, with a message record of its own, so that
// OnProgress's usual way (one look at an empty queue before an LZ token)
// stays a few instructions with a small frame.
G00KIT_NOINLINE int ShowAndPump(const char* text, CallbackContext* context) {
    const auto* windows = static_cast<const DesktopWindows*>(context->frontEnd);
    HWND dialog = windows != nullptr ? windows->dialog : nullptr;
    HWND label = windows != nullptr ? windows->destinationLabel : nullptr;
    if (text != nullptr && label != nullptr) SetWindowTextA(label, text);
    MSG message;
    while (*context->running != 0 && PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) {
        if (!HandleMessage(&message, dialog, context->running)) break;
    }
    return *context->running == 0 ? 1 : 0;
}

}  // namespace

int OnProgress(const char* text, int /*position*/, int /*total*/, CallbackContext* context) {
    // Before an LZ token: a look that leaves the queue as it is; only when
    // something waits does the pump take it, so the messages handled and
    // their order are those of a plain loop of PM_REMOVE peeks. The record
    // that look fills is never read; it lives outside the stack (only this
    // thread's pump writes it).
    static thread_local MSG waiting;
    if (text == nullptr && *context->running != 0 && !PeekMessageA(&waiting, nullptr, 0, 0, PM_NOREMOVE)) return 0;
    return ShowAndPump(text, context);
}
