// The main dialog and its message loop, driven through the real WinMain.

#include <cstring>

#include "app/resources/main_dialog_template.h"
#include "platform/resources.h"
#include "tests/app/desktop_fixture.h"

namespace {

using MainDialog = DesktopTest;

// What the dialog shows, read through the real calls while it exists.
struct Snapshot {
    // Text fields keep Take's order, because Take fills the struct by position. Two neighbouring
    // strings swapped here would still compile and silently mix up the values.
    std::string caption, status, imageCounter, fileCounter, sourcePath, destPath;
    UINT bmp, png;
    bool convertEnabled, abortEnabled;
    HWND focus;
    int running;
    std::vector<int> imageBar, fileBar;
    // The defaulted comparison covers each field, the focus handle and both bars included, so one
    // equality check shows that a step left all of the recorded state alone.
    bool operator==(const Snapshot&) const = default;
};

// Asks the control itself for its limits and position, in the order minimum, maximum, position
// that the fixture's Bar uses. An untouched bar gives {0, 100, 0}.
std::vector<int> LiveBar(HWND bar) {
    PBRANGE range{};
    SendMessageA(bar, PBM_GETRANGE, 0, reinterpret_cast<LPARAM>(&range));
    return {range.iLow, range.iHigh, static_cast<int>(SendMessageA(bar, PBM_GETPOS, 0, 0))};
}

// Needs a live dialog, so the tests call it from a Call step inside the script and not after
// RunTool has returned. Texts longer than 1023 characters would be cut.
Snapshot Take(HWND dialog) {
    auto text = [](HWND window) {
        char buffer[1024];
        GetWindowTextA(window, buffer, sizeof buffer);
        return std::string(buffer);
    };
    // The initialisers are matched to Snapshot's members by position, so a new field must be added
    // at the same place in both. runningFlag is the one value that comes from the program's global
    // instead of a window.
    return Snapshot{text(dialog),
                    text(GetDlgItem(dialog, IDC_STATUS)),
                    text(GetDlgItem(dialog, IDC_IMAGE_COUNTER)),
                    text(GetDlgItem(dialog, IDC_FILE_COUNTER)),
                    text(GetDlgItem(dialog, IDC_SOURCE_PATH)),
                    text(GetDlgItem(dialog, IDC_DEST_PATH)),
                    IsDlgButtonChecked(dialog, IDC_OUTPUT_BMP),
                    IsDlgButtonChecked(dialog, IDC_OUTPUT_PNG),
                    IsWindowEnabled(GetDlgItem(dialog, IDC_CONVERT)) != 0,
                    IsWindowEnabled(GetDlgItem(dialog, IDC_ABORT)) != 0,
                    GetFocus(),
                    runningFlag,
                    LiveBar(GetDlgItem(dialog, IDC_IMAGE_PROGRESS)),
                    LiveBar(GetDlgItem(dialog, IDC_FILE_PROGRESS))};
}

// The snapshot is taken at the first idle moment, before any input, so it records what
// initialisation alone produced.
TEST_F(MainDialog, StartsWithCaptionPromptEmptyCountersAndFocusOnConvert) {
    Snapshot start{};
    // Steps are only queued here and run later, inside RunTool. Capturing by reference works
    // because RunTool returns before the test's locals go out of scope.
    display.WhenIdle(HeadlessDisplay::Call([&] { start = Take(Dialog()); }));
    display.WhenIdle(HeadlessDisplay::Close());
    EXPECT_EQ(RunTool(), 0);

    EXPECT_EQ(start.caption, "「Tovrel」「Maskiro」g00ファイル BMPコンバータ");
    EXPECT_EQ(start.status, "変換ボタンを押してファイルを選択して下さい。");
    EXPECT_EQ(start.imageCounter, "[0/0]");
    EXPECT_EQ(start.fileCounter, "[0/0]");
    EXPECT_EQ(start.sourcePath, "");
    EXPECT_EQ(start.destPath, "");
    EXPECT_EQ(start.bmp, static_cast<UINT>(BST_CHECKED));
    EXPECT_EQ(start.png, static_cast<UINT>(BST_UNCHECKED));
    EXPECT_TRUE(start.convertEnabled);
    EXPECT_FALSE(start.abortEnabled);
    // The display keeps its record of a control after the window is gone, so the handle saved in
    // the snapshot can still be compared once the tool has ended.
    EXPECT_EQ(start.focus, display.Control(IDC_CONVERT)->created.window);
    EXPECT_EQ(start.running, 0);
    // Both bars keep the control's defaults; only their step was set.
    EXPECT_EQ(start.imageBar, (std::vector<int>{0, 100, 0}));
    EXPECT_EQ(start.fileBar, (std::vector<int>{0, 100, 0}));

    // The display saw a visible, centred dialog with the font of the template.
    const HeadlessDisplay::Mirrored* dialog = display.Find(display.Dialog());
    // A fatal check, since the lines below dereference the pointer.
    ASSERT_NE(dialog, nullptr);
    EXPECT_TRUE(dialog->visible);
    EXPECT_NE(dialog->created.style & DS_CENTER, 0u);
    EXPECT_EQ(dialog->text, start.caption);
    EXPECT_EQ(display.MessageBoxes().size(), 0u);
}

// One snapshot is taken before any input and one after each step. Comparing each with the first
// also catches a change that a later step would have undone.
TEST_F(MainDialog, EscapeAndOtherCommandsChangeNothing) {
    Snapshot before{};
    std::vector<Snapshot> after;
    display.WhenIdle(HeadlessDisplay::Call([&] { before = Take(Dialog()); }));
    display.WhenIdle(HeadlessDisplay::Key(VK_ESCAPE));
    display.WhenIdle(HeadlessDisplay::Call([&] { after.push_back(Take(Dialog())); }));
    // Commands other than Convert and Abort, and Abort while idle.
    for (WPARAM command :
         {WPARAM{IDCANCEL}, WPARAM{IDOK}, WPARAM{1234}, MAKEWPARAM(IDC_OUTPUT_PNG, BN_CLICKED), WPARAM{IDC_ABORT}}) {
        // The command is captured by value because the loop variable no longer exists when the
        // step runs.
        display.WhenIdle(HeadlessDisplay::Call([&, command] {
            // Abort counts as handled even when nothing is running, so it answers TRUE, while the
            // others answer FALSE. The PNG command goes straight to the dialog and the button
            // itself receives no click, so its check state must stay as it was.
            EXPECT_EQ(SendMessageA(Dialog(), WM_COMMAND, command, 0), command == IDC_ABORT ? TRUE : FALSE);
            after.push_back(Take(Dialog()));
        }));
    }
    display.WhenIdle(HeadlessDisplay::Close());
    EXPECT_EQ(RunTool(), 0);

    // One snapshot after Escape plus five after the commands. Without this count, a step that
    // never ran would go unnoticed by the loop below.
    ASSERT_EQ(after.size(), 6u);
    for (const Snapshot& snapshot : after) EXPECT_TRUE(snapshot == before);
    EXPECT_EQ(display.OpenFileRequests().size(), 0u);
}

// No Close step is queued, so the tool has to end because of the message sent from the script.
TEST_F(MainDialog, CloseWhileIdleDestroysTheDialogAtOnceAndEndsWithZero) {
    bool aliveAfterClose = true;
    display.WhenIdle(HeadlessDisplay::Call([&] {
        // The handle is saved before the close so that IsWindow asks about the very window that
        // received the message.
        HWND dialog = Dialog();
        EXPECT_EQ(SendMessageA(dialog, WM_CLOSE, 0, 0), TRUE);
        // SendMessageA returns only after the message is handled, so a dead window here proves
        // that it was destroyed during that call and not later in the message loop.
        aliveAfterClose = IsWindow(dialog) != 0;
    }));
    EXPECT_EQ(RunTool(), 0);
    EXPECT_FALSE(aliveAfterClose);
    EXPECT_EQ(PlatformLiveWindows(), 0);
}

TEST_F(MainDialog, TheCloseBoxEndsTheIdleToolWithZero) {
    display.WhenIdle(HeadlessDisplay::Close());
    EXPECT_EQ(RunTool(), 0);
    // The display's record outlives the window, which is why its destroyed mark can be read after
    // the tool has returned.
    EXPECT_TRUE(display.Find(display.Dialog())->destroyed);
    EXPECT_EQ(PlatformLiveWindows(), 0);
}

// The quit message ends the loop without a WM_CLOSE, so this covers the path where the dialog
// still exists when the loop stops. The 7 must come back unchanged as the exit code.
TEST_F(MainDialog, QuitMessageDestroysTheDialogAndGivesItsCode) {
    display.WhenIdle(HeadlessDisplay::Call([] { PostQuitMessage(7); }));
    EXPECT_EQ(RunTool(), 7);
    EXPECT_TRUE(display.Find(display.Dialog())->destroyed);
    EXPECT_EQ(PlatformLiveWindows(), 0);
}

// The script is left empty on purpose. If the tool went on to wait for input, TearDown's Stuck
// check would fail.
TEST_F(MainDialog, FailedCreationEndsWithNonzeroInsteadOfWaiting) {
    PlatformFailDialogCreations(1);
    EXPECT_EQ(RunTool(), kDialogFailedExitCode);
    // The check above would also pass if the constant were 0, which callers could not tell from a
    // normal end.
    EXPECT_NE(kDialogFailedExitCode, 0);
    EXPECT_EQ(PlatformLiveWindows(), 0);
    EXPECT_EQ(display.Dialog(), nullptr);
}

TEST_F(MainDialog, MakesTheProgressClassAvailableBeforeCreatingTheDialog) {
    // The model starts every test with the class unregistered, and a
    // template naming it cannot be created then.
    std::size_t size = 0;
    const std::uint8_t* bytes = MainDialogTemplate(&size);
    // The direct call comes before RunTool so that it meets the unregistered class. Creation fails
    // here, yet the tool creates the dialog afterwards, so the tool itself must have made the
    // class available.
    EXPECT_EQ(CreateDialogIndirectParamA(nullptr, reinterpret_cast<LPCDLGTEMPLATEA>(bytes), nullptr, nullptr, 0),
              nullptr);
    EXPECT_EQ(PlatformLiveWindows(), 0);
    display.WhenIdle(HeadlessDisplay::Close());
    EXPECT_EQ(RunTool(), 0);
    EXPECT_NE(display.Control(IDC_IMAGE_PROGRESS), nullptr);
}

TEST_F(MainDialog, EnterOnTheFocusedConvertButtonStartsTheCommand) {
    // Enter opens the file picker, the queued cancel answers it, and only then does Close end the
    // tool. The single request counted at the end shows that the key reached the Convert command.
    display.WhenIdle(HeadlessDisplay::Key(VK_RETURN));
    display.CancelOpenFile();
    display.WhenIdle(HeadlessDisplay::Close());
    EXPECT_EQ(RunTool(), 0);
    EXPECT_EQ(display.OpenFileRequests().size(), 1u);
}

// Every row of the template, as the layer built the dialog from its bytes.
TEST_F(MainDialog, TemplateHoldsEveryRowOfTheTable) {
    struct Row {
        int id;
        const char* className;
        const char* text;
        int x, y, cx, cy;
        DWORD style;
    };
    // Rows stand in the template's order and are matched to the dialog's children by index. Three
    // rows share the id -1, so a lookup by id could not tell them apart.
    const Row rows[] = {
        {1002, "Button", "変換", 44, 120, 39, 19, 0x50010001},
        {1003, "Button", "中止", 123, 120, 39, 19, 0x50010000},
        {1011, "Button", "全てBMPで出力", 13, 156, 181, 14, 0x50030009},
        {1012, "Button", "全てPNGで出力", 13, 174, 180, 16, 0x50000009},
        {1000, "msctls_progress32", "Progress1", 47, 72, 153, 8, 0x50820001},
        {1001, "msctls_progress32", "Progress1", 47, 106, 153, 8, 0x50800001},
        {1010, "Static", "", 48, 87, 152, 14, 0x50020200},
        {-1, "Static", "変換先", 7, 53, 38, 13, 0x50020201},
        {1004, "Static", "", 7, 7, 193, 36, 0x50020201},
        {1005, "Static", "[0/0]", 7, 69, 38, 13, 0x50020201},
        {-1, "Static", "変換元", 7, 87, 38, 13, 0x50020201},
        {1006, "Static", "[0/0]", 7, 103, 38, 13, 0x50020201},
        {1009, "Static", "", 48, 53, 152, 14, 0x50020200},
        {-1, "Button", "画像の出力フォーマット指定", 7, 145, 193, 47, 0x50000007},
    };
    display.WhenIdle(HeadlessDisplay::Close());
    ASSERT_EQ(RunTool(), 0);

    const HeadlessDisplay::Mirrored* dialog = display.Find(display.Dialog());
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->created.style, 0x90CA08C0u);
    EXPECT_EQ(dialog->created.exStyle, 0u);
    EXPECT_EQ(dialog->className, "#32770");
    EXPECT_EQ((std::vector<int>{dialog->created.x, dialog->created.y, dialog->created.cx, dialog->created.cy}),
              (std::vector<int>{0, 0, 207, 199}));
    EXPECT_EQ(dialog->created.fontPoints, 9);
    // The template's caption is empty; the caption comes at initialisation.
    EXPECT_EQ(dialog->textHistory.size(), 1u);
    // Must be fatal, because the loop indexes both lists with the same counter.
    ASSERT_EQ(dialog->children.size(), std::size(rows));
    for (std::size_t i = 0; i < std::size(rows); ++i) {
        // Adds the row number, counted from one, to a failure message, so index 0 is reported as
        // 1.
        SCOPED_TRACE(i + 1);
        const HeadlessDisplay::Mirrored* control = display.Find(dialog->children[i]);
        ASSERT_NE(control, nullptr);
        const Row& row = rows[i];
        EXPECT_EQ(control->created.id, row.id);
        EXPECT_EQ(control->className, row.className);
        EXPECT_EQ(control->created.style, row.style);
        EXPECT_EQ(control->created.exStyle, 0u);
        EXPECT_EQ((std::vector<int>{control->created.x, control->created.y, control->created.cx, control->created.cy}),
                  (std::vector<int>{row.x, row.y, row.cx, row.cy}));
        // Compares the text given at creation, not the current one, because the tool rewrites
        // labels when it starts: the status prompt appears in no row of the table.
        EXPECT_EQ(control->createdText, row.text);
    }

    // The bytes themselves: language, the header and the face name in UTF-16.
    const PlatformResource* resource = PlatformFindResource(5, IDD_MAIN);
    ASSERT_NE(resource, nullptr);
    EXPECT_EQ(resource->language, 0x0411);
    const auto* bytes = static_cast<const std::uint8_t*>(resource->data);
    ASSERT_GE(resource->size, 42u);
    // Multi-byte values are little-endian: C0 08 CA 90 is the style 0x90CA08C0 checked above. The
    // 14 is the number of controls, equal to the rows of the table, and 207 and 199 are the
    // dialog's width and height.
    const std::uint8_t header[] = {
        0xC0, 0x08, 0xCA, 0x90, 0, 0, 0, 0, 14, 0, 0, 0, 0,
        0,    207,  0,    199,  0, 0, 0, 0, 0,  0, 0, 9, 0};  // no menu, dialog class, empty title, 9 pt
    EXPECT_EQ(std::memcmp(bytes, header, sizeof header), 0);
    const char16_t face[] = u"ＭＳ Ｐゴシック";
    // The face name follows the point size directly. sizeof counts the terminating zero too, so a
    // longer name with the same beginning would not match.
    EXPECT_EQ(std::memcmp(bytes + sizeof header, face, sizeof face), 0);
}

}  // namespace
