// The golden table: for every bundled sample and every fuzz seed and
// regression input, what the conversion road makes of it (the probe, then
// ConvertEntry in each output mode) in one line of text:
//
//   source  bytes  type  size  bmp  png  bmp-pixels  png-pixels
//
// `source` is the path below the project folder, `bytes` the file's length,
// `type` its first byte, `size` the picture's width×height (from the BMP
// written), `bmp` and `png`
// the result's name in each mode, and the last two the CRC-32 (hexadecimal)
// of the BMP's pixel bytes as stored and of the PNG's pixels decoded to
// 8-bit RGBA. A field that does not apply is "-". The PNG's own bytes are not
// compared: they carry the time of writing.
//
// tests/golden/golden.tsv holds the table as last reviewed; the golden test
// recomputes it, and g00kit_make_golden writes it anew, so that every change
// of output shows as a diff of that file.
#pragma once

#include <string>
#include <vector>

// The sources the table covers, below `projectFolder`, in table order.
std::vector<std::string> GoldenSources(const std::string& projectFolder);

// The table's row for `source` (a path below `projectFolder`).
std::string GoldenRow(const std::string& projectFolder, const std::string& source);

// The whole table: the heading line, then one row per source.
std::vector<std::string> GoldenTable(const std::string& projectFolder);

inline constexpr const char* kGoldenHeading = "# source\tbytes\ttype\tsize\tbmp\tpng\tbmp-pixels\tpng-pixels";
inline constexpr const char* kGoldenFile = "tests/golden/golden.tsv";
