// Fuzz target: a full-colour source (type 0) straight into its decoder and on
// to a BMP file, with the checks of the flat source types (flat_fuzz.h). The
// pixel stream makes no closing call, and every token yields a pixel.
#include "decode/lz.h"
#include "tests/fuzz/flat_fuzz.h"
#include "tests/fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const FlatFuzzType kFullColour{"full_colour.bmp", DecodeFullColour, MaxPixelLzOutput, 4, false};
    return FuzzFlatSource(kFullColour, data, size);
}
