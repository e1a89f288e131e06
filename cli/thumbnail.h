// `g00kit thumbnail [-s SIZE] SOURCE OUTPUT.png`: the source's picture
// scaled to fit a square of SIZE pixels, aspect kept and never enlarged,
// written as a PNG file, for file managers (through the .thumbnailer entry)
// and anyone who wants a preview. A composite source gives its stacked
// picture, as `convert` writes it.
#pragma once

#include "cli/command_line.h"

int RunThumbnail(const CommandLine& line);
