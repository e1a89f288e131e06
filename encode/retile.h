// A fresh tiling of composite parts (encode --retile, and a cut made
// smaller through its sidecar): a part's blocks are made anew from its
// picture as a new source's are, tiles on the part's 8-pixel grid joined
// into runs along each band, covering exactly the pixels that are not
// transparent black. The part header, every region, index entry, alias and
// gap stay as they were; only the blocks and where things lie change.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "decode/composite_layout.h"

// Replaces the blocks of the used entry `entry` of `record` (not an alias)
// by the tiling of its picture `pixels` (top-down rows of 4-byte pixels,
// the part's width × height). A new block with the place and size of an old
// one keeps that one's `field4` and tail; the others have 0 there. Block
// offsets are left for LayOutAnew. False, with the reason, when the part
// would need more blocks than its 16-bit count holds.
bool RetilePart(CompositeRecord* record, std::size_t entry, const std::uint8_t* pixels, std::string* error);

// Places the unpacked data of `record` anew after some parts' blocks
// changed: behind the index, every part in its stored order, each followed
// by the gaps that followed it (gaps before the first part come first), with
// no space between them. Offsets follow; the size of each entry in
// `changed` (and of its aliases) becomes its part's new length, other sizes
// stay as stored; the unpacked size is the new end. False, with the reason,
// when the data would pass 4 GiB.
bool LayOutAnew(CompositeRecord* record, const std::vector<bool>& changed, std::string* error);

// The blocks of the used entries that are not aliases.
std::size_t BlockTotal(const CompositeRecord& record);
