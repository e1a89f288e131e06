/*
 * Turns the arguments into a CommandLine and builds the help from the same two tables. kCommands
 * gives a command its name, help and final check; kOptions gives an option its spellings, the
 * commands it applies to, its help and the function that stores it. ParseCommandLine finds the
 * command first, since option lookup depends on it, then hands each argument to ParseLong,
 * ParseShort or the paths. The command's check runs after the last argument, so rules between
 * options hold in whatever order they were typed. A refusal returns false with its message in
 * `error`.
 */
#include "cli/command_line.h"

#include <cstring>

#include "cli/memory_budget.h"
#include "core/quoting.h"

namespace {

// One bit per command, so that a row can name several with `|` and a lookup tests one with `&`.
// The enumerator's value is the shift count and has to stay below the width of unsigned.
constexpr unsigned For(Command command) { return 1u << static_cast<unsigned>(command); }
// All bits set, so the mask matches whatever command is being parsed.
constexpr unsigned kEveryCommand = ~0u;

// The constant false lets a caller set the message and refuse in one expression, as in `condition
// || Fail(error, ...)`, where the message is written only if the condition does not hold.
bool Fail(std::string* error, const std::string& text) {
    *error = text;
    return false;
}

// Stores an option's value into the line. `value` is null for an option
// without one; `spelled` is the option as the user wrote it ("-j" or
// "--jobs"), for the message when the value is refused.
using ApplyOption = bool (*)(CommandLine* line, const char* value, const std::string& spelled, std::string* error);

// `valueName` is more than help text: the parsers take a value from the command line exactly when
// it is set. A row without it has `apply` called with a null `value`, so such a function must not
// read it. A row whose `help` is null can be parsed but is left out of the option lists.
struct OptionSpec {
    char shortName;         // '\0': none
    const char* longName;   // without the dashes; nullptr: none
    const char* valueName;  // as shown in the help; nullptr: the option takes no value
    unsigned commands;      // For(...) of every command it applies to
    const char* help;       // lines separated by '\n'
    ApplyOption apply;
    // The help under `encode` where it differs (its inputs are images and
    // sidecars, its output sources); nullptr: `help`.
    const char* encodeHelp = nullptr;
};

// A decimal count up to `limit`, nothing else.
bool ParseCount(const char* text, unsigned limit, unsigned* count) {
    // Without this test the loop would not run and empty text would pass as 0.
    if (*text == '\0') return false;
    unsigned long value = 0;
    for (const char* p = text; *p != '\0'; ++p) {
        if (*p < '0' || *p > '9') return false;
        value = value * 10 + static_cast<unsigned long>(*p - '0');
        // Tested after each digit, so a long number stops at the first excess instead of growing
        // on: with a limit of 100, "1000" passes 1, 10 and 100 and is refused at its fourth digit.
        // `count` is written only after the whole text has passed.
        if (value > limit) return false;
    }
    *count = static_cast<unsigned>(value);
    return true;
}

// Region numbers separated by commas ("0,3"), each below 2^32; added to
// `regions`.
bool ParseRegionList(const char* text, std::vector<std::uint32_t>* regions) {
    const char* p = text;
    for (;;) {
        // Every round needs at least one digit, which refuses empty text, a leading comma and a
        // doubled one. A trailing comma fails here too: in "0," the comma is stepped over and the
        // next round meets the terminator.
        if (*p < '0' || *p > '9') return false;
        std::uint64_t value = 0;
        for (; *p >= '0' && *p <= '9'; ++p) {
            // `value` is at most 2^32 - 1 before the multiplication, so the result stays below
            // 2^36 and cannot overflow 64 bits before the test below.
            value = value * 10 + static_cast<std::uint64_t>(*p - '0');
            if (value > UINT32_MAX) return false;
        }
        // Numbers are appended as they are read, in the order written and with duplicates kept.
        // Those ahead of a mistake therefore stay in the list even though the call returns false.
        regions->push_back(static_cast<std::uint32_t>(value));
        if (*p == '\0') return true;
        if (*p++ != ',') return false;
    }
}

// ASCII letters folded to lower case; the option values are ASCII words.
bool SameWord(const char* text, const char* lowerWord) {
    for (; *text != '\0' && *lowerWord != '\0'; ++text, ++lowerWord) {
        // Only `text` is folded, so `lowerWord` has to be given in lower case or it can never
        // match a capital.
        char c = *text >= 'A' && *text <= 'Z' ? static_cast<char>(*text - 'A' + 'a') : *text;
        if (c != *lowerWord) return false;
    }
    // Both words must end together; otherwise a prefix such as "pn" would pass for "png".
    return *text == '\0' && *lowerWord == '\0';
}

// The option table: one row per option, in the order the help lists them.
const OptionSpec kOptions[] = {
    {'f', "format", "png|bmp", For(Command::Convert), "output format, in any case (default png)",
     [](CommandLine* line, const char* value, const std::string&, std::string* error) {
         // OutputPng only marks the format here. ParseCommandLine puts the profile of --png in its
         // place once all options are read, so -f and --png may come in either order.
         if (SameWord(value, "png")) {
             line->mode = OutputPng;
         } else if (SameWord(value, "bmp")) {
             line->mode = OutputBmp;
         } else {
             return Fail(error, "unknown output format " + ShownQuoted(value) + " (png or bmp)");
         }
         return true;
     }},
    {'\0', "png", "PROFILE", For(Command::Convert),
     "how PNG files are compressed (default fast), in any\n"
     "case; every profile writes the same pixels. Measured\n"
     "on real game art (types 0, 1 and 2):\n"
     "  compat  the desktop tool's files, byte for byte\n"
     "  fast    RGBA as compat: 1/14 of its time, 12% smaller\n"
     "          (backgrounds: 1/18, the same size); 6 times\n"
     "          the time of a BMP conversion\n"
     "  small   the smallest colour type that holds the\n"
     "          pixels (grey, indexed, RGB, grey and alpha,\n"
     "          RGBA): 25% smaller than compat (paletted\n"
     "          sources 66%), in 0.4 times its time",
     [](CommandLine* line, const char* value, const std::string&, std::string* error) {
         // The accepted names come from kPngModeNames, but the message below spells them out, so a
         // change to that table needs the same change there and in the help.
         for (const PngModeName& entry : kPngModeNames) {
             if (SameWord(value, entry.name)) {
                 line->png = entry.mode;
                 return true;
             }
         }
         return Fail(error, "unknown PNG profile " + ShownQuoted(value) + " (compat, fast or small)");
     }},
    {'o', "output", "DIR", For(Command::Convert) | For(Command::Encode),
     "output folder (default conv), created when missing",
     [](CommandLine* line, const char* value, const std::string& spelled, std::string* error) {
         // An empty value can reach this point, from "--output=" or from an empty argument behind
         // -o.
         if (*value == '\0') return Fail(error, "option " + spelled + " needs a folder");
         line->outputFolder = value;
         return true;
     },
     "output folder (default encoded), created when missing"},
    {'j', "jobs", "N", For(Command::Convert) | For(Command::Encode),
     "convert up to N sources at once (default, and 0:\none per processor)",
     [](CommandLine* line, const char* value, const std::string& spelled, std::string* error) {
         // 0 is accepted as a count and, as the help says, stands for one job per processor. A
         // refused value leaves `jobs` as it was.
         if (!ParseCount(value, kMaxJobs, &line->jobs)) {
             return Fail(error, "option " + spelled + " needs a count from 0 to " + std::to_string(kMaxJobs) +
                                    ", not " + ShownQuoted(value));
         }
         return true;
     },
     "encode up to N images at once (default, and 0:\none per processor)"},
    {'\0', "memory", "SIZE", For(Command::Convert) | For(Command::Encode),
     "start a source (encode: an image or sidecar) only\nwhile the predicted memory of the running ones fits\nSIZE "
     "(K, M, G; default: half the physical memory);\na larger one runs alone",
     [](CommandLine* line, const char* value, const std::string& spelled, std::string* error) {
         if (!ParseMemorySize(value, &line->memory)) {
             return Fail(error, "option " + spelled + " needs a size such as 512M or 4G, not " + ShownQuoted(value));
         }
         return true;
     }},
    {'r', "recursive", nullptr, For(Command::Convert) | For(Command::Info) | For(Command::Encode),
     "take the .g00 files of subfolders as well (convert:\nrecreating each source's subfolder below DIR)",
     [](CommandLine* line, const char*, const std::string&, std::string*) {
         line->recursive = true;
         return true;
     },
     "take the images and sidecars of subfolders as well,\nrecreating each one's subfolder below DIR"},
    {'q', "quiet", nullptr, For(Command::Convert) | For(Command::Encode), "print only errors",
     [](CommandLine* line, const char*, const std::string&, std::string*) {
         line->quiet = true;
         return true;
     }},
    {'\0', "no-clobber", nullptr, For(Command::Convert) | For(Command::Encode),
     "keep an output file that exists, and count its\nsource as skipped (default: replace it)",
     [](CommandLine* line, const char*, const std::string&, std::string*) {
         line->noClobber = true;
         return true;
     },
     "keep a source that exists in DIR, and count its\nimage as skipped (default: replace it)"},
    {'\0', "files-from", "FILE", For(Command::Convert) | For(Command::Info) | For(Command::Encode),
     "take more PATHs from FILE (- for standard input),\none per line, behind those on the command line",
     [](CommandLine* line, const char* value, const std::string& spelled, std::string* error) {
         if (*value == '\0') return Fail(error, "option " + spelled + " needs a file");
         // Each use adds a file, whereas a repeated -o replaces the folder given before.
         line->filesFrom.emplace_back(value);
         return true;
     }},
    {'0', "null", nullptr, For(Command::Convert) | For(Command::Info) | For(Command::Encode),
     "the names in --files-from end in NUL bytes, not\nline breaks (as find -print0 writes them)",
     [](CommandLine* line, const char*, const std::string&, std::string*) {
         line->nullSeparated = true;
         return true;
     }},
    {'\0', "cuts", nullptr, For(Command::Convert),
     "composite sources: one image per cut (part),\nNAME_cut000 and so on, and NAME.cuts.json",
     [](CommandLine* line, const char*, const std::string&, std::string*) {
         line->cuts = true;
         return true;
     }},
    {'\0', "canvas", nullptr, For(Command::Convert),
     "composite sources: one picture of the canvas with\nevery region's cut drawn on it",
     [](CommandLine* line, const char*, const std::string&, std::string*) {
         line->canvas = true;
         return true;
     }},
    {'\0', "cut", "N,...", For(Command::Convert),
     "with --canvas: only these regions, drawn in this\norder (NAME_canvas000+002)",
     [](CommandLine* line, const char* value, const std::string& spelled, std::string* error) {
         // Recorded apart from the list so that ConvertNeeds can tell that --cut was used. A
         // second --cut extends the first: "--cut=2 --cut=0" leaves the regions 2, 0.
         line->canvasRegionsGiven = true;
         return ParseRegionList(value, &line->canvasRegions) ||
                Fail(error,
                     "option " + spelled + " needs region numbers separated by commas, not " + ShownQuoted(value));
     }},
    {'\0', "json", nullptr, For(Command::Info), "one JSON object per source, one per line",
     [](CommandLine* line, const char*, const std::string&, std::string*) {
         line->json = true;
         return true;
     }},
    {'t', "type", "auto|0|1|2", For(Command::Encode),
     "source type (default auto: the smallest of the\ntypes that hold the image)",
     [](CommandLine* line, const char* value, const std::string& spelled, std::string* error) {
         // -1 stands for auto, and EncodeOperands compares against it to see whether a type was
         // fixed. In the digit test, value[1] is read only after value[0] proved to be a digit, so
         // an empty value is not read past its end.
         if (SameWord(value, "auto")) {
             line->sourceType = -1;
         } else if (value[0] >= '0' && value[0] <= '2' && value[1] == '\0') {
             line->sourceType = value[0] - '0';
         } else {
             return Fail(error, "option " + spelled + " needs auto, 0, 1 or 2, not " + ShownQuoted(value));
         }
         return true;
     }},
    {'\0', "lossy", nullptr, For(Command::Encode), "let type 0 drop alpha (colours are never reduced)",
     [](CommandLine* line, const char*, const std::string&, std::string*) {
         line->lossy = true;
         return true;
     }},
    {'\0', "fast", nullptr, For(Command::Encode), "compress with the quick greedy parse",
     [](CommandLine* line, const char*, const std::string&, std::string*) {
         line->fast = true;
         return true;
     }},
    {'\0', "like", "FILE|DIR", For(Command::Encode),
     "update mode: keep the original source's type,\nlayout and unread fields, change only the\n"
     "pixels (DIR: the original named like the image)",
     [](CommandLine* line, const char* value, const std::string& spelled, std::string* error) {
         // EncodeOperands takes an empty `like` to mean that the option was not given, so an empty
         // value has to be refused here or it would silently switch update mode off.
         if (*value == '\0') return Fail(error, "option " + spelled + " needs a source file or folder");
         line->like = value;
         return true;
     }},
    {'\0', "retile", nullptr, For(Command::Encode),
     "update mode: tile each composite part anew on its\n8-pixel grid, covering exactly its pixels that\n"
     "are not transparent black (blocks an edit made\nempty are dropped)",
     [](CommandLine* line, const char*, const std::string&, std::string*) {
         line->retile = true;
         return true;
     }},
    {'\0', "changed", nullptr, For(Command::Encode),
     "with --like: write only the sources whose pictures\ndiffer from their originals' (the rest count as\nunchanged)",
     [](CommandLine* line, const char*, const std::string&, std::string*) {
         line->changed = true;
         return true;
     }},
    {'s', "size", "SIZE", For(Command::Thumbnail),
     "fit the picture into SIZE x SIZE pixels, 1 to 4096\n(default 256); a smaller one keeps its size",
     [](CommandLine* line, const char* value, const std::string& spelled, std::string* error) {
         // ParseCount lets 0 through, so the lower bound needs its own test. The 0 is already
         // stored by then, but the parse fails with it.
         if (!ParseCount(value, kMaxThumbnailSize, &line->thumbnailSize) || line->thumbnailSize == 0) {
             return Fail(error, "option " + spelled + " needs a size from 1 to " + std::to_string(kMaxThumbnailSize) +
                                    ", not " + ShownQuoted(value));
         }
         return true;
     }},
    // Listed once, below the commands.
    {'h', "help", nullptr, kEveryCommand, nullptr,
     [](CommandLine* line, const char*, const std::string&, std::string*) {
         // Both parsers and ParseCommandLine look at this flag to stop early, so nothing behind
         // the help option can cause an error.
         line->help = true;
         return true;
     }},
};

// A --files-from alone is enough. The list is not opened here, so whether it names anything is not
// known at this point.
bool NeedsPaths(const CommandLine& line, std::string* error) {
    return !line.paths.empty() || !line.filesFrom.empty() || Fail(error, "no PATH given");
}

bool ConvertNeeds(const CommandLine& line, std::string* error) {
    // Tested here and not in the option's own function because --canvas may stand behind --cut.
    if (line.canvasRegionsGiven && !line.canvas) return Fail(error, "option --cut needs --canvas");
    return NeedsPaths(line, error);
}

// Update mode keeps the original's type: a type asked for beside it would
// be ignored, so it is refused.
bool EncodeOperands(const CommandLine& line, std::string* error) {
    // Since auto is -1, "-t auto" may stand beside --like; a type of 0, 1 or 2 may not.
    if (!line.like.empty() && line.sourceType != -1)
        return Fail(error, "--like keeps the original's type; -t cannot go with it");
    if (line.changed && line.like.empty()) return Fail(error, "option --changed needs --like");
    return NeedsPaths(line, error);
}

// Exactly two operands, the source first. --files-from does not apply to this command, so `paths`
// is all there is to count, and too few and too many get different messages.
bool NeedsSourceAndOutput(const CommandLine& line, std::string* error) {
    if (line.paths.size() < 2) return Fail(error, "thumbnail needs SOURCE and OUTPUT.png");
    if (line.paths.size() > 2) return Fail(error, "thumbnail takes one SOURCE and one OUTPUT.png");
    return true;
}

// `name` is compared exactly, case included. `check` is called without a null test, so every row
// must supply one.
struct CommandSpec {
    const char* name;
    Command command;
    const char* operands;  // the synopsis behind "[OPTION]... [--] "
    const char* help;      // lines separated by '\n'
    // The operands' check once every option is read.
    bool (*check)(const CommandLine& line, std::string* error);
};

// The general help lists the commands in this order. A new command needs a row here and its bit in
// the mask of each option it takes, as options outside its mask are reported as unknown.
const CommandSpec kCommands[] = {
    {"convert", Command::Convert, "PATH...",
     "converts each source into one image file. A PATH is a source file,\n"
     "or a folder whose files ending in .g00 (any case) are taken. With\n"
     "--files-from the PATHs on the command line may be left out.",
     ConvertNeeds},
    {"info", Command::Info, "PATH...",
     "prints each source's type, size and unpacked stream size, and for\n"
     "composite sources (type 2) its regions, parts and picture size.\n"
     "A PATH is a source file or a folder, as for convert.",
     NeedsPaths},
    {"encode", Command::Encode, "PATH...",
     "writes each image as a source NAME.g00 in the output folder (default\n"
     "encoded), checked by decoding it again before it is put in place. A\n"
     "PATH is a PNG or BMP image, a .cuts.json sidecar of convert --cuts,\n"
     "or a folder of them.",
     EncodeOperands},
    {"thumbnail", Command::Thumbnail, "SOURCE OUTPUT.png",
     "writes the source's picture (a composite's stacked picture) as a\n"
     "PNG file, scaled down to fit SIZE, its aspect kept.",
     NeedsSourceAndOutput},
};

// Closes both the help of one command and the general help.
const char kStatusText[] =
    "Exit status: 0 when every source succeeded, 1 when any failed or none was\n"
    "found, 2 for a usage error, 128 + the signal's number when stopped by\n"
    "SIGINT (Ctrl-C: 130), SIGTERM (143) or SIGHUP (129).\n";

// Column where the option help starts, and where the command help does.
constexpr std::size_t kHelpColumn = 25;
constexpr std::size_t kCommandColumn = 11;

// `text`'s lines, the first behind `left` (padded to `column`, or alone on
// its line when longer), the rest indented to `column`.
void AppendColumns(std::string* out, const std::string& left, const char* text, std::size_t column) {
    *out += left;
    // At least one blank must separate the two columns: with a column of 25, a `left` of 24
    // characters still shares the line and one of 25 gets a line to itself.
    if (left.size() + 1 > column) {
        *out += '\n';
        out->append(column, ' ');
    } else {
        // The test above keeps this unsigned difference at 1 or more; a longer `left` would make
        // it wrap round to a huge count.
        out->append(column - left.size(), ' ');
    }
    for (const char* p = text; *p != '\0'; ++p) {
        *out += *p;
        // The indent follows every line break, so a help text should not end in one: that would
        // add a line of blanks.
        if (*p == '\n') out->append(column, ' ');
    }
    *out += '\n';
}

void AppendOption(std::string* out, const OptionSpec& option, Command command) {
    std::string left = "  ";
    // Builds the left column. For the format row it becomes "  -f, --format=png|bmp", 22
    // characters, which AppendColumns pads with three blanks to column 25.
    if (option.shortName != '\0') {
        left += '-';
        left += option.shortName;
        if (option.longName != nullptr) left += ", ";
        else if (option.valueName != nullptr) left += std::string(" ") + option.valueName;
    } else {
        // As wide as "-f, ", so that long names line up whether or not a short one precedes them.
        left += "    ";
    }
    if (option.longName != nullptr) {
        left += std::string("--") + option.longName;
        if (option.valueName != nullptr) left += std::string("=") + option.valueName;
    }
    const char* help = command == Command::Encode && option.encodeHelp != nullptr ? option.encodeHelp : option.help;
    AppendColumns(out, left, help, kHelpColumn);
}

void AppendCommand(std::string* out, const CommandSpec& command) {
    AppendColumns(out, command.name, command.help, kCommandColumn);
    for (const OptionSpec& option : kOptions) {
        // The null test also protects AppendColumns, which reads the help text without checking
        // it.
        if (option.help != nullptr && (option.commands & For(command.command)) != 0) {
            AppendOption(out, option, command.command);
        }
    }
}

std::string Synopsis(const CommandSpec& command) {
    return std::string("g00kit ") + command.name + " [OPTION]... [--] " + command.operands + "\n";
}

// An option that exists only for another command is not found, so it is reported as unknown
// instead of being ignored. Rows without a short name cannot match, because ParseShort stops at
// the terminator before looking it up.
const OptionSpec* FindShort(char name, Command command) {
    for (const OptionSpec& option : kOptions) {
        if (option.shortName == name && (option.commands & For(command)) != 0) return &option;
    }
    return nullptr;
}

const OptionSpec* FindLong(const std::string& name, Command command) {
    for (const OptionSpec& option : kOptions) {
        // The name has to match in full and in case; abbreviations are not tried.
        if (option.longName != nullptr && name == option.longName && (option.commands & For(command)) != 0) {
            return &option;
        }
    }
    return nullptr;
}

// A long option, "--name" or "--name=value", the value else taken from the
// next argument.
bool ParseLong(int argc, char** argv, int* index, CommandLine* line, std::string* error) {
    const char* argument = argv[*index];
    const char* equals = std::strchr(argument, '=');
    // Splits at the first '=', so the value may contain more of them. For "--jobs=4" this gives
    // "--jobs", used in messages, and its part behind the dashes, "jobs", is looked up.
    std::string spelled = equals != nullptr ? std::string(argument, equals) : std::string(argument);
    const OptionSpec* option = FindLong(spelled.substr(2), line->command);
    if (option == nullptr) return Fail(error, "unknown option " + ShownName(spelled));
    const char* value = nullptr;
    if (option->valueName == nullptr) {
        // Even an empty value is refused, as in "--quiet=".
        if (equals != nullptr) return Fail(error, "option " + spelled + " takes no value");
    } else if (equals != nullptr) {
        value = equals + 1;
    } else if (*index + 1 < argc) {
        // The next argument is taken whatever it looks like: "--output -q" names a folder "-q".
        // Advancing the caller's index keeps its loop from reading the value again as an argument.
        value = argv[++*index];
    } else {
        return Fail(error, "option " + spelled + " needs a value");
    }
    return option->apply(line, value, spelled, error);
}

// A cluster of short options, "-qr" or "-qfbmp": an option with a value
// takes the rest of the cluster, or else the next argument.
bool ParseShort(int argc, char** argv, int* index, CommandLine* line, std::string* error) {
    // In "-qfbmp", q is applied and the loop goes on; f takes a value, so "bmp" is handed to it
    // and the cluster ends there.
    for (const char* p = argv[*index] + 1; *p != '\0'; ++p) {
        std::string spelled = std::string("-") + *p;
        const OptionSpec* option = FindShort(*p, line->command);
        if (option == nullptr) return Fail(error, "unknown option " + ShownName(spelled));
        if (option->valueName == nullptr) {
            if (!option->apply(line, nullptr, spelled, error)) return false;
            // Letters behind an h are not looked at, so an unknown one there does not turn the
            // help into an error.
            if (line->help) return true;
            continue;
        }
        // An '=' is not split off as it is for long options: "-f=bmp" passes "=bmp" as the value.
        const char* value = p + 1;
        if (*value == '\0') {
            if (*index + 1 >= argc) return Fail(error, "option " + spelled + " needs a value");
            value = argv[++*index];
        }
        // The value used up the cluster or the next argument, so no letters are left to read.
        return option->apply(line, value, spelled, error);
    }
    return true;
}

}  // namespace

// A command with a row in kCommands gets its own help; for one without, such as Command::Help, the
// loop finds nothing and the general help follows.
std::string UsageText(Command command) {
    std::string text;
    for (const CommandSpec& spec : kCommands) {
        if (spec.command != command) continue;
        text = "Usage: " + Synopsis(spec) + "\n";
        AppendCommand(&text, spec);
        // Written out here because the help option's row has no help text and AppendCommand passes
        // over it.
        text += "  -h, --help             show this help\n\n";
        return text + kStatusText;
    }
    text = "Usage:\n";
    for (const CommandSpec& spec : kCommands) text += "  " + Synopsis(spec);
    text += "  g00kit --help | --version\n\n";
    for (const CommandSpec& spec : kCommands) AppendCommand(&text, spec);
    text += "\n-h or --help after a command shows that command's help alone.\n\n";
    return text + kStatusText;
}

// `line` is reset first, so nothing of an earlier parse remains. When the result is false it may
// be partly filled and should not be used.
bool ParseCommandLine(int argc, char** argv, CommandLine* line, std::string* error) {
    *line = CommandLine{};
    if (argc < 2) return Fail(error, "no command given");
    const char* name = argv[1];
    // Only as the first argument; behind a command, the option table handles help instead. The
    // command is set before the count is checked, so it is known even when extra arguments are
    // refused.
    if (std::strcmp(name, "--help") == 0 || std::strcmp(name, "-h") == 0) {
        line->command = Command::Help;
        return argc == 2 || Fail(error, std::string(name) + " takes no arguments");
    }
    if (std::strcmp(name, "--version") == 0) {
        line->command = Command::Version;
        return argc == 2 || Fail(error, "--version takes no arguments");
    }
    const CommandSpec* command = nullptr;
    for (const CommandSpec& spec : kCommands) {
        if (std::strcmp(name, spec.name) == 0) command = &spec;
    }
    if (command == nullptr) return Fail(error, "unknown command " + ShownQuoted(name));
    line->command = command->command;
    // Set before the options are read, so that -o can still replace it.
    if (line->command == Command::Encode) line->outputFolder = "encoded";

    bool optionsEnded = false;
    for (int i = 2; i < argc; ++i) {
        const char* argument = argv[i];
        // A lone "-" counts as a path, and so does everything behind "--", which is how a file
        // whose name starts with a dash can be given. For other arguments the second character
        // picks the parser, which receives `i` by address so that it can skip a value it took from
        // the next argument.
        if (optionsEnded || argument[0] != '-' || argument[1] == '\0') {
            line->paths.emplace_back(argument);
        } else if (std::strcmp(argument, "--") == 0) {
            optionsEnded = true;
        } else if (!(argument[1] == '-' ? ParseLong : ParseShort)(argc, argv, &i, line, error)) {
            return false;
        }
        // Help asked for: the rest of the line is not looked at.
        if (line->help) return true;
    }
    // PNG files are written with the profile of --png, wherever it stands.
    if (IsPngMode(line->mode)) line->mode = line->png;
    // Help returns from the loop above before this point, so "convert --help" works without a
    // PATH.
    return command->check(*line, error);
}
