// The command line of `g00kit`, parsed into one plain record.
//
//   g00kit convert [OPTION]... [--] PATH...
//   g00kit info [OPTION]... [--] PATH...
//   g00kit encode [OPTION]... [--] PATH...
//   g00kit thumbnail [OPTION]... [--] SOURCE OUTPUT.png
//   g00kit --help | --version
//
// Options follow the GNU conventions: a short one may be clustered with
// others and takes its value joined or as the next argument ("-qj2",
// "-fbmp", "-f bmp"); a long one takes it after '=' or as the next argument
// ("--format=bmp", "--format bmp"). Long names are matched whole, never by
// prefix, so that a new option cannot change what an old command line
// means. Options may stand anywhere among the operands; "--" ends them and a
// lone "-" is an operand. -h or --help after any command shows its help.
//
// Adding an option takes two steps: a field in CommandLine below, and one row
// in the option table at the top of command_line.cpp (its names, its value,
// the commands it applies to, its help text and the function that stores the
// value). The help text, and with it the shell completion, comes from the
// table. Adding a command: an enumerator, a row in the command table there,
// and its case in main.cpp.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/output_mode.h"

enum class Command { Help, Version, Convert, Info, Encode, Thumbnail };

// -j accepts 0 (one per processor) to this many jobs.
inline constexpr unsigned kMaxJobs = 1024;

// thumbnail -s: the default (the freedesktop "large" size) and the largest.
inline constexpr unsigned kDefaultThumbnailSize = 256;
inline constexpr unsigned kMaxThumbnailSize = 4096;

struct CommandLine {
    Command command = Command::Help;
    bool help = false;                               // -h, --help after `command`: show its help instead
    OutputMode mode = OutputPng;                     // -f, --format; a PNG mode becomes `png` once parsed
    OutputMode png = OutputPngFast;                  // --png: the mode of the PNG profile
    std::string outputFolder = "conv";               // -o, --output, as given (no separator added); encode: "encoded"
    unsigned jobs = 0;                               // -j, --jobs; 0: one per processor
    std::uint64_t memory = 0;                        // --memory SIZE (convert, encode); 0: half the physical memory
    bool recursive = false;                          // -r, --recursive
    bool quiet = false;                              // -q, --quiet
    bool noClobber = false;                          // --no-clobber: an existing output is kept, its source skipped
    bool json = false;                               // --json
    unsigned thumbnailSize = kDefaultThumbnailSize;  // -s, --size
    // Composite sources (type 2) as their cuts: --cuts writes one image per
    // part and a sidecar; --canvas one picture of the canvas with the parts
    // at their regions, all of them or the regions of --cut N,... in order.
    bool cuts = false;                         // --cuts
    bool canvas = false;                       // --canvas
    std::vector<std::uint32_t> canvasRegions;  // --cut N,...: drawn in this order
    bool canvasRegionsGiven = false;
    std::vector<std::string> paths;  // the operands
    // --files-from FILE, in the order given ("-": standard input): more
    // PATHs, one per line, or separated by NUL bytes with -0, --null. They
    // follow the operands.
    std::vector<std::string> filesFrom;
    bool nullSeparated = false;  // -0, --null
    // encode
    int sourceType = -1;   // -t, --type: 0, 1, 2; -1 auto
    bool lossy = false;    // --lossy: type 0 may drop alpha
    bool fast = false;     // --fast: the greedy parse
    std::string like;      // --like FILE|DIR: update mode; empty: off
    bool retile = false;   // --retile: composites' parts tiled anew in update mode
    bool changed = false;  // --changed: write only sources whose pictures differ from their originals
};

// Fills `line` from the arguments behind the program name. On a usage error
// returns false with a one-line description in `error`.
bool ParseCommandLine(int argc, char** argv, CommandLine* line, std::string* error);

// The help text of `command`: every command's for Command::Help.
std::string UsageText(Command command);
