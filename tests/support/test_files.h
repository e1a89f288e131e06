// Files and folders for tests: a temporary folder that removes itself, and
// whole-file reads and writes.
#pragma once

#include <string>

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
    // Path(), the separator ('/', on Windows '\\') and `name`.
    std::string File(const std::string& name) const;
    // Path() and the separator: the form an output folder is passed in.
    std::string Folder() const { return path_ + kPathSeparator; }

private:
    std::string path_;
};

Bytes ReadBytes(const std::string& path);  // empty when the file cannot be read
void WriteBytes(const std::string& path, const Bytes& bytes);
bool FileExists(const std::string& path);
