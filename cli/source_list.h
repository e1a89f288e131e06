// The sources named on the command line: each PATH is a source file, or a
// folder whose files ending in ".g00" (any case) are taken, with -r those of
// its subfolders too. Folders are read in byte order of their names, so a
// run always takes its sources in the same order.
#pragma once

#include <string>
#include <vector>

#include "core/convert_result.h"

struct SourceFile {
    std::string path;          // the PATH itself, or a folder PATH joined with the names below it
    std::string outputFolder;  // where its image goes; ends in the separator
    // Ok, or the failure found while listing (a folder that cannot be read,
    // a PATH that is neither a file nor a folder): reported without a probe.
    ConvertResult listing = Ok;
};

// `outputFolder` is the output folder as given. With `recursive`, a source
// found in a subfolder below a folder PATH gets that subfolder below the
// output folder, so that same-named sources in different subfolders do not
// overwrite each other.
std::vector<SourceFile> CollectSources(const std::vector<std::string>& paths, const std::string& outputFolder,
                                       bool recursive);

// `folder` ending in exactly one separator.
std::string WithSeparator(const std::string& folder);

// `path` with the separator that the system also takes ('/' on Windows)
// written as its own one ('\\'); the same path on POSIX.
std::string WithOwnSeparators(std::string path);

// True for a name ending in ".g00", in any case.
bool HasSourceExtension(const std::string& name);
