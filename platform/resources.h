// Resources of the program. On Windows the resource compiler links them into
// the executable and the system finds them there; on POSIX the program
// registers them before its entry runs (a static object beside WinMain does),
// and CreateDialogParamA finds its template here.
#pragma once

#include <cstddef>

#include "platform/win32_user.h"

struct PlatformResource {
    WORD type;         // RT_DIALOG's number, 5, for a dialog template
    WORD id;           // the resource number
    WORD language;     // e.g. 0x0411, Japanese
    const void* data;  // not copied: it must live as long as the program
    std::size_t size;
};

// Adds the resource, or replaces the one of the same type and number.
void PlatformRegisterResource(const PlatformResource& resource);
void PlatformUnregisterResource(WORD type, WORD id);
// The registered resource, or null.
const PlatformResource* PlatformFindResource(WORD type, WORD id);
