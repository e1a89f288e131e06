// Runs the real desktop tool (WinMain, MainDialogProc, RunConversion) under
// the scripted display, with the executable's path moved into a temporary
// folder so the output folder "conv" is made there.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/main_dialog.h"
#include "app/resources/resource.h"
#include "app/resources/texts.h"
#include "platform/window_hooks.h"
#include "tests/support/headless_display.h"
#include "tests/support/platform_faults.h"
#include "tests/support/source_builder.h"
#include "tests/support/test_files.h"

class DesktopTest : public ::testing::Test {
protected:
    void SetUp() override {
        PlatformResetWindowModel();
        PlatformClearFaults();
        DisplaySetBackend(&display);
        executable = exeDir.File("g00kit-gui");
        PlatformSetModuleFileName(executable.c_str());
        runningFlag = 0;
        heapBefore = PlatformLiveHeapBlocks();
        handlesBefore = PlatformOpenHandles();
    }

    void TearDown() override {
        DisplaySetBackend(nullptr);
        PlatformSetModuleFileName(nullptr);
        PlatformClearFaults();
        PlatformResetWindowModel();
        EXPECT_EQ(PlatformLiveHeapBlocks(), heapBefore) << "heap blocks left behind";
        EXPECT_EQ(PlatformOpenHandles(), handlesBefore) << "handles left open";
        EXPECT_FALSE(display.Stuck()) << "the script ran out while the tool waited for input";
        EXPECT_FALSE(display.StepsLeft()) << "the tool ended before the script did";
    }

    int RunTool() { return WinMain(GetModuleHandleA(nullptr), nullptr, commandLine, SW_SHOWDEFAULT); }

    // The dialog's control `id` as the display last showed it.
    const HeadlessDisplay::Mirrored& Shown(int id) {
        const HeadlessDisplay::Mirrored* control = display.Control(id);
        EXPECT_NE(control, nullptr) << "no control " << id;
        static const HeadlessDisplay::Mirrored none{};
        return control != nullptr ? *control : none;
    }
    std::string Text(int id) { return Shown(id).text; }
    std::vector<std::string> Texts(int id) { return Shown(id).textHistory; }
    // Range and position of a bar as (minimum, maximum, position).
    std::vector<int> Bar(int id) {
        const HeadlessDisplay::Mirrored& bar = Shown(id);
        return {bar.rangeMinimum, bar.rangeMaximum, bar.position};
    }
    std::vector<std::vector<int>> BarHistory(int id) {
        std::vector<std::vector<int>> history;
        for (const auto& step : Shown(id).progressHistory)
            history.push_back({step.minimum, step.maximum, step.position});
        return history;
    }

    // The live dialog, for calls made from inside the script.
    HWND Dialog() { return display.Dialog(); }
    HWND Item(int id) { return GetDlgItem(Dialog(), id); }
    std::string LiveText(int id) {
        char text[1024];
        GetWindowTextA(Item(id), text, sizeof text);
        return text;
    }

    // A type-0 source in the sources folder; returns its full path.
    std::string WriteSource(const std::string& name, std::uint16_t width = 8, std::uint16_t height = 6,
                            std::uint32_t seed = 1) {
        std::string path = sources.File(name);
        WriteBytes(path, FullColourSource(width, height, NaturalPicture(width, height, seed)));
        return path;
    }
    // A file whose type byte no decoder knows.
    std::string WriteUnsupported(const std::string& name) {
        std::string path = sources.File(name);
        WriteBytes(path, Bytes{3, 8, 0, 6, 0, 0, 0, 0, 0});
        return path;
    }

    std::string OutputFolder() { return exeDir.Path() + "/conv/"; }
    std::string Output(const std::string& name) { return OutputFolder() + name; }

    // The BMP file a type-0 source of this picture gives.
    static Bytes ExpectedBmp(std::uint16_t width, std::uint16_t height, std::uint32_t seed = 1) {
        Bytes pixels = BottomUpOpaque(width, height, NaturalPicture(width, height, seed));
        return pixels;
    }
    // Checks a BMP output: 54 header bytes, then exactly these pixels.
    static void ExpectBmpFile(const std::string& path, std::uint16_t width, std::uint16_t height,
                              std::uint32_t seed = 1) {
        Bytes file = ReadBytes(path);
        ASSERT_GE(file.size(), 54u) << path;
        EXPECT_EQ(file[0], 'B');
        EXPECT_EQ(file[1], 'M');
        Bytes pixels(file.begin() + 54, file.end());
        EXPECT_EQ(pixels, ExpectedBmp(width, height, seed)) << path;
    }
    // Checks a PNG output's signature and its header's size.
    static void ExpectPngFile(const std::string& path, std::uint32_t width, std::uint32_t height) {
        Bytes file = ReadBytes(path);
        ASSERT_GE(file.size(), 33u) << path;
        const Bytes signature{0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
        EXPECT_EQ(Bytes(file.begin(), file.begin() + 8), signature) << path;
        auto be32 = [&](std::size_t at) {
            return (std::uint32_t{file[at]} << 24) | (std::uint32_t{file[at + 1]} << 16) |
                   (std::uint32_t{file[at + 2]} << 8) | file[at + 3];
        };
        EXPECT_EQ(be32(16), width);
        EXPECT_EQ(be32(20), height);
    }

    std::string Message(const char* text, const std::string& path) { return std::string(text) + "\n" + path; }

    HeadlessDisplay display;
    TempDir exeDir;
    TempDir sources;
    std::string executable;
    char commandLine[1] = "";
    long heapBefore = 0;
    long handlesBefore = 0;
};
