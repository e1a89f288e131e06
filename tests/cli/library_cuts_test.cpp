// The C interface's way back for cut sets against the command line: the
// sidecar and the cut images that `convert --cuts` wrote, given from
// memory, make the same source as `g00kit encode` of the set (and `encode
// --like` with the original), byte for byte; and its refusals.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "libg00kit/g00kit.h"
#include "tests/cli/cli_process.h"
#include "tests/support/test_files.h"

namespace fs = std::filesystem;

namespace {

std::string Sample(const std::string& stem) {
    const char* root = std::getenv("G00KIT_SOURCE_DIR");
    return std::string(root != nullptr ? root : ".") + kPathSeparator + "samples" + kPathSeparator + stem + ".g00";
}

std::string Faces() { return Sample("composite_faces"); }

// A cut set in memory: the sidecar's text and every image beside it.
struct CutSet {
    Bytes sidecar;
    std::vector<std::string> names;
    std::vector<Bytes> images;

    std::vector<g00kit_cut_image> Images() const {
        std::vector<g00kit_cut_image> list;
        for (std::size_t i = 0; i < names.size(); ++i) {
            list.push_back(g00kit_cut_image{names[i].c_str(), images[i].data(), images[i].size()});
        }
        return list;
    }
};

CutSet ReadSet(const std::string& folder) {
    CutSet set;
    std::vector<fs::path> files;
    for (const auto& entry : fs::directory_iterator(folder)) files.push_back(entry.path());
    std::sort(files.begin(), files.end());
    for (const fs::path& file : files) {
        if (file.extension() == ".json") {
            set.sidecar = ReadBytes(file.string());
        } else {
            set.names.push_back(file.filename().string());
            set.images.push_back(ReadBytes(file.string()));
        }
    }
    return set;
}

struct Encoded {
    int error = G00KIT_OK;
    Bytes source;
    std::size_t added = 0;
    std::string reason;
};

// The set through g00kit_encode_cuts, with `original` as the context's
// buffer unless it is empty.
Encoded EncodeSet(const CutSet& set, const Bytes& original, const g00kit_encode_options* options = nullptr) {
    g00kit_ctx* ctx = g00kit_ctx_new();
    if (!original.empty()) g00kit_set_buffer(ctx, original.data(), original.size());
    std::vector<g00kit_cut_image> images = set.Images();
    const void* source = nullptr;
    std::size_t size = 0;
    Encoded out;
    out.error = g00kit_encode_cuts(ctx, set.sidecar.data(), set.sidecar.size(), images.data(), images.size(), options,
                                   &source, &size, &out.added);
    if (out.error == G00KIT_OK) {
        const auto* bytes = static_cast<const std::uint8_t*>(source);
        out.source.assign(bytes, bytes + size);
    }
    out.reason = g00kit_last_error(ctx);
    g00kit_ctx_free(ctx);
    return out;
}

// What `g00kit encode` (with `like`: `encode --like`) writes into `out` for
// the sidecar of `stem` in `folder`.
Bytes EncodeByTool(const TempDir& dir, const std::string& folder, const std::string& stem, const std::string& like,
                   const std::string& out, const std::vector<std::string>& options = {}) {
    const std::string sidecar = folder + kPathSeparator + stem + ".cuts.json";
    std::vector<std::string> arguments{"encode", "-q", "-o", dir.File(out)};
    arguments.insert(arguments.end(), options.begin(), options.end());
    if (!like.empty()) arguments.insert(arguments.end(), {"--like", like});
    arguments.push_back(sidecar);
    CliResult result = RunCli(arguments);
    EXPECT_EQ(result.status, 0) << result.err;
    return ReadBytes(dir.File(out + "/" + stem + ".g00"));
}

// The first pixel of a cut BMP (past its 54-byte headers) whose bytes are
// `wanted` (transparent black) or are not (shown by a block).
std::size_t PixelWhere(const Bytes& bmp, bool transparentBlack) {
    for (std::size_t at = 54; at + 4 <= bmp.size(); at += 4) {
        bool zero = bmp[at] == 0 && bmp[at + 1] == 0 && bmp[at + 2] == 0 && bmp[at + 3] == 0;
        if (zero == transparentBlack) return at;
    }
    return 0;
}

TEST(LibraryCuts, ASetFromMemoryMakesTheBytesOfEncode) {
    TempDir dir;
    struct Case {
        const char* name;
        const char* sample;
        const char* format;
        bool edit;
        bool pastBlocks;  // the edit lies where no block of the part is
    };
    // The faces have aliases and empty entries; the scene's cuts have
    // pixels that no block covers.
    const Case cases[] = {
        {"UnchangedPng", "composite_faces", "png", false, false},
        {"UnchangedBmp", "composite_faces", "bmp", false, false},
        {"OnePixelOfABlock", "composite_faces", "bmp", true, false},
        {"OnePixelPastTheBlocks", "composite_scene", "bmp", true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Bytes original = ReadBytes(Sample(c.sample));
        ASSERT_FALSE(original.empty());
        const std::string folder = dir.File(std::string("cuts-") + c.name);
        ASSERT_EQ(RunCli({"convert", "-q", "--cuts", "-f", c.format, "-o", folder, Sample(c.sample)}).status, 0);
        if (c.edit) {
            // The first cut that has such a pixel.
            bool edited = false;
            for (const std::string& name : ReadSet(folder).names) {
                const std::string cut = folder + kPathSeparator + name;
                Bytes bmp = ReadBytes(cut);
                std::size_t at = PixelWhere(bmp, c.pastBlocks);
                if (at == 0) continue;
                bmp[at] ^= 0x55;
                bmp[at + 3] = 0x77;
                WriteBytes(cut, bmp);
                edited = true;
                break;
            }
            ASSERT_TRUE(edited);
        }
        const CutSet set = ReadSet(folder);

        Encoded plain = EncodeSet(set, {});
        ASSERT_EQ(plain.error, G00KIT_OK) << plain.reason;
        EXPECT_EQ(plain.source, EncodeByTool(dir, folder, c.sample, "", std::string("plain-") + c.name));
        Encoded like = EncodeSet(set, original);
        ASSERT_EQ(like.error, G00KIT_OK) << like.reason;
        EXPECT_EQ(like.source, EncodeByTool(dir, folder, c.sample, Sample(c.sample), std::string("like-") + c.name));
        // Unchanged, update mode gives the original's own bytes.
        EXPECT_EQ(like.source == original, !c.edit);
        EXPECT_EQ(like.added > 0, c.pastBlocks);
        EXPECT_EQ(like.added, plain.added);
    }
}

// The retile field is `encode --retile`: with the top left 32 x 16 of the
// faces' base emptied, the block there is dropped, as the tool drops it,
// where without it the block stays.
TEST(LibraryCuts, RetileMakesTheBytesOfEncodeRetile) {
    TempDir dir;
    const std::string folder = dir.File("cuts");
    ASSERT_EQ(RunCli({"convert", "-q", "--cuts", "-f", "bmp", "-o", folder, Faces()}).status, 0);
    const std::string base = folder + kPathSeparator + "composite_faces_cut000.bmp";
    Bytes bmp = ReadBytes(base);
    ASSERT_GT(bmp.size(), 54u);
    std::int32_t width = 0;
    std::int32_t height = 0;
    std::memcpy(&width, &bmp[18], 4);
    std::memcpy(&height, &bmp[22], 4);
    ASSERT_GE(width, 32);
    ASSERT_GE(height, 16);
    // The rows are stored bottom-up: the top 16 are the file's last.
    for (std::int32_t row = height - 16; row < height; ++row) {
        const auto at = static_cast<std::ptrdiff_t>(54 + std::size_t(row) * std::size_t(width) * 4);
        std::fill_n(bmp.begin() + at, 32 * 4, 0);
    }
    WriteBytes(base, bmp);
    const CutSet set = ReadSet(folder);
    const Bytes original = ReadBytes(Faces());

    const g00kit_encode_options retile{G00KIT_TYPE_AUTO, G00KIT_PARSE_OPTIMAL, 0, 1};
    Encoded retiled = EncodeSet(set, original, &retile);
    ASSERT_EQ(retiled.error, G00KIT_OK) << retiled.reason;
    EXPECT_EQ(retiled.source, EncodeByTool(dir, folder, "composite_faces", Faces(), "retiled", {"--retile"}));
    Encoded kept = EncodeSet(set, original);
    ASSERT_EQ(kept.error, G00KIT_OK) << kept.reason;
    EXPECT_LT(retiled.source.size(), kept.source.size());
    // A sidecar alone is update mode too: the same without the original.
    Encoded plain = EncodeSet(set, {}, &retile);
    ASSERT_EQ(plain.error, G00KIT_OK) << plain.reason;
    EXPECT_EQ(plain.source, EncodeByTool(dir, folder, "composite_faces", "", "plain", {"--retile"}));
}

TEST(LibraryCuts, RefusalsNameTheirReason) {
    TempDir dir;
    const std::string folder = dir.File("cuts");
    ASSERT_EQ(RunCli({"convert", "-q", "--cuts", "-f", "bmp", "-o", folder, Faces()}).status, 0);
    const CutSet whole = ReadSet(folder);
    ASSERT_GE(whole.names.size(), 2U);

    CutSet missing = whole;
    missing.names.erase(missing.names.begin());
    missing.images.erase(missing.images.begin());
    Encoded refused = EncodeSet(missing, {});
    EXPECT_EQ(refused.error, G00KIT_EINVAL);
    EXPECT_NE(refused.reason.find(whole.names[0]), std::string::npos) << refused.reason;

    CutSet swapped = whole;
    std::swap(swapped.images[0], swapped.images[1]);
    refused = EncodeSet(swapped, {});
    EXPECT_EQ(refused.error, G00KIT_EUNSUPPORTED) << refused.reason;

    CutSet damaged = whole;
    damaged.sidecar.resize(damaged.sidecar.size() / 2);
    refused = EncodeSet(damaged, {});
    EXPECT_EQ(refused.error, G00KIT_EDAMAGED);
    EXPECT_NE(refused.reason.find("sidecar"), std::string::npos) << refused.reason;

    CutSet notAnImage = whole;
    notAnImage.images[0] = Bytes{1, 2, 3};
    refused = EncodeSet(notAnImage, {});
    EXPECT_NE(refused.error, G00KIT_OK);
    EXPECT_NE(refused.reason.find(whole.names[0]), std::string::npos) << refused.reason;

    const g00kit_encode_options fullColour{G00KIT_TYPE_FULL_COLOUR, G00KIT_PARSE_OPTIMAL, 0, 0};
    EXPECT_EQ(EncodeSet(whole, {}, &fullColour).error, G00KIT_EUNSUPPORTED);
    const g00kit_encode_options badParse{G00KIT_TYPE_AUTO, 7, 0, 0};
    EXPECT_EQ(EncodeSet(whole, {}, &badParse).error, G00KIT_EINVAL);

    g00kit_ctx* ctx = g00kit_ctx_new();
    const void* source = nullptr;
    std::size_t size = 0;
    EXPECT_EQ(g00kit_encode_cuts(ctx, nullptr, 5, nullptr, 0, nullptr, &source, &size, nullptr), G00KIT_EINVAL);
    EXPECT_EQ(g00kit_encode_cuts(ctx, whole.sidecar.data(), whole.sidecar.size(), nullptr, 0, nullptr, nullptr, &size,
                                 nullptr),
              G00KIT_EINVAL);
    g00kit_ctx_free(ctx);
}

#if !defined(_WIN32)
// A source whose name is not UTF-8: its sidecar shows the name as U+FFFD,
// and each image is found by its name's end from "_cut".
TEST(LibraryCuts, ANameThatIsNotUtf8FindsItsImagesByTheirEnds) {
    const std::string stem = "\x95\x5C\x8E\xA6";
    TempDir dir;
    WriteBytes(dir.File(stem + ".g00"), ReadBytes(Faces()));
    ASSERT_EQ(RunCli({"convert", "-q", "--cuts", "-f", "bmp", "-o", dir.File("cuts"), dir.File(stem + ".g00")}).status,
              0);
    const CutSet set = ReadSet(dir.File("cuts"));
    Encoded made = EncodeSet(set, {});
    ASSERT_EQ(made.error, G00KIT_OK) << made.reason;
    CliResult back = RunCli({"encode", "-q", "-o", dir.File("back"), dir.File("cuts/" + stem + ".cuts.json")});
    ASSERT_EQ(back.status, 0) << back.err;
    EXPECT_EQ(made.source, ReadBytes(dir.File("back/" + stem + ".g00")));
}
#endif

}  // namespace
