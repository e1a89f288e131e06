// A composite source's parts as pictures of their own (cuts), and cuts drawn
// onto the canvas at their regions. All pictures are bottom-up rows of
// blue, green, red, alpha, as the decoded image holds them.
#pragma once

#include <cstdint>

#include "core/bytes.h"
#include "decode/composite_layout.h"

// Copies the blocks of `part` (a used, non-alias entry of a record read from
// `data`) into `pixels`: part width × height pixels, zeroed by the caller so
// that what no block covers stays transparent black. Block x and y count
// from the part's top-left; a later block wins where blocks overlap, and
// what reaches outside the part is left out. Pixels are copied byte for byte.
void DrawCompositeCut(ByteView data, const PartRecord& part, std::uint8_t* pixels);

// Draws a cut of cutWidth × cutHeight pixels onto a canvas of
// canvasWidth × canvasHeight with its top-left at (x, y), which may lie
// anywhere: what falls outside the canvas is clipped. Each pixel is put
// "over" the canvas pixel with straight alpha; see DrawPixelOver.
void DrawCutOver(std::uint8_t* canvas, std::uint32_t canvasWidth, std::uint32_t canvasHeight, const std::uint8_t* cut,
                 std::uint32_t cutWidth, std::uint32_t cutHeight, std::int64_t x, std::int64_t y);

// Source pixel `top` over destination pixel `bottom` (4 bytes each, B, G, R,
// A, straight alpha), rounded to the nearest value:
//   alpha  = a + b (255 - a) / 255
//   colour = (c_top a 255 + c_bottom b (255 - a)) / (alpha 255)
// An opaque top, and any top over a wholly transparent bottom, is copied
// whole (colour under alpha 0 included); a wholly transparent top leaves the
// bottom as it is. So the first cut drawn on an empty canvas lands unchanged.
void DrawPixelOver(std::uint8_t* bottom, const std::uint8_t* top);
