// `g00kit encode`: images (PNG, BMP) and cut sidecars into "g00" sources.
//
// Each PATH is an image, a `.cuts.json` sidecar or a folder of them (with -r
// its subfolders too); each becomes NAME.g00 in the output folder, NAME
// being the file name without ".png", ".bmp" or ".cuts.json". A source is
// made in memory, decoded again and compared with its picture, then written
// to a temporary file beside its final name and renamed into place: a
// failure at any step leaves nothing behind and any older file untouched.
// Progress line, failure lines, -j, --no-clobber, the summary and the exit
// status are those of `convert`.
#pragma once

#include "cli/command_line.h"

int RunEncode(const CommandLine& line);

// True for the names `encode` takes from a folder: ".png", ".bmp" and
// ".cuts.json" in any case.
bool IsEncodeInput(const std::string& name);

// The output name for an input's file name: "title.png" -> "title.g00",
// "face.cuts.json" -> "face.g00".
std::string EncodedName(const std::string& fileName);
