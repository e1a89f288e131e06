// The command line of `g00kit`, parsed into one plain record.
//
//   g00kit convert [-f png|bmp] [--png compat|fast|small] [-o DIR] [-j N] [-r] [-q] [--] PATH...
//   g00kit info [--json] [--] PATH...
//   g00kit --help | --version
#pragma once

#include <string>
#include <vector>

#include "core/output_mode.h"

enum class Command { Convert, Info, Help, Version };

// -j accepts 1 to this many jobs.
inline constexpr unsigned kMaxJobs = 1024;

struct CommandLine {
    Command command = Command::Help;
    OutputMode mode = OutputPngFast;   // -f, with --png's profile for png
    OutputMode png = OutputPngFast;    // --png: the mode of the PNG profile
    std::string outputFolder = "conv"; // -o, as given (no separator added)
    unsigned jobs = 0;                 // -j; 0: one per processor
    bool recursive = false;            // -r
    bool quiet = false;                // -q
    bool json = false;                 // --json
    std::vector<std::string> paths;
};

// Fills `line` from the arguments behind the program name. On a usage error
// returns false with a one-line description in `error`.
bool ParseCommandLine(int argc, char** argv, CommandLine* line, std::string* error);

// The text of --help.
const char* UsageText();
