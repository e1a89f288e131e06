/*
 * Looks at paths through stat, which follows links, and lstat, which sees the link itself, and
 * takes a listing's failures as error codes, not exceptions.
 */
#include "cli/folder.h"

#include <filesystem>
#include <sys/stat.h>

namespace fs = std::filesystem;

PathKind KindOfPath(const std::string& path) {
    struct stat status;
    if (stat(path.c_str(), &status) != 0) return PathKind::Missing;
    if (S_ISREG(status.st_mode)) return PathKind::File;
    if (S_ISDIR(status.st_mode)) return PathKind::Folder;
    return PathKind::Other;
}

FolderListing ListFolderEntries(const std::string& folder, std::vector<FolderEntry>* entries, std::string* reason) {
    std::error_code error;
    fs::directory_iterator it(folder, error);
    if (error) {
        *reason = error.message();
        return FolderListing::Unreadable;
    }
    // A failed increment sets `error` and makes the iterator equal to the end, so the loop stops
    // and the check below tells a broken listing from a finished one.
    for (; it != fs::directory_iterator(); it.increment(error)) {
        // Separate from `error`: an entry that cannot be examined is still listed, as Missing.
        std::error_code statusError;
        PathKind kind = it->is_regular_file(statusError) ? PathKind::File
                        : it->is_directory(statusError)  ? PathKind::Folder
                        : it->exists(statusError)        ? PathKind::Other
                                                         : PathKind::Missing;
        entries->push_back(FolderEntry{it->path().filename().string(), kind, it->is_symlink(statusError)});
    }
    if (!error) return FolderListing::Complete;
    *reason = error.message();
    return FolderListing::BrokeOff;
}

bool NameIsTaken(const std::string& path) {
    struct stat status;
    return lstat(path.c_str(), &status) == 0;
}

std::string SameNameKey(const std::string& path) { return path; }
