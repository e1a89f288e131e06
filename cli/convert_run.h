// `g00kit convert`: every source through ImageList::Probe and
// ImageList::ConvertEntry, as the desktop tool's run does, in up to -j jobs
// at once. Each job has its own ImageList and CallbackContext.
#pragma once

#include "cli/command_line.h"

// Returns the exit status: 0 when every source converted, 1 when any failed,
// 128 + the signal when a stop request (Ctrl-C,
// SIGTERM, SIGHUP) ended the run.
int RunConvert(const CommandLine& line);
