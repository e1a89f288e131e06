// The fallback display of the desktop tool, linked when no real one is
// built: there is never a display, so the entry says so and points to the
// command-line tool.

#include "platform/display_backend.h"

DisplayBackend* CreateDisplayBackend(int* /*argc*/, char*** /*argv*/) { return nullptr; }
