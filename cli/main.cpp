// g00kit, the command-line tool: converts "g00" sources into BMP or PNG files
// through the same core, decoders and writers as the desktop tool, and
// writes sources back from edited images.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "cli/command_line.h"
#include "cli/convert_run.h"
#include "cli/encode_run.h"
#include "cli/source_info.h"
#include "cli/thumbnail.h"
#include "core/output_time.h"
#include "core/quoting.h"

int main(int argc, char** argv) {
    CommandLine line;
    std::string error;
    if (!ParseCommandLine(argc, argv, &line, &error)) {
        std::fprintf(stderr, "g00kit: %s\nTry 'g00kit --help' for more information.\n", error.c_str());
        return 2;
    }
    if (line.help) {
        std::fputs(UsageText(line.command).c_str(), stdout);
        return 0;
    }
    // A date for reproducible files that cannot be taken would give files
    // dated by the clock, different at every run, with nobody told.
    const char* epoch = std::getenv("SOURCE_DATE_EPOCH");
    if ((line.command == Command::Convert || line.command == Command::Thumbnail) &&
        OutputTimeSourceOf(epoch) == OutputTimeSource::Malformed) {
        std::fprintf(stderr, "g00kit: SOURCE_DATE_EPOCH must be a count of seconds from 0 to %lld, not %s\n",
                     kLatestOutputTime, ShownQuoted(epoch != nullptr ? epoch : "").c_str());
        return 2;
    }
    switch (line.command) {
        case Command::Help: std::fputs(UsageText(Command::Help).c_str(), stdout); return 0;
        case Command::Version: std::printf("g00kit %s\n", G00KIT_VERSION); return 0;
        case Command::Info: return RunInfo(line);
        case Command::Convert: return RunConvert(line);
        case Command::Encode: return RunEncode(line);
        case Command::Thumbnail: return RunThumbnail(line);
    }
    return 2;
}
