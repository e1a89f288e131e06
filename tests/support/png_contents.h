// Reads a PNG file back through the library's reading side, for tests and
// tools that check what the writers made: the header fields as written, the
// time and text chunks, and the pixels as 8-bit RGBA whatever the file's
// colour type and depth, so that files of every writer compare alike.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tests/support/source_builder.h"

struct PngContents {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    int bitDepth = 0;    // as in the file's IHDR
    int colourType = 0;  // as in the file's IHDR
    int interlace = 0;
    bool hasTime = false;  // a tIME chunk, as in `time`
    struct {
        int year = 0;
        int month = 0;
        int day = 0;
        int hour = 0;
        int minute = 0;
        int second = 0;
    } time;
    std::vector<std::string> textKeys;
    std::vector<std::string> texts;
    Bytes rgba;  // width × height pixels, red, green, blue, alpha, top row first

    // The rows, top row first, 4 bytes a pixel.
    std::vector<Bytes> Rows() const;
};

// False when the file cannot be opened or the library refuses it.
bool ReadPng(const std::string& path, PngContents* out);
