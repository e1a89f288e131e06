// The one fuzz target body of the two flat source types (0 and 1): a source
// straight into its decoder and on to a BMP file. Besides "no fault" it
// checks a known result, everything given back, no file left by a refused
// source, a file of the right size for a good one, progress calls that each
// mark new output (with or without the closing call, as the stream form
// has it), heap memory within the bound of what the source can produce, and
// the same result and file whatever fresh heap blocks held.
#pragma once

#include <cstddef>
#include <cstdint>

#include "decode/decoders.h"

// What tells the two types apart.
struct FlatFuzzType {
    const char* outputName;                                      // the BMP's file name in the fuzz folder
    DecoderFunction decoder;                                     // DecodeFullColour or DecodePaletted
    std::uint64_t (*maxStreamOutput)(std::size_t streamLength);  // what a stream of that length can produce
    std::uint32_t leastTokenBytes;                               // the fewest bytes one token yields
    bool closingCall;                                            // the stream ends with a call at position == total
};

// The body of LLVMFuzzerTestOneInput for `type`.
int FuzzFlatSource(const FlatFuzzType& type, const std::uint8_t* data, std::size_t size);
