/*
 * Encodes a picture as a source, either from scratch in a chosen or the smallest type, or by
 * changing as little as possible of an original source. Updating first decodes the original,
 * returns its bytes when no pixel differs, and otherwise patches its unpacked data by type before
 * packing it again. A flat source may change its size, while a composite is sent to the cut
 * sidecar for that. Newly packed sources end in VerifySource, which decodes them and compares them
 * with the picture, so an encoding mistake shows up as an InternalError. The outputs may already
 * be filled when a refusal is returned, so callers must go by the result.
 */
#include "encode/encode.h"

#include <algorithm>
#include <cstring>
#include <unordered_map>

#include "decode/composite_layout.h"
#include "encode/added_blocks.h"
#include "encode/composite_rebuild.h"
#include "encode/retile.h"
#include "encode/source_reader.h"
#include "encode/source_writer.h"

namespace {

std::string SizeText(std::uint32_t width, std::uint32_t height) {
    return std::to_string(width) + " x " + std::to_string(height);
}

// Copies the four bytes instead of casting the pointer, so the address need not be aligned. The
// number depends on the host's byte order, which does no harm because it is only compared for
// equality or with 0.
std::uint32_t PixelAt(const std::uint8_t* p) {
    std::uint32_t value;
    std::memcpy(&value, p, 4);
    return value;
}

// Type 0: the original's unpacked pixels (beyond the picture too, when the
// stored size is larger) with the picture's colour over the picture's part.
Bytes UpdatedFullColour(const SourceContents& original, const Picture& picture) {
    Bytes unpacked = original.unpacked;
    // Either side may be the longer one. With 80 stored bytes and a picture of 64, the last 16
    // stored bytes stay as they are; with a short stream the picture's surplus is not stored.
    std::size_t bytes = std::min(unpacked.size(), picture.pixels.size());
    for (std::size_t i = 0; i < bytes; i += 4) {
        std::memcpy(&unpacked[i], &picture.pixels[i], 3);
        unpacked[i + 3] = 0xFF;
    }
    return unpacked;
}

// Type 1: the original's palette and index bytes wherever a pixel keeps the
// colour its index gave; a changed pixel takes the first palette entry of its
// colour, or a new entry behind the last. When 256 entries cannot hold them
// all, the palette is made anew. Bytes behind the indexes stay as they were.
ConvertResult UpdatedPaletted(const SourceContents& original, const Picture& picture, Bytes* unpacked,
                              EncodeFailure* failure) {
    const Bytes& data = original.unpacked;
    std::size_t pixelCount = std::size_t{picture.width} * picture.height;
    // The data are a 16-bit entry count, low byte first, four bytes per entry, one index byte per
    // pixel, and whatever follows. With 3 entries the indexes start at 2 + 3 × 4 = 14. The picture
    // must have as many pixels as there are indexes, since its size tells where the trailing bytes
    // begin.
    std::uint16_t count = static_cast<std::uint16_t>(data[0] | (data[1] << 8));
    std::size_t indexStart = 2 + std::size_t{count} * 4;
    Bytes palette(data.begin() + 2, data.begin() + static_cast<std::ptrdiff_t>(indexStart));
    Bytes indexes(data.begin() + static_cast<std::ptrdiff_t>(indexStart),
                  data.begin() + static_cast<std::ptrdiff_t>(indexStart + pixelCount));
    Bytes trailer(data.begin() + static_cast<std::ptrdiff_t>(indexStart + pixelCount), data.end());

    // An index past the palette's end counts as colour 0 instead of reading outside the palette.
    auto colourOf = [&palette](std::size_t index) -> std::uint32_t {
        return index * 4 < palette.size() ? PixelAt(&palette[index * 4]) : 0;
    };
    std::unordered_map<std::uint32_t, std::uint8_t> firstIndex;
    // Runs from the highest entry down so that the lowest one overwrites its duplicates: if
    // entries 2 and 9 hold the same colour, the map ends with 2. The limit of 256 is what an index
    // byte can reach.
    for (std::size_t i = std::min<std::size_t>(palette.size() / 4, 256); i-- > 0;)
        firstIndex[colourOf(i)] = static_cast<std::uint8_t>(i);

    bool fits = true;
    for (std::size_t i = 0; i < pixelCount && fits; ++i) {
        std::uint32_t colour = PixelAt(&picture.pixels[i * 4]);
        // A pixel of unchanged colour keeps its own index, even when an earlier entry holds the
        // same colour. This keeps the index bytes close to the original's.
        if (colourOf(indexes[i]) == colour) continue;
        auto found = firstIndex.find(colour);
        if (found == firstIndex.end()) {
            // Read before the insertion, so it is also the index of the new entry. With 255
            // entries the new one gets 255, the last value a byte can hold.
            std::size_t entries = palette.size() / 4;
            if (entries >= 256) {
                fits = false;
                break;
            }
            palette.insert(palette.end(), &picture.pixels[i * 4], &picture.pixels[i * 4] + 4);
            // Entered in the map too, so that later pixels of this colour reuse the entry instead
            // of adding it again.
            found = firstIndex.emplace(colour, static_cast<std::uint8_t>(entries)).first;
        }
        indexes[i] = found->second;
    }
    if (!fits) {
        // A palette of the picture's own colours, in order of appearance.
        Bytes fresh;
        EncodeFailure why;
        // The stream made here is only unpacked again to get its data, so the quick parse will do;
        // the caller packs the result with its own options. The palette and indexes edited so far
        // are dropped.
        if (WritePalettedSource(picture, LzParse::Greedy, &fresh, &why) != ConvertResult::Ok) {
            return Refuse(failure, ConvertResult::Unsupported, why.reason);
        }
        SourceContents made;
        if (UnpackSource(ByteView{fresh.data(), fresh.size()}, &made) != ConvertResult::Ok) {
            return Refuse(failure, ConvertResult::InternalError, "the new palette could not be read back");
        }
        *unpacked = std::move(made.unpacked);
        // The fresh data end with the indexes, so the original's trailing bytes go straight behind
        // them.
        unpacked->insert(unpacked->end(), trailer.begin(), trailer.end());
        return ConvertResult::Ok;
    }
    unpacked->clear();
    // The count is written anew because the palette may have grown.
    AppendU16(unpacked, static_cast<std::uint16_t>(palette.size() / 4));
    unpacked->insert(unpacked->end(), palette.begin(), palette.end());
    unpacked->insert(unpacked->end(), indexes.begin(), indexes.end());
    unpacked->insert(unpacked->end(), trailer.begin(), trailer.end());
    return ConvertResult::Ok;
}

// A block placed in the whole picture rather than in its part. Parts are stacked from the top at
// the left edge, so x carries over and only the row needs the heights of the parts above.
struct PlacedBlock {
    std::size_t pixels;  // offset of its pixels in the unpacked data
    std::uint32_t x;
    std::uint32_t row;  // picture row of its top edge
    std::uint32_t width;
    std::uint32_t height;
};

// Every block of the used parts in composition order. The layout was
// checked whole when the original was decoded, so each read succeeds.
std::vector<PlacedBlock> PlacedBlocks(ByteView data) {
    std::vector<PlacedBlock> blocks;
    std::uint8_t partCount = 0;
    if (!ReadCompositePartCount(data, &partCount)) return blocks;
    // Grows by each used part's height only. With used parts of heights 10 and 20 and an unused
    // entry between them, the second used part starts at row 10.
    std::uint64_t top = 0;
    for (std::size_t entry = 0; entry < partCount; ++entry) {
        StackedPart part;
        if (!ReadCompositePart(data, entry, &part) || !part.used) continue;
        std::size_t offset = part.firstBlock;
        for (std::uint32_t k = 0; k < part.blockCount; ++k) {
            std::uint16_t x = 0, y = 0, width = 0, height = 0;
            if (!ReadU16(data, offset, &x) || !ReadU16(data, offset + 2, &y) || !ReadU16(data, offset + 6, &width) ||
                !ReadU16(data, offset + 8, &height)) {
                return blocks;
            }
            blocks.push_back(
                PlacedBlock{offset + kCompositeBlockHeaderSize, x, static_cast<std::uint32_t>(top + y), width, height});
            // The next block header follows the pixels directly: a block of 8 x 4 is passed by its
            // header plus 128 bytes.
            offset += kCompositeBlockHeaderSize + std::size_t{width} * height * 4;
        }
        top += part.height;
    }
    return blocks;
}

// Type 2: the picture's pixels written into the blocks that show them. Where
// blocks overlap only the one drawn last shows, so a hidden pixel keeps its
// stored bytes. A part shown twice (an alias entry shares its blocks) must
// show the same pixels in both places. A pixel that no block shows must be
// transparent black (all bytes 0, which it decodes to), or lie inside a
// part: the part then gets blocks for it (encode/added_blocks.h).
ConvertResult UpdatedComposite(const SourceContents& original, const Picture& picture, Bytes* unpacked,
                               std::size_t* blocksAdded, EncodeFailure* failure) {
    *unpacked = original.unpacked;
    // Views the original's bytes, not `*unpacked`, because the output is written to and may grow
    // while this view is still in use.
    ByteView data{original.unpacked.data(), original.unpacked.size()};
    std::vector<PlacedBlock> blocks = PlacedBlocks(data);
    std::vector<bool> shown(std::size_t{picture.width} * picture.height, false);
    // Per stored pixel, the picture pixel that set it.
    constexpr std::size_t kUnset = SIZE_MAX;
    // Pixels that do not overlap start at least four bytes apart, so dividing by 4 gives each its
    // own slot even if a block's pixels start at an odd offset. The extra slot covers a remainder.
    std::vector<std::size_t> setBy(unpacked->size() / 4 + 1, kUnset);
    auto place = [&picture](std::size_t at) {
        return "(" + std::to_string(at % picture.width) + ", " + std::to_string(at / picture.width) + ")";
    };
    // Backwards through the drawing order, so the first block to reach a picture pixel is the one
    // that shows it. Blocks drawn earlier find it taken and keep their bytes there.
    for (auto block = blocks.rbegin(); block != blocks.rend(); ++block) {
        for (std::uint32_t r = 0; r < block->height; ++r) {
            for (std::uint32_t c = 0; c < block->width; ++c) {
                std::size_t at = std::size_t{block->row + r} * picture.width + block->x + c;
                if (shown[at]) continue;
                shown[at] = true;
                std::size_t to = block->pixels + (std::size_t{r} * block->width + c) * 4;
                std::size_t& by = setBy[to / 4];
                // A second visit to a stored pixel comes from an alias that shows the same block
                // in another band. If a part of height 10 at the top is shown again right below,
                // (3, 2) and (3, 12) share one stored pixel and must be equal.
                if (by != kUnset && PixelAt(&picture.pixels[by * 4]) != PixelAt(&picture.pixels[at * 4])) {
                    return Refuse(failure, ConvertResult::Unsupported,
                                  "pixels " + place(std::min(by, at)) + " and " + place(std::max(by, at)) +
                                      " are one stored pixel of a part shown twice (an alias), but differ; "
                                      "edit both places alike");
                }
                by = at;
                std::memcpy(&(*unpacked)[to], &picture.pixels[at * 4], 4);
            }
        }
    }

    // The bands of the used parts, top down, to place what no block shows.
    struct Band {
        std::size_t entry;
        std::uint64_t top;
        std::uint32_t width;
        std::uint32_t height;
        std::size_t firstBlock;
        PartCover need;  // true where no new block is needed
        bool needed = false;
    };
    std::vector<Band> bands;
    std::uint8_t partCount = 0;
    ReadCompositePartCount(data, &partCount);
    std::uint64_t top = 0;
    for (std::size_t entry = 0; entry < partCount; ++entry) {
        StackedPart part;
        if (!ReadCompositePart(data, entry, &part) || !part.used) continue;
        bands.push_back(Band{entry, top, part.width, part.height, part.firstBlock, PartCover{}});
        top += part.height;
    }
    for (std::size_t at = 0; at < shown.size(); ++at) {
        // Transparent black needs no block, since that is what an uncovered pixel decodes to.
        if (shown[at] || PixelAt(&picture.pixels[at * 4]) == 0) continue;
        std::uint32_t x = static_cast<std::uint32_t>(at % picture.width);
        std::uint64_t row = at / picture.width;
        // The width is tested as well as the rows: beside a part narrower than the picture there
        // is room that belongs to no part.
        auto band = std::find_if(bands.begin(), bands.end(), [x, row](const Band& b) {
            return row >= b.top && row < b.top + b.height && x < b.width;
        });
        if (band == bands.end()) {
            return Refuse(failure, ConvertResult::Unsupported,
                          "pixel " + place(at) + " is not transparent black, but lies outside every part");
        }
        if (!band->needed) {
            band->need = CoverOfPart(band->width, band->height);
            // Starts with everything marked as covered and then clears single pixels, so that new
            // blocks are asked for only where an edit needs them and not over every uncovered spot
            // of the part.
            band->need.covered.assign(band->need.covered.size(), true);
            band->needed = true;
        }
        // The cover is indexed within the part: in a band with top 10 and width 8, picture row 12
        // and x 3 clear flag 2 × 8 + 3 = 19.
        band->need.covered[(row - band->top) * band->width + x] = false;
    }
    *blocksAdded = 0;
    for (const Band& band : bands) {
        if (!band.needed) continue;
        // New blocks would show up in every band that shares the part, where the picture asks for
        // nothing of the kind, so a shared part is refused.
        for (const Band& other : bands) {
            if (other.entry != band.entry && other.firstBlock == band.firstBlock) {
                return Refuse(failure, ConvertResult::Unsupported,
                              "the edit reaches past the blocks of part " + std::to_string(band.entry) +
                                  ", which is shown again as entry " + std::to_string(other.entry) +
                                  "; edit its cut through convert --cuts");
            }
        }
        Bytes pixels;
        // Cuts the band out of the picture, since the new blocks take their pixels from rows
        // exactly as wide as the part.
        for (std::uint32_t r = 0; r < band.height; ++r) {
            const std::uint8_t* from = &picture.pixels[((band.top + r) * picture.width) * 4];
            pixels.insert(pixels.end(), from, from + std::size_t{band.width} * 4);
        }
        std::size_t added = 0;
        std::string error;
        // The part is named by its entry and not by band.firstBlock, which is an offset into the
        // original data and may no longer fit `*unpacked` once an earlier round has added blocks.
        if (!AddCoveringBlocks(unpacked, band.entry, band.need, pixels.data(), &added, &error)) {
            return Refuse(failure, ConvertResult::Unsupported, error);
        }
        *blocksAdded += added;
    }
    return ConvertResult::Ok;
}

// Type 2 with --retile: every part tiled anew from its band of the picture,
// its header, the regions, the index's aliases and the gaps kept. A pixel
// outside every part must be transparent black, and a part shown twice (an
// alias) must show the same pixels in both places.
ConvertResult RetiledComposite(ByteView original, const SourceContents& contents, const Picture& picture,
                               Bytes* unpacked, EncodeChoice* choice, EncodeFailure* failure) {
    CompositeRecord record;
    ByteView data{contents.unpacked.data(), contents.unpacked.size()};
    if (ReadCompositeRecord(original, data, &record) != ConvertResult::Ok) {
        return Refuse(failure, ConvertResult::InternalError, "the original's layout cannot be read again");
    }
    // Counted now, because RetilePart replaces the record's blocks below.
    std::size_t before = BlockTotal(record);
    auto place = [&picture](std::size_t at) {
        return "(" + std::to_string(at % picture.width) + ", " + std::to_string(at / picture.width) + ")";
    };
    // Each used entry's band: its top row and the part it shows.
    std::vector<std::uint64_t> top(record.parts.size(), 0);
    std::vector<bool> inPart(std::size_t{picture.width} * picture.height, false);
    std::uint64_t row = 0;
    for (std::size_t entry = 0; entry < record.parts.size(); ++entry) {
        // Aliases get a band of their own with the size of the part they show. Entries that show
        // nothing take up no rows, and their `top` stays 0 unused.
        std::int32_t shown = ShownPart(record, entry);
        if (shown < 0) continue;
        const PartHeader& header = record.parts[static_cast<std::size_t>(shown)].header;
        top[entry] = row;
        for (std::uint32_t r = 0; r < header.height; ++r) {
            std::size_t start = static_cast<std::size_t>((row + r) * picture.width);
            // Marks only the part's width in each row, so the space to the right of a narrow part
            // counts as outside.
            std::fill_n(inPart.begin() + static_cast<std::ptrdiff_t>(start), header.width, true);
        }
        row += header.height;
    }
    // Tested before any tiling, because a pixel outside every part could not be stored by any
    // block.
    for (std::size_t at = 0; at < inPart.size(); ++at) {
        if (!inPart[at] && PixelAt(&picture.pixels[at * 4]) != 0) {
            return Refuse(failure, ConvertResult::Unsupported,
                          "pixel " + place(at) + " is not transparent black, but lies outside every part");
        }
    }
    auto bandPixel = [&picture, &top](std::size_t entry, std::uint32_t x, std::uint32_t y) {
        return static_cast<std::size_t>((top[entry] + y) * picture.width + x);
    };
    // Each alias is compared with the band of its target over the whole part. The tiles are taken
    // from the target's band alone, so a difference in the alias's band would otherwise be lost.
    for (std::size_t entry = 0; entry < record.parts.size(); ++entry) {
        const PartRecord& part = record.parts[entry];
        if (!part.used || part.aliasOf == kNoAlias) continue;
        auto target = static_cast<std::size_t>(part.aliasOf);
        const PartHeader& header = record.parts[target].header;
        for (std::uint32_t y = 0; y < header.height; ++y) {
            for (std::uint32_t x = 0; x < header.width; ++x) {
                std::size_t a = bandPixel(target, x, y);
                std::size_t b = bandPixel(entry, x, y);
                if (PixelAt(&picture.pixels[a * 4]) != PixelAt(&picture.pixels[b * 4])) {
                    return Refuse(failure, ConvertResult::Unsupported,
                                  "pixels " + place(a) + " and " + place(b) +
                                      " are one stored pixel of a part shown twice (an alias), but differ; "
                                      "edit both places alike");
                }
            }
        }
    }
    std::vector<Bytes> bottomUp(record.parts.size());
    std::vector<const std::uint8_t*> cuts(record.parts.size(), nullptr);
    std::vector<bool> changed(record.parts.size(), false);
    std::string error;
    for (std::size_t entry = 0; entry < record.parts.size(); ++entry) {
        const PartRecord& part = record.parts[entry];
        // Only parts with bytes of their own are tiled; an alias shows the new blocks through its
        // target.
        if (!part.used || part.aliasOf != kNoAlias) continue;
        Bytes own;
        own.reserve(std::size_t{part.header.width} * part.header.height * 4);
        // Collects the band as a picture of its own, top row first, which is the order RetilePart
        // is given in both places that call it.
        for (std::uint32_t y = 0; y < part.header.height; ++y) {
            const std::uint8_t* from = &picture.pixels[bandPixel(entry, 0, y) * 4];
            own.insert(own.end(), from, from + std::size_t{part.header.width} * 4);
        }
        if (!RetilePart(&record, entry, own.data(), &error)) return Refuse(failure, ConvertResult::Unsupported, error);
        // The rebuild reads its images bottom-up, so it gets a flipped copy. `bottomUp` owns that
        // copy and must outlive the call below.
        bottomUp[entry] = FlippedRows(own.data(), part.header.width, part.header.height);
        cuts[entry] = bottomUp[entry].data();
        changed[entry] = true;
    }
    // The order counts: the layout gives the new blocks their offsets, and the rebuild writes at
    // those offsets. If the layout fails, the rebuild is not tried.
    if (!LayOutAnew(&record, changed, &error) || !RebuildCompositeData(record, cuts, unpacked, &error)) {
        return Refuse(failure, ConvertResult::Unsupported, error);
    }
    if (choice != nullptr) {
        choice->retiled = true;
        choice->blocksBefore = before;
        choice->blocksAfter = BlockTotal(record);
    }
    return ConvertResult::Ok;
}

// The PNG writer writes a picture whose every alpha is 0 as an opaque one
// (it has nothing to show otherwise), so such a picture comes back with
// every alpha 255. Where the original's alphas are all 0 and the picture's
// all 255, the zeros are restored.
Picture WithOriginalZeroAlpha(const Picture& before, const Picture& picture) {
    Picture restored = picture;
    if (before.pixels.empty()) return restored;
    // Both pictures must have the same size, which the caller has compared. A single alpha that
    // breaks the pattern leaves the picture untouched, so an edit that really sets some alphas is
    // not undone.
    for (std::size_t i = 3; i < before.pixels.size(); i += 4) {
        if (before.pixels[i] != 0 || picture.pixels[i] != 0xFF) return restored;
    }
    for (std::size_t i = 3; i < restored.pixels.size(); i += 4) restored.pixels[i] = 0;
    return restored;
}

// Types 0 and 1 at another size (a translated title is often wider): the
// type is kept and the new width and height taken. Type 1 keeps the
// original's palette in its order, with new colours behind it (or a palette
// made anew when 256 entries cannot hold them), and the bytes behind the
// indexes.
ConvertResult ResizedFlat(const SourceContents& original, const Picture& picture, const EncodeOptions& options,
                          Bytes* source, EncodeFailure* failure, EncodeChoice* choice) {
    // Comes first because the casts below keep only 16 bits of each side.
    ConvertResult result = CheckPictureSize(picture.width, picture.height, failure);
    if (result == ConvertResult::Ok) result = CheckTypeHolds(original.type, picture, options.lossy, failure);
    if (result != ConvertResult::Ok) return result;
    auto width = static_cast<std::uint16_t>(picture.width);
    auto height = static_cast<std::uint16_t>(picture.height);
    if (original.type == 0) {
        Bytes unpacked = picture.pixels;
        // The stored alphas are set to 0xFF as UpdatedFullColour does; the count for `choice` is
        // taken from the picture, which still has its own.
        for (std::size_t i = 3; i < unpacked.size(); i += 4) unpacked[i] = 0xFF;
        if (choice != nullptr) choice->alphaLost = TranslucentPixels(picture);
        *source = PackFlatSource(0, width, height, unpacked, options.parse);
    } else {
        // The original's data with indexes of the new size, every one 0:
        // the update below then gives each pixel the first entry of its
        // colour, adding entries as it needs them.
        const Bytes& data = original.unpacked;
        std::size_t count = data[0] | (data[1] << 8);
        // With 3 entries and an original of 4 x 2 pixels, the indexes start at 14 and the trailing
        // bytes at 14 + 8 = 22. For a picture of 6 x 2 they move to 14 + 12 = 26.
        std::size_t indexStart = 2 + count * 4;
        std::size_t oldPixels = std::size_t{original.width} * original.height;
        // The copy's width and height stay the original's; that does no harm, since
        // UpdatedPaletted takes the pixel count from the picture.
        SourceContents resized = original;
        resized.unpacked.assign(data.begin(), data.begin() + static_cast<std::ptrdiff_t>(indexStart));
        resized.unpacked.resize(indexStart + std::size_t{picture.width} * picture.height, 0);
        resized.unpacked.insert(resized.unpacked.end(),
                                data.begin() + static_cast<std::ptrdiff_t>(indexStart + oldPixels), data.end());
        Bytes unpacked;
        result = UpdatedPaletted(resized, picture, &unpacked, failure);
        if (result != ConvertResult::Ok) return result;
        *source = PackFlatSource(1, width, height, unpacked, options.parse);
    }
    return VerifySource(ByteView{source->data(), source->size()}, picture, failure);
}

}  // namespace

// Compares what the sources hold and not how they are packed, so two streams made with different
// parses can be equal. A source that does not unpack is equal to nothing, not even to itself.
bool SameUnpackedSource(ByteView a, ByteView b) {
    SourceContents first;
    SourceContents second;
    if (UnpackSource(a, &first) != ConvertResult::Ok || UnpackSource(b, &second) != ConvertResult::Ok) return false;
    return first.type == second.type && first.width == second.width && first.height == second.height &&
           first.regionTable == second.regionTable && first.unpackedSize == second.unpackedSize &&
           first.unpacked == second.unpacked;
}

// Builds up to four clauses joined by "; ", and an empty text when there is nothing to tell. A
// typical result is "type 1, the smallest of type 0 (900 bytes), type 1 (400 bytes)".
std::string ChoiceText(const EncodeChoice& choice) {
    std::string text;
    // With a single type tried there was no choice to report.
    if (choice.tried.size() > 1) {
        text = "type " + std::to_string(choice.type) + ", the smallest of ";
        for (std::size_t i = 0; i < choice.tried.size(); ++i) {
            if (i > 0) text += ", ";
            text += "type " + std::to_string(choice.tried[i].first) + " (" + std::to_string(choice.tried[i].second) +
                    " bytes)";
        }
    }
    if (choice.alphaLost > 0) {
        if (!text.empty()) text += "; ";
        text += std::to_string(choice.alphaLost) +
                (choice.alphaLost == 1 ? " pixel lost its alpha" : " pixels lost their alpha");
    }
    if (choice.blocksAdded > 0) {
        if (!text.empty()) text += "; ";
        text += std::to_string(choice.blocksAdded) + (choice.blocksAdded == 1 ? " block" : " blocks") +
                " added for pixels past the original's blocks";
    }
    if (choice.retiled) {
        if (!text.empty()) text += "; ";
        text += "retiled into " + std::to_string(choice.blocksAfter) +
                (choice.blocksAfter == 1 ? " block" : " blocks") + ", the original " +
                std::to_string(choice.blocksBefore);
    }
    return text;
}

// Type 2 passes both tests, as it is limited neither in alpha nor in colours here. The lossy
// option helps only with alpha; too many colours are refused for type 1 either way.
ConvertResult CheckTypeHolds(std::uint8_t type, const Picture& picture, bool lossy, EncodeFailure* failure) {
    if (type == 0 && !lossy && !AllOpaque(picture)) {
        return Refuse(failure, ConvertResult::Unsupported,
                      "type 0 cannot keep alpha (--lossy drops it); " + std::to_string(TranslucentPixels(picture)) +
                          " pixels are not opaque");
    }
    if (type == 1 && CountColours(picture, 256) > 256) {
        return Refuse(failure, ConvertResult::Unsupported,
                      "type 1 holds at most 256 colours; the picture has " + std::to_string(AllColours(picture)));
    }
    return ConvertResult::Ok;
}

ConvertResult EncodePicture(const Picture& picture, const EncodeOptions& options, Bytes* source, EncodeFailure* failure,
                            EncodeChoice* choice) {
    ConvertResult result = CheckPictureSize(picture.width, picture.height, failure);
    if (result != ConvertResult::Ok) return result;
    std::vector<std::uint8_t> types;
    if (options.type == kAutoType) {
        // Type 0 joins the choice only for opaque pictures, so the automatic choice does not drop
        // alpha even when lossy is set. Type 2 is always tried, so the list is never empty.
        if (AllOpaque(picture)) types.push_back(0);
        if (CountColours(picture, 256) <= 256) types.push_back(1);
        types.push_back(2);
    } else {
        types.push_back(static_cast<std::uint8_t>(options.type));
    }
    EncodeChoice made;
    Bytes best;
    for (std::uint8_t type : types) {
        // This matters for a type the caller asked for; automatic candidates were picked by the
        // same conditions.
        result = CheckTypeHolds(type, picture, options.lossy, failure);
        if (result != ConvertResult::Ok) return result;
        Bytes written;
        switch (type) {
            case 0: result = WriteFullColourSource(picture, options.parse, &written, failure); break;
            case 1: result = WritePalettedSource(picture, options.parse, &written, failure); break;
            case 2: result = WriteCompositeSource(picture, options.parse, &written, failure); break;
            default:
                return Refuse(failure, ConvertResult::InternalError,
                              "unknown source type " + std::to_string(options.type));
        }
        // With a choice, a type that cannot describe the picture (a layout
        // past the 16-bit block fields) leaves the others.
        if (result != ConvertResult::Ok && types.size() == 1) return result;
        if (result != ConvertResult::Ok) continue;
        made.tried.emplace_back(type, written.size());
        // Only a strictly smaller source replaces the best one, so on equal sizes the lower type
        // number stays.
        if (best.empty() || written.size() < best.size()) {
            best = std::move(written);
            made.type = type;
        }
    }
    // Reached when every candidate failed; the result and the reason are then those of the last
    // one tried.
    if (best.empty()) return result;
    // Above zero only for type 0 asked for with the lossy option, since the automatic choice gives
    // type 0 opaque pictures.
    if (made.type == 0) made.alphaLost = TranslucentPixels(picture);
    *source = std::move(best);
    if (choice != nullptr) *choice = std::move(made);
    return VerifySource(ByteView{source->data(), source->size()}, picture, failure);
}

ConvertResult UpdatePicture(ByteView original, const Picture& given, const EncodeOptions& options, Bytes* source,
                            EncodeFailure* failure, EncodeChoice* choice) {
    // The decoder judges the original whole (layout, blocks, bounds) before
    // anything of it is reused.
    Picture before;
    ConvertResult result = DecodeSourcePicture(original, &before);
    SourceContents contents;
    if (result == ConvertResult::Ok) result = UnpackSource(original, &contents);
    if (result != ConvertResult::Ok) {
        return Refuse(failure, result,
                      result == ConvertResult::Corrupt ? "the original source is damaged"
                                                       : "the original source is not supported");
    }
    if (before.width != given.width || before.height != given.height) {
        if (contents.type == 2) {
            return Refuse(failure, ConvertResult::Unsupported,
                          "the image is " + SizeText(given.width, given.height) + ", the original " +
                              SizeText(before.width, before.height) +
                              "; a composite takes a new size through the sidecar of convert --cuts");
        }
        return ResizedFlat(contents, given, options, source, failure, choice);
    }
    // Must come before the comparison: an image whose alphas only went from 0 to 255 on the way
    // through a PNG would otherwise count as edited.
    Picture picture = WithOriginalZeroAlpha(before, given);
    // Returning the original's own bytes keeps its packing too, which packing anew might not
    // reproduce.
    if (picture.pixels == before.pixels) {
        *source = Bytes(original.data, original.data + original.size);
        if (choice != nullptr) choice->unchanged = true;
        return ConvertResult::Ok;
    }
    if (contents.type == 0) {
        // Only the pixels the stream holds are opaque; those past a short
        // stream decode as transparent black, and must stay so (which the
        // verification sees).
        Picture stored = picture;
        // With a picture of 10 x 10 (400 bytes) and a stream of 240 bytes, 60 pixels are stored.
        // The type's alpha rule applies to those 60, and pixel 60, at (0, 6), is the first that
        // must be transparent black.
        stored.pixels.resize(std::min(stored.pixels.size(), contents.unpacked.size()));
        result = CheckTypeHolds(0, stored, options.lossy, failure);
        // Goes on only while the result is Ok, so the first offending pixel is the one reported,
        // and a refusal by the type check is kept.
        for (std::size_t at = stored.pixels.size(); result == ConvertResult::Ok && at < picture.pixels.size();
             at += 4) {
            if (PixelAt(&picture.pixels[at]) != 0) {
                std::size_t pixel = at / 4;
                result = Refuse(failure, ConvertResult::Unsupported,
                                "pixel (" + std::to_string(pixel % picture.width) + ", " +
                                    std::to_string(pixel / picture.width) +
                                    ") is not transparent black, but lies past the original's stream");
            }
        }
    } else {
        result = CheckTypeHolds(contents.type, picture, options.lossy, failure);
    }
    if (result != ConvertResult::Ok) return result;

    Bytes unpacked;
    std::size_t blocksAdded = 0;
    switch (contents.type) {
        case 0:
            if (choice != nullptr) {
                Picture stored = picture;
                // Pixels past a short stream are transparent but were so before, so they must not
                // count as lost alpha.
                stored.pixels.resize(std::min(stored.pixels.size(), contents.unpacked.size()));
                choice->alphaLost = TranslucentPixels(stored);
            }
            // The recorded unpacked size is passed on beside the data, because a short stream
            // holds fewer bytes than the picture needs.
            unpacked = UpdatedFullColour(contents, picture);
            *source =
                PackFlatSource(0, contents.width, contents.height, unpacked, contents.unpackedSize, options.parse);
            break;
        case 1:
            result = UpdatedPaletted(contents, picture, &unpacked, failure);
            if (result != ConvertResult::Ok) return result;
            *source = PackFlatSource(1, contents.width, contents.height, unpacked, options.parse);
            break;
        default:
            // Both ways patch the unpacked data and leave the region table to be packed as it was.
            // UpdatedComposite writes its counter without a null test, hence the local one when no
            // `choice` is given.
            result = options.retile
                         ? RetiledComposite(original, contents, picture, &unpacked, choice, failure)
                         : UpdatedComposite(contents, picture, &unpacked,
                                            choice != nullptr ? &choice->blocksAdded : &blocksAdded, failure);
            if (result != ConvertResult::Ok) return result;
            *source =
                PackCompositeSource(contents.width, contents.height, contents.regionTable, unpacked, options.parse);
            break;
    }
    return VerifySource(ByteView{source->data(), source->size()}, picture, failure);
}

// Decodes the source just written and compares it byte by byte with the picture. Any difference is
// an InternalError, because the caller's input has been checked before this point.
ConvertResult VerifySource(ByteView source, const Picture& picture, EncodeFailure* failure) {
    Picture back;
    ConvertResult result = DecodeSourcePicture(source, &back);
    if (result != ConvertResult::Ok)
        return Refuse(failure, ConvertResult::InternalError, "the source written does not decode");
    // Compared before the pixels, because the loop below uses one index for both pictures and
    // names a place by the picture's width.
    if (back.width != picture.width || back.height != picture.height) {
        return Refuse(failure, ConvertResult::InternalError,
                      "the source written decodes to " + SizeText(back.width, back.height) + ", not " +
                          SizeText(picture.width, picture.height));
    }
    // The first byte of a source is its type. Alpha is left out of the comparison for type 0,
    // since a lossy encoding differs from the picture there by intent; colour bytes must still
    // match.
    bool opaque = source.size > 0 && source.data[0] == 0;  // type 0 decodes every alpha as 0xFF
    std::size_t mismatch = back.pixels.size();
    for (std::size_t i = 0; i < back.pixels.size(); ++i) {
        if (back.pixels[i] != picture.pixels[i] && !(opaque && i % 4 == 3)) {
            mismatch = i;
            break;
        }
    }
    if (mismatch == back.pixels.size()) return ConvertResult::Ok;
    // Four bytes make a pixel: with width 10, a mismatch at byte 137 is pixel 34, which is
    // reported as (4, 3).
    std::size_t pixel = mismatch / 4;
    return Refuse(failure, ConvertResult::InternalError,
                  "the source written decodes to other pixels, first at (" + std::to_string(pixel % picture.width) +
                      ", " + std::to_string(pixel / picture.width) + ")");
}
