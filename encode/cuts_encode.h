// A composite source (type 2) rebuilt from its cut sidecar and cut images
// (docs/cuts-sidecar.md): every region, origin, alias, empty entry and
// uninterpreted field as the sidecar records it, each part's blocks filled
// from its cut image.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "decode/cuts_sidecar.h"
#include "encode/encode.h"
#include "encode/picture.h"

// `cuts` holds per index entry the picture read from the entry's image
// (sidecar.images[i].file), or an empty picture (0 × 0) when it has none.
// Each picture must have its part's width and height: a cut of another size
// takes its new size from the sidecar, edited in its part's width and height
// and in its region's rectangle. Whatever the edited sidecar says that the
// original did not (a rectangle unlike its part's size, a region reaching
// outside the canvas) is refused with the region named; what the original
// has odd is read from `original` (the source --like found), or, when it is
// empty or no composite, taken from the warnings the sidecar records.
// A cut recorded with every alpha 0, whose image shows every alpha as 255
// (a PNG of it is written so), gets its alphas 0 again. The unpacked data
// are rebuilt, packed, and the new source is decoded again: every cut must
// come back pixel for pixel, colour under alpha 0 included. Where an edit
// reaches past the part's blocks, blocks are added for it
// (encode/added_blocks.h); a part whose blocks reach past a cut made
// smaller, and every part with `options.retile`, is tiled anew
// (encode/retile.h). `choice`, when given, tells how many blocks were added
// or what the tiling gave. Refusals name the image or region and the reason.
ConvertResult EncodeCuts(const CompositeRecord& record, const CutsSidecar& sidecar, std::vector<Picture> cuts,
                         const EncodeOptions& options, Bytes* source, EncodeFailure* failure,
                         EncodeChoice* choice = nullptr, ByteView original = {});

// Reads a sidecar's text into the record and names it describes; Corrupt,
// "the sidecar cannot be used: ...", when it cannot be used.
ConvertResult ReadSidecarText(std::string_view text, CompositeRecord* record, CutsSidecar* sidecar,
                              EncodeFailure* failure);

// Reads the cut image the sidecar names `name` (UTF-8) into `picture`, or
// refuses with a reason that names the image. `file` receives the image
// file's bytes, which stay until the next call.
using CutImageReader =
    std::function<ConvertResult(const std::string& name, ByteView* file, Picture* picture, EncodeFailure* failure)>;

// A composite source from a sidecar and the images it names, each read
// through `read` for an index entry that names one and has a part of its
// own (an alias or an empty entry shows no image of its own): EncodeCuts of
// them. Each image is judged against the sidecar's record of it
// (decode/cut_set.h) first: images that another run wrote, whose set is not
// the sidecar's, are refused, every one named (encoded, they would give a
// source that is neither run's); `edited`, when given, receives the names
// of the images that differ from those the sidecar records.
ConvertResult EncodeCutSet(const CompositeRecord& record, const CutsSidecar& sidecar, const CutImageReader& read,
                           const EncodeOptions& options, Bytes* source, EncodeFailure* failure,
                           EncodeChoice* choice = nullptr, ByteView original = {},
                           std::vector<std::string>* edited = nullptr);

// "a", "a and b", "a, b and c".
std::string ListText(const std::vector<std::string>& names);
