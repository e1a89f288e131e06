// `g00kit info` end to end: what it prints for each source type, its JSON
// lines, and that it refuses exactly the sources that convert refuses.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <set>

#include "tests/cli/cli_fixtures.h"
#include "tests/cli/cli_process.h"
#include "tests/support/composite_builder.h"
#include "tests/support/paletted_builder.h"
#include "tests/support/test_files.h"

namespace {

std::string PalettedUnpackedSize(std::uint32_t seed, std::uint16_t width, std::uint16_t height) {
    return std::to_string(PalettedData(QuantizedPicture(NaturalPicture(width, height, seed))).size());
}

std::string CompositeUnpackedSize(std::uint32_t seed) {
    return std::to_string(CompositeData(CompositeFixtureParts(seed)).data.size());
}

// A path as a JSON string holds it: Windows' separators escaped.
std::string InJson(const std::string& path) {
    std::string text;
    for (char c : path) text += c == '\\' ? std::string("\\\\") : std::string(1, c);
    return text;
}

class Info : public ::testing::Test {
protected:
    void SetUp() override {
        std::filesystem::create_directories(dir.File("in"));
        WriteBytes(dir.File("in/a.g00"), FullColourFixture(1, 48, 32));
        WriteBytes(dir.File("in/b.g00"), PalettedFixture(2, 40, 24));
        WriteBytes(dir.File("in/c.g00"), CompositeFixture(3));
    }
    TempDir dir;
};

// One line per source; a composite source adds its canvas, regions and
// parts, one per line, the empty entry and its region included.
TEST_F(Info, DescribesEachType) {
    CliResult run = RunCli({"info", dir.File("in")});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(
        Lines(run.out),
        (std::vector<std::string>{
            dir.File("in/a.g00") + ": type 0 full-colour, 48 x 32, unpacked 6144 bytes",
            dir.File("in/b.g00") + ": type 1 paletted, 40 x 24, unpacked " + PalettedUnpackedSize(2, 40, 24) + " bytes",
            dir.File("in/c.g00") + ": type 2 composite, 64 x 32, unpacked " + CompositeUnpackedSize(3) +
                " bytes, 3 regions, 2 parts [40 x 20, 2 blocks] [24 x 12, 1 block], picture 40 x 32",
            "  canvas 64 x 32",
            "  region 0: (0, 0)-(39, 19), origin (0, 0), part 0",
            "  region 1: (40, 0)-(49, 9), origin (40, 0), empty",
            "  region 2: (0, 20)-(23, 31), origin (0, 20), part 2",
            "  part 0: 40 x 20, 2 blocks",
            "  part 1: empty",
            "  part 2: 24 x 12, 1 block",
        }));
}

TEST_F(Info, JsonGivesOneObjectPerSourceFailuresIncluded) {
    WriteBytes(dir.File("in/d.g00"), WithByte(FullColourFixture(1), 0, 9));
    CliResult run = RunCli({"info", "--json", dir.File("in")});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, "g00kit: " + dir.File("in/d.g00") + ": the file is not supported (Unsupported)\n");
    EXPECT_EQ(Lines(run.out),
              (std::vector<std::string>{
                  "{\"path\":\"" + InJson(dir.File("in/a.g00")) +
                      "\",\"result\":\"Ok\",\"type\":0,\"width\":48,\"height\":32,\"unpackedSize\":6144}",
                  "{\"path\":\"" + InJson(dir.File("in/b.g00")) +
                      "\",\"result\":\"Ok\",\"type\":1,\"width\":40,\"height\":24,"
                      "\"unpackedSize\":" +
                      PalettedUnpackedSize(2, 40, 24) + "}",
                  "{\"path\":\"" + InJson(dir.File("in/c.g00")) +
                      "\",\"result\":\"Ok\",\"type\":2,\"width\":64,\"height\":32,"
                      "\"unpackedSize\":" +
                      CompositeUnpackedSize(3) +
                      ",\"regionCount\":3,\"parts\":[{\"entry\":0,\"width\":40,\"height\":20,\"blocks\":2},"
                      "{\"entry\":2,\"width\":24,\"height\":12,\"blocks\":1}],"
                      "\"picture\":{\"width\":40,\"height\":32},\"canvas\":{\"width\":64,\"height\":32},"
                      "\"regions\":[{\"region\":0,\"x1\":0,\"y1\":0,\"x2\":39,\"y2\":19,\"originX\":0,\"originY\":0,"
                      "\"part\":0},{\"region\":1,\"x1\":40,\"y1\":0,\"x2\":49,\"y2\":9,\"originX\":40,\"originY\":0,"
                      "\"part\":null},{\"region\":2,\"x1\":0,\"y1\":20,\"x2\":23,\"y2\":31,\"originX\":0,"
                      "\"originY\":20,\"part\":2}],\"warnings\":[]}",
                  "{\"path\":\"" + InJson(dir.File("in/d.g00")) +
                      "\",\"result\":\"Unsupported\",\"message\":\"the file is not supported\"}",
              }));
}

// Names are bytes: quotes, backslashes and control characters are escaped,
// and bytes that are not UTF-8 become U+FFFD, so every line stays JSON; the
// exact bytes of such a name follow in "pathBytes".
// (Quotes, backslashes and control characters are no part of a name on
// Windows.)
#if !defined(_WIN32)
TEST_F(Info, JsonEscapesWhatAFileNameMayHold) {
    std::string odd = "q\"b\\s\tt\x01 \xE3\x81\x82 \xFF.g00";
    WriteBytes(dir.File(odd), FullColourFixture(1, 2, 2));
    CliOptions options;
    options.workingFolder = dir.Path();
    CliResult run = RunCli({"info", "--json", odd}, options);
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out,
              "{\"path\":\"q\\\"b\\\\s\\u0009t\\u0001 \xE3\x81\x82 \\ufffd.g00\","
              "\"pathBytes\":\"7122625c7309740120e3818220ff2e673030\",\"result\":\"Ok\",\"type\":0,"
              "\"width\":2,\"height\":2,\"unpackedSize\":16}\n");
}

#endif

// A device that is always full: POSIX-only.
#if !defined(_WIN32)
TEST_F(Info, LinesThatCannotBeWrittenFailTheRun) {
    CliOptions options;
    options.outputFile = "/dev/full";
    CliResult run = RunCli({"info", dir.File("in")}, options);
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, "g00kit: standard output: the file could not be written (WriteFailed)\n");
}
#endif

// Damage of every kind that the decoders refuse: info reports each source as
// convert does, with the same line, and both end with status 1.
TEST(InfoAndConvert, RefuseTheSameSourcesWithTheSameLines) {
    TempDir dir;
    std::filesystem::create_directories(dir.File("in"));
    auto put = [&](const std::string& name, const Bytes& bytes) { WriteBytes(dir.File("in/" + name), bytes); };
    Bytes full = FullColourFixture(1);
    Bytes paletted = PalettedFixture(2);
    Bytes composite = CompositeFixture(3);
    put("full_cut_stream.g00", Truncated(full, full.size() - 7));
    put("full_cut_header.g00", Truncated(full, 11));
    put("full_too_large.g00", WithU16(WithU16(full, 1, 9000), 3, 9000));
    put("full_bad_distance.g00", SourceWithStream(0, 2, 2, 16, Bytes{0x01, 1, 2, 3, 0x20, 0x00}));
    put("full_size_beyond_stream.g00", WithU32(full, 9, 0x7FFFFFFF));
    put("paletted_cut.g00", Truncated(paletted, paletted.size() / 2));
    put("paletted_short_data.g00", WithU32(paletted, 9, 100));
    {
        PalettedPicture picture = QuantizedPicture(NaturalPicture(8, 8, 4));
        Bytes data = PalettedData(picture);
        data[0] = 0xFF;  // a palette count reaching past the data
        data[1] = 0x00;
        put("paletted_palette_past_end.g00", PalettedSourceFromData(8, 8, data));
    }
    put("composite_cut_regions.g00", Truncated(composite, 30));
    put("composite_cut_stream.g00", Truncated(composite, composite.size() - 3));
    {
        std::vector<CompositePart> parts = CompositeFixtureParts(5);
        CompositeLayout layout = CompositeData(parts);
        Bytes bad = layout.data;
        std::size_t block = layout.blockOffsets[0][1];
        bad[block + kBlockXField] = 38;  // 38 + 8 > 40: outside the picture
        put("composite_block_outside.g00", CompositeSource(bad));
        bad = layout.data;
        std::size_t entry = IndexEntryOffset(2);
        bad[entry] = 0xF0;  // a part offset far past the data
        bad[entry + 1] = 0xFF;
        put("composite_part_past_end.g00", CompositeSource(bad));
        bad = layout.data;
        std::size_t part = layout.partOffsets[0];
        bad[part + kPartWidthField + 3] = 0x01;  // 2^24 + 40 wide, with 32 rows: too large a picture
        put("composite_too_large.g00", CompositeSource(bad));
        bad = layout.data;
        bad[part + kPartBlockCountField] = 200;  // blocks past the end of the data
        put("composite_blocks_past_end.g00", CompositeSource(bad));
        put("composite_index_past_end.g00", CompositeSource(Bytes{200, 0, 0, 0, 1, 2, 3}));
    }
    put("unknown_type.g00", WithByte(full, 0, 3));
    put("empty.g00", Bytes{});
    put("good.g00", full);

    CliResult info = RunCli({"info", dir.File("in")});
    CliResult convert = RunCli({"convert", "-q", "-j", "1", "-o", dir.File("out"), dir.File("in")});
    EXPECT_EQ(info.status, 1);
    EXPECT_EQ(convert.status, 1);
    EXPECT_EQ(info.err, convert.err);
    EXPECT_EQ(Lines(info.err).size(), 17u) << info.err;
    EXPECT_EQ(Lines(info.out),
              std::vector<std::string>{dir.File("in/good.g00") + ": type 0 full-colour, 48 x 32, unpacked 6144 bytes"});
}

// Every bundled sample, cut at a spread of lengths and changed one byte at a
// time through its headers: `info` gives each file exactly the result that
// `convert` gives it (Ok included), so it judges damage as the decoders do.
TEST(InfoAndConvert, JudgeEveryDamagedSampleAlike) {
    const char* root = std::getenv("G00KIT_SOURCE_DIR");
    ASSERT_NE(root, nullptr);
    TempDir dir;
    std::filesystem::create_directories(dir.File("in"));
    std::size_t files = 0;
    auto put = [&](const Bytes& bytes) {
        char name[32];
        std::snprintf(name, sizeof name, "case%05zu.g00", files++);
        WriteBytes(dir.File("in/") + name, bytes);
    };
    for (const auto& entry : std::filesystem::directory_iterator(std::string(root) + kPathSeparator + "samples")) {
        if (entry.path().extension() != ".g00") continue;
        Bytes sample = ReadBytes(entry.path().string());
        put(sample);
        for (std::size_t length : {std::size_t{1}, std::size_t{4}, std::size_t{5}, std::size_t{12}, std::size_t{13},
                                   std::size_t{17}, std::size_t{40}, sample.size() / 2, sample.size() - 1}) {
            if (length < sample.size()) put(Truncated(sample, length));
        }
        for (std::size_t at = 0; at < std::min<std::size_t>(sample.size(), 48); ++at) {
            for (std::uint8_t value : {std::uint8_t{0x00}, std::uint8_t{0xFF}, std::uint8_t(sample[at] ^ 0x01),
                                       std::uint8_t(sample[at] ^ 0x80)}) {
                if (value != sample[at]) put(WithByte(sample, at, value));
            }
        }
    }
    ASSERT_GT(files, 100u);

    CliResult info = RunCli({"info", "--json", dir.File("in")});
    CliResult convert = RunCli({"convert", "-q", "-f", "bmp", "-j", "1", "-o", dir.File("out"), dir.File("in")});
    // The text between `key` and the next quote of a JSON line.
    auto field = [](const std::string& line, const std::string& key) {
        std::size_t begin = line.find(key);
        if (begin == std::string::npos) return std::string();
        begin += key.size();
        return line.substr(begin, line.find('"', begin) - begin);
    };
    std::map<std::string, std::string> byInfo;
    for (const std::string& line : Lines(info.out)) {
        std::string path = field(line, "{\"path\":\"");
        // Windows' separators stand escaped in JSON.
        for (std::size_t at = path.find("\\\\"); at != std::string::npos; at = path.find("\\\\", at + 1)) {
            path.erase(at, 1);
        }
        byInfo[path] = field(line, "\"result\":\"");
    }
    // convert names each failure on a line of its own; the rest converted.
    std::map<std::string, std::string> byConvert;
    for (const auto& [path, result] : byInfo) byConvert[path] = "Ok";
    // "g00kit: PATH: message (Result)"
    const std::string tool = "g00kit: ";
    for (const std::string& line : Lines(convert.err)) {
        std::size_t name = line.find(".g00: ");
        std::size_t open = line.rfind(" (");
        if (line.rfind(tool, 0) != 0 || name == std::string::npos || open == std::string::npos || line.back() != ')') {
            continue;
        }
        byConvert[line.substr(tool.size(), name + 4 - tool.size())] = line.substr(open + 2, line.size() - open - 3);
    }
    EXPECT_EQ(byInfo.size(), files);
    std::set<std::string> seen;
    for (const auto& [path, result] : byConvert) seen.insert(result);
    EXPECT_TRUE(seen.count("Ok") && seen.count("Corrupt") && seen.count("Unsupported")) << convert.err;
    for (const auto& [path, result] : byConvert) {
        EXPECT_EQ(byInfo[path], result) << path;
    }
}

}  // namespace
