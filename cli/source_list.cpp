#include "cli/source_list.h"

#include <algorithm>
#include <cstdio>

#include "cli/folder.h"
#include "cli/run_report.h"
#include "core/path.h"
#include "platform/path_separator.h"

namespace {

std::string Join(const std::string& folder, const std::string& name) { return WithSeparator(folder) + name; }

// Lists `folder` (found as `shownFolder`), adding its sources and, when
// `recursive`, those of its subfolders with `outputFolder` extended by each
// subfolder's name. Symbolic links to folders are not followed, so a link
// loop cannot make the walk endless; links to files are taken.
void ListFolder(const std::string& folder, const std::string& outputFolder, bool recursive, NameFilter accepts,
                std::vector<SourceFile>* sources) {
    std::vector<FolderEntry> found;
    std::string reason;
    FolderListing listing = ListFolderEntries(folder, &found, &reason);
    if (listing == FolderListing::Unreadable) {
        sources->push_back(SourceFile{folder, outputFolder, ConvertResult::ReadFailed, reason});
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
        } else if (accepts(entry.name) && entry.kind == PathKind::File) {
            entries.push_back(Entry{entry.name, false});
        }
    }
    if (listing == FolderListing::BrokeOff) {
        // The listing broke off: what was found is kept, the folder reported.
        sources->push_back(SourceFile{folder, outputFolder, ConvertResult::ReadFailed, reason});
    }
    std::sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) { return a.name < b.name; });
    for (const Entry& entry : entries) {
        std::string path = Join(folder, entry.name);
        if (entry.isFolder) {
            ListFolder(path, Join(outputFolder, entry.name) + kPathSeparator, recursive, accepts, sources);
        } else {
            sources->push_back(SourceFile{path, outputFolder, ConvertResult::Ok, {}});
        }
    }
}

}  // namespace

bool ReadNameList(const std::string& list, char separator, std::vector<std::string>* names) {
    bool standardInput = list == "-";
    std::FILE* file = standardInput ? stdin : std::fopen(list.c_str(), "rb");
    if (file == nullptr) return false;
    std::string name;
    char buffer[65536];
    std::size_t length;
    while ((length = std::fread(buffer, 1, sizeof buffer, file)) > 0) {
        for (std::size_t i = 0; i < length; ++i) {
            if (buffer[i] != separator) {
                name += buffer[i];
            } else if (!name.empty()) {
                names->push_back(std::move(name));
                name.clear();
            }
        }
    }
    bool read = std::ferror(file) == 0;
    if (!standardInput) std::fclose(file);
    if (!name.empty()) names->push_back(std::move(name));
    return read;
}

bool GatherPaths(const CommandLine& line, std::vector<std::string>* paths) {
    *paths = line.paths;
    for (const std::string& list : line.filesFrom) {
        if (!ReadNameList(list, line.nullSeparated ? '\0' : '\n', paths)) {
            std::fprintf(stderr, "%s\n",
                         FailureLine(list == "-" ? "standard input" : list, ConvertResult::ReadFailed).c_str());
            return false;
        }
    }
    return true;
}

std::vector<std::string> NoSourceLines(const std::vector<std::string>& paths, bool recursive) {
    std::vector<std::string> lines{"g00kit: no source found"};
    if (recursive) return lines;
    for (const SourceFile& source : CollectSources(paths, "", true)) {
        if (source.listing == ConvertResult::Ok) {
            lines.push_back("g00kit: subfolders hold sources; -r takes them as well");
            break;
        }
    }
    return lines;
}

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
    return CollectSources(paths, outputFolder, recursive, HasSourceExtension);
}

std::vector<SourceFile> CollectSources(const std::vector<std::string>& paths, const std::string& outputFolder,
                                       bool recursive, NameFilter accepts) {
    std::vector<SourceFile> sources;
    std::string output = WithSeparator(WithOwnSeparators(outputFolder));
    for (const std::string& given : paths) {
        std::string path = WithOwnSeparators(given);
        PathKind kind = KindOfPath(path);
        if (kind == PathKind::Missing || kind == PathKind::File) {
            // A missing file is left to the probe, which reports it as any
            // front end over the core does.
            sources.push_back(SourceFile{path, output, ConvertResult::Ok, {}});
        } else if (kind == PathKind::Folder) {
            ListFolder(path, output, recursive, accepts, &sources);
        } else {
            // A pipe or device has no size to read whole, and opening a pipe
            // would wait for a writer.
            sources.push_back(SourceFile{path, output, ConvertResult::ReadFailed, "Is a pipe or device, not a file"});
        }
    }
    return sources;
}
