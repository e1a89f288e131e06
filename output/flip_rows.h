// The row flip: the decoders of flat sources unpack their picture top row
// first and turn it into the decoded image's bottom-up rows with it.
#pragma once

#include <cstdint>

#include "core/decoded_image.h"

// Reverses the order of `rows` rows of width × 4 bytes, with one scratch row
// from the process heap. False, with the buffer untouched, for a null buffer,
// zero rows or no scratch row.
bool FlipRows(std::uint8_t* pixels, std::uint32_t width, std::uint32_t rows);
