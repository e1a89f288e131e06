// Whether the desktop tool has a display to show itself on. Without one it
// must say so and end at once, never wait for a quit message that no window
// will ever post.
#pragma once

// True when either variable names a display (set and not empty). Takes the
// values rather than reading the environment, so the rule can be tested.
bool DisplayNamed(const char* x11Display, const char* waylandDisplay);

// The one line printed to standard error when there is no display.
inline constexpr const char* kNoDisplayMessage =
    "g00kit-gui: no display (DISPLAY and WAYLAND_DISPLAY are unset, or the display cannot be opened);"
    " use the command-line tool g00kit instead";
