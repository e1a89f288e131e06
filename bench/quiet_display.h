// The display the benchmarks of the desktop tool's callback install: it has
// no native events to report, so a poll costs only the window model's own
// work, and, unattended, it ends a message box or the open-file dialog at
// once. Counts its polls, to show that the display's poll interval held.
#pragma once

#include "platform/display_backend.h"

class QuietDisplay : public UnattendedDisplay {
public:
    void PollEvents() override { ++polls; }
    void WaitEvents() override {}
    long polls = 0;
};
