#include "tests/golden/golden_table.h"

#include <zlib.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>

#include "convert/image_list.h"
#include "core/bytes.h"
#include "platform/path_separator.h"
#include "tests/support/png_contents.h"
#include "tests/support/test_files.h"

namespace {

int KeepGoing(const char*, int, int, CallbackContext*) { return 0; }

std::string Hex32(std::uint32_t value) {
    char text[9];
    std::snprintf(text, sizeof text, "%08x", value);
    return text;
}

std::string Crc32(const std::uint8_t* data, std::size_t size) {
    uLong crc = crc32(0L, Z_NULL, 0);
    // zlib takes at most 4 GiB a call.
    while (size > 0) {
        const uInt part = static_cast<uInt>(std::min<std::size_t>(size, 1u << 30));
        crc = crc32(crc, data, part);
        data += part;
        size -= part;
    }
    return Hex32(static_cast<std::uint32_t>(crc));
}

// The pixel bytes of a BMP file as stored: everything from the offset its
// file header gives.
std::string BmpPixelsCrc(const Bytes& file) {
    std::uint32_t offset = 0;
    ByteView view{file.data(), file.size()};
    if (!ReadU32(view, 10, &offset) || offset > file.size()) return "unreadable";
    return Crc32(file.data() + offset, file.size() - offset);
}

std::string PngPixelsCrc(const std::string& path) {
    PngContents png;
    if (!ReadPng(path, &png)) return "unreadable";
    return Crc32(png.rgba.data(), png.rgba.size());
}

// One mode of the road: the result's name, and the size and CRC of what it
// wrote.
struct Converted {
    std::string result;
    std::string size = "-";
    std::string crc = "-";
};

// The BMP's width×height from its info header.
std::string BmpSize(const Bytes& file) {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    ByteView view{file.data(), file.size()};
    if (!ReadU32(view, 18, &width) || !ReadU32(view, 22, &height)) return "unreadable";
    return std::to_string(static_cast<std::int32_t>(width)) + "x" + std::to_string(static_cast<std::int32_t>(height));
}

Converted Convert(const std::string& path, OutputMode mode) {
    Converted converted;
    ImageList list;
    ConvertResult result = list.Probe(path.c_str());
    if (result == ConvertResult::Ok) {
        TempDir folder;
        result = list.ConvertEntry(path.c_str(), 0, folder.Folder().c_str(), mode, KeepGoing, nullptr);
        std::vector<std::string> written = EntryNames(folder.Path());
        if (result == ConvertResult::Ok && written.size() == 1) {
            std::string output = folder.File(written[0]);
            if (mode == OutputBmp) {
                Bytes file = ReadBytes(output);
                converted.size = BmpSize(file);
                converted.crc = BmpPixelsCrc(file);
            } else {
                converted.crc = PngPixelsCrc(output);
            }
        } else if (result == ConvertResult::Ok) {
            converted.crc = std::to_string(written.size()) + " files";
        }
    }
    converted.result = MessageFor(result).name;
    return converted;
}

// The files below `folder` whose names end in `suffix`.
void AddFiles(const std::filesystem::path& project, const std::filesystem::path& folder, const std::string& suffix,
              std::vector<std::string>* sources) {
    std::error_code error;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(project / folder, error)) {
        if (!entry.is_regular_file() || !entry.path().filename().string().ends_with(suffix)) continue;
        sources->push_back(std::filesystem::relative(entry.path(), project).generic_string());
    }
}

}  // namespace

std::vector<std::string> GoldenSources(const std::string& projectFolder) {
    std::filesystem::path project(projectFolder);
    std::vector<std::string> sources;
    AddFiles(project, "samples", ".g00", &sources);
    AddFiles(project, "tests/fuzz/corpus", "", &sources);
    AddFiles(project, "tests/fuzz/regressions", "", &sources);
    // The deflate target's inputs are plain bytes for the coders, no files
    // of the format.
    std::erase_if(sources, [](const std::string& source) {
        return source.starts_with("tests/fuzz/corpus/deflate/") ||
               source.starts_with("tests/fuzz/regressions/deflate/");
    });
    std::sort(sources.begin(), sources.end());
    return sources;
}

std::string GoldenRow(const std::string& projectFolder, const std::string& source) {
    // The row names the source with '/', the conversion takes the system's
    // own separators (on Windows the output's name is found after a '\\').
    std::string path = projectFolder + "/" + source;
    std::replace(path.begin(), path.end(), '/', kPathSeparator);
    const Bytes bytes = ReadBytes(path);
    std::string type = bytes.empty() ? "-" : std::to_string(bytes[0]);
    Converted bmp = Convert(path, OutputBmp);
    Converted png = Convert(path, OutputPng);
    return source + "\t" + std::to_string(bytes.size()) + "\t" + type + "\t" + bmp.size + "\t" + bmp.result + "\t" +
           png.result + "\t" + bmp.crc + "\t" + png.crc;
}

std::vector<std::string> GoldenTable(const std::string& projectFolder) {
    std::vector<std::string> table{kGoldenHeading};
    for (const std::string& source : GoldenSources(projectFolder)) table.push_back(GoldenRow(projectFolder, source));
    return table;
}
