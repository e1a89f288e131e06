// The moment that dates an output file (the PNG time chunks). Normally the
// clock; when the environment variable SOURCE_DATE_EPOCH holds a count of
// seconds since 1970-01-01 00:00:00 UTC, that moment instead, so that two
// runs over the same sources give identical files (the reproducible-builds
// convention). Every writer that dates its output takes the moment here.
#pragma once

#include <ctime>

// The latest moment the time chunks can hold: 9999-12-31 23:59:59 UTC.
inline constexpr long long kLatestOutputTime = 253402300799LL;

enum class OutputTimeSource { Clock, Fixed, Malformed };

// Which source OutputTime takes, from SOURCE_DATE_EPOCH: unset or empty is
// the clock; a decimal count from 0 to kLatestOutputTime is fixed; anything
// else is malformed, and OutputTime then takes the clock (a front end that
// can say so refuses to run instead).
OutputTimeSource OutputTimeSourceOf(const char* value);

// SOURCE_DATE_EPOCH's moment when it is well formed, else the clock.
std::time_t OutputTime();
