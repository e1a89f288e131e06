// One picture into one source, checked: the type chosen or forced, or the
// original's layout kept (update mode), and the result decoded again in
// memory and compared with the picture before anyone may write it.
#pragma once

#include <cstdint>

#include "core/bytes.h"
#include "encode/lz_pack.h"
#include "encode/picture.h"

inline constexpr int kAutoType = -1;

struct EncodeOptions {
    int type = kAutoType;  // kAutoType, 0, 1 or 2
    bool lossy = false;    // type 0 may drop alpha
    LzParse parse = LzParse::Optimal;
};

// Whether a source of `type` holds the picture exactly. Type 0 keeps no
// alpha (allowed with `lossy`, which drops it); type 1 holds at most 256
// colours, and `lossy` does not change that: no colour is ever reduced.
ConvertResult CheckTypeHolds(std::uint8_t type, const Picture& picture, bool lossy, EncodeFailure* failure);

// A new source of the picture.
ConvertResult EncodePicture(const Picture& picture, const EncodeOptions& options, Bytes* source,
                            EncodeFailure* failure);

// Update mode: a source like `original` (same type, header, canvas, region
// table, parts, blocks and every byte the decoders do not read) with the
// picture's pixels. The picture must have the size that the original
// decodes to. With the original's own pixels, the unpacked data come out
// equal to the original's byte for byte. `options.type` is ignored;
// `options.lossy` is as for EncodePicture.
ConvertResult UpdatePicture(ByteView original, const Picture& picture, const EncodeOptions& options, Bytes* source,
                            EncodeFailure* failure);

// Decodes `source` in memory and compares it with the picture it was made
// from: every byte of every pixel, except alpha for type 0 (which decodes
// opaque). InternalError, with the first differing pixel, on a mismatch.
ConvertResult VerifySource(ByteView source, const Picture& picture, EncodeFailure* failure);
