// The display the benchmarks of the desktop tool's callback install: it has
// no native events to report, so a poll costs only the window model's own
// work, and a message box or the open-file dialog ends at once. Counts its
// polls, to show that the display's poll interval held.
#pragma once

#include "platform/display_backend.h"

class QuietDisplay : public DisplayBackend {
public:
    void PollEvents() override { ++polls; }
    void WaitEvents() override {}
    void BeginMessageBox(DisplayModalId id, HWND, const char*, const char*, UINT) override {
        DisplayEndMessageBox(id, IDOK);
    }
    void BeginOpenFile(DisplayModalId id, OPENFILENAMEA*) override { DisplayEndOpenFile(id, FALSE, 0); }
    long polls = 0;
};
