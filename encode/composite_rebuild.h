// A composite source's unpacked data rebuilt from its record (decode/
// composite_layout.h) and the images of its cuts, for the writer.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "decode/composite_layout.h"

// The unpacked data that `record` describes, byte for byte: the part count
// and its three bytes, the index, every part header, block header and block
// pixels at its offset, and the gaps. `cuts` holds per index entry the
// bottom-up pixels of its part's image (part width × height × 4 bytes, as
// DrawCompositeCut makes them), or null; a block's pixels come from its
// `pixels` when given, else from the rectangle it covers in that image.
// False, with the reason in `error`, when something does not fit the
// unpacked size or a block has no source for its pixels.
bool RebuildCompositeData(const CompositeRecord& record, const std::vector<const std::uint8_t*>& cuts,
                          std::vector<std::uint8_t>* data, std::string* error);
