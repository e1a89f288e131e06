// The sidecar's reader: every field checked for its kind and range, every
// image name for being a plain file name.
#include "decode/cuts_sidecar.h"

#include <algorithm>
#include <limits>
#include <type_traits>

#include "core/json_value.h"
#include "core/size_math.h"
#include "decode/plain_file_name.h"

// Turns the text of a cuts sidecar into a CompositeRecord and the CutsSidecar beside it, refusing
// whatever does not fit its field. ReadCutsSidecar bounds the text, parses it into a JSON tree and
// walks that tree from the top: identity, canvas and stream, regions, parts with their blocks,
// gaps, warnings. One Reader goes through the whole walk and holds the error text and the path of
// the item in hand. A helper that fails has already written its message, so callers just return
// false. Later steps rest on earlier ones: partCount bounds the parts, and an alias is compared
// with an entry already read.
std::size_t CutsSidecarTreeBudget(std::size_t textBytes) {
    // The megabyte is added after the cap, so even a tiny text has room for its tree. A text of 1
    // MiB gets 32 + 1 = 33 MiB; from 8 MiB of text on the cap holds and the budget stays at 257
    // MiB.
    return std::min(32 * textBytes, kMaxCutsSidecarTreeBytes) + (std::size_t{1} << 20);
}

namespace {

// `count` lowercase hex digits, as the writer gives them.
bool IsHex(const std::string& text, std::size_t count) {
    // The exact length also refuses the empty string that Name gives for null.
    if (text.size() != count) return false;
    // Stricter than Digit, which takes uppercase too: JudgeCutImage compares a set's identity as
    // text, so the same digits in another case would count as another set.
    return std::all_of(text.begin(), text.end(),
                       [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
}

// What the field readers share. A false or null result means that `error` holds the reason, so the
// caller must stop there: a later failure would overwrite the message.
struct Reader {
    std::string* error;
    // Set by the callers as they move through arrays, and empty at the top level. A stale value
    // would make a message name the wrong item.
    std::string where;  // "parts[2].blocks[0]", for the message

    // Returns false in every case, so that a check can report and leave in one `return
    // in.Fail(...)`.
    bool Fail(const std::string& what) {
        *error = (where.empty() ? "" : where + ": ") + what;
        return false;
    }

    // Reports a missing field itself. Optional fields are looked up with Find instead, which
    // leaves no message.
    const JsonValue* Member(const JsonValue& object, const char* name) {
        const JsonValue* value = object.Find(name);
        if (value == nullptr) Fail(std::string("\"") + name + "\" is missing");
        return value;
    }

    // Reads a number into a field of type T. `out` is written only when kind and range both hold,
    // so a refused value never arrives cut down: 65536 for a 16-bit width fails rather than
    // becoming 0.
    template <typename T>
    bool Integer(const JsonValue& object, const char* name, T* out) {
        const JsonValue* value = Member(object, name);
        if (value == nullptr) return false;
        std::int64_t n = value->number;
        bool fits;
        if constexpr (std::is_signed_v<T>) {
            fits = n >= std::int64_t{std::numeric_limits<T>::min()} && n <= std::int64_t{std::numeric_limits<T>::max()};
        } else {
            // The sign is tested first because -1 cast to unsigned would be 2^64 - 1, which a
            // 64-bit field would accept.
            fits = n >= 0 && static_cast<std::uint64_t>(n) <= std::uint64_t{std::numeric_limits<T>::max()};
        }
        if (value->kind != JsonValue::Kind::Number || !fits) {
            return Fail(std::string("\"") + name + "\" is not a number in its range");
        }
        *out = static_cast<T>(value->number);
        return true;
    }

    bool Boolean(const JsonValue& object, const char* name, bool* out) {
        const JsonValue* value = Member(object, name);
        if (value == nullptr) return false;
        if (value->kind != JsonValue::Kind::Bool) return Fail(std::string("\"") + name + "\" is not true or false");
        *out = value->boolean;
        return true;
    }

    // An image's name: a string or null (empty), and a plain file name.
    bool ImageName(const JsonValue& object, std::string* out, bool optional = false) {
        // An alias passes `optional`, so it may leave its image out; a part of its own must have
        // the field, though it may be null.
        if (!Name(object, "image", out, optional)) return false;
        // A name holding U+FFFD stood for bytes that were not text: it is
        // no file's name, and a reader forms the name from its own.
        if (out->find(kReplacementCharacter) != std::string::npos) return true;
        std::string fault = FileNameFault(*out);
        return fault.empty() || Fail("\"image\" is not a plain file name: " + fault);
    }

    // A string or null (empty); absent counts as null when `optional`.
    bool Name(const JsonValue& object, const char* name, std::string* out, bool optional = false) {
        const JsonValue* value = object.Find(name);
        // Cleared before any return, so null and absent both leave an empty string, whatever was
        // in it.
        out->clear();
        if (value == nullptr) return optional || Fail(std::string("\"") + name + "\" is missing");
        if (value->kind == JsonValue::Kind::Null) return true;
        if (value->kind != JsonValue::Kind::String) return Fail(std::string("\"") + name + "\" is not a string");
        *out = value->text;
        return true;
    }

    // Null means missing or of the wrong kind, with the message already written in both cases.
    const JsonValue* Array(const JsonValue& object, const char* name) {
        const JsonValue* value = Member(object, name);
        if (value != nullptr && value->kind != JsonValue::Kind::Array) {
            Fail(std::string("\"") + name + "\" is not an array");
            return nullptr;
        }
        return value;
    }

    static int Digit(char c) {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        if (c >= 'A' && c <= 'F') return c - 'A' + 10;
        return -1;
    }

    // Hex into `out`; with `fixed` > 0, at most that many bytes, padded with
    // zeros to it.
    bool Hex(const JsonValue& object, const char* name, std::size_t fixed, std::vector<std::uint8_t>* out) {
        const JsonValue* value = Member(object, name);
        if (value == nullptr) return false;
        // The even length is what makes reading digit k + 1 in the loop valid.
        if (value->kind != JsonValue::Kind::String || value->text.size() % 2 != 0) {
            return Fail(std::string("\"") + name + "\" is not hex");
        }
        out->clear();
        for (std::size_t k = 0; k < value->text.size(); k += 2) {
            int high = Digit(value->text[k]);
            int low = Digit(value->text[k + 1]);
            if (high < 0 || low < 0) return Fail(std::string("\"") + name + "\" is not hex");
            out->push_back(static_cast<std::uint8_t>(high * 16 + low));
        }
        // Undoes the trimming of trailing zeros: "01ff" for an 80-byte tail gives 2 bytes and then
        // 78 zeros. With `fixed` 0 the length is free, as pixels and gaps need; pixels are
        // measured by the caller.
        if (fixed > 0) {
            if (out->size() > fixed) return Fail(std::string("\"") + name + "\" is longer than its field");
            out->resize(fixed, 0);
        }
        return true;
    }

    template <std::size_t N>
    bool FixedHex(const JsonValue& object, const char* name, std::array<std::uint8_t, N>* out) {
        std::vector<std::uint8_t> bytes;
        // Hex has padded the bytes to exactly N, so the copy fills the whole array.
        if (!Hex(object, name, N, &bytes)) return false;
        std::copy(bytes.begin(), bytes.end(), out->begin());
        return true;
    }
};

// Reads the stored fields of one block. Its offset is not in the sidecar; ReadPart works it out
// from the blocks before it.
bool ReadBlock(Reader& in, const JsonValue& object, BlockRecord* block) {
    BlockHeader& b = block->header;
    if (object.kind != JsonValue::Kind::Object) return in.Fail("not an object");
    if (!in.Integer(object, "x", &b.x) || !in.Integer(object, "y", &b.y) || !in.Integer(object, "width", &b.width) ||
        !in.Integer(object, "height", &b.height) || !in.Integer(object, "field4", &b.field4) ||
        !in.FixedHex(object, "tail", &b.tail)) {
        return false;
    }
    // Without this field `pixels` stays empty, which tells ReadPart that the block draws on the
    // part's image.
    if (object.Find("pixels") != nullptr) {
        if (!in.Hex(object, "pixels", 0, &block->pixels)) return false;
        // Compared after width and height are read: a block of 3 × 2 must carry 24 bytes, which is
        // 48 hex digits. Widening the first factor keeps the product out of int, which 65535 ×
        // 65535 would overflow.
        if (block->pixels.size() != std::size_t{b.width} * b.height * 4) {
            return in.Fail("\"pixels\" do not hold width x height pixels");
        }
    }
    return true;
}

// The image file as written: its size and CRC-32, both or neither (a
// sidecar written before they were recorded has neither).
bool ReadImageRecord(Reader& in, const JsonValue& object, CutImage* image) {
    bool sized = object.Find("imageSize") != nullptr;
    bool summed = object.Find("imageCrc32") != nullptr;
    if (sized != summed) return in.Fail("\"imageSize\" and \"imageCrc32\" go together");
    if (!sized) return true;
    std::string crc;
    if (!in.Integer(object, "imageSize", &image->size) || !in.Name(object, "imageCrc32", &crc)) return false;
    // Must come before stoul, which throws on text that is no number; eight digits also cannot
    // exceed 32 bits.
    if (!IsHex(crc, 8)) return in.Fail("\"imageCrc32\" is not 8 hex digits");
    image->crc = static_cast<std::uint32_t>(std::stoul(crc, nullptr, 16));
    // Set only once size and CRC are both in place, since JudgeCutImage compares them as soon as
    // it is true.
    image->recorded = true;
    return true;
}

// Reads one index entry, which ends in one of three ways: an empty entry stops after its offset
// and size, an alias after its target and image name, and only a part of its own goes on to header
// and blocks. `entry` is the place in the array.
bool ReadPart(Reader& in, const JsonValue& object, std::size_t entry, PartRecord* part, CutImage* image) {
    if (object.kind != JsonValue::Kind::Object) return in.Fail("not an object");
    std::uint32_t number = 0;
    if (!in.Integer(object, "entry", &number)) return false;
    // Aliases refer to entries by number, so a list that was reordered or lost a line is refused
    // here instead of shifting its parts.
    if (number != entry) return in.Fail("\"entry\" is not its place in the index");
    if (!in.Integer(object, "offset", &part->offset) || !in.Integer(object, "size", &part->size) ||
        !in.Boolean(object, "used", &part->used)) {
        return false;
    }
    // The flag repeats what the two numbers say: offset 500 with size 0 is an empty entry and must
    // say false.
    if (part->used != (part->offset != 0 && part->size != 0)) {
        return in.Fail("\"used\" does not agree with the offset and size");
    }
    if (!part->used) return true;
    if (object.Find("aliasOf") != nullptr) {
        if (!in.Integer(object, "aliasOf", &part->aliasOf)) return false;
        // Only an earlier entry will do, because the caller looks at the target right after this
        // and later ones are not read yet. Entry 0 can therefore never be an alias.
        if (part->aliasOf < 0 || static_cast<std::size_t>(part->aliasOf) >= entry) {
            return in.Fail("\"aliasOf\" names no earlier entry");
        }
        return in.ImageName(object, &image->file, true);
    }
    PartHeader& h = part->header;
    if (!in.ImageName(object, &image->file) || !in.Boolean(object, "alphaAllZero", &image->alphaAllZero) ||
        !ReadImageRecord(in, object, image) || !in.Integer(object, "width", &h.width) ||
        !in.Integer(object, "height", &h.height) || !in.Integer(object, "field0", &h.field0) ||
        !in.FixedHex(object, "tail", &h.tail)) {
        return false;
    }
    const JsonValue* values = in.Array(object, "values");
    if (values == nullptr) return false;
    if (values->items.size() != h.values.size()) return in.Fail("\"values\" does not hold six numbers");
    for (std::size_t k = 0; k < h.values.size(); ++k) {
        const JsonValue& v = values->items[k];
        // Checked here rather than by Integer, which looks its number up by name; array items have
        // none.
        if (v.kind != JsonValue::Kind::Number || v.number < 0 || v.number > UINT32_MAX) {
            return in.Fail("\"values\" does not hold six 32-bit numbers");
        }
        h.values[k] = static_cast<std::uint32_t>(v.number);
    }
    const JsonValue* blocks = in.Array(object, "blocks");
    if (blocks == nullptr) return false;
    if (blocks->items.size() > UINT16_MAX) return in.Fail("more blocks than a part header can count");
    // The count is taken from the list, not from a field of its own, so the two cannot disagree.
    // The test above keeps the cast from dropping bits.
    h.blockCount = static_cast<std::uint16_t>(blocks->items.size());
    part->blocks.resize(blocks->items.size());
    // Follows the layout of the unpacked data. For a part at 100 the first block header lies at
    // 216; if that block is 3 × 2, it takes 92 + 24 bytes and the next one starts at 332.
    std::size_t offset = std::size_t{part->offset} + kPartHeaderSize;
    // Kept because the loop replaces `where` for each block; it is put back afterwards so that the
    // checks below name the part again.
    std::string partWhere = in.where;
    for (std::size_t k = 0; k < part->blocks.size(); ++k) {
        in.where = partWhere + ".blocks[" + std::to_string(k) + "]";
        if (!ReadBlock(in, blocks->items[k], &part->blocks[k])) return false;
        part->blocks[k].offset = offset;
        const BlockHeader& b = part->blocks[k].header;
        offset += kBlockHeaderSize + std::size_t{b.width} * b.height * 4;
    }
    in.where = partWhere;
    // Blocks without pixels of their own take them from the part's image,
    // each its own copy: together they may cover the part once, no more. A
    // block that a later one covers carries its pixels (the writer gives
    // them), so a sidecar cannot ask for more pixels than its image has.
    // What such a block has past the part (a cut made smaller: the part is
    // then tiled anew) takes nothing from the image; it may be no more than
    // a picture holds, which keeps every offset within 32 bits.
    std::uint64_t taken = 0;
    std::uint64_t past = 0;
    for (const BlockRecord& block : part->blocks) {
        if (!block.pixels.empty()) continue;
        const BlockHeader& b = block.header;
        std::uint64_t right = std::min<std::uint64_t>(std::uint64_t{b.x} + b.width, h.width);
        std::uint64_t bottom = std::min<std::uint64_t>(std::uint64_t{b.y} + b.height, h.height);
        // The comparison comes before the subtraction, which would wrap for a block wholly
        // outside. In a part 10 × 10, a block 4 × 2 at x 8, y 0 has right = 10 and bottom = 2: 4
        // pixels inside and 4 past. At x 12 it has none inside.
        std::uint64_t inside = right > b.x && bottom > b.y ? (right - b.x) * (bottom - b.y) : 0;
        taken += inside;
        past += std::uint64_t{b.width} * b.height - inside;
    }
    if (past > kMaxPixels) {
        return in.Fail("its blocks reach past the part by " + std::to_string(past) +
                       " pixels, more than a picture can hold (2^26)");
    }
    // Two blocks of 10 × 10 at the same place in a part of that size would take 200 pixels from
    // 100, so the covered one must bring its own.
    if (taken > std::uint64_t{h.width} * h.height) {
        return in.Fail("its blocks take " + std::to_string(taken) + " pixels from a part of " +
                       std::to_string(std::uint64_t{h.width} * h.height) +
                       ": a block that a later one covers must carry its pixels");
    }
    return true;
}

}  // namespace

// Both outputs are reset first and filled as the walk goes on, so after a false return they may
// hold part of a sidecar and must not be used.
bool ReadCutsSidecar(std::string_view text, CompositeRecord* record, CutsSidecar* sidecar, std::string* error) {
    *record = CompositeRecord{};
    *sidecar = CutsSidecar{};
    // Tested before parsing, so an oversized text costs no tree.
    if (text.size() > kMaxCutsSidecarBytes) {
        *error = "the sidecar holds " + std::to_string(text.size()) + " bytes, more than the " +
                 std::to_string(kMaxCutsSidecarBytes) + " any source's needs";
        return false;
    }
    JsonValue root;
    if (!ParseJson(text, &root, error, CutsSidecarTreeBudget(text.size()))) return false;
    Reader in{error, ""};
    if (root.kind != JsonValue::Kind::Object) return in.Fail("the sidecar is not a JSON object");
    int format = 0;
    if (!in.Integer(root, "format", &format)) return false;
    // Tested ahead of the other fields, so that another format is named as such and not reported
    // as a missing field.
    if (format != kCutsSidecarFormat) return in.Fail("format " + std::to_string(format) + " is not known");
    int type = 0;
    if (!in.Integer(root, "type", &type)) return false;
    if (type != 2) return in.Fail("\"type\" is not 2");
    if (!in.Name(root, "source", &sidecar->source, true)) return false;
    // The source's name only says where an original may be found; one that
    // is no plain file name beside the sidecar (a source's own name may end
    // in a dot on one system and not be a name on another) is not used.
    if (!FileNameFault(sidecar->source).empty()) sidecar->source.clear();
    if (!in.Name(root, "set", &sidecar->set, true)) return false;
    if (!sidecar->set.empty() && !IsHex(sidecar->set, kCutSetTextLength)) {
        return in.Fail("\"set\" is not " + std::to_string(kCutSetTextLength) + " hex digits");
    }
    // Both are looked up before either is tested; when both are missing, the message names
    // "stream".
    const JsonValue* canvas = in.Member(root, "canvas");
    const JsonValue* stream = in.Member(root, "stream");
    if (canvas == nullptr || stream == nullptr || !in.Integer(*canvas, "width", &record->canvasWidth) ||
        !in.Integer(*canvas, "height", &record->canvasHeight) ||
        !in.Integer(*stream, "packedLength", &record->packedLength) ||
        !in.Integer(*stream, "unpackedSize", &record->unpackedSize) ||
        !in.Integer(root, "partCount", &record->partCount) || !in.FixedHex(root, "countTail", &record->countTail)) {
        return false;
    }

    const JsonValue* regions = in.Array(root, "regions");
    if (regions == nullptr) return false;
    if (regions->items.size() > UINT32_MAX) return in.Fail("too many regions");
    for (std::size_t i = 0; i < regions->items.size(); ++i) {
        in.where = "regions[" + std::to_string(i) + "]";
        const JsonValue& object = regions->items[i];
        RegionEntry r;
        std::uint32_t number = 0;
        if (object.kind != JsonValue::Kind::Object) return in.Fail("not an object");
        if (!in.Integer(object, "region", &number) || !in.Integer(object, "x1", &r.x1) ||
            !in.Integer(object, "y1", &r.y1) || !in.Integer(object, "x2", &r.x2) || !in.Integer(object, "y2", &r.y2) ||
            !in.Integer(object, "originX", &r.originX) || !in.Integer(object, "originY", &r.originY)) {
            return false;
        }
        // The place in the table is what ties a region to the part of the same index, so the
        // number has to match it.
        if (number != i) return in.Fail("\"region\" is not its place in the table");
        record->regions.push_back(r);
    }

    in.where.clear();
    const JsonValue* parts = in.Array(root, "parts");
    if (parts == nullptr) return false;
    // partCount is an 8-bit field, so this also holds the two resizes below to 255 entries.
    if (parts->items.size() != record->partCount) return in.Fail("\"parts\" does not hold partCount entries");
    record->parts.resize(parts->items.size());
    // Runs parallel to the parts: images[k] belongs to parts[k], and stays blank for an empty
    // entry.
    sidecar->images.resize(parts->items.size());
    for (std::size_t entry = 0; entry < record->parts.size(); ++entry) {
        in.where = "parts[" + std::to_string(entry) + "]";
        if (!ReadPart(in, parts->items[entry], entry, &record->parts[entry], &sidecar->images[entry])) return false;
        const PartRecord& part = record->parts[entry];
        if (part.aliasOf != kNoAlias) {
            const PartRecord& target = record->parts[static_cast<std::size_t>(part.aliasOf)];
            // Aliases go one step only. With entry 1 an alias of 0, entry 2 must name 0 as well,
            // not 1. The offsets must match because an alias is the same part data reached through
            // a second entry.
            if (!target.used || target.aliasOf != kNoAlias || target.offset != part.offset) {
                return in.Fail("\"aliasOf\" names an entry with another part");
            }
        }
    }

    // What the decoders show: the parts stacked, and the canvas the cuts sit
    // on, each below 2^26 pixels. A larger one would give a source that no
    // conversion takes.
    in.where.clear();
    // Sums in 64 bits: up to 255 heights of 32 bits each cannot wrap here.
    std::uint64_t widest = 0;
    std::uint64_t total = 0;
    for (std::size_t entry = 0; entry < record->parts.size(); ++entry) {
        // An alias counts with the height of the part it shows, since the part is stacked again
        // for it: a part of height 100 and one alias of it make 200 rows.
        const std::int32_t shown = ShownPart(*record, entry);
        if (shown < 0) continue;
        const PartHeader& header = record->parts[static_cast<std::size_t>(shown)].header;
        widest = std::max<std::uint64_t>(widest, header.width);
        total += header.height;
    }
    // Each side is held to the limit on its own first. The area alone would not do: parts of width
    // 0 have none, however tall they stack.
    if (widest > kMaxPixels || total > kMaxPixels || !PixelCountFits(widest, total)) {
        return in.Fail("the parts stack to " + std::to_string(widest) + " x " + std::to_string(total) +
                       " pixels, more than a picture can hold (2^26)");
    }
    if (!PixelCountFits(record->canvasWidth, record->canvasHeight)) {
        return in.Fail("the canvas of " + std::to_string(record->canvasWidth) + " x " +
                       std::to_string(record->canvasHeight) + " pixels is more than a picture can hold (2^26)");
    }

    // The field must be there even when the list is empty. Gaps keep the order they have in the
    // text.
    const JsonValue* gaps = in.Array(root, "gaps");
    if (gaps == nullptr) return false;
    for (std::size_t k = 0; k < gaps->items.size(); ++k) {
        in.where = "gaps[" + std::to_string(k) + "]";
        const JsonValue& object = gaps->items[k];
        DataGap gap;
        if (object.kind != JsonValue::Kind::Object) return in.Fail("not an object");
        if (!in.Integer(object, "offset", &gap.offset) || !in.Hex(object, "bytes", 0, &gap.bytes)) return false;
        record->gaps.push_back(std::move(gap));
    }

    in.where.clear();
    // Warnings cannot fail the read: a missing or odd list is passed over, as are entries that are
    // not strings, because no field of the record depends on them.
    const JsonValue* warnings = root.Find("warnings");
    if (warnings != nullptr && warnings->kind == JsonValue::Kind::Array) {
        for (const JsonValue& warning : warnings->items) {
            if (warning.kind == JsonValue::Kind::String) sidecar->warnings.push_back(warning.text);
        }
    }
    return true;
}
