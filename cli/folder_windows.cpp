#include "cli/folder.h"

#include "core/path.h"
#include "platform/win32.h"

namespace {

// A path that is no folder names a file only when what opens there is a
// disk file: "NUL", "CON" or a named pipe would not give a size to read.
PathKind KindOfNonFolder(const std::string& path) {
    HANDLE file = CreateFileA(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                              OPEN_EXISTING, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE) return PathKind::File;  // the probe reports why it cannot be read
    DWORD type = GetFileType(file);
    CloseHandle(file);
    return type == FILE_TYPE_DISK ? PathKind::File : PathKind::Other;
}

}  // namespace

PathKind KindOfPath(const std::string& path) {
    DWORD attributes = GetFileAttributesA(path.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) return PathKind::Missing;
    if ((attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) return PathKind::Folder;
    return KindOfNonFolder(path);
}

FolderListing ListFolderEntries(const std::string& folder, std::vector<FolderEntry>* entries, std::string* reason) {
    std::string pattern = folder;
    // The separator at the end found as a character: a last byte of 0x5C may
    // be the second byte of a character of code page 932.
    const int last = FindLastChar(pattern.c_str(), '\\');
    const bool endsInSeparator =
        !pattern.empty() && (pattern.back() == '/' || last == static_cast<int>(pattern.size()) - 1);
    if (!endsInSeparator) pattern += '\\';
    pattern += '*';
    WIN32_FIND_DATAA found;
    HANDLE search = FindFirstFileA(pattern.c_str(), &found);
    if (search == INVALID_HANDLE_VALUE) {
        // An empty folder still has "." and ".."; only a drive root may
        // have nothing at all.
        DWORD error = GetLastError();
        if (error == ERROR_FILE_NOT_FOUND) return FolderListing::Complete;
        *reason = "the folder cannot be listed (error " + std::to_string(error) + ")";
        return FolderListing::Unreadable;
    }
    do {
        std::string name = found.cFileName;
        if (name == "." || name == "..") continue;
        bool isFolder = (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
        bool link = (found.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
        entries->push_back(FolderEntry{name, isFolder ? PathKind::Folder : PathKind::File, link});
    } while (FindNextFileA(search, &found));
    DWORD error = GetLastError();
    FindClose(search);
    if (error == ERROR_NO_MORE_FILES) return FolderListing::Complete;
    *reason = "the listing broke off (error " + std::to_string(error) + ")";
    return FolderListing::BrokeOff;
}

bool NameIsTaken(const std::string& path) {
    // The attributes of a link are its own, so a link to nothing counts too.
    return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

std::string SameNameKey(const std::string& path) {
    // Upper-cased in UTF-16, where the system compares names; a path that
    // is not text in the code page keeps its bytes.
    int length =
        MultiByteToWideChar(CP_ACP, MB_ERR_INVALID_CHARS, path.data(), static_cast<int>(path.size()), nullptr, 0);
    if (length <= 0) return path;
    std::wstring wide(static_cast<std::size_t>(length), L'\0');
    MultiByteToWideChar(CP_ACP, MB_ERR_INVALID_CHARS, path.data(), static_cast<int>(path.size()), wide.data(), length);
    CharUpperBuffW(wide.data(), static_cast<DWORD>(length));
    return std::string(reinterpret_cast<const char*>(wide.data()), wide.size() * sizeof(wchar_t));
}
