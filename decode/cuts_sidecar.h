// The sidecar of a composite source's cuts (<name>.cuts.json): every field
// of the source as stored, beside one image per part, so that a writer can
// rebuild the source from the images and the sidecar with every byte of the
// unpacked data unchanged. docs/cuts-sidecar.md describes the format.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/bytes.h"
#include "decode/composite_layout.h"
#include "decode/plain_file_name.h"

// The version written in the sidecar's "format" field.
inline constexpr int kCutsSidecarFormat = 1;

// What the sidecar says beside the record: per index entry, the file name of
// its part's image (empty when none was written), whether every alpha of
// that image is 0 (a PNG of it then shows them as 255), and the image file
// as it was written: its size in bytes and its CRC-32 (zlib's), so that a
// reader tells an image of this set, unchanged, from one that was edited or
// written by another run. Sidecars written before these fields existed lack
// them (`recorded` false).
struct CutImage {
    std::string file;
    bool alphaAllZero = false;
    bool recorded = false;
    std::uint64_t size = 0;
    std::uint32_t crc = 0;
};

// A set's identity as the sidecar's "set" gives it: 16 lowercase hex digits
// (decode/cut_set.h).
inline constexpr std::size_t kCutSetTextLength = 16;

struct CutsSidecar {
    std::string source;            // the source's file name
    std::string set;               // the set's identity (decode/cut_set.h); empty in older sidecars
    std::vector<CutImage> images;  // per index entry, aliases included
    std::vector<std::string> warnings;
};

// The sidecar's text: JSON, one region, part or block per line, ending in a
// line break. `data` is the unpacked stream the record was read from; the
// pixels of blocks that their part's image does not show whole are written
// out from it.
std::string CutsSidecarJson(const CompositeRecord& record, ByteView data, const CutsSidecar& sidecar);

// The largest sidecar read: a real one takes well under a megabyte per
// thousand blocks, and the pixels it carries are those of blocks that their
// image does not show whole.
inline constexpr std::size_t kMaxCutsSidecarBytes = std::size_t{64} << 20;

// The memory the reader's JSON tree may take for a sidecar of `textBytes`
// bytes: 32 times the text (the sidecars convert writes take up to 20),
// never more than kMaxCutsSidecarTreeBytes (some 100,000 blocks' lines;
// the pixels' hex costs about its own size), and a megabyte.
inline constexpr std::size_t kMaxCutsSidecarTreeBytes = std::size_t{256} << 20;
std::size_t CutsSidecarTreeBudget(std::size_t textBytes);

// U+FFFD in UTF-8: what the writer puts for each byte of a name that is not
// text. A name holding it is not checked by the reader; it cannot be used as
// it is, and the images are found by the sidecar's own name instead
// (docs/cuts-sidecar.md).
inline constexpr char kReplacementCharacter[] = "\xEF\xBF\xBD";

// Reads a sidecar back into the record it was written from (every field but
// the stacked picture's size, which is not stored) and the names beside it.
// Block offsets are where the blocks lie behind their part header. False,
// with a one-line reason in `error`, for a text larger than
// kMaxCutsSidecarBytes or that is not JSON, a format other than 1, a field
// that is missing, of the wrong kind or out of its range, or an image name
// that is not a plain file name (FileNameFault).
bool ReadCutsSidecar(std::string_view text, CompositeRecord* record, CutsSidecar* sidecar, std::string* error);

// Bytes as lowercase hex. The Trimmed form leaves out trailing zero bytes,
// for fields of a fixed length (the reader pads them with zeros again).
std::string HexBytes(const std::uint8_t* bytes, std::size_t count);
std::string HexBytesTrimmed(const std::uint8_t* bytes, std::size_t count);
