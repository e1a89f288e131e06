/*
 * Builds source images from a seed, converts them directly through ImageList and compares the
 * resulting files with those of another run. The builders derive the picture from their arguments,
 * so a test can recreate the same source from the same seed. ConvertDirectly supplies the expected
 * output, FilesBelow collects what a folder holds, and SameOutput judges two files, using
 * ReadPngFile when the expected one is a PNG.
 */
#include "tests/cli/cli_fixtures.h"

#include <cstdio>
#include <filesystem>
#include <utility>

#include "convert/image_list.h"
#include "platform/win32.h"
#include "tests/support/composite_builder.h"
#include "tests/support/lz_encoder.h"
#include "tests/support/paletted_builder.h"
#include "tests/support/png_contents.h"
#include "tests/support/progress_recorder.h"
#include "tests/support/test_files.h"

Bytes FullColourFixture(std::uint32_t seed, std::uint16_t width, std::uint16_t height) {
    return FullColourSource(width, height, NaturalPicture(width, height, seed));
}

Bytes PalettedFixture(std::uint32_t seed, std::uint16_t width, std::uint16_t height) {
    return PalettedSource(width, height, QuantizedPicture(NaturalPicture(width, height, seed)));
}

std::vector<CompositePart> CompositeFixtureParts(std::uint32_t seed) {
    // Two parts of different widths, an empty entry between them, and blocks
    // that overlap, so the stacking and the order of copying both show.
    std::vector<CompositePart> parts(3);
    parts[0].width = 40;
    parts[0].height = 20;
    // The solid block covers 5 to 12 in both directions, inside the 40 x 20 picture block listed
    // before it, so swapping the two changes the result.
    parts[0].blocks = {PictureBlock(0, 0, 40, 20, seed), SolidBlock(5, 5, 8, 8, 0x80102030u + seed)};
    parts[1].entry = EntryKind::ZeroSize;
    parts[1].width = 10;
    parts[1].height = 10;
    parts[2].width = 24;
    parts[2].height = 12;
    // The block ends at 22 x 11 inside a part of 24 x 12, so a border stays uncovered on all four
    // sides.
    parts[2].blocks = {PictureBlock(2, 1, 20, 10, seed + 7)};
    return parts;
}

Bytes CompositeFixture(std::uint32_t seed) {
    // On a canvas of 64 x 32: the parts side by side where they fit, one
    // region per index entry (the empty one included).
    std::vector<CompositePart> parts = CompositeFixtureParts(seed);
    CompositeOptions options;
    options.width = 64;
    options.height = 32;
    options.regions = RegionsForParts(parts, 64);
    return CompositeSource(CompositeData(parts).data, options);
}

// The remainder picks the kind, so consecutive seeds cycle through all three: 6 gives full colour,
// 7 paletted, 8 composite.
Bytes AnyFixture(std::uint32_t seed) {
    switch (seed % 3) {
        case 0: return FullColourFixture(seed);
        case 1: return PalettedFixture(seed);
        default: return CompositeFixture(seed);
    }
}

// Makes a large picture from a tiny stream: one literal pixel, then references at distance 1 that
// repeat it.
Bytes LongDecodeSource(std::uint16_t side) {
    LzTokenWriter stream;
    stream.Literal({10, 20, 30});
    // Widened before multiplying, as the product of two large sides would overflow int. The byte
    // count passed below fits 32 bits up to a side of 32767.
    std::size_t pixels = std::size_t{side} * side;
    // Each reference is counted as 16 pixels and the last may pass the end: side 4 needs 16
    // pixels, and one reference brings the count from 1 to 17.
    for (std::size_t made = 1; made < pixels; made += 16) stream.Reference(1, 15);
    return SourceWithStream(0, side, side, static_cast<std::uint32_t>(pixels * 4), stream.Bytes());
}

// Converts entry 0 only and returns the last text reported through the progress callback, or an
// empty string if probing or converting fails. Probe has to come first, as it fills the list.
std::string ConvertDirectly(const std::string& source, const std::string& folder, OutputMode mode) {
    std::filesystem::create_directories(folder);
    ImageList list;
    ProgressRecorder recorder;
    if (list.Probe(source.c_str()) != ConvertResult::Ok) return "";
    if (list.ConvertEntry(source.c_str(), 0, folder.c_str(), mode, ProgressRecorder::Callback, recorder.Context()) !=
        ConvertResult::Ok) {
        return "";
    }
    std::vector<std::string> texts = recorder.Texts();
    return texts.empty() ? "" : texts.back();
}

std::string SystemMessage(std::uint32_t error) {
    char text[256];
    // Inserts are ignored because no arguments are passed for them. On failure the length is 0 and
    // the result is an empty string.
    DWORD length = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, error, 0, text,
                                  sizeof text, nullptr);
    while (length > 0 && (text[length - 1] == '\n' || text[length - 1] == '\r' || text[length - 1] == ' ')) --length;
    return std::string(text, length);
}

// Keys are paths relative to the folder, so two output trees in different places can be compared.
// A missing folder gives an empty map, because the error code overload yields the end iterator
// instead of throwing.
std::map<std::string, Bytes> FilesBelow(const std::string& folder) {
    std::map<std::string, Bytes> files;
    std::error_code error;
    for (auto it = std::filesystem::recursive_directory_iterator(folder, error);
         it != std::filesystem::recursive_directory_iterator(); it.increment(error)) {
        if (!it->is_regular_file()) continue;
        files[std::filesystem::relative(it->path(), folder).string()] = ReadBytes(it->path().string());
    }
    return files;
}

namespace {

std::uint32_t BigEndian(const std::uint8_t* p) {
    return (std::uint32_t{p[0]} << 24) | (std::uint32_t{p[1]} << 16) | (std::uint32_t{p[2]} << 8) | p[3];
}

// Case matters, and a path that is nothing but ".png" does not count.
bool IsPng(const std::string& path) { return path.size() > 4 && path.compare(path.size() - 4, 4, ".png") == 0; }

}  // namespace

PngFile ReadPngFile(const std::string& path) {
    PngFile png;
    Bytes bytes = ReadBytes(path);
    if (bytes.size() < 8) return png;
    // Starts after the 8-byte signature. A chunk takes at least 12 bytes: length, type and
    // checksum, 4 each.
    for (std::size_t at = 8; at + 12 <= bytes.size();) {
        std::uint32_t length = BigEndian(&bytes[at]);
        // The loop condition keeps this subtraction from wrapping, and a huge length cannot
        // overflow as it could in a sum. A truncated chunk returns before any pixels are read.
        if (length > bytes.size() - at - 12) return png;
        std::string type(reinterpret_cast<const char*>(&bytes[at + 4]), 4);
        png.chunks.push_back(type);
        if (type == "IHDR") png.header.assign(bytes.begin() + at + 8, bytes.begin() + at + 8 + length);
        at += 12 + length;
    }
    PngContents contents;
    png.readable = ReadPng(path, &contents);
    png.width = contents.width;
    png.height = contents.height;
    png.rgba = std::move(contents.rgba);
    return png;
}

// PNG files are compared by chunk order, header and decoded pixels, so a different compression of
// the same picture still matches; other files must agree byte for byte. The reason is written only
// on a mismatch, and the pointer must not be null.
bool SameOutput(const std::string& expectedPath, const std::string& actualPath, std::string* why) {
    if (!FileExists(actualPath)) {
        *why = actualPath + " is missing";
        return false;
    }
    if (!IsPng(expectedPath)) {
        bool same = ReadBytes(expectedPath) == ReadBytes(actualPath);
        if (!same) *why = actualPath + " differs from " + expectedPath;
        return same;
    }
    PngFile expected = ReadPngFile(expectedPath);
    PngFile actual = ReadPngFile(actualPath);
    if (!expected.readable || !actual.readable) {
        *why = "a PNG file cannot be read";
        return false;
    }
    if (expected.chunks != actual.chunks) {
        *why = actualPath + " has other chunks than " + expectedPath;
        return false;
    }
    if (expected.header != actual.header || expected.rgba != actual.rgba) {
        *why = actualPath + " has other pixels than " + expectedPath;
        return false;
    }
    return true;
}
