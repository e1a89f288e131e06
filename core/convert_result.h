// The result code that every conversion operation returns, from the probe up
// to the output stage, and the one table that turns a code into words.
#pragma once

#include <cstdint>
#include <iosfwd>

enum class ConvertResult : std::uint32_t {
    Ok = 0,
    Done = 1,           // nothing produces it; kept so that the codes keep their numbers
    NoMemory = 2,       // a buffer or library structure could not be had
    ReadFailed = 3,     // the source could not be opened or read
    WriteFailed = 4,    // the output file could not be written
    Unsupported = 5,    // not a source type or size this tool handles
    Corrupt = 6,        // the source's data are damaged
    InternalError = 7,  // a missing argument, a failed whole-file read, a fault
    Cancelled = 8,      // the user stopped the run
};

inline constexpr std::uint32_t kConvertResultCount = 9;

// What each code says: `text` is the message the desktop tool shows (in the
// 8-bit code page: UTF-8 on POSIX, Shift-JIS on Windows), `name` the code's
// own name and `meaning` the same message in English, for the command line.
struct ResultMessage {
    const char* name;
    const char* text;
    const char* meaning;
};

// Indexed by ConvertResult.
extern const ResultMessage resultMessages[kConvertResultCount];

// The entry for any value: codes outside the table read as InternalError.
const ResultMessage& MessageFor(std::uint32_t result);
inline const ResultMessage& MessageFor(ConvertResult result) { return MessageFor(static_cast<std::uint32_t>(result)); }

// The code's name ("Corrupt"), as a test's failure message shows it.
std::ostream& operator<<(std::ostream& out, ConvertResult result);
