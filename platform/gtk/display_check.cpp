/*
 * Decides from the strings passed in, and one file lookup, whether a display and a session bus are
 * present.
 */
#include "platform/gtk/display_check.h"

#include <sys/stat.h>

#include <string>

bool DisplayNamed(const char* x11Display, const char* waylandDisplay) {
    return (x11Display != nullptr && x11Display[0] != '\0') || (waylandDisplay != nullptr && waylandDisplay[0] != '\0');
}

bool SessionBusAvailable(const char* busAddress, const char* runtimeFolder) {
    if (busAddress != nullptr && busAddress[0] != '\0') return true;
    if (runtimeFolder == nullptr || runtimeFolder[0] == '\0') return false;
    struct stat status;
    // A plain file or folder named bus does not count; no connection is tried.
    return stat((std::string(runtimeFolder) + "/bus").c_str(), &status) == 0 && S_ISSOCK(status.st_mode);
}
