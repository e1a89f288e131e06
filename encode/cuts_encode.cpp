/*
 * Turns a sidecar record and its cut images into a packed composite source. EncodeCutSet reads and
 * judges the images, then hands them to EncodeCuts, which checks sizes, retiles where needed,
 * rebuilds the unpacked data, writes the visible pixels over it, adds blocks for uncovered pixels,
 * packs, and decodes the result to compare it with the cuts. The order matters: retiling changes
 * the record that the rebuild reads, and the later pixel steps work on the rebuilt bytes. Each cut
 * is held twice, top-down for tiling and pixel writes, bottom-up for the rebuild and the final
 * comparison.
 */
#include "encode/cuts_encode.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "core/quoting.h"
#include "decode/composite_cuts.h"
#include "decode/cut_set.h"
#include "encode/added_blocks.h"
#include "encode/composite_rebuild.h"
#include "encode/retile.h"
#include "encode/source_reader.h"
#include "encode/source_writer.h"

namespace {

std::string SizeText(std::uint32_t width, std::uint32_t height) {
    return std::to_string(width) + " x " + std::to_string(height);
}

// An image's name as a refusal shows it: the names are the sidecar's, which
// anyone may have written.
std::string ImageName(const CutsSidecar& sidecar, std::size_t entry) {
    return entry < sidecar.images.size() && !sidecar.images[entry].file.empty() ? ShownName(sidecar.images[entry].file)
                                                                                : "entry " + std::to_string(entry);
}

// Alpha is the fourth byte of each pixel, hence the start at 3. A picture without pixels gives
// true.
bool EveryAlphaIs(const Picture& picture, std::uint8_t alpha) {
    for (std::size_t i = 3; i < picture.pixels.size(); i += 4) {
        if (picture.pixels[i] != alpha) return false;
    }
    return true;
}

// The region table as stored: six signed 32-bit values per region.
Bytes RegionTable(const CompositeRecord& record) {
    // Each region adds 6 × 4 = 24 bytes, in the order of the braces; the casts keep the bit
    // pattern of negative values.
    Bytes table;
    for (const RegionEntry& region : record.regions) {
        for (std::int32_t value : {region.x1, region.y1, region.x2, region.y2, region.originX, region.originY}) {
            AppendU32(&table, static_cast<std::uint32_t>(value));
        }
    }
    return table;
}

// "shown by region 3", "shown by regions 1 and 4", "shown by no region".
std::string ShownBy(const CompositeRecord& record, std::size_t entry) {
    std::vector<std::size_t> regions;
    for (std::size_t i = 0; i < record.regions.size(); ++i) {
        // ShownPart can give a negative number, which matches no entry, so such a region is left
        // out.
        if (ShownPart(record, i) == static_cast<std::int32_t>(entry)) regions.push_back(i);
    }
    if (regions.empty()) return "shown by no region";
    std::string text = regions.size() == 1 ? "shown by region " : "shown by regions ";
    for (std::size_t k = 0; k < regions.size(); ++k) {
        // The last item gets " and ", those between a comma: regions 1, 4 and 6 give "1, 4 and 6".
        if (k > 0) text += k + 1 == regions.size() ? " and " : ", ";
        text += std::to_string(regions[k]);
    }
    return text;
}

// True when a block whose pixels come from the cut reaches past it: the cut
// was made smaller than the part's blocks.
bool BlocksPassCut(const PartRecord& part) {
    // Blocks that carry their own pixels may reach past the part, since they take nothing from the
    // cut. The sums are made in 64 bits so that large coordinates cannot wrap.
    return std::any_of(part.blocks.begin(), part.blocks.end(), [&part](const BlockRecord& block) {
        return block.pixels.empty() && (std::uint64_t{block.header.x} + block.header.width > part.header.width ||
                                        std::uint64_t{block.header.y} + block.header.height > part.header.height);
    });
}

}  // namespace

ConvertResult EncodeCuts(const CompositeRecord& given, const CutsSidecar& sidecar, std::vector<Picture> cuts,
                         const EncodeOptions& options, Bytes* source, EncodeFailure* failure, EncodeChoice* choice,
                         ByteView original) {
    // Retiling changes this copy; `given` keeps the original blocks, which are counted for
    // `choice` at the end.
    CompositeRecord record = given;
    // Entries without a picture get an empty one, and pictures beyond the last entry are dropped,
    // so one index serves every list below.
    cuts.resize(record.parts.size());
    std::vector<Bytes> bottomUp(record.parts.size());
    // The pointers lead into `bottomUp`, which must therefore keep its buffers until the rebuild
    // is done. A null pointer marks an entry without an image, and every later loop skips it.
    std::vector<const std::uint8_t*> cutPixels(record.parts.size(), nullptr);
    for (std::size_t entry = 0; entry < record.parts.size(); ++entry) {
        const PartRecord& part = record.parts[entry];
        Picture& cut = cuts[entry];
        if (cut.pixels.empty()) continue;
        // An image for an alias or an empty entry has no blocks to land in; it is refused so that
        // an edit is not dropped without a word.
        if (!part.used || part.aliasOf != kNoAlias) {
            return Refuse(failure, ConvertResult::Unsupported,
                          ImageName(sidecar, entry) + " is given for an entry without a part of its own");
        }
        if (cut.width != part.header.width || cut.height != part.header.height) {
            return Refuse(failure, ConvertResult::Unsupported,
                          ImageName(sidecar, entry) + " is " + SizeText(cut.width, cut.height) +
                              ", but its part (entry " + std::to_string(entry) + ", " + ShownBy(record, entry) +
                              ") is " + SizeText(part.header.width, part.header.height) +
                              " in the sidecar; a cut of another size takes it in its part's width and height "
                              "and in its region's rectangle");
        }
        bool allZero = entry < sidecar.images.size() && sidecar.images[entry].alphaAllZero;
        // Done before the flip, so that the top-down and the bottom-up copy carry the same alphas.
        // One alpha other than 255 means that the image holds real alpha, and it is then taken as
        // it is.
        if (allZero && EveryAlphaIs(cut, 0xFF)) {
            for (std::size_t i = 3; i < cut.pixels.size(); i += 4) cut.pixels[i] = 0;
        }
        bottomUp[entry] = FlippedRows(cut.pixels.data(), cut.width, cut.height);
        cutPixels[entry] = bottomUp[entry].data();
    }

    // An edited sidecar must hold together as the original did: what it
    // says of a region that the original did not is refused.
    std::vector<std::string> before = sidecar.warnings;
    SourceContents originalContents;
    CompositeRecord originalRecord;
    if (original.size > 0 && UnpackSource(original, &originalContents) == ConvertResult::Ok &&
        originalContents.type == 2 &&
        ReadCompositeRecord(original, ByteView{originalContents.unpacked.data(), originalContents.unpacked.size()},
                            &originalRecord) == ConvertResult::Ok) {
        before = CompositeWarnings(originalRecord);
    }
    for (const std::string& warning : CompositeWarnings(record)) {
        // Warnings are compared as whole texts, so a region whose numbers changed counts as new
        // even if it was odd before. Warnings that do not start with "region " do not stop the
        // encoding.
        if (warning.rfind("region ", 0) == 0 && std::find(before.begin(), before.end(), warning) == before.end()) {
            return Refuse(failure, ConvertResult::Unsupported, "the sidecar's sizes do not agree: " + warning);
        }
    }

    // A fresh tiling where it is asked for, and where a cut made smaller
    // leaves blocks reaching past it.
    std::string error;
    std::vector<bool> retiled(record.parts.size(), false);
    bool anyRetiled = false;
    for (std::size_t entry = 0; entry < record.parts.size(); ++entry) {
        // Without options.retile a part keeps its blocks as long as those that draw on the cut
        // stay inside it.
        if (cutPixels[entry] == nullptr || (!options.retile && !BlocksPassCut(record.parts[entry]))) continue;
        // The tiling takes the top-down pixels and replaces the part's blocks in `record`; the
        // offsets are settled only afterwards, in one go for all parts.
        if (!RetilePart(&record, entry, cuts[entry].pixels.data(), &error)) {
            return Refuse(failure, ConvertResult::Unsupported, ImageName(sidecar, entry) + ": " + error);
        }
        retiled[entry] = true;
        anyRetiled = true;
    }
    // Must come before the rebuild, which writes each part at the offset the record gives. Without
    // a retiled part the recorded layout stays as it is.
    if (anyRetiled && !LayOutAnew(&record, retiled, &error)) return Refuse(failure, ConvertResult::Unsupported, error);

    Bytes data;
    if (!RebuildCompositeData(record, cutPixels, &data, &error))
        return Refuse(failure, ConvertResult::Unsupported, error);
    // A block whose pixels the sidecar carries (part of it hidden by a later
    // block, or outside the part) still takes the image's pixels where it is
    // the one that shows them, so that an edit anywhere in the cut lands.
    for (std::size_t entry = 0; entry < record.parts.size(); ++entry) {
        if (cutPixels[entry] == nullptr) continue;
        const PartRecord& part = record.parts[entry];
        const Picture& cut = cuts[entry];
        // One flag per cut pixel, set once the block that shows it has been found.
        std::vector<bool> shown(std::size_t{cut.width} * cut.height, false);
        // Blocks are drawn in list order, so the last one over a pixel is the one seen. Walking
        // backwards lets that block claim the pixel first: if blocks 0 and 3 both cover (5, 5),
        // block 3 takes the cut's pixel and block 0 keeps its stored bytes.
        for (auto block = part.blocks.rbegin(); block != part.blocks.rend(); ++block) {
            const BlockHeader& header = block->header;
            std::size_t pixels = block->offset + kCompositeBlockHeaderSize;
            for (std::uint32_t r = 0; r < header.height; ++r) {
                std::uint32_t y = std::uint32_t{header.y} + r;
                for (std::uint32_t c = 0; c < header.width; ++c) {
                    std::uint32_t x = std::uint32_t{header.x} + c;
                    // The part of a block outside the cut has no pixel to take and keeps what the
                    // rebuild wrote.
                    if (x >= cut.width || y >= cut.height) continue;
                    std::size_t at = std::size_t{y} * cut.width + x;
                    if (shown[at]) continue;
                    shown[at] = true;
                    std::size_t to = pixels + (std::size_t{r} * header.width + c) * 4;
                    if (to + 4 <= data.size()) std::memcpy(&data[to], &cut.pixels[at * 4], 4);
                }
            }
        }
    }
    // Pixels of a cut that no block of its part covers get blocks of their
    // own; the original's blocks stay as they are.
    std::size_t added = 0;
    // Counts down with an unsigned index: the test looks at the value before the decrement, so
    // entry 0 is still handled and an empty record runs no round.
    for (std::size_t entry = record.parts.size(); entry-- > 0;) {
        if (cutPixels[entry] == nullptr) continue;
        const PartRecord& part = record.parts[entry];
        PartCover cover = CoverOfPart(part.header.width, part.header.height);
        // Marks what the part's present blocks already cover; only the rest is open to new blocks.
        for (const BlockRecord& block : part.blocks) {
            CoverRectangle(&cover, block.header.x, block.header.y, block.header.width, block.header.height);
        }
        std::size_t here = 0;
        if (!AddCoveringBlocks(&data, entry, cover, cuts[entry].pixels.data(), &here, &error)) {
            return Refuse(failure, ConvertResult::Unsupported, ImageName(sidecar, entry) + ": " + error);
        }
        added += here;
    }
    if (choice != nullptr) {
        choice->blocksAdded = added;
        choice->retiled = anyRetiled;
        // The first number is from the record as it was given, the second from the one after
        // retiling, plus the blocks that went only into `data`.
        choice->blocksBefore = BlockTotal(given);
        choice->blocksAfter = BlockTotal(record) + added;
    }
    *source = PackCompositeSource(record.canvasWidth, record.canvasHeight, RegionTable(record), data, options.parse);

    // Read back as `convert` would: the whole source through the decoder,
    // then each cut drawn from the data the stream gives, with the layout
    // read anew (blocks may have been added).
    Picture stacked;
    SourceContents contents;
    ByteView written{source->data(), source->size()};
    // The picture itself is not compared here; decoding it shows that the source as a whole is
    // accepted, and the unpacked data then serve the comparison per cut.
    if (DecodeSourcePicture(written, &stacked) != ConvertResult::Ok ||
        UnpackSource(written, &contents) != ConvertResult::Ok) {
        return Refuse(failure, ConvertResult::Unsupported,
                      "the rebuilt source does not decode: the sidecar's layout is damaged");
    }
    ByteView unpacked{contents.unpacked.data(), contents.unpacked.size()};
    CompositeRecord rebuilt;
    if (ReadCompositeRecord(written, unpacked, &rebuilt) != ConvertResult::Ok ||
        rebuilt.parts.size() != record.parts.size()) {
        return Refuse(failure, ConvertResult::Unsupported,
                      "the rebuilt source does not decode: the sidecar's layout is damaged");
    }
    for (std::size_t entry = 0; entry < record.parts.size(); ++entry) {
        if (cutPixels[entry] == nullptr) continue;
        const PartRecord& part = rebuilt.parts[entry];
        // Starts as transparent black because pixels that no block covers are not drawn. A cut
        // that holds anything else there differs and is reported below.
        Bytes drawn(std::size_t{part.header.width} * part.header.height * 4, 0);
        DrawCompositeCut(unpacked, part, drawn.data());
        const Bytes& wanted = bottomUp[entry];
        if (drawn == wanted) continue;
        std::size_t at = 0;
        while (drawn[at] == wanted[at]) ++at;
        // Turns the first differing byte into a pixel place as the image shows it. With width 10,
        // height 4 and byte 93, the pixel is 23, x is 3 and the stored row 2 becomes y = 4 - 1 - 2
        // = 1.
        std::size_t pixel = at / 4;
        std::size_t x = pixel % part.header.width;
        std::size_t y = part.header.height - 1 - pixel / part.header.width;  // the rows are bottom-up
        return Refuse(failure, ConvertResult::Unsupported,
                      ImageName(sidecar, entry) + ": pixel (" + std::to_string(x) + ", " + std::to_string(y) +
                          ") is not transparent black, but no block of its part covers it");
    }
    return ConvertResult::Ok;
}

ConvertResult ReadSidecarText(std::string_view text, CompositeRecord* record, CutsSidecar* sidecar,
                              EncodeFailure* failure) {
    std::string error;
    if (!ReadCutsSidecar(text, record, sidecar, &error)) {
        return Refuse(failure, ConvertResult::Corrupt, "the sidecar cannot be used: " + error);
    }
    return ConvertResult::Ok;
}

std::string ListText(const std::vector<std::string>& names) {
    std::string text;
    // An empty list gives an empty text, and a single name stands without a separator.
    for (std::size_t k = 0; k < names.size(); ++k) {
        text += (k == 0 ? "" : k + 1 == names.size() ? " and " : ", ") + names[k];
    }
    return text;
}

ConvertResult EncodeCutSet(const CompositeRecord& record, const CutsSidecar& sidecar, const CutImageReader& read,
                           const EncodeOptions& options, Bytes* source, EncodeFailure* failure, EncodeChoice* choice,
                           ByteView original, std::vector<std::string>* edited) {
    // Entries skipped below keep their empty picture, which EncodeCuts takes as having no image.
    std::vector<Picture> cuts(record.parts.size());
    std::vector<std::string> ofOtherSets;
    // The record and the sidecar's image list may differ in length, so the loop stops at the
    // shorter one.
    for (std::size_t entry = 0; entry < record.parts.size() && entry < sidecar.images.size(); ++entry) {
        const PartRecord& part = record.parts[entry];
        const CutImage& image = sidecar.images[entry];
        if (image.file.empty() || !part.used || part.aliasOf != kNoAlias) continue;
        ByteView file;
        // The code returned is the one in `failure`, so a reader that refuses must have filled
        // failure->result. The file's bytes last only until the next read, which is why the image
        // is judged at once.
        if (read(image.file, &file, &cuts[entry], failure) != ConvertResult::Ok) return failure->result;
        switch (JudgeCutImage(sidecar, image, file)) {
            case CutImageState::AsWritten: break;
            case CutImageState::Edited:
                // Beside an older sidecar, which records no image, every
                // image would count as edited: none is named.
                if (image.recorded && edited != nullptr) edited->push_back(image.file);
                break;
            // Collected rather than refused on the spot, so that the message can name every such
            // image.
            case CutImageState::OfAnotherSet: ofOtherSets.push_back(ImageName(sidecar, entry)); break;
        }
    }
    if (!ofOtherSets.empty()) {
        return Refuse(failure, ConvertResult::Unsupported,
                      std::string(ofOtherSets.size() == 1 ? "cut image " : "cut images ") + ListText(ofOtherSets) +
                          (ofOtherSets.size() == 1 ? " belongs" : " belong") +
                          " to another cut set than the sidecar (another source, or another conversion of it, "
                          "wrote into this folder): convert the source again");
    }
    return EncodeCuts(record, sidecar, std::move(cuts), options, source, failure, choice, original);
}
