// Why a conversion failed, beyond its ConvertResult: the system's error code,
// the file it concerns and, where a library or this tool knows better, its
// own words. The front end that runs a conversion owns one record for it and
// passes its address down the whole road (`FailureReason* reason`, the last
// parameter, may be null when no one asks); the code that meets a failure
// notes it there, and the front end reads it when the result comes back
// (the command-line tool prints it after its message; the desktop tool shows
// only its fixed texts). Nothing is kept beside the record: two conversions,
// on one thread or on two, never see each other's reason.
//
// The first note stands, because it names the cause; whatever fails after
// it (a library error raised by a failed write, the clean-up) only follows
// from it.
#pragma once

#include <string>

#include "platform/win32.h"

struct FailureReason {
    bool noted = false;           // a failure was noted; the fields below are its
    DWORD error = ERROR_SUCCESS;  // the system's error code; ERROR_SUCCESS when none
    std::string path;             // the file concerned; empty when none
    std::string detail;           // our or a library's words; empty: the system's text for `error`
};

// Notes a failure in `reason` unless it holds one already; does nothing for
// a null `reason`. `path` and `detail` may be null.
void NoteFailure(FailureReason* reason, DWORD error, const char* path, const char* detail = nullptr);

// What the record says in words: its detail, or else the system's text for
// its code (without the line break the system ends it with; "error N" when
// the system has none), or empty when nothing was noted. The file is not
// named.
std::string FailureText(const FailureReason& reason);
