#include "cli/source_info.h"

#include <cstdio>

#include "cli/interrupt.h"
#include "cli/run_report.h"
#include "cli/source_list.h"
#include "convert/image_list.h"
#include "convert/source_file.h"
#include "decode/flat_source.h"
#include "decode/lz.h"
#include "platform/win32.h"

namespace {

// Unpacks a stream into a buffer of `capacity` bytes taken for the purpose,
// with the same capacity as the decoder takes, so that a last token running
// past the unpacked size is judged alike. `check` looks at the unpacked data
// before the buffer goes back.
template <typename Check>
ConvertResult Unpack(bool pixelStream, const StreamHeader& stream, std::size_t capacity, ProgressCallback callback,
                     CallbackContext* context, Check check) {
    HANDLE heap = GetProcessHeap();
    auto* buffer = static_cast<std::uint8_t*>(HeapAlloc(heap, 0, capacity));
    if (buffer == nullptr) return NoMemory;
    ConvertResult result = pixelStream
                               ? UnpackPixelLz(stream.stream, buffer, capacity, stream.unpackedSize, callback, context)
                               : UnpackByteLz(stream.stream, buffer, capacity, stream.unpackedSize, callback, context);
    if (result == Ok) result = check(ByteView{buffer, stream.unpackedSize});
    HeapFree(heap, 0, buffer);
    return result;
}

ConvertResult NothingMore(ByteView) { return Ok; }

// Types 0 and 1: the flat-source rules the decoders apply, then the stream
// unpacked into a buffer of the decoders' size.
ConvertResult InspectFlat(ByteView source, ProgressCallback callback, CallbackContext* context, SourceInfo* info) {
    FlatSource flat;
    ConvertResult result = ReadFlatSource(source, info->type, &flat);
    if (result != Ok) return result;
    info->unpackedSize = flat.stream.unpackedSize;
    if (info->type == 0) return Unpack(true, flat.stream, flat.bufferBytes, callback, context, NothingMore);
    return Unpack(false, flat.stream, flat.bufferBytes, callback, context, [&flat](ByteView data) {
        PaletteAndIndexes paletted;
        return ReadPalettedData(data, flat.pixelCount, &paletted);
    });
}

// Type 2: the stream behind the region table; the unpacked buffer holds
// exactly the unpacked size.
ConvertResult InspectComposite(ByteView source, ProgressCallback callback, CallbackContext* context, SourceInfo* info) {
    StreamHeader stream;
    if (!ReadCompositeStream(source, &info->regionCount, &stream)) return Corrupt;
    info->unpackedSize = stream.unpackedSize;
    if (stream.unpackedSize > MaxByteLzOutput(stream.stream.size)) return Corrupt;
    if (stream.unpackedSize < kCompositeIndexOffset) return Corrupt;
    return Unpack(false, stream, stream.unpackedSize, callback, context,
                  [info](ByteView data) { return WalkCompositeData(data, &info->composite); });
}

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

// Length of the well-formed UTF-8 character at `text[i]`, or 0.
std::size_t Utf8Length(const std::string& text, std::size_t i) {
    auto byte = [&](std::size_t k) { return static_cast<unsigned char>(text[k]); };
    unsigned char lead = byte(i);
    std::size_t length;
    std::uint32_t point;
    if (lead < 0x80) return 1;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
        point = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        point = lead & 0x0F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        point = lead & 0x07;
    } else {
        return 0;
    }
    if (text.size() - i < length) return 0;
    for (std::size_t k = 1; k < length; ++k) {
        if ((byte(i + k) & 0xC0) != 0x80) return 0;
        point = (point << 6) | (byte(i + k) & 0x3F);
    }
    // Overlong forms, surrogates and points past U+10FFFF are not UTF-8.
    if ((length == 3 && point < 0x800) || (length == 4 && point < 0x10000) || point > 0x10FFFF ||
        (point >= 0xD800 && point <= 0xDFFF)) {
        return 0;
    }
    return length;
}

}  // namespace

ConvertResult InspectSource(ByteView source, ProgressCallback callback, CallbackContext* context, SourceInfo* info) {
    *info = SourceInfo{};
    SourceHeader header;
    if (!ReadSourceHeader(source, &header)) return Corrupt;
    info->type = header.type;
    info->width = header.width;
    info->height = header.height;
    switch (header.type) {
        case 0:
        case 1: return InspectFlat(source, callback, context, info);
        case 2: return InspectComposite(source, callback, context, info);
        default: return Unsupported;
    }
}

ConvertResult ReadSourceInfo(const char* path, ProgressCallback callback, CallbackContext* context, SourceInfo* info) {
    *info = SourceInfo{};
    {
        ImageList list;
        ConvertResult probed = list.Probe(path);
        if (probed != Ok) return probed;
    }
    HANDLE file = OpenSourceFile(path);
    if (file == INVALID_HANDLE_VALUE) return ReadFailed;
    WholeSource source;
    ConvertResult result = ReadWholeSource(file, &source);
    CloseHandle(file);
    if (result != Ok) return result;
    return InspectSource(source.View(), callback, context, info);
}

std::string InfoText(const std::string& path, const SourceInfo& info) {
    std::string text = path + ": type " + std::to_string(info.type) + " " + TypeName(info.type) + ", " +
                       Size(info.width, info.height) + ", unpacked " + std::to_string(info.unpackedSize) + " bytes";
    if (info.type != 2) return text;
    text += ", " + std::to_string(info.regionCount) + (info.regionCount == 1 ? " region" : " regions") + ", " +
            std::to_string(info.composite.parts.size()) + (info.composite.parts.size() == 1 ? " part" : " parts");
    for (const CompositePartInfo& part : info.composite.parts) {
        text += " [" + Size(part.width, part.height) + ", " + std::to_string(part.blocks) +
                (part.blocks == 1 ? " block]" : " blocks]");
    }
    return text + ", picture " + Size(info.composite.pictureWidth, info.composite.pictureHeight);
}

std::string InfoJson(const std::string& path, ConvertResult result, const SourceInfo& info) {
    const ResultMessage& message = MessageFor(result);
    std::string json = "{\"path\":" + JsonString(path) + ",\"result\":" + JsonString(message.name);
    if (result != Ok) return json + ",\"message\":" + JsonString(message.meaning) + "}";
    json += ",\"type\":" + std::to_string(info.type) + ",\"width\":" + std::to_string(info.width) +
            ",\"height\":" + std::to_string(info.height) + ",\"unpackedSize\":" + std::to_string(info.unpackedSize);
    if (info.type == 2) {
        json += ",\"regionCount\":" + std::to_string(info.regionCount) + ",\"parts\":[";
        const char* separator = "";
        for (const CompositePartInfo& part : info.composite.parts) {
            json += separator;
            json += "{\"entry\":" + std::to_string(part.entry) + ",\"width\":" + std::to_string(part.width) +
                    ",\"height\":" + std::to_string(part.height) + ",\"blocks\":" + std::to_string(part.blocks) + "}";
            separator = ",";
        }
        json += "],\"picture\":{\"width\":" + std::to_string(info.composite.pictureWidth) +
                ",\"height\":" + std::to_string(info.composite.pictureHeight) + "}";
    }
    return json + "}";
}

std::string JsonString(const std::string& text) {
    std::string json = "\"";
    for (std::size_t i = 0; i < text.size();) {
        auto byte = static_cast<unsigned char>(text[i]);
        std::size_t length = Utf8Length(text, i);
        if (length == 0) {
            json += "\\ufffd";
            ++i;
        } else if (byte == '"' || byte == '\\') {
            json += '\\';
            json += static_cast<char>(byte);
            ++i;
        } else if (byte < 0x20 || byte == 0x7F) {
            char escape[8];
            std::snprintf(escape, sizeof escape, "\\u%04x", byte);
            json += escape;
            ++i;
        } else {
            json.append(text, i, length);
            i += length;
        }
    }
    return json + "\"";
}

int RunInfo(const CommandLine& line) {
    std::vector<std::string> paths;
    if (!GatherPaths(line, &paths)) return 1;
    WatchInterrupt();
    std::vector<SourceFile> sources = CollectSources(paths, "", line.recursive);
    if (sources.empty()) {
        StopWatchingInterrupt();
        for (const std::string& text : NoSourceLines(paths, line.recursive)) std::fprintf(stderr, "%s\n", text.c_str());
        return 1;
    }
    CallbackContext context{nullptr, nullptr, RunningFlag(0)};
    bool failed = false;
    for (const SourceFile& source : sources) {
        if (Interrupted()) break;
        SourceInfo info;
        ConvertResult result = source.listing != Ok
                                   ? source.listing
                                   : ReadSourceInfo(source.path.c_str(), InterruptibleProgress, &context, &info);
        if (result == Cancelled) break;
        if (result != Ok) {
            failed = true;
            std::fflush(stdout);
            std::fprintf(stderr, "%s\n", FailureLine(source.path, result).c_str());
        }
        if (line.json) {
            std::printf("%s\n", InfoJson(source.path, result, info).c_str());
        } else if (result == Ok) {
            std::printf("%s\n", InfoText(source.path, info).c_str());
        }
    }
    // Lines that never reached their reader (a full disk, a closed pipe
    // with SIGPIPE ignored) make the run a failure, not a silent success.
    if (std::fflush(stdout) != 0 || std::ferror(stdout) != 0) {
        std::fprintf(stderr, "%s\n", FailureLine("standard output", WriteFailed).c_str());
        failed = true;
    }
    StopWatchingInterrupt();
    if (Interrupted()) return kInterruptedStatus;
    return failed ? 1 : 0;
}
