/*
 * Makes a folder by trying the deepest one first and climbing to its parents only when the system
 * reports the path as missing.
 */
#include "cli/folder.h"

#include "core/path.h"
#include "platform/win32.h"

namespace {

void CreateFolderAndParents(const std::string& folder) {
    if (folder.empty() || CreateDirectoryA(folder.c_str(), nullptr)) return;
    DWORD error = GetLastError();
    if (error != ERROR_PATH_NOT_FOUND && error != ERROR_FILE_NOT_FOUND) return;
    // Shift-JIS aware, like every search of a path for its separator.
    int parentEnd = FindLastChar(folder.c_str(), kPathSeparator);
    // Ends the climb at a bare name, or at a separator at index 0, whose parent would be empty.
    if (parentEnd <= 0) return;
    CreateFolderAndParents(folder.substr(0, static_cast<std::size_t>(parentEnd)));
    CreateDirectoryA(folder.c_str(), nullptr);
}

}  // namespace

void CreateFolders(const std::string& folder) {
    std::string path = folder;
    if (!path.empty() && FindLastChar(path.c_str(), kPathSeparator) == static_cast<int>(path.size()) - 1) {
        path.pop_back();
    }
    CreateFolderAndParents(path);
}
