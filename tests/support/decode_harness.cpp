/*
 * Keeps the decoder's output as plain bytes in memory, so that the accessors read the BMP without
 * going back to disk.
 */
#include "tests/support/decode_harness.h"

#include <algorithm>
#include <cstdlib>
#include <string>

#include "tests/support/platform_faults.h"
#include "tests/support/test_files.h"

std::int32_t DecodedBmp::Field(std::size_t offset) const {
    std::int32_t value = 0;
    // Little-endian, taken from the highest byte down: 02 01 00 00 gives 258. at() throws when the
    // file is too short.
    for (int k = 3; k >= 0; --k) value = (value << 8) | file.at(offset + k);
    return value;
}

Bytes DecodedBmp::Pixels() const { return Bytes(file.begin() + kBmpHeaders, file.end()); }

void DecodeToBmp(DecoderFunction decoder, const Bytes& source, DecodedBmp* d, long stopAtCall) {
    TempDir dir;
    std::string path = dir.File("out.bmp");
    d->recorder.stopAtCall = stopAtCall;
    // malloc(0) may return null, so an empty source gets one byte.
    auto* bytes = static_cast<std::uint8_t*>(std::malloc(source.size() + (source.empty() ? 1 : 0)));
    std::copy(source.begin(), source.end(), bytes);
    // Counted while the copy exists both times, so it cancels out.
    long before = PlatformLiveHeapBlocks();
    d->result = decoder(bytes, static_cast<std::uint32_t>(source.size()), path.c_str(), OutputBmp,
                        ProgressRecorder::Callback, d->recorder.Context(), nullptr);
    d->heapBlocksLeft = PlatformLiveHeapBlocks() - before;
    std::free(bytes);
    d->file = ReadBytes(path);
}
