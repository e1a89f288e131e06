// Systematic damage: every bundled sample (and a few sources of our own that
// hold what the samples lack), cut at every length and changed one byte at a
// time at every header and index field, converted through the whole road
// (Probe, then ConvertEntry) to BMP and to PNG.
//
// Every case must end with a result code, give back every block and handle,
// and leave no output file unless it succeeded (a failed write excepted,
// which keeps what it wrote). Beyond that each change has a stated outcome:
//
// Detectable, never Ok:
//   - any cut: the stream ends before its unpacked size is reached (our
//     encoder writes nothing behind the last token), or the headers are
//     incomplete. An empty file cannot be read; every other cut is Corrupt.
//   - a type byte of 3 or more: Unsupported.
//   - a larger unpacked size, of any type: the stream has no bytes for the
//     tokens it would need (Corrupt).
//   - type 0: a picture or an unpacked size that leaves the unpacked size
//     short of the picture (Corrupt: real sources always fill it).
//   - type 1: a picture, a palette count or an unpacked size that makes the
//     palette and indexes need more bytes than the data hold (Corrupt).
//   - type 2: a region count whose table leaves no room for the stream
//     header; a smaller unpacked size that cuts into the index or a used
//     part; an index offset that puts a part header past the data (Corrupt);
//     part sizes and block places that put a block outside the picture
//     (Corrupt), or make the picture 2^26 pixels or more (Unsupported).
// Not read, so the picture stays exactly the same:
//   - types 0 and 1: the stream header's first field;
//   - type 2: width and height, the region entries, the stream header's first
//     field, bytes 1 to 3 of the data, the size of a used entry (only 0
//     counts), any field of an empty entry, the unread bytes of part and
//     block headers.
// Not detectable, decoded as the header says (the expected result follows
// from the sizes): types 0 and 1 width and height that still fit, a smaller
// palette count that still fits, a type-2 entry turned empty, part sizes and
// block places that still fit.
// Anything else (a type byte of another valid type, a type-2 part count,
// block count, block size, or an offset that moves a part within the data)
// makes the decoder read other bytes as structure; only the general rules
// above hold then.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "core/size_math.h"
#include "decode/lz.h"
#include "tests/robustness/conversion_harness.h"
#include "tests/support/composite_builder.h"
#include "tests/support/paletted_builder.h"

namespace {

constexpr int kShards = 16;

std::uint32_t GetU16(const Bytes& bytes, std::size_t at) { return bytes.at(at) | bytes.at(at + 1) << 8; }
std::uint32_t GetU32(const Bytes& bytes, std::size_t at) { return GetU16(bytes, at) | GetU16(bytes, at + 2) << 16; }

// ---------------------------------------------------------------------------
// The sources: the samples, and sources of our own with what the samples lack
// (empty index entries of both kinds, a part with no blocks, bytes behind a
// palette's indexes).

std::vector<Sample> Sources() {
    std::vector<Sample> sources = LoadSamples();
    std::vector<CompositePart> parts = {
        CompositePart{24, 8, {SolidBlock(2, 1, 6, 4, 0x80FF2010), PictureBlock(10, 0, 12, 8, 3)}},
        CompositePart{16, 16, {SolidBlock(0, 0, 16, 16, 0x11223344)}, EntryKind::ZeroOffset},
        CompositePart{20, 6, {SolidBlock(0, 0, 20, 6, 0x55667788)}, EntryKind::ZeroSize},
        CompositePart{18, 5, {}},
        CompositePart{12, 7, {PictureBlock(0, 0, 12, 7, 4), SolidBlock(8, 3, 10, 4, 0xFF00FF00)}},
    };
    sources.push_back({"own_composite_empty_entries", CompositeSource(CompositeData(parts).data)});
    PalettedPicture picture = QuantizedPicture(NaturalPicture(12, 10, 8));
    sources.push_back(
        {"own_paletted_trailing", PalettedSourceFromData(12, 10, PalettedData(picture, Bytes{1, 2, 3, 4, 5, 6, 7}))});
    return sources;
}

// ---------------------------------------------------------------------------
// What a composite's unpacked data hold, for predicting what a change does.

struct BlockModel {
    std::size_t at;  // offset of the block header in the data
    std::uint32_t x, y, width, height;
};

struct PartModel {
    std::uint32_t offset = 0;
    std::uint32_t size = 0;
    bool used = false;
    bool parsed = false;  // its header lies in the data (an entry with an offset)
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::vector<BlockModel> blocks;
};

struct CompositeModel {
    std::vector<PartModel> parts;
    std::size_t usedEnd = 0;  // the end of the index and of the last byte a used part needs
};

CompositeModel ModelOf(const Bytes& data) {
    CompositeModel model;
    std::size_t count = data.at(0);
    model.usedEnd = IndexEntryOffset(count);
    for (std::size_t p = 0; p < count; ++p) {
        PartModel part;
        part.offset = GetU32(data, IndexEntryOffset(p));
        part.size = GetU32(data, IndexEntryOffset(p) + 4);
        part.used = part.offset != 0 && part.size != 0;
        if (part.offset != 0) {
            part.parsed = true;
            part.width = GetU32(data, part.offset + kPartWidthField);
            part.height = GetU32(data, part.offset + kPartHeightField);
            std::size_t at = part.offset + kPartHeaderBytes;
            for (std::uint32_t b = 0; b < GetU16(data, part.offset + kPartBlockCountField); ++b) {
                BlockModel block{at, GetU16(data, at + kBlockXField), GetU16(data, at + kBlockYField),
                                 GetU16(data, at + kBlockWidthField), GetU16(data, at + kBlockHeightField)};
                part.blocks.push_back(block);
                at += kBlockHeaderBytes + std::size_t{block.width} * block.height * 4;
            }
            if (part.used) model.usedEnd = std::max(model.usedEnd, at);
        }
        model.parts.push_back(part);
    }
    return model;
}

// The result of a picture whose parts and blocks are as the model says: the
// picture's size is checked first, then every block against it.
ConvertResult Evaluate(const CompositeModel& model, std::uint64_t* width, std::uint64_t* height) {
    std::uint64_t w = 0;
    std::uint64_t h = 0;
    for (const PartModel& part : model.parts) {
        if (!part.used) continue;
        w = std::max<std::uint64_t>(w, part.width);
        h += part.height;
    }
    *width = w;
    *height = h;
    if (h > UINT32_MAX) return ConvertResult::Corrupt;
    if (w > kMaxPixels || h > kMaxPixels || !PixelCountFits(w, h)) return ConvertResult::Unsupported;
    std::uint64_t top = 0;
    for (const PartModel& part : model.parts) {
        if (!part.used) continue;
        for (const BlockModel& block : part.blocks) {
            if (std::uint64_t{block.x} + block.width > w || top + block.y + block.height > h)
                return ConvertResult::Corrupt;
        }
        top += part.height;
    }
    return ConvertResult::Ok;
}

// ---------------------------------------------------------------------------
// The cases.

enum class Expect {
    Result,     // exactly `result` (Ok for BMP; PNG of an empty picture cannot be written)
    SameImage,  // Ok, and the very bytes of the undamaged source's output
    AnyResult,  // only the general rules
};

// One changed byte, of the source itself or of its unpacked data (which is
// then packed again), and what it is to end with.
struct Damage {
    std::string what;
    bool inData = false;
    std::size_t at = 0;
    std::uint8_t value = 0;
    Expect expect = Expect::AnyResult;
    ConvertResult result = ConvertResult::Ok;
    bool emptyPicture = false;  // with Expect::Result Ok: a picture of no pixels

    Bytes Apply(const Bytes& source, const UnpackedSource& unpacked) const {
        return inData ? Repack(unpacked, WithByte(unpacked.data, at, value)) : WithByte(source, at, value);
    }
};

// The values a byte is changed to: its neighbours in the lowest and highest
// bit, and both extremes. An unread byte needs only one change.
std::vector<std::uint8_t> ChangesOf(std::uint8_t value, bool read = true) {
    std::vector<std::uint8_t> candidates = {static_cast<std::uint8_t>(value ^ 0xFF)};
    if (read) {
        candidates = {static_cast<std::uint8_t>(value ^ 0x01), static_cast<std::uint8_t>(value ^ 0x80), 0x00, 0xFF};
    }
    std::vector<std::uint8_t> changes;
    for (std::uint8_t c : candidates) {
        if (c != value && std::find(changes.begin(), changes.end(), c) == changes.end()) changes.push_back(c);
    }
    return changes;
}

std::string Describe(const char* field, std::size_t offset, std::uint8_t value) {
    char text[96];
    std::snprintf(text, sizeof text, "%s, byte %zu = 0x%02X", field, offset, value);
    return text;
}

// A change of byte `at` of the source to `value`.
Damage Outcome(const char* field, std::size_t at, std::uint8_t value, Expect expect,
               ConvertResult result = ConvertResult::Ok, bool empty = false) {
    return Damage{Describe(field, at, value), false, at, value, expect, result, empty};
}

// A change of byte `at` of the unpacked data to `value`.
Damage DataOutcome(const char* field, std::size_t at, std::uint8_t value, Expect expect,
                   ConvertResult result = ConvertResult::Ok, bool empty = false) {
    return Damage{Describe(field, at, value), true, at, value, expect, result, empty};
}

// The type byte, for every type: 3 and above are refused by the probe.
void TypeByteCases(const Bytes& source, std::vector<Damage>* cases) {
    for (std::uint8_t value : ChangesOf(source[0])) {
        cases->push_back(
            Outcome("type", 0, value, value > 2 ? Expect::Result : Expect::AnyResult, ConvertResult::Unsupported));
    }
}

// The outcome of a type-0 or type-1 source whose header now says `width`,
// `height` and `unpacked` (and, for type 1, whose data hold `paletteCount`).
Damage FlatOutcome(Damage damage, const Bytes& original, std::uint32_t width, std::uint32_t height,
                   std::uint32_t unpacked, std::uint32_t paletteCount) {
    std::uint32_t originalUnpacked = GetU32(original, 9);
    bool paletted = original[0] == 1;
    ConvertResult result = ConvertResult::Ok;
    if (width == 0 || height == 0) {
        result = ConvertResult::Corrupt;  // a picture of no rows or columns
    } else if (!PixelCountFits(width, height)) {
        result = ConvertResult::Unsupported;
    } else if (unpacked > originalUnpacked) {
        result = ConvertResult::Corrupt;  // the stream runs out
    } else if (!paletted && (std::uint64_t{unpacked} + 3) / 4 * 4 < std::uint64_t{width} * height * 4) {
        result = ConvertResult::Corrupt;  // a type-0 size short of its picture
    } else if (paletted && 2 + 4ull * paletteCount + std::uint64_t{width} * height > unpacked) {
        result = ConvertResult::Corrupt;  // the indexes do not fit the data
    }
    damage.expect = Expect::Result;
    damage.result = result;
    damage.emptyPicture = width == 0 || height == 0;
    return damage;
}

// Types 0 and 1: the common header and the stream header; for type 1 also
// the palette count inside the data.
std::vector<Damage> FlatCases(const Bytes& source) {
    std::vector<Damage> cases;
    TypeByteCases(source, &cases);
    std::uint32_t paletteCount = 0;
    UnpackedSource unpacked;
    if (source[0] == 1) {
        EXPECT_TRUE(Unpack(source, &unpacked));
        paletteCount = GetU16(unpacked.data, 0);
    }
    for (std::size_t at = 1; at < 13; ++at) {
        for (std::uint8_t value : ChangesOf(source[at], at < 5 || at >= 9)) {
            Bytes damaged = WithByte(source, at, value);
            if (at >= 5 && at < 9) {
                cases.push_back(Outcome("stream header, unread", at, value, Expect::SameImage));
                continue;
            }
            const char* field = at < 3 ? "width" : at < 5 ? "height" : "unpacked size";
            cases.push_back(FlatOutcome(Outcome(field, at, value, Expect::Result), source, GetU16(damaged, 1),
                                        GetU16(damaged, 3), GetU32(damaged, 9), paletteCount));
        }
    }
    if (source[0] == 1) {
        for (std::size_t at = 0; at < 2; ++at) {
            for (std::uint8_t value : ChangesOf(unpacked.data[at])) {
                Bytes data = WithByte(unpacked.data, at, value);
                cases.push_back(FlatOutcome(DataOutcome("palette count", at, value, Expect::Result), source,
                                            GetU16(source, 1), GetU16(source, 3), GetU32(source, 9), GetU16(data, 0)));
            }
        }
    }
    return cases;
}

// Type 2: the source's headers and region table, then the index, part
// headers and block headers inside the data.
std::vector<Damage> CompositeCases(const Bytes& source) {
    std::vector<Damage> cases;
    TypeByteCases(source, &cases);
    std::uint32_t regions = GetU32(source, 5);
    std::size_t streamHeader = StreamHeaderOffset(source);
    UnpackedSource unpacked;
    EXPECT_TRUE(Unpack(source, &unpacked));
    const Bytes& data = unpacked.data;
    CompositeModel model = ModelOf(data);

    for (std::size_t at = 1; at < 5; ++at) {
        for (std::uint8_t value : ChangesOf(source[at], false)) {
            cases.push_back(Outcome("width or height", at, value, Expect::SameImage));
        }
    }
    for (std::size_t at = 5; at < 9; ++at) {
        for (std::uint8_t value : ChangesOf(source[at])) {
            Bytes damaged = WithByte(source, at, value);
            std::uint64_t end = 9 + 24ull * GetU32(damaged, 5) + 8;
            cases.push_back(Outcome("region count", at, value, end > source.size() ? Expect::Result : Expect::AnyResult,
                                    ConvertResult::Corrupt));
        }
    }
    for (std::size_t at = 9; at < 9 + 24 * std::size_t{regions}; ++at) {
        for (std::uint8_t value : ChangesOf(source[at], false)) {
            cases.push_back(Outcome("region entry", at, value, Expect::SameImage));
        }
    }
    for (std::size_t at = streamHeader; at < streamHeader + 4; ++at) {
        for (std::uint8_t value : ChangesOf(source[at], false)) {
            cases.push_back(Outcome("stream header, unread", at, value, Expect::SameImage));
        }
    }
    for (std::size_t at = streamHeader + 4; at < streamHeader + 8; ++at) {
        for (std::uint8_t value : ChangesOf(source[at])) {
            Bytes damaged = WithByte(source, at, value);
            std::uint32_t size = GetU32(damaged, streamHeader + 4);
            bool detectable = size > data.size() || size < model.usedEnd;
            cases.push_back(Outcome("unpacked size", at, value, detectable ? Expect::Result : Expect::AnyResult,
                                    ConvertResult::Corrupt));
        }
    }

    // Inside the data: the change, and the model it leaves.
    auto dataCase = [&](const char* field, std::size_t at, std::uint8_t value, Expect expect,
                        const CompositeModel* changed = nullptr) {
        Damage damage = DataOutcome(field, at, value, expect);
        if (changed != nullptr) {
            std::uint64_t width = 0;
            std::uint64_t height = 0;
            damage.result = Evaluate(*changed, &width, &height);
            damage.emptyPicture = width == 0 || height == 0;
        }
        cases.push_back(std::move(damage));
    };
    for (std::uint8_t value : ChangesOf(data[0])) dataCase("part count", 0, value, Expect::AnyResult);
    for (std::size_t at = 1; at < 4; ++at) {
        for (std::uint8_t value : ChangesOf(data[at], false)) dataCase("data, unread", at, value, Expect::SameImage);
    }
    for (std::size_t p = 0; p < model.parts.size(); ++p) {
        const PartModel& part = model.parts[p];
        std::size_t entry = IndexEntryOffset(p);
        for (std::size_t at = entry; at < entry + 4; ++at) {
            for (std::uint8_t value : ChangesOf(data[at])) {
                std::uint32_t offset = GetU32(WithByte(data, at, value), entry);
                if (part.size == 0) {
                    dataCase("offset of an empty entry", at, value, Expect::SameImage);
                } else if (offset == 0) {
                    CompositeModel changed = model;
                    changed.parts[p].used = false;
                    dataCase("offset turned 0", at, value, Expect::Result, &changed);
                } else if (std::uint64_t{offset} + kPartHeaderBytes > data.size()) {
                    dataCase("offset past the data", at, value, Expect::Result);
                    cases.back().result = ConvertResult::Corrupt;
                } else {
                    dataCase("offset moved", at, value, Expect::AnyResult);
                }
            }
        }
        for (std::size_t at = entry + 4; at < entry + 8; ++at) {
            for (std::uint8_t value : ChangesOf(data[at])) {
                std::uint32_t size = GetU32(WithByte(data, at, value), entry + 4);
                if (part.offset == 0 || (part.used && size != 0)) {
                    dataCase("size of an entry", at, value, Expect::SameImage);
                } else {
                    // A used entry turned empty, or an empty one (size 0) turned used.
                    CompositeModel changed = model;
                    changed.parts[p].used = size != 0;
                    dataCase("size turned 0 or back", at, value, Expect::Result, &changed);
                }
            }
        }
        if (!part.parsed) continue;
        for (std::size_t k = 0; k < kPartHeaderBytes; ++k) {
            std::size_t at = part.offset + k;
            bool sizeField = k >= kPartWidthField && k < kPartHeightField + 4;
            bool countField = k >= kPartBlockCountField && k < kPartBlockCountField + 2;
            for (std::uint8_t value : ChangesOf(data[at], part.used && (sizeField || countField))) {
                if (!part.used) {
                    dataCase("header of an empty entry's part", at, value, Expect::SameImage);
                } else if (countField) {
                    dataCase("block count", at, value, Expect::AnyResult);
                } else if (sizeField) {
                    // Every entry pointing at this part (an alias too) sees the change.
                    CompositeModel changed = model;
                    Bytes after = WithByte(data, at, value);
                    for (PartModel& sharer : changed.parts) {
                        if (!sharer.parsed || sharer.offset != part.offset) continue;
                        sharer.width = GetU32(after, part.offset + kPartWidthField);
                        sharer.height = GetU32(after, part.offset + kPartHeightField);
                    }
                    dataCase("part width or height", at, value, Expect::Result, &changed);
                } else {
                    dataCase("part header, unread", at, value, Expect::SameImage);
                }
            }
        }
        for (std::size_t b = 0; b < part.blocks.size(); ++b) {
            const BlockModel& block = part.blocks[b];
            for (std::size_t k = 0; k < kBlockHeaderBytes; ++k) {
                std::size_t at = block.at + k;
                bool placeField = k < kBlockYField + 2;
                bool sizeField = k >= kBlockWidthField && k < kBlockHeightField + 2;
                for (std::uint8_t value : ChangesOf(data[at], part.used && (placeField || sizeField))) {
                    if (!part.used) {
                        dataCase("block of an empty entry's part", at, value, Expect::SameImage);
                    } else if (sizeField) {
                        dataCase("block width or height", at, value, Expect::AnyResult);
                    } else if (placeField) {
                        CompositeModel changed = model;
                        Bytes after = WithByte(data, at, value);
                        for (PartModel& sharer : changed.parts) {
                            if (!sharer.parsed || sharer.offset != part.offset) continue;
                            sharer.blocks[b].x = GetU16(after, block.at + kBlockXField);
                            sharer.blocks[b].y = GetU16(after, block.at + kBlockYField);
                        }
                        dataCase("block x or y", at, value, Expect::Result, &changed);
                    } else {
                        dataCase("block header, unread", at, value, Expect::SameImage);
                    }
                }
            }
        }
    }
    return cases;
}

std::vector<Damage> FieldCases(const Bytes& source) {
    return source.at(0) == 2 ? CompositeCases(source) : FlatCases(source);
}

// ---------------------------------------------------------------------------
// The checks.

// What holds for every case, damaged or not.
void ExpectSound(const Conversion& conversion) {
    EXPECT_LT(static_cast<std::uint32_t>(conversion.result), kConvertResultCount);
    EXPECT_TRUE(conversion.gaveBack) << "heap blocks or handles were not given back";
    if (conversion.result == ConvertResult::Ok) {
        EXPECT_TRUE(conversion.outputLeft) << "Ok without an output file";
    } else if (conversion.result != ConvertResult::WriteFailed) {
        EXPECT_FALSE(conversion.outputLeft) << "a refused source left an output file behind";
    }
}

class Damaged : public testing::TestWithParam<int> {
protected:
    static void SetUpTestSuite() {
        sources_ = new std::vector<Sample>(Sources());
        ASSERT_GE(sources_->size(), 3u);
    }
    static void TearDownTestSuite() {
        delete sources_;
        sources_ = nullptr;
    }
    static const std::vector<Sample>& Samples() { return *sources_; }
    // Whether the n-th case of a sample belongs to this shard.
    bool Mine(std::size_t n) const { return static_cast<int>(n % kShards) == GetParam(); }

    Converter converter_;

private:
    static std::vector<Sample>* sources_;
};

std::vector<Sample>* Damaged::sources_ = nullptr;

TEST_P(Damaged, EveryCutIsRefused) {
    for (const Sample& sample : Samples()) {
        for (std::size_t length = 0; length < sample.bytes.size(); ++length) {
            if (!Mine(length)) continue;
            SCOPED_TRACE(sample.name + " cut to " + std::to_string(length) + " bytes");
            Conversion conversion = converter_.Run(Truncated(sample.bytes, length), OutputBmp);
            ExpectSound(conversion);
            EXPECT_EQ(conversion.result, length == 0 ? ConvertResult::ReadFailed : ConvertResult::Corrupt);
            if (HasFailure()) return;  // one sample's first failure tells enough
        }
    }
}

TEST_P(Damaged, EveryFieldChangeEndsAsStated) {
    for (const Sample& sample : Samples()) {
        std::map<OutputMode, Conversion> good;
        for (OutputMode mode : {OutputBmp, OutputPng}) {
            good[mode] = converter_.Run(sample.bytes, mode);
            ASSERT_EQ(good[mode].result, ConvertResult::Ok) << sample.name;
        }
        std::vector<Damage> cases = FieldCases(sample.bytes);
        UnpackedSource unpacked;
        if (sample.bytes[0] != 0) {
            ASSERT_TRUE(Unpack(sample.bytes, &unpacked)) << sample.name;
        }
        for (std::size_t n = 0; n < cases.size(); ++n) {
            if (!Mine(n)) continue;
            const Damage& damage = cases[n];
            for (OutputMode mode : {OutputBmp, OutputPng}) {
                // An unread byte changes nothing in either writer; BMP shows it.
                if (damage.expect == Expect::SameImage && mode == OutputPng) continue;
                SCOPED_TRACE(sample.name + ": " + damage.what + (mode == OutputPng ? " (PNG)" : " (BMP)"));
                Conversion conversion = converter_.Run(damage.Apply(sample.bytes, unpacked), mode);
                ExpectSound(conversion);
                switch (damage.expect) {
                    case Expect::Result:
                        // The PNG format has no picture of no pixels: such a write fails.
                        EXPECT_EQ(conversion.result,
                                  damage.result == ConvertResult::Ok && damage.emptyPicture && mode == OutputPng
                                      ? ConvertResult::WriteFailed
                                      : damage.result);
                        break;
                    case Expect::SameImage:
                        EXPECT_EQ(conversion.result, ConvertResult::Ok);
                        EXPECT_TRUE(conversion.output == good[mode].output) << "the picture changed";
                        break;
                    case Expect::AnyResult: break;
                }
                if (HasFailure()) return;
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Shard, Damaged, testing::Range(0, kShards));

// The table of cases itself: every sample type is there, with changes that
// must be refused, changes that must be decoded as they say and changes of
// unread bytes, so a change of the samples cannot quietly empty the test.
TEST(DamageCases, CoverEveryTypeAndOutcome) {
    std::map<std::uint8_t, std::map<Expect, int>> kinds;
    std::map<std::uint8_t, std::map<ConvertResult, int>> results;
    std::map<std::uint8_t, int> zeroSides;
    for (const Sample& sample : LoadSamples()) {
        for (const Damage& damage : FieldCases(sample.bytes)) {
            ++kinds[sample.bytes[0]][damage.expect];
            if (damage.expect == Expect::Result) ++results[sample.bytes[0]][damage.result];
            if (damage.expect == Expect::Result && damage.emptyPicture && damage.result == ConvertResult::Corrupt) {
                ++zeroSides[sample.bytes[0]];
            }
        }
    }
    for (std::uint8_t type : {std::uint8_t{0}, std::uint8_t{1}, std::uint8_t{2}}) {
        SCOPED_TRACE("type " + std::to_string(type));
        EXPECT_GT(kinds[type][Expect::SameImage], 0);
        for (ConvertResult result : {ConvertResult::Ok, ConvertResult::Corrupt, ConvertResult::Unsupported})
            EXPECT_GT(results[type][result], 0) << result;
    }
    // A width or height of 0, refused as damaged.
    EXPECT_GT(zeroSides[0], 0);
    EXPECT_GT(zeroSides[1], 0);
    EXPECT_GT(kinds[2][Expect::AnyResult], 0);
}

}  // namespace
