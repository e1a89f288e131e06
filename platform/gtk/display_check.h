// Whether the desktop tool has a display to show itself on. Without one it
// must say so and end at once, never wait for a quit message that no window
// will ever post.
#pragma once

// True when either variable names a display (set and not empty). Takes the
// values rather than reading the environment, so the rule can be tested.
bool DisplayNamed(const char* x11Display, const char* waylandDisplay);

// Whether a session bus is there to be reached: its address is given (set
// and not empty), or the runtime folder holds its socket "bus". Without one
// GTK's settings store cannot save what the open-file chooser remembers,
// and warns on every chooser; the tool then keeps those settings in memory.
bool SessionBusAvailable(const char* busAddress, const char* runtimeFolder);
