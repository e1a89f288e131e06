#include "cli/source_list.h"

#include <algorithm>
#include <filesystem>
#include <sys/stat.h>

#include "platform/path_separator.h"

namespace fs = std::filesystem;

namespace {

std::string Join(const std::string& folder, const std::string& name) { return WithSeparator(folder) + name; }

// Lists `folder` (found as `shownFolder`), adding its sources and, when
// `recursive`, those of its subfolders with `outputFolder` extended by each
// subfolder's name. Symbolic links to folders are not followed, so a link
// loop cannot make the walk endless; links to files are taken.
void ListFolder(const std::string& folder, const std::string& outputFolder, bool recursive,
                std::vector<SourceFile>* sources) {
    std::error_code error;
    fs::directory_iterator it(folder, error);
    if (error) {
        sources->push_back(SourceFile{folder, outputFolder, ReadFailed});
        return;
    }
    struct Entry {
        std::string name;
        bool isFolder;
    };
    std::vector<Entry> entries;
    for (; it != fs::directory_iterator(); it.increment(error)) {
        std::string name = it->path().filename().string();
        std::error_code statusError;
        if (recursive && it->is_directory(statusError) && !it->is_symlink(statusError)) {
            entries.push_back(Entry{name, true});
        } else if (HasSourceExtension(name) && it->is_regular_file(statusError)) {
            entries.push_back(Entry{name, false});
        }
    }
    if (error) {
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
    if (!folder.empty() && folder.back() == kPathSeparator) return folder;
    return folder + kPathSeparator;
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
    std::string output = WithSeparator(outputFolder);
    for (const std::string& path : paths) {
        struct stat status;
        if (stat(path.c_str(), &status) != 0 || S_ISREG(status.st_mode)) {
            // A missing file is left to the probe, which reports it as any
            // front end over the core does.
            sources.push_back(SourceFile{path, output, Ok});
        } else if (S_ISDIR(status.st_mode)) {
            ListFolder(path, output, recursive, &sources);
        } else {
            // A pipe or device has no size to read whole, and opening a pipe
            // would wait for a writer.
            sources.push_back(SourceFile{path, output, ReadFailed});
        }
    }
    return sources;
}
