// Test hooks of the window model: start every test from a clean model, count
// what exists, replace the monotonic clock, and make a creation fail on
// purpose; and the round of idle peeks the tests check. Windows builds have
// no such hooks.
#pragma once

#include <cstdint>

// Destroys every window (telling the backend, but sending no messages),
// empties the thread's queue, forgets a pending quit, ends open modal
// operations, clears CommDlgExtendedError and the focus, and unregisters the
// common controls' classes again.
void PlatformResetWindowModel();

// Windows that exist now.
long PlatformLiveWindows();

// The clock PeekMessageA reads to decide whether the backend is due to be
// polled, in nanoseconds. Null restores the system's monotonic clock.
void PlatformSetMonotonicClock(std::int64_t (*clock)());

// With nothing queued, PeekMessageA looks at the clock (and so at the
// backend) only on every kPlatformClockEvery-th peek: a round of that many
// empty peeks, one per LZ token, takes microseconds, far less than a poll
// interval, and reading the clock costs several times the rest of a peek.
inline constexpr unsigned kPlatformClockEvery = 1024;

// The next `count` dialog creations fail as if a control's class were
// missing (0 turns it off).
void PlatformFailDialogCreations(int count);
