// Composite sources (type 2) for tests, samples and benchmarks, made by our
// own encoder: parts of blocks laid out as an encoder writes them, with
// every offset kept so that tests can damage a chosen field.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "tests/support/source_builder.h"

// A block: its place (x in the picture, y from its part's top row), its size
// and width × height pixels of blue, green, red, alpha, top row first.
struct CompositeBlock {
    std::uint16_t x = 0;
    std::uint16_t y = 0;
    std::uint16_t width = 0;
    std::uint16_t height = 0;
    Bytes pixels;
};

// How a part's index entry reads. The two empty forms still write the part's
// bytes into the data (a decoy that shows when an empty entry is wrongly
// used): ZeroOffset keeps the size and has offset 0, ZeroSize points at the
// part with size 0.
enum class EntryKind { Used, ZeroOffset, ZeroSize };

struct CompositePart {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::vector<CompositeBlock> blocks;
    EntryKind entry = EntryKind::Used;
    // An alias: the index entry takes the offset and size of this earlier
    // entry, so that both show one part, and no bytes of its own are written
    // (the other fields are not used).
    int aliasOf = -1;
};

// A part of `width` x `height` made of `blocks`, its index entry read as `entry`.
CompositePart Part(std::uint32_t width, std::uint32_t height, std::vector<CompositeBlock> blocks,
                   EntryKind entry = EntryKind::Used);

// How the part and block header fields that no decoder reads are filled: a
// pattern, so that reading them by mistake shows, or as game files hold
// them (the part header's first field 1, everything else 0).
enum class UnreadFields { Pattern, AsInGames };

// The unpacked data and where everything in it lies.
struct CompositeLayout {
    Bytes data;
    std::vector<std::size_t> partOffsets;                // per index entry
    std::vector<std::vector<std::size_t>> blockOffsets;  // per index entry, per block
};

// Field offsets, for damaging a layout by hand.
inline constexpr std::size_t kPartHeaderBytes = 116;
inline constexpr std::size_t kBlockHeaderBytes = 92;
inline constexpr std::size_t kPartBlockCountField = 2;
inline constexpr std::size_t kPartWidthField = 28;
inline constexpr std::size_t kPartHeightField = 32;
inline constexpr std::size_t kBlockXField = 0;
inline constexpr std::size_t kBlockYField = 2;
inline constexpr std::size_t kBlockWidthField = 6;
inline constexpr std::size_t kBlockHeightField = 8;
inline std::size_t IndexEntryOffset(std::size_t entry) { return 4 + entry * 8; }

// The part count, the index and the parts in index order. The fields that are
// not read are filled with a pattern, not left 0.
CompositeLayout CompositeData(const std::vector<CompositePart>& parts, UnreadFields unread = UnreadFields::Pattern);

// A region-table entry: the rectangle x1, y1, x2, y2 (inclusive corners)
// and the origin x, y.
using CompositeRegionBox = std::array<std::int32_t, 6>;

struct CompositeOptions {
    std::uint16_t width = 0;  // common header sizes: the canvas, not read by the decoder
    std::uint16_t height = 0;
    std::uint32_t regionCount = 1;
    std::uint8_t regionFill = 0x5A;  // seed of the region entries' contents
    LzStyle style = LzStyle::Compressed;
    // When given, the region table holds these (and regionCount is their
    // number); otherwise regionCount entries filled from regionFill.
    std::vector<CompositeRegionBox> regions{};
    // The stream header's first field: 0, or as game files hold it, the
    // packed length of the stream with its 8-byte header.
    bool packedLength = false;
};

// A type-2 source holding `data` as its byte LZ stream behind the region
// table and the stream header.
Bytes CompositeSource(const Bytes& data, const CompositeOptions& options = {});

// One region per index entry, each rectangle the size of its part, laid out
// left to right in rows on a canvas `canvasWidth` wide (the origin at each
// rectangle's top-left); the canvas height that holds them goes to
// `canvasHeight` when it is not null.
std::vector<CompositeRegionBox> RegionsForParts(const std::vector<CompositePart>& parts, std::uint32_t canvasWidth,
                                                std::uint32_t* canvasHeight = nullptr);

// Where the stream header lies in a source of `regionCount` regions.
inline std::size_t CompositeStreamHeaderOffset(std::uint32_t regionCount) { return 9 + 24 * std::size_t{regionCount}; }

// The picture that `parts` decode to: parts stacked from the top in index
// order, later blocks over earlier ones, rows bottom-up as a BMP stores them.
struct CompositePicture {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    Bytes pixels;
};
CompositePicture CompositeImage(const std::vector<CompositePart>& parts);

// The picture of one part on its own (a cut): part width × height, bottom-up,
// the blocks placed from the part's top-left in order, what lies outside the
// part left out, the rest 0.
CompositePicture CompositeCutImage(const CompositePart& part);

// Blocks to build parts from: one colour (blue, green, red, alpha as the
// bytes of `bgra` from the lowest), or a natural-looking picture with an
// alpha that fades towards the block's edges.
CompositeBlock SolidBlock(std::uint16_t x, std::uint16_t y, std::uint16_t width, std::uint16_t height,
                          std::uint32_t bgra);
CompositeBlock PictureBlock(std::uint16_t x, std::uint16_t y, std::uint16_t width, std::uint16_t height,
                            std::uint32_t seed);
