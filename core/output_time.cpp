#include "core/output_time.h"

#include <cstdlib>

namespace {

// The value's seconds, or -1 when it is not a decimal count in range.
long long SecondsOf(const char* value) {
    if (value == nullptr || *value == '\0') return -1;
    long long seconds = 0;
    for (const char* p = value; *p != '\0'; ++p) {
        if (*p < '0' || *p > '9') return -1;
        seconds = seconds * 10 + (*p - '0');
        if (seconds > kLatestOutputTime) return -1;
    }
    return seconds;
}

}  // namespace

OutputTimeSource OutputTimeSourceOf(const char* value) {
    if (value == nullptr || *value == '\0') return OutputTimeSource::Clock;
    return SecondsOf(value) >= 0 ? OutputTimeSource::Fixed : OutputTimeSource::Malformed;
}

std::time_t OutputTime() {
    long long seconds = SecondsOf(std::getenv("SOURCE_DATE_EPOCH"));
    // A 32-bit time_t cannot hold every moment to 9999; such a value takes
    // the clock as a malformed one does.
    if (seconds >= 0 && static_cast<long long>(static_cast<std::time_t>(seconds)) == seconds) {
        return static_cast<std::time_t>(seconds);
    }
    return std::time(nullptr);
}
