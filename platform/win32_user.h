// The user-interface half of our Win32 subset: windows, messages, dialogs and
// the common dialogs. Included by platform/win32.h on POSIX only.
#pragma once
