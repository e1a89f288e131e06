// The modal operations: the message box's loop and the open-file dialog.

#include <cstring>
#include <functional>
#include <iterator>
#include <unistd.h>

#include "tests/platform/window_fixture.h"

namespace {

using MessageBox = WindowTest;

// Tests the two calls that do not return until the user has answered. The display plays the user:
// each test first scripts an answer or a callback, then makes the blocking call, and afterwards
// reads the results, the extended error and the requests the display recorded. Callbacks run while
// a message box is open, which lets a test post messages or look at the owner in the middle of the
// call. The OpenFile fixture adds an owner window and a zeroed record that points to a 64-byte
// name buffer.
TEST_F(MessageBox, ItsLoopDeliversPostedMessagesButDoesNoKeyboardNavigation) {
    HWND dialog = Create(BuildTemplate(WS_POPUP | WS_VISIBLE, u"", {Button(1, WS_TABSTOP), Button(2, WS_TABSTOP)}));
    HWND first = GetDlgItem(dialog, 1);
    bool enabledDuring = false;
    display.InMessageBox(1, HeadlessDisplay::Call([&] {
                             enabledDuring = IsWindowEnabled(dialog) != 0;
                             PostMessageA(dialog, WM_USER + 1, 0, 0);
                             DisplayClick(GetDlgItem(dialog, 2));
                             DisplayKey(first, VK_TAB, false);
                         }));
    DialogRecorder::log.clear();
    SetFocus(first);
    EXPECT_EQ(MessageBoxA(nullptr, "本文", "題", MB_OK), IDOK);

    EXPECT_TRUE(enabledDuring) << "a box without owner leaves the dialog usable";
    std::vector<UINT> delivered;
    for (const Received& r : DialogRecorder::log) delivered.push_back(r.message);
    EXPECT_EQ(delivered, (std::vector<UINT>{WM_USER + 1, WM_COMMAND}));
    EXPECT_EQ(GetFocus(), GetDlgItem(dialog, 2)) << "the click moved the focus; Tab did not";
    ASSERT_EQ(display.MessageBoxes().size(), 1u);
    EXPECT_EQ(display.MessageBoxes()[0].text, "本文");
    EXPECT_EQ(display.MessageBoxes()[0].caption, "題");
    EXPECT_EQ(display.MessageBoxes()[0].type, MB_OK);
}

TEST_F(MessageBox, AnOwnerIsDisabledWhileItIsOpen) {
    HWND dialog = Create(BuildTemplate(WS_POPUP | WS_VISIBLE, u"", {}));
    // Starts as true so that a callback that never ran would fail the test too.
    bool enabledDuring = true;
    display.InMessageBox(1, HeadlessDisplay::Call([&] { enabledDuring = IsWindowEnabled(dialog) != 0; }));
    MessageBoxA(dialog, "t", "c", MB_OK);
    EXPECT_FALSE(enabledDuring);
    EXPECT_TRUE(IsWindowEnabled(dialog));
}

TEST_F(MessageBox, AQuitMessageEndsItAndIsPostedAgain) {
    display.InMessageBox(1, HeadlessDisplay::Call([] { PostQuitMessage(9); }));
    // A box ended this way has no button to report and answers 0. The quit message is put back
    // with its exit code 9, so that the caller's own loop also gets to see it.
    EXPECT_EQ(MessageBoxA(nullptr, "t", "c", MB_OK), 0);
    MSG message;
    ASSERT_TRUE(PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE));
    EXPECT_EQ(message.message, WM_QUIT);
    EXPECT_EQ(message.wParam, 9u);
}

TEST_F(MessageBox, WithoutADisplayItAnswersOk) {
    DisplaySetBackend(nullptr);
    // Nobody could press a button without a display, so the call answers at once instead of
    // waiting.
    EXPECT_EQ(MessageBoxA(nullptr, "t", "c", MB_OK), IDOK);
}

class OpenFile : public WindowTest {
protected:
    void SetUp() override {
        WindowTest::SetUp();
        // Needs the base SetUp before it, since that resets the window model and would take an
        // earlier owner away.
        owner = Create(BuildTemplate(WS_POPUP | WS_VISIBLE, u"", {}));
        std::memset(&record, 0, sizeof record);
        record.lStructSize = OPENFILENAME_SIZE_VERSION_400A;
        record.hwndOwner = owner;
        record.lpstrFile = names;
        record.nMaxFile = sizeof names;
        std::memset(names, 0, sizeof names);
    }
    HWND owner = nullptr;
    OPENFILENAMEA record;
    char names[64];
};

TEST_F(OpenFile, OneFileIsItsFullPathAndSeveralAreTheFolderAndNames) {
    display.ChooseFiles("/d", {"a.g00"});
    ASSERT_TRUE(GetOpenFileNameA(&record));
    EXPECT_EQ(CommDlgExtendedError(), 0u);
    // Compared with an explicit length because the text holds zeros: 8 characters and two
    // terminators make 10 bytes.
    EXPECT_EQ(std::string(names, 10), std::string("/d/a.g00\0\0", 10));
    // Offsets count from the start of the buffer: in "/d/a.g00" the name begins at index 3 and the
    // extension, after the dot, at 5.
    EXPECT_EQ(record.nFileOffset, 3);
    EXPECT_EQ(record.nFileExtension, 5);

    display.ChooseFiles("/d", {"a", "bb"});
    ASSERT_TRUE(GetOpenFileNameA(&record));
    // For several files the folder and each name end in a zero, and one more zero closes the list:
    // 3 + 2 + 3 + 1 = 9 bytes. The first name again starts at 3.
    EXPECT_EQ(std::string(names, 9), std::string("/d\0a\0bb\0\0", 9));
    EXPECT_EQ(record.nFileOffset, 3);
    ASSERT_EQ(display.OpenFileRequests().size(), 2u);
    EXPECT_FALSE(display.OpenFileRequests()[0].ownerEnabled);
    EXPECT_TRUE(IsWindowEnabled(owner)) << "enabled again afterwards";
}

TEST_F(OpenFile, CancelAndFailureAreToldApartByTheExtendedError) {
    display.CancelOpenFile();
    EXPECT_FALSE(GetOpenFileNameA(&record));
    EXPECT_EQ(CommDlgExtendedError(), 0u);
    display.FailOpenFile(CDERR_DIALOGFAILURE);
    EXPECT_FALSE(GetOpenFileNameA(&record));
    EXPECT_EQ(CommDlgExtendedError(), static_cast<DWORD>(CDERR_DIALOGFAILURE));
    // The folder takes 8 bytes with its zero, ten names take 9 each, and the closing zero makes
    // 99.
    display.ChooseFiles("/folder", std::vector<std::string>(10, "name.g00"));  // more than 64 bytes
    EXPECT_FALSE(GetOpenFileNameA(&record));
    EXPECT_EQ(CommDlgExtendedError(), static_cast<DWORD>(FNERR_BUFFERTOOSMALL));
    display.CancelOpenFile();
    EXPECT_FALSE(GetOpenFileNameA(&record));
    EXPECT_EQ(CommDlgExtendedError(), 0u) << "every call starts with no error";
}

TEST_F(OpenFile, RefusesRecordsItCannotUse) {
    struct Case {
        DWORD structSize;
        bool nullFile;
        DWORD maxFile;
        DWORD error;
    };
    // The last two rows use the size 76 and fail for other reasons, which shows that this size
    // itself is accepted.
    const Case cases[] = {
        {0, false, 64, CDERR_STRUCTSIZE},
        {88, false, 64, CDERR_STRUCTSIZE},
        {76, true, 64, CDERR_INITIALIZATION},
        {76, false, 1, FNERR_BUFFERTOOSMALL},
    };
    for (const Case& c : cases) {
        record.lStructSize = c.structSize;
        record.lpstrFile = c.nullFile ? nullptr : names;
        record.nMaxFile = c.maxFile;
        EXPECT_FALSE(GetOpenFileNameA(&record));
        EXPECT_EQ(CommDlgExtendedError(), c.error) << c.structSize;
    }
    // All four records were turned down before the display was asked.
    EXPECT_TRUE(display.OpenFileRequests().empty());
    // The loop left its last case in the record, so all three fields are put right again.
    record.lStructSize = sizeof(OPENFILENAMEA);
    record.lpstrFile = names;
    record.nMaxFile = sizeof names;
    display.CancelOpenFile();
    GetOpenFileNameA(&record);
    EXPECT_EQ(display.OpenFileRequests().size(), 1u) << "the full size is accepted too";
    DisplaySetBackend(nullptr);
    EXPECT_FALSE(GetOpenFileNameA(&record));
    // Unlike the message box, this call has no answer to fall back on and reports a failure.
    EXPECT_EQ(CommDlgExtendedError(), static_cast<DWORD>(CDERR_INITIALIZATION));
}

TEST_F(OpenFile, AnAnswerWithoutTerminatorIsAFailure) {
    // 64 characters fill the buffer to its last byte and leave no room for a zero.
    display.ChooseRaw(std::string(sizeof names, 'x'), 0);
    EXPECT_FALSE(GetOpenFileNameA(&record));
    EXPECT_EQ(CommDlgExtendedError(), static_cast<DWORD>(CDERR_DIALOGFAILURE));
    // The text itself is well formed, but the buffer's last index is 63, so an offset of 64 points
    // just past it.
    display.ChooseRaw(std::string("/a\0b\0\0", 6), 64);
    EXPECT_FALSE(GetOpenFileNameA(&record)) << "the first name's offset must lie inside the buffer";
}

}  // namespace

namespace {

// For an empty or missing initial folder the dialog opens where the last
// selection of this process was made (the folder of one file, or the folder
// of several), before any selection in the current folder; a cancelled or
// failed dialog changes nothing, and a folder the caller names is used.
TEST_F(OpenFile, OpensInTheLastChosenFolderElseTheCurrentOne) {
    char current[4096];
    ASSERT_NE(getcwd(current, sizeof current), nullptr);
    char named[] = "/named";
    struct Step {
        const char* initialDir;  // nullptr, "" or a folder
        std::function<void()> answer;
        std::string startFolder;
    };
    // The order of the rows matters, because each start folder follows from the answers before it.
    // The third row still starts in "/one/two", so the cancel changed nothing; the last starts in
    // "/", the folder of "/x.g00", so a selection made from a named folder is remembered too.
    const Step steps[] = {
        {nullptr, [&] { display.ChooseFiles("/one/two", {"a.g00"}); }, current},
        {"", [&] { display.CancelOpenFile(); }, "/one/two"},
        {nullptr,
         [&] {
             display.ChooseFiles("/three", {"a", "b"});
         },
         "/one/two"},
        {"", [&] { display.FailOpenFile(CDERR_DIALOGFAILURE); }, "/three"},
        {named, [&] { display.ChooseFiles("", {"/x.g00"}); }, "/named"},
        {nullptr, [&] { display.CancelOpenFile(); }, "/"},
    };
    for (const Step& step : steps) {
        record.lpstrInitialDir = step.initialDir;
        step.answer();
        // The buffer is also an input, the name the dialog starts with, so the previous answer
        // must not stay in it.
        std::memset(names, 0, sizeof names);
        GetOpenFileNameA(&record);
    }
    // One request for each step, checked first so that the indexing below stays in range.
    ASSERT_EQ(display.OpenFileRequests().size(), std::size(steps));
    for (std::size_t i = 0; i < std::size(steps); ++i) {
        EXPECT_EQ(display.OpenFileRequests()[i].startFolder, steps[i].startFolder) << "dialog " << i;
    }
}

}  // namespace
