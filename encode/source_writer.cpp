/*
 * Turns a picture into a complete source of type 0, 1 or 2. Each Write function first checks the
 * picture's size, which makes the later 16-bit casts lossless, then builds the unpacked data and
 * hands them to PackFlatSource or PackCompositeSource for compression and headers. For type 2,
 * TilePart chooses the rectangles to store and AppendTiledPart writes them through AppendBlock.
 * The Put functions overwrite bytes that must already exist, while the Append functions grow the
 * buffer first.
 */
#include "encode/source_writer.h"

#include <algorithm>
#include <cstring>

#include "core/size_math.h"

namespace {

constexpr std::size_t kTile = 8;
constexpr std::size_t kMaxBlocks = 0xFFFF;

// The 32-bit values at bytes 4 to 27 of every part header seen in real
// sources. Their meaning is not known; no decoder reads them.
constexpr std::uint32_t kPartHeaderWords[6] = {0, 0, 416, 480, 0, 0};

// Copies through memcpy because the pixel bytes need not be aligned. The number depends on the
// machine's byte order, which does no harm where values are only told apart.
std::uint32_t PixelAt(const std::uint8_t* p) {
    std::uint32_t value;
    std::memcpy(&value, p, 4);
    return value;
}

// An open-addressing set of 32-bit values, enough for 257 of them.
class ColourSet {
public:
    // The slot of `colour`, inserted when new; `added` says which.
    std::size_t Insert(std::uint32_t colour, bool* added) {
        // The product wraps at 32 bits and its top 10 bits pick the slot: colour 1 gives
        // 2654435761 >> 22 = 632. A taken slot sends the search to the next one, from 1023 back to
        // 0. The search needs a match or a free slot to end, so callers must stop adding before a
        // full set meets a new colour.
        std::size_t slot = (colour * 2654435761u) >> (32 - kBits);
        while (used_[slot] && values_[slot] != colour) slot = (slot + 1) & (kSlots - 1);
        *added = !used_[slot];
        used_[slot] = true;
        values_[slot] = colour;
        return slot;
    }
    std::uint16_t& Index(std::size_t slot) { return index_[slot]; }

private:
    static constexpr unsigned kBits = 10;
    // The count must be a power of two for the mask in Insert to wrap. With 257 colours the table
    // is about a quarter full, which keeps searches short.
    static constexpr std::size_t kSlots = std::size_t{1} << kBits;
    bool used_[kSlots] = {};
    std::uint32_t values_[kSlots] = {};
    std::uint16_t index_[kSlots] = {};
};

// A stretch of neighbouring tiles in one band, measured in pixels, not tiles.
struct Run {
    std::uint32_t x;
    std::uint32_t width;
};

// Stops at the first nonzero byte. The rectangle must already be clipped to the picture, as
// nothing here checks its bounds.
bool TileHasData(const std::uint8_t* pixels, std::size_t stride, std::uint32_t x, std::uint32_t y, std::uint32_t width,
                 std::uint32_t height) {
    for (std::uint32_t row = y; row < y + height; ++row) {
        const std::uint8_t* p = pixels + row * stride + std::size_t{x} * 4;
        for (std::size_t i = 0; i < std::size_t{width} * 4; ++i) {
            if (p[i] != 0) return true;
        }
    }
    return false;
}

}  // namespace

// Place and size are cut to 16 bits, so callers must keep them within 65535. `pixels` must not
// point into `data`, which may move as it grows. A 16 × 8 block appends 92 + 512 = 604 bytes.
void AppendBlock(const std::uint8_t* pixels, std::size_t stride, std::uint32_t x, std::uint32_t y, std::uint32_t width,
                 std::uint32_t height, Bytes* data) {
    std::size_t at = data->size();
    data->resize(at + kCompositeBlockHeaderSize, 0);
    PutU16(data, at + 0, static_cast<std::uint16_t>(x));
    PutU16(data, at + 2, static_cast<std::uint16_t>(y));
    PutU16(data, at + 6, static_cast<std::uint16_t>(width));
    PutU16(data, at + 8, static_cast<std::uint16_t>(height));
    for (std::uint32_t row = y; row < y + height; ++row) {
        const std::uint8_t* p = pixels + row * stride + std::size_t{x} * 4;
        data->insert(data->end(), p, p + std::size_t{width} * 4);
    }
}

// The zero test comes first, which also lets WriteCompositeSource subtract 1 from each side
// without wrapping.
ConvertResult CheckPictureSize(std::uint64_t width, std::uint64_t height, EncodeFailure* failure) {
    std::string size = std::to_string(width) + " x " + std::to_string(height);
    if (width == 0 || height == 0)
        return Refuse(failure, ConvertResult::Unsupported, "the picture has no pixels (" + size + ")");
    if (width > 0xFFFF || height > 0xFFFF) {
        return Refuse(failure, ConvertResult::Unsupported, "a side of " + size + " exceeds the format's 65535 pixels");
    }
    if (!PixelCountFits(width, height)) {
        return Refuse(failure, ConvertResult::Unsupported, "a picture of " + size + " has 2^26 pixels or more");
    }
    return ConvertResult::Ok;
}

Bytes FlippedRows(const std::uint8_t* pixels, std::uint32_t width, std::uint32_t height) {
    std::size_t rowBytes = std::size_t{width} * 4;
    Bytes flipped(rowBytes * height);
    // An empty picture may have no buffer at all, so it returns before any pointer is used.
    if (flipped.empty()) return flipped;
    for (std::uint32_t row = 0; row < height; ++row) {
        // With height 3, row 0 lands in row 2, row 1 stays and row 2 lands in row 0.
        std::memcpy(flipped.data() + (std::size_t{height} - 1 - row) * rowBytes, pixels + row * rowBytes, rowBytes);
    }
    return flipped;
}

void PutU16(Bytes* bytes, std::size_t offset, std::uint16_t value) {
    (*bytes)[offset] = static_cast<std::uint8_t>(value);
    (*bytes)[offset + 1] = static_cast<std::uint8_t>(value >> 8);
}

void PutU32(Bytes* bytes, std::size_t offset, std::uint32_t value) {
    for (unsigned i = 0; i < 4; ++i) (*bytes)[offset + i] = static_cast<std::uint8_t>(value >> (8 * i));
}

void AppendU16(Bytes* bytes, std::uint16_t value) {
    bytes->resize(bytes->size() + 2);
    PutU16(bytes, bytes->size() - 2, value);
}

void AppendU32(Bytes* bytes, std::uint32_t value) {
    bytes->resize(bytes->size() + 4);
    PutU32(bytes, bytes->size() - 4, value);
}

bool AllOpaque(const Picture& picture) {
    // Alpha is the fourth byte of each pixel, hence the start at 3. A picture without pixels
    // counts as opaque.
    for (std::size_t i = 3; i < picture.pixels.size(); i += 4) {
        if (picture.pixels[i] != 0xFF) return false;
    }
    return true;
}

// Returns at most limit + 1, which means "more than the limit". The limit must stay below 1024,
// the slots of the set, or the search for a free slot could run forever.
std::size_t CountColours(const Picture& picture, std::size_t limit) {
    ColourSet set;
    std::size_t count = 0;
    for (std::size_t i = 0; i + 4 <= picture.pixels.size() && count <= limit; i += 4) {
        bool added = false;
        set.Insert(PixelAt(picture.pixels.data() + i), &added);
        if (added) ++count;
    }
    return count;
}

std::size_t TranslucentPixels(const Picture& picture) {
    std::size_t count = 0;
    for (std::size_t i = 3; i < picture.pixels.size(); i += 4) count += picture.pixels[i] != 0xFF ? 1 : 0;
    return count;
}

// Sorts a copy of all pixels so that equal ones meet, because ColourSet has too few slots for an
// unlimited count. This costs 4 more bytes per pixel.
std::size_t AllColours(const Picture& picture) {
    std::vector<std::uint32_t> colours(picture.pixels.size() / 4);
    for (std::size_t i = 0; i < colours.size(); ++i) colours[i] = PixelAt(picture.pixels.data() + i * 4);
    std::sort(colours.begin(), colours.end());
    return static_cast<std::size_t>(std::unique(colours.begin(), colours.end()) - colours.begin());
}

Bytes PackFlatSource(std::uint8_t type, std::uint16_t width, std::uint16_t height, const Bytes& unpacked,
                     LzParse parse) {
    return PackFlatSource(type, width, height, unpacked, static_cast<std::uint32_t>(unpacked.size()), parse);
}

Bytes PackFlatSource(std::uint8_t type, std::uint16_t width, std::uint16_t height, const Bytes& unpacked,
                     std::uint32_t unpackedSize, LzParse parse) {
    // Pixels past the unpacked size (a stored size the last token passed)
    // must come from that one last token again.
    Bytes stream = type == 0
                       ? PackPixelLz(unpacked.data(), unpacked.size() / 4, parse, (std::size_t{unpackedSize} + 3) / 4)
                       : PackByteLz(unpacked.data(), unpacked.size(), parse);
    Bytes source;
    // 13 is the type byte, two 16-bit sides and two 32-bit stream fields.
    source.reserve(13 + stream.size());
    source.push_back(type);
    AppendU16(&source, width);
    AppendU16(&source, height);
    // The 8 covers this field and the next: a stream of 100 bytes stores 108.
    AppendU32(&source, static_cast<std::uint32_t>(stream.size() + 8));
    AppendU32(&source, unpackedSize);
    source.insert(source.end(), stream.begin(), stream.end());
    return source;
}

Bytes PackCompositeSource(std::uint16_t width, std::uint16_t height, const Bytes& regionTable, const Bytes& unpacked,
                          LzParse parse) {
    Bytes stream = PackByteLz(unpacked.data(), unpacked.size(), parse);
    Bytes source;
    source.reserve(17 + regionTable.size() + stream.size());
    source.push_back(2);
    AppendU16(&source, width);
    AppendU16(&source, height);
    // The count comes from the table's length, so the table must hold whole 24-byte entries.
    AppendU32(&source, static_cast<std::uint32_t>(regionTable.size() / 24));
    source.insert(source.end(), regionTable.begin(), regionTable.end());
    AppendU32(&source, static_cast<std::uint32_t>(stream.size() + 8));
    AppendU32(&source, static_cast<std::uint32_t>(unpacked.size()));
    source.insert(source.end(), stream.begin(), stream.end());
    return source;
}

ConvertResult WriteFullColourSource(const Picture& picture, LzParse parse, Bytes* source, EncodeFailure* failure) {
    ConvertResult size = CheckPictureSize(picture.width, picture.height, failure);
    if (size != ConvertResult::Ok) return size;
    // The pixel stream takes 4-byte pixels and ignores the fourth byte.
    *source = PackFlatSource(0, static_cast<std::uint16_t>(picture.width), static_cast<std::uint16_t>(picture.height),
                             picture.pixels, parse);
    return ConvertResult::Ok;
}

// Builds palette and indexes in one pass: a new colour takes the next number, a repeated one finds
// its number in the set.
ConvertResult WritePalettedSource(const Picture& picture, LzParse parse, Bytes* source, EncodeFailure* failure) {
    ConvertResult size = CheckPictureSize(picture.width, picture.height, failure);
    if (size != ConvertResult::Ok) return size;
    std::size_t pixelCount = std::size_t{picture.width} * picture.height;
    ColourSet set;
    Bytes palette;
    Bytes indexes(pixelCount);
    std::uint16_t colours = 0;
    for (std::size_t i = 0; i < pixelCount; ++i) {
        const std::uint8_t* p = picture.pixels.data() + i * 4;
        bool added = false;
        std::size_t slot = set.Insert(PixelAt(p), &added);
        if (added) {
            // Tested before the colour gets a number, so the 257th distinct colour is refused and
            // the numbers stay within 0 to 255, one byte each. `source` is untouched by then.
            if (colours == 256) {
                return Refuse(failure, ConvertResult::Unsupported,
                              "type 1 holds at most 256 colours; the picture has more");
            }
            set.Index(slot) = colours++;
            palette.insert(palette.end(), p, p + 4);
        }
        indexes[i] = static_cast<std::uint8_t>(set.Index(slot));
    }
    Bytes unpacked;
    unpacked.reserve(2 + palette.size() + indexes.size());
    // Ten pixels in three colours give 2 + 12 + 10 = 24 bytes.
    AppendU16(&unpacked, colours);
    unpacked.insert(unpacked.end(), palette.begin(), palette.end());
    unpacked.insert(unpacked.end(), indexes.begin(), indexes.end());
    *source = PackFlatSource(1, static_cast<std::uint16_t>(picture.width), static_cast<std::uint16_t>(picture.height),
                             unpacked, parse);
    return ConvertResult::Ok;
}

bool TilePart(const std::uint8_t* pixels, std::uint32_t width, std::uint32_t height, std::size_t stride,
              std::vector<TileBlock>* blocks) {
    blocks->clear();
    // Per band, the runs of tiles that hold any nonzero byte.
    std::vector<std::vector<Run>> bands;
    std::size_t blockCount = 0;
    for (std::uint32_t y = 0; y < height; y += kTile) {
        // The last band and column may be narrower than a tile: height 20 gives bands of 8, 8 and
        // 4 rows.
        std::uint32_t rows = std::min<std::uint32_t>(kTile, height - y);
        std::vector<Run> runs;
        for (std::uint32_t x = 0; x < width; x += kTile) {
            std::uint32_t columns = std::min<std::uint32_t>(kTile, width - x);
            if (!TileHasData(pixels, stride, x, y, columns, rows)) continue;
            // A tile joins the last run only if it starts where that run ends. With data
            // throughout a width of 20, the run grows from 8 to 16 to 20; an empty tile between
            // would start a new run.
            if (!runs.empty() && runs.back().x + runs.back().width == x) {
                runs.back().width += columns;
            } else {
                runs.push_back(Run{x, columns});
            }
        }
        blockCount += runs.size();
        // Bands without runs are kept too, because the band's index gives its y below.
        bands.push_back(std::move(runs));
    }
    // Too many runs for the 16-bit block count: one block per band from its
    // first to its last tile with data (at most 8,192 bands), empty tiles
    // between them stored as they are.
    if (blockCount > kMaxBlocks) {
        blockCount = 0;
        for (std::vector<Run>& runs : bands) {
            if (runs.empty()) continue;
            // Runs at x = 0 and x = 24, each 8 wide, become one block at 0 with width 24 + 8 - 0 =
            // 32.
            Run whole{runs.front().x, runs.back().x + runs.back().width - runs.front().x};
            runs.assign(1, whole);
            ++blockCount;
        }
    }
    // Takes more than 65535 bands with data, so a height above 524,280 rows. CheckPictureSize
    // rules that out for the writers here, but RetilePart may pass such a part.
    if (blockCount > kMaxBlocks) return false;
    for (std::size_t band = 0; band < bands.size(); ++band) {
        auto y = static_cast<std::uint32_t>(band * kTile);
        std::uint32_t rows = std::min<std::uint32_t>(kTile, height - y);
        for (const Run& run : bands[band]) blocks->push_back(TileBlock{run.x, y, run.width, rows});
    }
    return true;
}

bool AppendTiledPart(const std::uint8_t* pixels, std::uint32_t width, std::uint32_t height, std::size_t stride,
                     Bytes* data) {
    std::vector<TileBlock> blocks;
    // Tiling comes before the buffer grows, which is why a failure appends nothing.
    if (!TilePart(pixels, width, height, stride, &blocks)) return false;
    std::size_t at = data->size();
    data->resize(at + kCompositePartHeaderSize, 0);
    PutU16(data, at + 0, 1);
    // Known before any block is written, so the header needs no later correction.
    PutU16(data, at + 2, static_cast<std::uint16_t>(blocks.size()));
    for (std::size_t i = 0; i < 6; ++i) PutU32(data, at + 4 + 4 * i, kPartHeaderWords[i]);
    PutU32(data, at + 28, width);
    PutU32(data, at + 32, height);
    for (const TileBlock& block : blocks) {
        AppendBlock(pixels, stride, block.x, block.y, block.width, block.height, data);
    }
    return true;
}

ConvertResult WriteCompositeSource(const Picture& picture, LzParse parse, Bytes* source, EncodeFailure* failure) {
    ConvertResult size = CheckPictureSize(picture.width, picture.height, failure);
    if (size != ConvertResult::Ok) return size;
    // One part, its index entry right behind the part count.
    Bytes unpacked(4 + 8, 0);
    // Sets the low byte of the 32-bit part count, making it 1.
    unpacked[0] = 1;
    if (!AppendTiledPart(picture.pixels.data(), picture.width, picture.height, std::size_t{picture.width} * 4,
                         &unpacked)) {
        return Refuse(failure, ConvertResult::Unsupported, "the picture needs more blocks than a part can hold");
    }
    // The part starts at byte 12, right behind the count and its index entry. Its size is known
    // only once the part is appended: an opaque 8 × 8 picture gives 116 + 92 + 256 = 464, a wholly
    // zero one just the 116-byte header.
    PutU32(&unpacked, 4, 12);
    PutU32(&unpacked, 8, static_cast<std::uint32_t>(unpacked.size() - 12));

    Bytes regions;
    // The far corner is inclusive: a picture 640 wide stores 639.
    for (std::uint32_t value : {0u, 0u, picture.width - 1, picture.height - 1, 0u, 0u}) AppendU32(&regions, value);
    *source = PackCompositeSource(static_cast<std::uint16_t>(picture.width), static_cast<std::uint16_t>(picture.height),
                                  regions, unpacked, parse);
    return ConvertResult::Ok;
}
