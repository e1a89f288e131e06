#include "cli/source_list.h"

#include <algorithm>

#include "cli/folder.h"
#include "core/path.h"
#include "platform/path_separator.h"

namespace {

std::string Join(const std::string& folder, const std::string& name) { return WithSeparator(folder) + name; }

// Lists `folder` (found as `shownFolder`), adding its sources and, when
// `recursive`, those of its subfolders with `outputFolder` extended by each
// subfolder's name. Symbolic links to folders are not followed, so a link
// loop cannot make the walk endless; links to files are taken.
void ListFolder(const std::string& folder, const std::string& outputFolder, bool recursive,
                std::vector<SourceFile>* sources) {
    std::vector<FolderEntry> found;
    FolderListing listing = ListFolderEntries(folder, &found);
    if (listing == FolderListing::Unreadable) {
        sources->push_back(SourceFile{folder, outputFolder, ReadFailed});
        return;
    }
    struct Entry {
        std::string name;
        bool isFolder;
    };
    std::vector<Entry> entries;
    for (const FolderEntry& entry : found) {
        if (recursive && entry.kind == PathKind::Folder && !entry.link) {
            entries.push_back(Entry{entry.name, true});
        } else if (HasSourceExtension(entry.name) && entry.kind == PathKind::File) {
            entries.push_back(Entry{entry.name, false});
        }
    }
    if (listing == FolderListing::BrokeOff) {
        // The listing broke off: what was found is kept, the folder reported.
        sources->push_back(SourceFile{folder, outputFolder, ReadFailed});
    }
    std::sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) { return a.name < b.name; });
    for (const Entry& entry : entries) {
        std::string path = Join(folder, entry.name);
        if (entry.isFolder) {
            ListFolder(path, Join(outputFolder, entry.name) + kPathSeparator, recursive, sources);
        } else {
            sources->push_back(SourceFile{path, outputFolder, Ok});
        }
    }
}

}  // namespace

std::string WithSeparator(const std::string& folder) {
    // Shift-JIS aware: a folder name may end in a double-byte character whose
    // second byte is 0x5C, the Windows separator.
    if (!folder.empty() && FindLastChar(folder.c_str(), kPathSeparator) == static_cast<int>(folder.size()) - 1) {
        return folder;
    }
    return folder + kPathSeparator;
}

std::string WithOwnSeparators(std::string path) {
    // '/' is never the second byte of a double-byte character, so a plain
    // replacement is safe.
    std::replace(path.begin(), path.end(), kOtherPathSeparator, kPathSeparator);
    return path;
}

bool HasSourceExtension(const std::string& name) {
    static const char kExtension[] = ".g00";
    constexpr std::size_t kLength = sizeof kExtension - 1;
    if (name.size() < kLength) return false;
    for (std::size_t i = 0; i < kLength; ++i) {
        char c = name[name.size() - kLength + i];
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        if (c != kExtension[i]) return false;
    }
    return true;
}

std::vector<SourceFile> CollectSources(const std::vector<std::string>& paths, const std::string& outputFolder,
                                       bool recursive) {
    std::vector<SourceFile> sources;
    std::string output = WithSeparator(WithOwnSeparators(outputFolder));
    for (const std::string& given : paths) {
        std::string path = WithOwnSeparators(given);
        PathKind kind = KindOfPath(path);
        if (kind == PathKind::Missing || kind == PathKind::File) {
            // A missing file is left to the probe, which reports it as any
            // front end over the core does.
            sources.push_back(SourceFile{path, output, Ok});
        } else if (kind == PathKind::Folder) {
            ListFolder(path, output, recursive, &sources);
        } else {
            // A pipe or device has no size to read whole, and opening a pipe
            // would wait for a writer.
            sources.push_back(SourceFile{path, output, ReadFailed});
        }
    }
    return sources;
}
