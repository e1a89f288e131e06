#include "cli/command_line.h"

#include <cstring>

#include "output/png_profiles.h"

namespace {

const char kUsage[] =
    "Usage:\n"
    "  g00kit convert [-f png|bmp] [--png PROFILE] [-o DIR] [-j N] [-r] [-q] [--] PATH...\n"
    "  g00kit info [--json] [--] PATH...\n"
    "  g00kit --help | --version\n"
    "\n"
    "convert  converts each source into one image file. A PATH is a source file,\n"
    "         or a folder whose files ending in .g00 (any case) are taken.\n"
    "  -f png|bmp  output format (default png)\n"
    "  --png PROFILE  how PNG files are compressed (default fast); the same\n"
    "              pixels and chunks in every profile:\n"
    "                compat  the desktop tool's files, byte for byte\n"
    "                fast    about 10 times faster than compat, a few % larger\n"
    "                small   the smallest files, about 3 times compat's time\n"
    "  -o DIR      output folder (default conv), created when missing\n"
    "  -j N        convert up to N sources at once (default: one per processor)\n"
    "  -r          take the .g00 files of subfolders as well, and recreate each\n"
    "              source's subfolder below DIR\n"
    "  -q          print only errors\n"
    "info     prints each source's type, size and unpacked stream size, and for\n"
    "         composite sources (type 2) its regions, parts and picture size.\n"
    "         A PATH is a source file or a folder, as for convert without -r.\n"
    "  --json      one JSON object per source, one per line\n"
    "\n"
    "Exit status: 0 when every source succeeded, 1 when any failed, 2 for a usage\n"
    "error, 130 when interrupted.\n";

// A decimal count of 1 to kMaxJobs, nothing else.
bool ParseJobs(const char* text, unsigned* jobs) {
    if (*text == '\0') return false;
    unsigned long value = 0;
    for (const char* p = text; *p != '\0'; ++p) {
        if (*p < '0' || *p > '9') return false;
        value = value * 10 + static_cast<unsigned long>(*p - '0');
        if (value > kMaxJobs) return false;
    }
    if (value == 0) return false;
    *jobs = static_cast<unsigned>(value);
    return true;
}

bool Fail(std::string* error, const std::string& text) {
    *error = text;
    return false;
}

// One short option with a value: the rest of the cluster ("-fbmp") or the
// next argument ("-f bmp").
bool TakeValue(int argc, char** argv, int* index, const char* rest, char option, const char** value,
               std::string* error) {
    if (*rest != '\0') {
        *value = rest;
        return true;
    }
    if (*index + 1 >= argc) return Fail(error, std::string("option -") + option + " needs a value");
    *value = argv[++*index];
    return true;
}

// --png PROFILE or --png=PROFILE.
bool ParsePngProfile(int argc, char** argv, int* index, CommandLine* line, std::string* error) {
    const char* argument = argv[*index];
    const char* value = nullptr;
    if (argument[5] == '=') {
        value = argument + 6;
    } else if (*index + 1 < argc) {
        value = argv[++*index];
    } else {
        return Fail(error, "option --png needs a profile (compat, fast or small)");
    }
    for (const PngProfileName& entry : kPngProfiles) {
        if (std::strcmp(value, entry.name) == 0) {
            line->png = entry.mode;
            return true;
        }
    }
    return Fail(error, std::string("unknown PNG profile '") + value + "' (compat, fast or small)");
}

bool ParseConvertOption(int argc, char** argv, int* index, CommandLine* line, std::string* error) {
    const char* cluster = argv[*index] + 1;
    for (const char* p = cluster; *p != '\0'; ++p) {
        const char* value = nullptr;
        switch (*p) {
            case 'r': line->recursive = true; continue;
            case 'q': line->quiet = true; continue;
            case 'f':
                if (!TakeValue(argc, argv, index, p + 1, 'f', &value, error)) return false;
                if (std::strcmp(value, "png") == 0) {
                    line->mode = OutputPngFast;
                } else if (std::strcmp(value, "bmp") == 0) {
                    line->mode = OutputBmp;
                } else {
                    return Fail(error, std::string("unknown output format '") + value + "' (png or bmp)");
                }
                return true;
            case 'o':
                if (!TakeValue(argc, argv, index, p + 1, 'o', &value, error)) return false;
                if (*value == '\0') return Fail(error, "option -o needs a folder");
                line->outputFolder = value;
                return true;
            case 'j':
                if (!TakeValue(argc, argv, index, p + 1, 'j', &value, error)) return false;
                if (!ParseJobs(value, &line->jobs)) {
                    return Fail(error, std::string("option -j needs a count from 1 to ") +
                                           std::to_string(kMaxJobs) + ", not '" + value + "'");
                }
                return true;
            default: return Fail(error, std::string("unknown option -") + *p);
        }
    }
    return true;
}

}  // namespace

const char* UsageText() { return kUsage; }

bool ParseCommandLine(int argc, char** argv, CommandLine* line, std::string* error) {
    *line = CommandLine{};
    if (argc < 2) return Fail(error, "no command given");
    const char* command = argv[1];
    if (std::strcmp(command, "--help") == 0 || std::strcmp(command, "-h") == 0) {
        line->command = Command::Help;
        return argc == 2 || Fail(error, "--help takes no arguments");
    }
    if (std::strcmp(command, "--version") == 0) {
        line->command = Command::Version;
        return argc == 2 || Fail(error, "--version takes no arguments");
    }
    if (std::strcmp(command, "convert") == 0) {
        line->command = Command::Convert;
    } else if (std::strcmp(command, "info") == 0) {
        line->command = Command::Info;
    } else {
        return Fail(error, std::string("unknown command '") + command + "'");
    }

    bool optionsEnded = false;
    for (int i = 2; i < argc; ++i) {
        const char* argument = argv[i];
        // A lone "-" is a path like any other.
        if (optionsEnded || argument[0] != '-' || argument[1] == '\0') {
            line->paths.emplace_back(argument);
            continue;
        }
        if (std::strcmp(argument, "--") == 0) {
            optionsEnded = true;
        } else if (std::strcmp(argument, "--help") == 0) {
            line->command = Command::Help;
            return true;
        } else if (line->command == Command::Info && std::strcmp(argument, "--json") == 0) {
            line->json = true;
        } else if (line->command == Command::Convert &&
                   (std::strcmp(argument, "--png") == 0 || std::strncmp(argument, "--png=", 6) == 0)) {
            if (!ParsePngProfile(argc, argv, &i, line, error)) return false;
        } else if (argument[1] == '-' || line->command == Command::Info) {
            return Fail(error, std::string("unknown option ") + argument);
        } else if (!ParseConvertOption(argc, argv, &i, line, error)) {
            return false;
        }
    }
    if (line->paths.empty()) return Fail(error, "no PATH given");
    // -f png writes with the profile of --png, wherever it stands.
    if (IsPngMode(line->mode)) line->mode = line->png;
    return true;
}
