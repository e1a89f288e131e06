/*
 * Reads each source named on the command line and prints what it holds, as text or as one JSON
 * object per line. RunInfo gathers the paths, expands them into sources, reads them one after
 * another and passes each result to InfoText or InfoJson, which only build strings. Descriptions
 * go to standard output, failures and warnings to standard error. A stop request ends the loop
 * between sources or within a read, and the exit status is settled after the output is flushed.
 */
#include "cli/source_info.h"

#include <cstdio>

#include "cli/interrupt.h"
#include "cli/run_report.h"
#include "cli/source_list.h"
#include "core/code_page.h"
#include "core/json_string.h"
#include "core/quoting.h"
#include "platform/win32.h"

namespace {

const char* TypeName(std::uint8_t type) {
    switch (type) {
        case 0: return "full-colour";
        case 1: return "paletted";
        default: return "composite";
    }
}

std::string Size(std::uint64_t width, std::uint64_t height) {
    return std::to_string(width) + " x " + std::to_string(height);
}

// "1 block", "2 blocks".
std::string Count(std::size_t count, const char* noun) {
    // The plural only adds an "s", so the noun must be one that allows it; 0 takes the plural too.
    return std::to_string(count) + " " + noun + (count == 1 ? "" : "s");
}

}  // namespace

std::string InfoText(const std::string& path, const SourceInfo& info) {
    // `path` is printed as given, so the caller passes it through ShownName first.
    std::string text = path + ": type " + std::to_string(info.type) + " " + TypeName(info.type) + ", " +
                       Size(info.width, info.height) + ", unpacked " + std::to_string(info.unpackedSize) + " bytes";
    if (info.type != 2) return text;
    const CompositeRecord& record = info.composite;
    std::size_t used = 0;
    std::string sizes;
    for (const PartRecord& part : record.parts) {
        if (!part.used) continue;
        // An alias is described by the size and blocks of the part it points to, followed one
        // step; aliasOf must therefore be an index into record.parts. With part 0 of 100 x 50 in 2
        // blocks and part 1 its alias, the line says "2 parts [100 x 50, 2 blocks] [100 x 50, 2
        // blocks]".
        const PartRecord& shown = part.aliasOf == kNoAlias ? part : record.parts[part.aliasOf];
        ++used;
        sizes +=
            " [" + Size(shown.header.width, shown.header.height) + ", " + Count(shown.blocks.size(), "block") + "]";
    }
    text += ", " + Count(info.regionCount, "region") + ", " + Count(used, "part") + sizes + ", picture " +
            Size(record.pictureWidth, record.pictureHeight);
    // The cuts: the canvas, each region and each index entry on a line of its own.
    text += "\n  canvas " + Size(record.canvasWidth, record.canvasHeight);
    for (std::size_t i = 0; i < record.regions.size(); ++i) {
        const RegionEntry& r = record.regions[i];
        text += "\n  region " + std::to_string(i) + ": (" + std::to_string(r.x1) + ", " + std::to_string(r.y1) + ")-(" +
                std::to_string(r.x2) + ", " + std::to_string(r.y2) + "), origin (" + std::to_string(r.originX) + ", " +
                std::to_string(r.originY) + "), ";
        // Region i belongs to index entry i. "no part" means the index is too short to have that
        // entry, "empty" that it exists but shows nothing. A number other than i means an alias:
        // region 1 showing part 0 prints "part 0 (alias)". The sign is tested before the cast,
        // which would turn a negative number into a huge index.
        std::int32_t shown = ShownPart(record, i);
        if (i >= record.parts.size()) {
            text += "no part";
        } else if (shown < 0) {
            text += "empty";
        } else if (static_cast<std::size_t>(shown) != i) {
            text += "part " + std::to_string(shown) + " (alias)";
        } else {
            text += "part " + std::to_string(shown);
        }
    }
    for (std::size_t entry = 0; entry < record.parts.size(); ++entry) {
        const PartRecord& part = record.parts[entry];
        // Here an alias is named as one instead of being resolved, so the listing tells shared
        // parts from parts with blocks of their own.
        text += "\n  part " + std::to_string(entry) + ": ";
        if (!part.used) {
            text += "empty";
        } else if (part.aliasOf != kNoAlias) {
            text += "alias of part " + std::to_string(part.aliasOf);
        } else {
            text += Size(part.header.width, part.header.height) + ", " + Count(part.blocks.size(), "block");
        }
    }
    return text;
}

std::string InfoJson(const std::string& path, ConvertResult result, const SourceInfo& info) {
    const ResultMessage& message = MessageFor(result);
    // JSON text is UTF-8. A name that is not text in the code page (UTF-8
    // on POSIX, 932 on Windows) cannot be given exactly: its bytes follow
    // in hexadecimal, so that the line still names the file.
    std::string text;
    bool exact = ToUtf8(path, &text);
    // Takes the raw path, not the ShownName form, since JSON has its own escaping. When the
    // conversion fails, the original bytes go to JsonString and `text` is not used.
    std::string json = "{\"path\":" + JsonString(exact ? text : path);
    if (!exact) {
        static const char kHex[] = "0123456789abcdef";
        json += ",\"pathBytes\":\"";
        // The bytes must be unsigned: a negative char would index before the digits. 0x82 becomes
        // "82", two digits for each byte.
        for (unsigned char byte : path) {
            json += kHex[byte >> 4];
            json += kHex[byte & 15];
        }
        json += '"';
    }
    json += ",\"result\":" + JsonString(message.name);
    // The object of a failed source ends here without touching `info`, so the caller may pass one
    // that was never filled.
    if (result != ConvertResult::Ok) return json + ",\"message\":" + JsonString(message.meaning) + "}";
    json += ",\"type\":" + std::to_string(info.type) + ",\"width\":" + std::to_string(info.width) +
            ",\"height\":" + std::to_string(info.height) + ",\"unpackedSize\":" + std::to_string(info.unpackedSize);
    if (info.type == 2) {
        const CompositeRecord& record = info.composite;
        json += ",\"regionCount\":" + std::to_string(info.regionCount) + ",\"parts\":[";
        // The separator is empty before the first element and a comma afterwards. It changes only
        // once a part was written, so skipped entries leave no stray comma; "entry" keeps the
        // index, so with entry 1 unused the list has 0 and 2.
        const char* separator = "";
        for (std::size_t entry = 0; entry < record.parts.size(); ++entry) {
            const PartRecord& part = record.parts[entry];
            if (!part.used) continue;
            const PartRecord& shown = part.aliasOf == kNoAlias ? part : record.parts[part.aliasOf];
            json += separator;
            json += "{\"entry\":" + std::to_string(entry) + ",\"width\":" + std::to_string(shown.header.width) +
                    ",\"height\":" + std::to_string(shown.header.height) +
                    ",\"blocks\":" + std::to_string(shown.blocks.size());
            // The width, height and blocks above are already those of the target; this key tells
            // the reader that they are shared.
            if (part.aliasOf != kNoAlias) json += ",\"aliasOf\":" + std::to_string(part.aliasOf);
            json += "}";
            separator = ",";
        }
        json += "],\"picture\":{\"width\":" + std::to_string(record.pictureWidth) +
                ",\"height\":" + std::to_string(record.pictureHeight) + "}";
        json += ",\"canvas\":{\"width\":" + std::to_string(record.canvasWidth) +
                ",\"height\":" + std::to_string(record.canvasHeight) + "},\"regions\":[";
        // Has to be emptied again for each array, or the next one would begin with a comma.
        separator = "";
        for (std::size_t i = 0; i < record.regions.size(); ++i) {
            const RegionEntry& r = record.regions[i];
            // JSON gives null both for a region without an index entry and for an empty one, which
            // InfoText tells apart.
            std::int32_t shown = ShownPart(record, i);
            json += separator;
            json += "{\"region\":" + std::to_string(i) + ",\"x1\":" + std::to_string(r.x1) +
                    ",\"y1\":" + std::to_string(r.y1) + ",\"x2\":" + std::to_string(r.x2) +
                    ",\"y2\":" + std::to_string(r.y2) + ",\"originX\":" + std::to_string(r.originX) +
                    ",\"originY\":" + std::to_string(r.originY) +
                    ",\"part\":" + (shown < 0 ? std::string("null") : std::to_string(shown)) + "}";
            separator = ",";
        }
        // The warnings array is part of type 2 objects only, and is present even when empty.
        json += "],\"warnings\":[";
        separator = "";
        for (const std::string& warning : info.warnings) {
            json += separator + JsonString(warning);
            separator = ",";
        }
        json += "]";
    }
    return json + "}";
}

int RunInfo(const CommandLine& line) {
    std::vector<std::string> paths;
    // GatherPaths has already printed its own failure line, and the interrupt watch has not begun,
    // so there is nothing to undo.
    if (!GatherPaths(line, &paths)) return 1;
    WatchInterrupt();
    // Nothing is written to files here, so the output folder is left empty.
    std::vector<SourceFile> sources = CollectSources(paths, "", line.recursive);
    if (sources.empty()) {
        // Each way out after WatchInterrupt has to stop the watch, this early one included.
        StopWatchingInterrupt();
        for (const std::string& text : NoSourceLines(paths, line.recursive)) std::fprintf(stderr, "%s\n", text.c_str());
        return 1;
    }
    CallbackContext context{nullptr, RunningFlag(0)};
    bool failed = false;
    for (const SourceFile& source : sources) {
        if (Interrupted()) break;
        // Declared inside the loop, so no parts, warnings or failure details carry over from the
        // source before.
        SourceInfo info;
        FailureReason reason;
        // A source that already failed while being listed is not opened; its listing result is
        // reported in place of a read result.
        ConvertResult result =
            source.listing != ConvertResult::Ok
                ? source.listing
                : ReadSourceInfo(source.path.c_str(), InterruptibleProgress, &context, &info, &reason);
        if (result == ConvertResult::Cancelled) break;
        if (result != ConvertResult::Ok) {
            failed = true;
            // Standard output is buffered, so it is flushed before writing to standard error;
            // otherwise the lines of earlier sources could appear after this one when both go to
            // the same place.
            std::fflush(stdout);
            // A listing failure brings its reason as finished text, while a read failure has to be
            // put into words by FailureCause.
            std::string cause = source.listing != ConvertResult::Ok ? source.reason : FailureCause(reason, source.path);
            std::fprintf(stderr, "%s\n", FailureLine(source.path, result, cause).c_str());
        }
        if (result == ConvertResult::Ok && !info.warnings.empty()) {
            std::fflush(stdout);
            for (const std::string& warning : info.warnings) {
                std::fprintf(stderr, "%s\n", WarningLine(source.path, warning).c_str());
            }
        }
        // With JSON a failed source also gets an object on standard output, besides its line on
        // standard error, so each source that was not cancelled has one. In text mode it has only
        // the error line.
        if (line.json) {
            std::printf("%s\n", InfoJson(source.path, result, info).c_str());
        } else if (result == ConvertResult::Ok) {
            std::printf("%s\n", InfoText(ShownName(source.path), info).c_str());
        }
    }
    // Lines that never reached their reader (a full disk, a closed pipe
    // with SIGPIPE ignored) make the run a failure, not a silent success.
    if (std::fflush(stdout) != 0 || std::ferror(stdout) != 0) {
        // The flush covers what is still buffered; ferror covers earlier writes that failed, as
        // the stream keeps its error mark.
        std::fprintf(stderr, "%s\n", FailureLine("standard output", ConvertResult::WriteFailed).c_str());
        failed = true;
    }
    StopWatchingInterrupt();
    // A stop request decides the status even when sources failed before it.
    if (Interrupted()) return InterruptedStatus();
    return failed ? 1 : 0;
}
