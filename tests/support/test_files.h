// Files and folders for tests: a temporary folder that removes itself, and
// whole-file reads and writes.
#pragma once

#include <string>
#include <vector>

#include "platform/path_separator.h"
#include "tests/support/source_builder.h"

class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    // The folder's path, without a trailing separator.
    const std::string& Path() const { return path_; }
    // Path(), the separator ('/', on Windows '\\') and `name`, whose '/'
    // separate folders as well (written as the system's separator), so that
    // tests name files below the folder alike on both.
    std::string File(const std::string& name) const;
    // Path() and the separator: the form an output folder is passed in.
    std::string Folder() const { return path_ + kPathSeparator; }

private:
    std::string path_;
};

// `path` with each '/' written as the system's separator.
std::string NativePath(std::string path);

Bytes ReadBytes(const std::string& path);  // empty when the file cannot be read
void WriteBytes(const std::string& path, const Bytes& bytes);
bool FileExists(const std::string& path);

// The text file at `path` with `from` replaced by `to` at its first place
// behind `anchor`, as a translator edits a sidecar; false, the file as it
// was, when either is not there.
bool EditText(const std::string& path, const std::string& anchor, const std::string& from, const std::string& to);

// The names of the entries in `folder` (not below it), sorted: shows that a
// writer left no temporary file behind.
std::vector<std::string> EntryNames(const std::string& folder);

// The bundled samples, samples/*.g00 below $G00KIT_SOURCE_DIR, in name
// order; none when the variable is not set.
std::vector<std::string> SamplePaths();
