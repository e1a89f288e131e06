// The moment that dates output files: SOURCE_DATE_EPOCH when it is a count
// of seconds the time chunks can hold, the clock otherwise.
#include <gtest/gtest.h>

#include <cstdlib>

#include "core/output_time.h"

namespace {

#if defined(_WIN32)
// The runtime's own environment, which getenv reads.
int setenv(const char* name, const char* value, int) { return _putenv_s(name, value); }
int unsetenv(const char* name) { return _putenv_s(name, ""); }
#endif

struct EpochCase {
    const char* value;  // nullptr: unset
    OutputTimeSource source;
};

TEST(OutputTime, SourceDateEpochIsTakenOnlyWhenWellFormed) {
    const EpochCase cases[] = {
        {nullptr, OutputTimeSource::Clock},
        {"", OutputTimeSource::Clock},
        {"0", OutputTimeSource::Fixed},
        {"1700000000", OutputTimeSource::Fixed},
        {"253402300799", OutputTimeSource::Fixed},
        {"253402300800", OutputTimeSource::Malformed},
        {"99999999999999999999999", OutputTimeSource::Malformed},
        {"-5", OutputTimeSource::Malformed},
        {"+5", OutputTimeSource::Malformed},
        {" 5", OutputTimeSource::Malformed},
        {"5 ", OutputTimeSource::Malformed},
        {"0x10", OutputTimeSource::Malformed},
        {"1.5", OutputTimeSource::Malformed},
    };
    for (const EpochCase& epoch : cases) {
        EXPECT_EQ(OutputTimeSourceOf(epoch.value), epoch.source) << (epoch.value ? epoch.value : "unset");
    }
}

TEST(OutputTime, TakesTheFixedMomentElseTheClock) {
    const char* saved = std::getenv("SOURCE_DATE_EPOCH");
    std::string restore = saved != nullptr ? saved : "";
    setenv("SOURCE_DATE_EPOCH", "1000000000", 1);
    EXPECT_EQ(OutputTime(), 1000000000);
    setenv("SOURCE_DATE_EPOCH", "0", 1);
    EXPECT_EQ(OutputTime(), 0);
    // A malformed value dates by the clock, which is past 2020 here.
    setenv("SOURCE_DATE_EPOCH", "later", 1);
    EXPECT_GT(OutputTime(), 1577836800);
    unsetenv("SOURCE_DATE_EPOCH");
    EXPECT_GT(OutputTime(), 1577836800);
    if (saved != nullptr) setenv("SOURCE_DATE_EPOCH", restore.c_str(), 1);
}

}  // namespace
