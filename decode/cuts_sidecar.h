// The sidecar of a composite source's cuts (<name>.cuts.json): every field
// of the source as stored, beside one image per part, so that a writer can
// rebuild the source from the images and the sidecar with every byte of the
// unpacked data unchanged. docs/cuts-sidecar.md describes the format.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/bytes.h"
#include "decode/composite_layout.h"

// The version written in the sidecar's "format" field.
inline constexpr int kCutsSidecarFormat = 1;

// What the sidecar says beside the record: per index entry, the file name of
// its part's image (empty when none was written) and whether every alpha of
// that image is 0 (a PNG of it then shows them as 255).
struct CutImage {
    std::string file;
    bool alphaAllZero = false;
};

struct CutsSidecar {
    std::string source;            // the source's file name
    std::vector<CutImage> images;  // per index entry, aliases included
    std::vector<std::string> warnings;
};

// The sidecar's text: JSON, one region, part or block per line, ending in a
// line break. `data` is the unpacked stream the record was read from; the
// pixels of blocks that their part's image does not show whole are written
// out from it.
std::string CutsSidecarJson(const CompositeRecord& record, ByteView data, const CutsSidecar& sidecar);

// Reads a sidecar back into the record it was written from (every field but
// the stacked picture's size, which is not stored) and the names beside it.
// Block offsets are where the blocks lie behind their part header. False,
// with a one-line reason in `error`, for text that is not JSON, a format
// other than 1, or a field that is missing, of the wrong kind or out of its
// range.
bool ReadCutsSidecar(const std::string& text, CompositeRecord* record, CutsSidecar* sidecar, std::string* error);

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

// Bytes as lowercase hex. The Trimmed form leaves out trailing zero bytes,
// for fields of a fixed length (the reader pads them with zeros again).
std::string HexBytes(const std::uint8_t* bytes, std::size_t count);
std::string HexBytesTrimmed(const std::uint8_t* bytes, std::size_t count);
