// The images `g00kit encode` reads, from their bytes in memory, into a
// Picture (top-down rows of blue, green, red, alpha).
//
//   PNG  through libpng: every colour type and bit depth, palettes and
//        transparency chunks expanded to 8-bit RGBA, interlacing undone.
//        Samples are taken as stored (no gamma or colour-profile change).
//        16-bit channels are accepted only when every sample is an 8-bit
//        value widened (v × 257, as 8-bit editors save them); any other
//        16-bit image is refused, since the format keeps 8 bits per
//        channel and nothing is reduced silently.
//   BMP  our own reader: uncompressed 24-bit (opaque) and 32-bit rows, bottom
//        row first (positive height) or top row first (negative height),
//        with the 40-byte info header or a later, longer one. In a 32-bit
//        image the fourth byte of each pixel is its alpha, as the BMP files
//        `g00kit convert` writes hold it; BI_BITFIELDS is taken when its
//        masks are those of that same layout (an alpha mask of 0 then
//        means opaque).
//
//        Of an animated PNG only the default image is read; the ancillary
//        chunks other than tRNS are checked and passed over.
//
// Anything else, and any damage (a header that lies, rows that end early,
// a PNG chunk that fails its check or that libpng warns of, a palette index
// past the palette, bytes after IEND, BMP rows that start inside the
// headers), is refused with the reason (libpng's words for what it finds);
// nothing is guessed. Sizes beyond what a source can describe
// (CheckPictureSize), and PNG pictures larger than their image data can
// inflate to, are refused before the pixels take memory; no chunk takes more
// memory than the file's size.
#pragma once

#include "core/bytes.h"
#include "encode/picture.h"

// By the file's first bytes: the PNG signature, or "BM".
ConvertResult ReadImage(ByteView file, Picture* picture, EncodeFailure* failure);

ConvertResult ReadPngImage(ByteView file, Picture* picture, EncodeFailure* failure);
ConvertResult ReadBmpImage(ByteView file, Picture* picture, EncodeFailure* failure);
