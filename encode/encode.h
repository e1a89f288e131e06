// One picture into one source, checked: the type chosen or forced, or the
// original's layout kept (update mode), and the result decoded again in
// memory and compared with the picture before anyone may write it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/bytes.h"
#include "encode/lz_pack.h"
#include "encode/picture.h"

inline constexpr int kAutoType = -1;

struct EncodeOptions {
    int type = kAutoType;  // kAutoType, 0, 1 or 2
    bool lossy = false;    // type 0 may drop alpha
    LzParse parse = LzParse::Optimal;
    // Update mode, composites: every part tiled anew from its picture (tiles
    // on its 8-pixel grid covering exactly the pixels that are not
    // transparent black) in place of the original's blocks.
    bool retile = false;
};

// What an encode chose or gave up, for the line the tool prints.
struct EncodeChoice {
    int type = kAutoType;  // the type written
    // With -t auto: the types tried, each with its source's size in bytes.
    std::vector<std::pair<int, std::size_t>> tried;
    std::size_t alphaLost = 0;  // type 0 with `lossy`: pixels whose alpha was not 255
    // Update mode: the picture is the one the original shows, and the
    // source is the original itself, byte for byte.
    bool unchanged = false;
    // Update mode, composites: blocks added for pixels past the original's.
    std::size_t blocksAdded = 0;
    // Update mode, composites: parts tiled anew (--retile, or a cut made
    // smaller than its blocks), and the blocks before and after.
    bool retiled = false;
    std::size_t blocksBefore = 0;
    std::size_t blocksAfter = 0;
};

// The choice in words ("type 1, the smallest of type 0 (1200 bytes), type 1
// (900 bytes), type 2 (2000 bytes)"; "37 pixels lost their alpha"; "2
// blocks added for pixels past the original's blocks"; "retiled into 12
// blocks, the original 14"), or ""
// when there is nothing to say.
std::string ChoiceText(const EncodeChoice& choice);

// Whether a source of `type` holds the picture exactly. Type 0 keeps no
// alpha (allowed with `lossy`, which drops it); type 1 holds at most 256
// colours, and `lossy` does not change that: no colour is ever reduced.
ConvertResult CheckTypeHolds(std::uint8_t type, const Picture& picture, bool lossy, EncodeFailure* failure);

// A new source of the picture. With -t auto every type that holds the
// picture is written (type 0 when it is opaque, type 1 when it has at most
// 256 colours, type 2 always) and the smallest source is kept, the lower
// type on a tie; `choice`, when given, tells what was tried and kept.
ConvertResult EncodePicture(const Picture& picture, const EncodeOptions& options, Bytes* source, EncodeFailure* failure,
                            EncodeChoice* choice = nullptr);

// Update mode: a source like `original` (same type, header, canvas, region
// table, parts, blocks and every byte the decoders do not read) with the
// picture's pixels. The picture must have the size that the original
// decodes to. A picture that shows what the original shows gives the
// original's own bytes (`choice->unchanged`), never a copy packed again.
// An original whose every alpha is 0 and a picture of the same colours with
// every alpha 255 (a PNG of it is written so) count as the same picture: the
// zeros come back. `options.type` is ignored; `options.lossy` is as for
// EncodePicture.
ConvertResult UpdatePicture(ByteView original, const Picture& picture, const EncodeOptions& options, Bytes* source,
                            EncodeFailure* failure, EncodeChoice* choice = nullptr);

// True when two sources hold the same thing but for their streams' bytes:
// type, canvas, region table, unpacked size and unpacked data.
bool SameUnpackedSource(ByteView a, ByteView b);

// Decodes `source` in memory and compares it with the picture it was made
// from: every byte of every pixel, except alpha for type 0 (which decodes
// opaque). InternalError, with the first differing pixel, on a mismatch.
ConvertResult VerifySource(ByteView source, const Picture& picture, EncodeFailure* failure);
