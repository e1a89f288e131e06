// A cut set as one unit: the images and the sidecar that `convert --cuts`
// writes for one source carry one identity, so that a set mixed from two
// runs (two sources, or two versions of one, written into one folder) is
// told apart from a set whose cuts were edited.
//
// The identity is a 64-bit hash of the source's bytes, shown as 16 hex
// digits: one source gives the same set on every run (the output stays
// reproducible), another source, or another version of it, another one.
// The pictures of a set depend on the source's bytes only; the image format
// and the PNG profile change the files' bytes, never their pixels. The
// sidecar records it ("set") with each image's size and CRC-32 as written;
// each PNG image carries it in a tEXt chunk (kCutSetKeyword), which editors
// may keep or drop. A BMP file has no place for it.
#pragma once

#include <cstddef>
#include <string>

#include "core/bytes.h"
#include "decode/cuts_sidecar.h"

inline constexpr char kCutSetKeyword[] = "g00kit set";

// The identity of the set that `source` (the whole source file) gives.
std::string CutSetIdentity(ByteView source);

enum class CutImageState {
    AsWritten,     // the size and CRC-32 the sidecar records
    Edited,        // changed, with no identity or the set's own
    OfAnotherSet,  // a PNG whose identity is not the sidecar's
};

// What the image file `file` (its bytes) is to the set of `sidecar`, as
// `image` records it.
CutImageState JudgeCutImage(const CutsSidecar& sidecar, const CutImage& image, ByteView file);
