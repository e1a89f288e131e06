// The way a translation team works: `convert --cuts -r -o work game/`, edit
// some of the pictures in work/, then `encode -r --like game/ -o patch
// work/`. The game folder mixes flat sources and composite sets, names in
// mixed case and a subfolder; the patch folder must hold exactly the edited
// pictures, judged by the decoders.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>

#include "encode/image_reader.h"
#include "encode/source_reader.h"
#include "output/png_writer.h"
#include "tests/cli/cli_fixtures.h"
#include "tests/cli/cli_process.h"
#include "tests/support/test_files.h"

namespace fs = std::filesystem;

namespace {

ByteView View(const Bytes& bytes) { return ByteView{bytes.data(), bytes.size()}; }

Picture ReadPicture(const std::string& path) {
    Bytes file = ReadBytes(path);
    Picture picture;
    EncodeFailure failure;
    EXPECT_EQ(ReadImage(View(file), &picture, &failure), ConvertResult::Ok) << path << ": " << failure.reason;
    return picture;
}

// Writes a picture (top-down blue, green, red, alpha) as the PNG a paint
// program would save.
void WritePicture(const std::string& path, const Picture& picture) {
    Bytes rgba(picture.pixels.size());
    for (std::size_t i = 0; i < rgba.size(); i += 4) {
        rgba[i] = picture.pixels[i + 2];
        rgba[i + 1] = picture.pixels[i + 1];
        rgba[i + 2] = picture.pixels[i];
        rgba[i + 3] = picture.pixels[i + 3];
    }
    std::vector<std::uint8_t*> rows(picture.height);
    for (std::uint32_t y = 0; y < picture.height; ++y) rows[y] = &rgba[std::size_t{y} * picture.width * 4];
    ASSERT_EQ(WritePngFile(path.c_str(), rows.data(), picture.width, picture.height), ConvertResult::Ok);
}

// The picture at `path` with the pixel at (x, y) set to `bgra`.
Picture Edit(const std::string& path, std::uint32_t x, std::uint32_t y, std::uint32_t bgra) {
    Picture picture = ReadPicture(path);
    std::memcpy(&picture.pixels[(std::size_t{y} * picture.width + x) * 4], &bgra, 4);
    WritePicture(path, picture);
    return picture;
}

// The picture made `extra` columns wider, the new columns of `bgra`.
Picture Widened(const Picture& picture, std::uint32_t extra, std::uint32_t bgra) {
    Picture wide{picture.width + extra, picture.height, {}};
    std::uint8_t added[4];
    std::memcpy(added, &bgra, 4);
    for (std::uint32_t y = 0; y < picture.height; ++y) {
        auto row = picture.pixels.begin() + static_cast<std::ptrdiff_t>(std::size_t{y} * picture.width * 4);
        wide.pixels.insert(wide.pixels.end(), row, row + static_cast<std::ptrdiff_t>(picture.width) * 4);
        for (std::uint32_t x = 0; x < extra; ++x) wide.pixels.insert(wide.pixels.end(), added, added + 4);
    }
    return wide;
}

Picture DecodedSource(const std::string& path) {
    Bytes source = ReadBytes(path);
    Picture picture;
    EXPECT_EQ(DecodeSourcePicture(View(source), &picture), ConvertResult::Ok) << path;
    return picture;
}

std::string P(const std::string& path) {
    std::string native = path;
    for (char& c : native) {
        if (c == '/') c = kPathSeparator;
    }
    return native;
}

class PatchFolder : public ::testing::Test {
protected:
    void SetUp() override {
        fs::create_directories(dir.File("game/sub"));
        WriteBytes(dir.File("game/Title.g00"), FullColourFixture(1));
        WriteBytes(dir.File("game/ayu_02.g00"), PalettedFixture(2));
        WriteBytes(dir.File("game/sub/FACES.g00"), CompositeFixture(3));
        WriteBytes(dir.File("game/sub/other.g00"), CompositeFixture(4));
        WriteBytes(dir.File("game/Name.g00"), PalettedFixture(5));
        WriteBytes(dir.File("game/sub/still.g00"), CompositeFixture(6));
        CliResult converted = RunCli({"convert", "-q", "--cuts", "-r", "-o", dir.File("work"), dir.File("game")});
        ASSERT_EQ(converted.status, 0) << converted.err;
        // The game's folder spells a name in another case than the work
        // folder does, as game folders do.
        fs::rename(dir.File("game/ayu_02.g00"), dir.File("game/AYU_02.G00"));
    }
    TempDir dir;
};

// Edits inside the blocks, past them and of another size: only the edited
// sources are written with --changed, and each shows exactly the edited
// pictures; without --changed every source is written, the untouched ones as
// their originals' bytes.
TEST_F(PatchFolder, TwoCommandsGiveExactlyTheEditedSources) {
    Picture title = Edit(dir.File("work/Title.png"), 3, 4, 0xFF123456u);
    // A pixel of the first part's first block, which covers the whole part;
    // and in the third part, whose one block leaves a frame of one or two
    // pixels, pixels past the block (text that grew), in two tiles.
    Picture face = Edit(dir.File("work/sub/FACES_cut000.png"), 30, 2, 0xFF654321u);
    Edit(dir.File("work/sub/FACES_cut002.png"), 0, 0, 0xFF0000FFu);
    Picture grown = Edit(dir.File("work/sub/FACES_cut002.png"), 23, 11, 0x80FF0000u);
    // A title grown wider: a paletted source's picture, and a composite's
    // cut through its sidecar (the part's width and its region's rectangle,
    // 24 x 12 at (0, 20) on the 64 x 32 canvas).
    Picture name = Widened(ReadPicture(dir.File("work/Name.png")), 8, 0xFF00C0FFu);
    WritePicture(dir.File("work/Name.png"), name);
    Picture wider = Widened(ReadPicture(dir.File("work/sub/other_cut002.png")), 8, 0xC0FF8000u);
    WritePicture(dir.File("work/sub/other_cut002.png"), wider);
    std::string sidecar = dir.File("work/sub/other.cuts.json");
    ASSERT_TRUE(EditText(sidecar, "{\"entry\": 2,", "\"width\": 24", "\"width\": 32"));
    ASSERT_TRUE(
        EditText(sidecar, "{\"region\": 2,", "\"x1\": 0, \"y1\": 20, \"x2\": 23", "\"x1\": 0, \"y1\": 20, \"x2\": 31"));

    CliResult patch =
        RunCli({"encode", "-r", "--changed", "--like", dir.File("game"), "-o", dir.File("patch"), dir.File("work")});
    ASSERT_EQ(patch.status, 0) << patch.err;
    EXPECT_NE(patch.err.find("4 of 6 images encoded, 0 failed, 2 unchanged"), std::string::npos) << patch.err;
    // No cut image is encoded alone (its name would begin a line of its
    // own); the sidecar's line names those edited.
    for (const char* cut : {"_cut000.png:", "_cut001.png", "_cut002.png:"}) {
        EXPECT_EQ(patch.err.find(cut), std::string::npos) << cut << ": " << patch.err;
    }
    EXPECT_NE(patch.err.find("; edited: FACES_cut000.png and FACES_cut002.png\n"), std::string::npos) << patch.err;
    EXPECT_NE(patch.err.find("; edited: other_cut002.png\n"), std::string::npos) << patch.err;
    std::map<std::string, Bytes> written = FilesBelow(dir.File("patch"));
    std::vector<std::string> names;
    for (const auto& [file, bytes] : written) names.push_back(file);
    EXPECT_EQ(names, (std::vector<std::string>{"Name.g00", "Title.g00", P("sub/FACES.g00"), P("sub/other.g00")}));

    EXPECT_EQ(DecodedSource(dir.File("patch/Title.g00")).pixels, title.pixels);
    Picture named = DecodedSource(dir.File("patch/Name.g00"));
    EXPECT_EQ(named.width, name.width);
    EXPECT_EQ(named.pixels, name.pixels);
    EXPECT_EQ(ReadBytes(dir.File("patch/Name.g00"))[0], 1) << "the paletted original's type is kept";
    CliResult again = RunCli({"convert", "-q", "--cuts", "-o", dir.File("again"), dir.File("patch/sub/FACES.g00"),
                              dir.File("patch/sub/other.g00")});
    ASSERT_EQ(again.status, 0) << again.err;
    EXPECT_EQ(ReadPicture(dir.File("again/FACES_cut000.png")).pixels, face.pixels);
    EXPECT_EQ(ReadPicture(dir.File("again/FACES_cut002.png")).pixels, grown.pixels);
    Picture widerBack = ReadPicture(dir.File("again/other_cut002.png"));
    EXPECT_EQ(widerBack.width, 32u);
    EXPECT_EQ(widerBack.pixels, wider.pixels);
    EXPECT_EQ(ReadPicture(dir.File("again/other_cut000.png")).pixels,
              ReadPicture(dir.File("work/sub/other_cut000.png")).pixels);
    EXPECT_NE(patch.err.find("2 blocks added for pixels past the original's blocks"), std::string::npos) << patch.err;
    // The sidecar's encode tells both sizes, as update mode does.
    EXPECT_NE(patch.err.find("FACES.cuts.json: "), std::string::npos) << patch.err;
    EXPECT_NE(
        patch.err.find(" bytes, the original " + std::to_string(ReadBytes(dir.File("game/sub/FACES.g00")).size())),
        std::string::npos)
        << patch.err;

    CliResult whole =
        RunCli({"encode", "-r", "-q", "--like", dir.File("game"), "-o", dir.File("whole"), dir.File("work")});
    ASSERT_EQ(whole.status, 0) << whole.err;
    EXPECT_EQ(FilesBelow(dir.File("whole")).size(), 6u);
    EXPECT_TRUE(ReadBytes(dir.File("whole/ayu_02.g00")) == ReadBytes(dir.File("game/AYU_02.G00")));
    EXPECT_TRUE(ReadBytes(dir.File("whole/sub/still.g00")) == ReadBytes(dir.File("game/sub/still.g00")));
}

TEST_F(PatchFolder, AMissingOriginalIsNamed) {
    fs::remove(dir.File("game/Title.g00"));
    CliResult patch =
        RunCli({"encode", "-r", "--like", dir.File("game"), "-o", dir.File("patch"), dir.File("work/Title.png")});
    EXPECT_EQ(patch.status, 1);
    EXPECT_NE(patch.err.find("no original named Title.g00 in " + dir.File("game")), std::string::npos) << patch.err;
}

TEST_F(PatchFolder, AnOriginalFileNamedUnlikeTheImageIsUsedWithAWarning) {
    CliResult patch =
        RunCli({"encode", "--like", dir.File("game/AYU_02.G00"), "-o", dir.File("patch"), dir.File("work/Title.png")});
    EXPECT_NE(patch.err.find("warning: the original " + dir.File("game/AYU_02.G00") + " is named unlike the image"),
              std::string::npos)
        << patch.err;
}

// A composite without parts has nothing to draw: its PNG cannot be, and the
// failure says so; its BMP (of no pixels) encodes back to the original.
TEST(EmptyComposite, SaysWhatItIsAndItsBmpEncodesBack) {
    TempDir dir;
    std::vector<CompositePart> none;
    WriteBytes(dir.File("empty.g00"), CompositeSource(CompositeData(none).data));
    CliResult png = RunCli({"convert", "-o", dir.File("png"), dir.File("empty.g00")});
    EXPECT_EQ(png.status, 1);
    EXPECT_NE(png.err.find("a composite without parts has nothing to draw"), std::string::npos) << png.err;
    CliResult bmp = RunCli({"convert", "-q", "-f", "bmp", "-o", dir.File("bmp"), dir.File("empty.g00")});
    ASSERT_EQ(bmp.status, 0) << bmp.err;
    CliResult back =
        RunCli({"encode", "-q", "--like", dir.File("empty.g00"), "-o", dir.File("back"), dir.File("bmp/empty.bmp")});
    ASSERT_EQ(back.status, 0) << back.err;
    EXPECT_TRUE(ReadBytes(dir.File("back/empty.g00")) == ReadBytes(dir.File("empty.g00")));
    CliResult fresh = RunCli({"encode", "-o", dir.File("fresh"), dir.File("bmp/empty.bmp")});
    EXPECT_EQ(fresh.status, 1);
    EXPECT_NE(fresh.err.find("the picture has no pixels (0 x 0)"), std::string::npos) << fresh.err;
}

}  // namespace
