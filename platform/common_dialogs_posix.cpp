// The modal operations: MessageBoxA and GetOpenFileNameA. The model runs
// their modal loop itself, as Windows does: while the backend shows the box
// or the dialog, every posted message is dispatched to its window (without
// the application's IsDialogMessageA), so the application's procedures are
// re-entered, and a WM_QUIT ends the loop and is posted again for the loop
// outside.

#include <cerrno>
#include <cstring>
#include <string>
#include <unistd.h>
#include <vector>

#include "platform/path_separator.h"
#include "platform/window_model.h"

namespace {

enum class ModalKind { MessageBox, OpenFile };

struct Modal {
    DisplayModalId id;
    ModalKind kind;
    bool answered = false;
    int result = 0;
    BOOL chosen = FALSE;
    DWORD error = 0;
};

std::vector<Modal*> openModals;  // innermost last
DisplayModalId nextModalId = 1;
DWORD lastDialogError = 0;
std::string lastChosenFolder;  // the folder of the last selection, empty before one

Modal* FindOpen(DisplayModalId id, ModalKind kind) {
    for (Modal* modal : openModals) {
        if (modal->id == id && modal->kind == kind) return modal;
    }
    return nullptr;
}

void RunModalLoop(Modal& modal) {
    while (!modal.answered) {
        MSG message;
        if (TakeQueuedMessage(&message)) {
            if (message.message == WM_QUIT) {
                PostQuitMessage(static_cast<int>(message.wParam));
                return;
            }
            TranslateMessage(&message);
            DispatchMessageA(&message);
            continue;
        }
        DisplayBackend* backend = DisplayGetBackend();
        if (backend == nullptr) return;  // nothing could ever answer
        backend->WaitEvents();
    }
}

// The owner is disabled while the operation is open and enabled again
// afterwards, unless it was disabled before or is gone.
struct OwnerDisabled {
    HWND owner;
    bool wasEnabled;
    explicit OwnerDisabled(HWND window) : owner(window), wasEnabled(window != nullptr && IsWindowEnabled(window)) {
        if (wasEnabled) EnableWindow(owner, FALSE);
    }
    ~OwnerDisabled() {
        if (wasEnabled && IsWindow(owner)) EnableWindow(owner, TRUE);
    }
};

void Run(Modal& modal) {
    openModals.push_back(&modal);
    RunModalLoop(modal);
    for (auto it = openModals.begin(); it != openModals.end(); ++it) {
        if (*it == &modal) {
            openModals.erase(it);
            break;
        }
    }
    if (DisplayBackend* backend = DisplayGetBackend()) backend->EndModal(modal.id);
}

// What a backend wrote must be a selection the caller can walk: the first
// name's offset inside the buffer and a zero before its end.
bool SelectionIsWellFormed(const OPENFILENAMEA& record) {
    if (record.nFileOffset >= record.nMaxFile) return false;
    return std::memchr(record.lpstrFile, 0, record.nMaxFile) != nullptr;
}

// The folder a well-formed selection was made in: the first string for
// several names; for one, its path up to the last separator.
std::string FolderOfSelection(const OPENFILENAMEA& record) {
    const char* first = record.lpstrFile;
    std::size_t length = std::strlen(first);
    bool severalNames = length + 1 < record.nMaxFile && first[length + 1] != '\0';
    if (severalNames) return std::string(first, length);
    // Paths here are UTF-8, where the separator's byte never stands inside
    // a character.
    const char* separator = std::strrchr(first, kPathSeparator);
    if (separator == nullptr) return std::string();
    // A file in the root folder keeps the root's separator.
    return std::string(first, separator == first ? 1 : static_cast<std::size_t>(separator - first));
}

}  // namespace

std::string OpenFileStartFolder(const OPENFILENAMEA& record) {
    if (record.lpstrInitialDir != nullptr && record.lpstrInitialDir[0] != '\0') return record.lpstrInitialDir;
    if (!lastChosenFolder.empty()) return lastChosenFolder;
    std::string current(4096, '\0');
    while (getcwd(current.data(), current.size()) == nullptr) {
        if (errno != ERANGE) return std::string();
        current.resize(current.size() * 2);
    }
    current.resize(std::strlen(current.c_str()));
    return current;
}

void ResetModalState() {
    for (Modal* modal : openModals) modal->answered = true;
    openModals.clear();
    lastDialogError = 0;
    lastChosenFolder.clear();
}

void DisplayEndMessageBox(DisplayModalId id, int result) {
    if (Modal* modal = FindOpen(id, ModalKind::MessageBox); modal != nullptr && !modal->answered) {
        modal->answered = true;
        modal->result = result;
    }
}

void DisplayEndOpenFile(DisplayModalId id, BOOL chosen, DWORD extendedError) {
    if (Modal* modal = FindOpen(id, ModalKind::OpenFile); modal != nullptr && !modal->answered) {
        modal->answered = true;
        modal->chosen = chosen;
        modal->error = chosen ? 0 : extendedError;
    }
}

void UnattendedDisplay::BeginMessageBox(DisplayModalId id, HWND, const char*, const char*, UINT) {
    DisplayEndMessageBox(id, IDOK);
}

void UnattendedDisplay::BeginOpenFile(DisplayModalId id, OPENFILENAMEA*) { DisplayEndOpenFile(id, FALSE, 0); }

// Without a display the box is answered at once with IDOK. A box ended by a
// quit message returns 0.
int MessageBoxA(HWND owner, LPCSTR text, LPCSTR caption, UINT type) {
    DisplayBackend* backend = DisplayGetBackend();
    if (backend == nullptr) return IDOK;
    OwnerDisabled disabled(owner);
    Modal modal{nextModalId++, ModalKind::MessageBox};
    backend->BeginMessageBox(modal.id, owner, text != nullptr ? text : "", caption != nullptr ? caption : "Error",
                             type);
    Run(modal);
    return modal.answered ? modal.result : 0;
}

BOOL GetOpenFileNameA(LPOPENFILENAMEA record) {
    lastDialogError = 0;
    if (record == nullptr || record->lpstrFile == nullptr) {
        lastDialogError = CDERR_INITIALIZATION;
        return FALSE;
    }
    if (record->lStructSize != OPENFILENAME_SIZE_VERSION_400A && record->lStructSize != sizeof(OPENFILENAMEA)) {
        lastDialogError = CDERR_STRUCTSIZE;
        return FALSE;
    }
    if (record->nMaxFile < 2) {
        lastDialogError = FNERR_BUFFERTOOSMALL;
        return FALSE;
    }
    DisplayBackend* backend = DisplayGetBackend();
    if (backend == nullptr) {
        lastDialogError = CDERR_INITIALIZATION;
        return FALSE;
    }
    OwnerDisabled disabled(record->hwndOwner);
    Modal modal{nextModalId++, ModalKind::OpenFile};
    backend->BeginOpenFile(modal.id, record);
    Run(modal);
    if (!modal.answered) return FALSE;  // a quit message closed it: as cancelled
    if (modal.chosen && !SelectionIsWellFormed(*record)) {
        lastDialogError = CDERR_DIALOGFAILURE;
        return FALSE;
    }
    lastDialogError = modal.error;
    if (modal.chosen) lastChosenFolder = FolderOfSelection(*record);
    return modal.chosen ? TRUE : FALSE;
}

DWORD CommDlgExtendedError() { return lastDialogError; }
