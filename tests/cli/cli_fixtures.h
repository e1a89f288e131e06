// Sources, reference outputs and output readers for the command-line tests.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "core/output_mode.h"
#include "tests/support/composite_builder.h"
#include "tests/support/source_builder.h"

// Well-formed sources of each type, different for each seed.
Bytes FullColourFixture(std::uint32_t seed, std::uint16_t width = 48, std::uint16_t height = 32);
Bytes PalettedFixture(std::uint32_t seed, std::uint16_t width = 40, std::uint16_t height = 24);
// A canvas of 64 x 32 with three regions, one per index entry: parts of
// 40 x 20 (2 blocks) at (0, 0), an empty entry at (40, 0), 24 x 12 (1 block)
// at (0, 20).
Bytes CompositeFixture(std::uint32_t seed);
std::vector<CompositePart> CompositeFixtureParts(std::uint32_t seed);
// A full-colour source of side × side pixels that takes one LZ token per 16
// pixels to decode: long to decode, small to make and to read.
Bytes LongDecodeSource(std::uint16_t side);
// Seed % 3 chooses the type.
Bytes AnyFixture(std::uint32_t seed);

// What ImageList::Probe and ConvertEntry write for `source` into `folder`
// (ending in the separator), as every front end calls them; the path written.
std::string ConvertDirectly(const std::string& source, const std::string& folder, OutputMode mode);

// What the system says for the error code `error` (ERROR_FILE_NOT_FOUND ...),
// as the tool's failure lines end in it: the C library's words on POSIX,
// the system's own, in its language, on Windows.
std::string SystemMessage(std::uint32_t error);

// Every file below `folder`, by its path relative to it.
std::map<std::string, Bytes> FilesBelow(const std::string& folder);

struct PngFile {
    bool readable = false;
    std::vector<std::string> chunks;  // chunk types in file order
    Bytes header;                     // the IHDR data
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    Bytes rgba;  // decoded pixels, top row first
};
PngFile ReadPngFile(const std::string& path);

// True when both files are the same image: identical bytes for BMP files;
// for PNG files the same chunks in the same order, the same IHDR and the same
// pixels (the time chunks tell the moment of writing, which differs).
// `why` receives the first difference.
bool SameOutput(const std::string& expectedPath, const std::string& actualPath, std::string* why);
