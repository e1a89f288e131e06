#include "platform/gtk/display_check.h"

bool DisplayNamed(const char* x11Display, const char* waylandDisplay) {
    return (x11Display != nullptr && x11Display[0] != '\0') || (waylandDisplay != nullptr && waylandDisplay[0] != '\0');
}
