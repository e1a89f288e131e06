// The sources named on the command line: each PATH is a source file, or a
// folder whose files ending in ".g00" (any case) are taken, with -r those of
// its subfolders too. Folders are read in byte order of their names, so a
// run always takes its sources in the same order.
#pragma once

#include <string>
#include <vector>

#include "cli/command_line.h"
#include "core/convert_result.h"

struct SourceFile {
    std::string path;          // the PATH itself, or a folder PATH joined with the names below it
    std::string outputFolder;  // where its image goes; ends in the separator
    // Ok, or the failure found while listing (a folder that cannot be read,
    // a PATH that is neither a file nor a folder): reported without a probe.
    ConvertResult listing = ConvertResult::Ok;
    std::string reason;  // the listing failure's cause in words
};

// `outputFolder` is the output folder as given. With `recursive`, a source
// found in a subfolder below a folder PATH gets that subfolder below the
// output folder, so that same-named sources in different subfolders do not
// overwrite each other.
std::vector<SourceFile> CollectSources(const std::vector<std::string>& paths, const std::string& outputFolder,
                                       bool recursive);

// The same, taking from folders the files whose names `accepts` (the images
// and sidecars of `g00kit encode`).
using NameFilter = bool (*)(const std::string& name);
std::vector<SourceFile> CollectSources(const std::vector<std::string>& paths, const std::string& outputFolder,
                                       bool recursive, NameFilter accepts);

// The names of a --files-from list (`list`, or standard input for "-"), each
// ended by `separator` (the last one may lack it). Empty names are dropped:
// no file has one, and a list usually ends in its separator. False when the
// list cannot be read.
bool ReadNameList(const std::string& list, char separator, std::vector<std::string>* names);

// The PATHs of the run: the operands, then the names of each --files-from
// list. False, with the failure printed, when a list cannot be read.
bool GatherPaths(const CommandLine& line, std::vector<std::string>* paths);

// For a run that found no source: the lines to print (each without its line
// break), with a hint to -r when the folders among `paths` hold sources in
// their subfolders.
std::vector<std::string> NoSourceLines(const std::vector<std::string>& paths, bool recursive);

// `folder` ending in exactly one separator.
std::string WithSeparator(const std::string& folder);

// `path` with the separator that the system also takes ('/' on Windows)
// written as its own one ('\\'); the same path on POSIX.
std::string WithOwnSeparators(std::string path);

// True for a name ending in ".g00", in any case.
bool HasSourceExtension(const std::string& name);
