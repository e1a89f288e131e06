// Fuzz target: a paletted source (type 1) straight into its decoder and on to
// a BMP file, with the checks of the flat source types (flat_fuzz.h). The
// byte stream ends with its closing call, and every token yields a byte.
#include "decode/lz.h"
#include "tests/fuzz/flat_fuzz.h"
#include "tests/fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const FlatFuzzType kPaletted{"paletted.bmp", DecodePaletted, MaxByteLzOutput, 1, true};
    return FuzzFlatSource(kPaletted, data, size);
}
