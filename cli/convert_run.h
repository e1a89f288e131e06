// `g00kit convert`: every source through ImageList::Probe and
// ImageList::ConvertEntry, as the desktop tool's run does, in up to -j jobs
// at once. Each job has its own ImageList and CallbackContext.
#pragma once

#include "cli/command_line.h"

// Returns the exit status: 0 when every source converted, 1 when any failed,
// 130 when Ctrl-C stopped the run.
int RunConvert(const CommandLine& line);
