// Why a conversion failed, beyond its ConvertResult: the system's error code,
// the file it concerns and, where a library or this tool knows better, its
// own words. The code that meets a failure notes it; the front end that
// reports the failure reads it (the command-line tool prints it after its
// message; the desktop tool shows only its fixed texts).
//
// One note per thread, as GetLastError keeps one code per thread: every job
// of the command line runs its conversions on a thread of its own. The first
// note after a clear stands, because it names the cause; whatever fails
// after it (a library error raised by a failed write, the clean-up) only
// follows from it.
#pragma once

#include <string>

#include "platform/win32.h"

struct FailureReason {
    DWORD error = ERROR_SUCCESS;  // the system's error code; ERROR_SUCCESS when none
    std::string path;             // the file concerned; empty when none
    std::string detail;           // our or a library's words; empty: the system's text for `error`
};

// Forgets the note of this thread: called before each source.
void ClearFailureReason();

// Notes a failure unless one is noted already. `path` and `detail` may be null.
void NoteFailure(DWORD error, const char* path, const char* detail = nullptr);

// A copy of the note of this thread (all empty when nothing was noted).
FailureReason CurrentFailureReason();

// What the note says in words: its detail, or else the system's text for its
// code (without the line break the system ends it with; "error N" when the
// system has none), or empty when nothing was noted. The file is not named.
std::string FailureText(const FailureReason& reason);
