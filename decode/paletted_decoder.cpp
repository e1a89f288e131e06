// Placeholder until paletted sources land.
#include "decode/decoders.h"

ConvertResult DecodePaletted(const std::uint8_t*, std::uint32_t, const char*, OutputMode, ProgressCallback,
                             CallbackContext*) {
    return Unsupported;
}
