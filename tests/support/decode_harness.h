// Runs one decoder on a source into a BMP in a temporary folder and keeps
// what a test looks at: the result, the file written, the progress calls and
// the heap blocks the decoder left behind.
#pragma once

#include <cstddef>
#include <cstdint>
#include <ostream>

#include "decode/decoders.h"
#include "tests/support/progress_recorder.h"
#include "tests/support/source_builder.h"

// The file and information headers in front of the BMP's pixels.
constexpr std::size_t kBmpHeaders = 54;

struct DecodedBmp {
    ConvertResult result;
    Bytes file;  // the BMP written, empty when none
    ProgressRecorder recorder;
    long heapBlocksLeft;

    std::int32_t Field(std::size_t offset) const;
    std::int32_t Width() const { return Field(18); }
    std::int32_t Height() const { return Field(22); }
    std::int32_t SizeImage() const { return Field(34); }
    Bytes Pixels() const;
};

// The decoder reads a heap copy of exactly the source, so the sanitizer sees
// any read past it. `stopAtCall` is the progress call that asks to stop.
void DecodeToBmp(DecoderFunction decoder, const Bytes& source, DecodedBmp* d, long stopAtCall = -1);

// A source a decoder must refuse with `expected`, for tables of cases.
struct BadSource {
    const char* name;
    Bytes source;
    ConvertResult expected;
};
// Printed as its name: its raw bytes hold pointers, which differ from run to run.
inline void PrintTo(const BadSource& c, std::ostream* os) { *os << c.name; }
