// Placeholder until composite sources land.
#include "decode/decoders.h"

ConvertResult DecodeComposite(const std::uint8_t*, std::uint32_t, const char*, OutputMode, ProgressCallback,
                              CallbackContext*) {
    return Unsupported;
}
