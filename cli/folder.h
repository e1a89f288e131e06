// What the source list needs from the file system: what a path names, and a
// folder's entries. POSIX form: folder_posix.cpp; Windows form, through the A
// functions so that names are in the 8-bit code page: folder_windows.cpp.
#pragma once

#include <string>
#include <vector>

enum class PathKind {
    Missing,  // nothing there (or nothing that can be looked at)
    File,     // a regular file, also through a link
    Folder,   // a folder, also through a link
    Other,    // a pipe, device or socket: nothing with a size to read whole
};

PathKind KindOfPath(const std::string& path);

// True when anything at all holds the name: a file, a folder, a link even
// to nothing.
bool NameIsTaken(const std::string& path);

// A key that two paths share exactly when the file system takes them for
// one name, so that two sources writing one output are found: the path
// itself on POSIX; on Windows, whose names ignore case (y.png and Y.png are
// one file), the path upper-cased as the system does.
std::string SameNameKey(const std::string& path);

// `folder` (with or without its final separator) and whichever folders above
// it are missing, through CreateDirectoryA so that names keep their code
// page. A folder that cannot be made is not reported: what is written there
// fails instead.
void CreateFolders(const std::string& folder);

struct FolderEntry {
    std::string name;
    PathKind kind;
    bool link;  // a symbolic link (or, on Windows, any reparse point)
};

enum class FolderListing {
    Complete,
    BrokeOff,    // the listing failed part-way; the entries found are kept
    Unreadable,  // the folder could not be opened
};

// The entries of `folder`, without "." and "..", in the order the file system
// gives them; on a failure the system's words for it in `*reason`.
FolderListing ListFolderEntries(const std::string& folder, std::vector<FolderEntry>* entries, std::string* reason);
