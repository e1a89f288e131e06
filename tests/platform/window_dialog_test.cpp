// Dialogs: creation from a template, lifetime, the dialog manager's keyboard
// handling, clicks and radio groups, and the dialog's default handling.

#include "tests/platform/window_fixture.h"

namespace {

using Dialog = WindowTest;

// Builds dialogs from in-memory templates and checks the window model from two sides: what the
// dialog procedure received, kept in DialogRecorder's static log, and what the headless display
// was told. Most tests create the same eight-control dialog, inject clicks or keys through the
// display functions, and then call Pump, which takes the queued messages and offers them to the
// dialog manager. The log also holds the messages of creation, so tests that count messages clear
// it first.
constexpr DWORD kTab = WS_TABSTOP;

// One (default) and Two, a label, a radio group of three, a bar in a group
// of its own, and Three.
std::vector<TemplateItem> Controls() {
    // The order and the WS_GROUP flags matter to the navigation tests. A group runs from an item
    // with WS_GROUP to just before the next one: 10, 11 and 12 belong together, then 20 to 22, and
    // the bar's own flag is what ends the radio group. Of the radio buttons only 20 is a tab stop,
    // so Tab enters the group there and the arrows do the rest.
    return {Button(10, kTab | BS_DEFPUSHBUTTON, u"変換"),
            Button(11, kTab | BS_PUSHBUTTON),
            Label(12),
            Button(20, WS_GROUP | kTab | BS_AUTORADIOBUTTON),
            Button(21, BS_AUTORADIOBUTTON),
            Button(22, BS_AUTORADIOBUTTON),
            Bar(30, WS_GROUP),
            Button(40, WS_GROUP | kTab | BS_PUSHBUTTON)};
}

std::vector<std::uint8_t> MainTemplate() {
    return BuildTemplate(WS_POPUP | WS_VISIBLE | WS_CAPTION, u"題", Controls());
}

TEST_F(Dialog, IsBuiltInTemplateOrderAndInitialisedBeforeItShows) {
    DialogRecorder::initResult = TRUE;
    HWND dialog = Create(MainTemplate(), 1234);
    ASSERT_NE(dialog, nullptr);

    std::vector<UINT> messages;
    for (const Received& r : DialogRecorder::log) messages.push_back(r.message);
    ASSERT_GE(messages.size(), 2u);
    // BuildTemplate adds DS_SETFONT to every style, which is why a font message comes ahead of the
    // initialisation.
    EXPECT_EQ(messages[0], WM_SETFONT);
    EXPECT_EQ(messages[1], WM_INITDIALOG);
    EXPECT_EQ(DialogRecorder::log[1].wParam, reinterpret_cast<WPARAM>(GetDlgItem(dialog, 10)))
        << "wParam is the first tab stop";
    EXPECT_EQ(DialogRecorder::log[1].lParam, 1234);
    // The template asks for WS_VISIBLE, yet the dialog must still be hidden while it handles
    // WM_INITDIALOG; the recorder samples the state inside that call.
    EXPECT_FALSE(DialogRecorder::visibleDuringInit);
    EXPECT_TRUE(IsWindowVisible(dialog));
    // Answering TRUE to WM_INITDIALOG lets the dialog manager place the focus on the control it
    // passed in wParam.
    EXPECT_EQ(GetFocus(), GetDlgItem(dialog, 10));

    const HeadlessDisplay::Mirrored* mirrored = display.Find(dialog);
    ASSERT_NE(mirrored, nullptr);
    ASSERT_EQ(mirrored->children.size(), 8u);
    const int ids[] = {10, 11, 12, 20, 21, 22, 30, 40};
    for (std::size_t i = 0; i < 8; ++i) {
        EXPECT_EQ(GetDlgCtrlID(mirrored->children[i]), ids[i]);
        EXPECT_EQ(GetParent(mirrored->children[i]), dialog);
        EXPECT_EQ(GetDlgItem(dialog, ids[i]), mirrored->children[i]);
    }
    // The template stores UTF-16 while the A functions hand out UTF-8, so these comparisons also
    // cover the conversion.
    EXPECT_EQ(TextOf(dialog), "題");
    EXPECT_EQ(TextOf(GetDlgItem(dialog, 10)), "変換");
    EXPECT_EQ(GetDlgItem(dialog, 99), nullptr);
    // The display kind follows from class and style together: 10 and 20 are both of the Button
    // class and differ only in their BS_ style.
    EXPECT_EQ(display.Find(GetDlgItem(dialog, 10))->created.kind, DisplayWindowKind::DefPushButton);
    EXPECT_EQ(display.Find(GetDlgItem(dialog, 20))->created.kind, DisplayWindowKind::RadioButton);
    EXPECT_EQ(display.Find(GetDlgItem(dialog, 30))->created.kind, DisplayWindowKind::ProgressBar);
    EXPECT_EQ(display.Find(GetDlgItem(dialog, 12))->created.kind, DisplayWindowKind::Static);
}

TEST_F(Dialog, InitialisationAnsweringFalseLeavesTheFocusAlone) {
    DialogRecorder::initResult = FALSE;
    HWND dialog = Create(MainTemplate());
    ASSERT_NE(dialog, nullptr);
    // The dialog was created and shown all the same; FALSE only tells the manager not to set the
    // focus itself.
    EXPECT_EQ(GetFocus(), nullptr);
}

TEST_F(Dialog, NeedsTheProgressClassRegistered) {
    PlatformResetWindowModel();  // unregisters it again
    EXPECT_EQ(Create(MainTemplate()), nullptr);
    // The bar is the seventh item, so six items with known classes come before it. A failure there
    // must leave none of them alive, nor the dialog.
    EXPECT_EQ(PlatformLiveWindows(), 0);
    EXPECT_TRUE(DialogRecorder::log.empty()) << "nothing half-built was shown or initialised";
    EXPECT_EQ(display.Dialog(), nullptr);

    // The first field has to be the size of the structure, which is two DWORDs or 8 bytes. With 4
    // the call fails and registers nothing.
    INITCOMMONCONTROLSEX wrongSize{4, ICC_PROGRESS_CLASS};
    EXPECT_FALSE(InitCommonControlsEx(&wrongSize));
    EXPECT_EQ(Create(MainTemplate()), nullptr);
    // A well-formed call succeeds even without the progress bit, but the class stays unknown and
    // creation goes on failing.
    INITCOMMONCONTROLSEX other{sizeof other, 0x0001};
    EXPECT_TRUE(InitCommonControlsEx(&other));
    EXPECT_EQ(Create(MainTemplate()), nullptr);
    INITCOMMONCONTROLSEX progress{sizeof progress, ICC_PROGRESS_CLASS};
    EXPECT_TRUE(InitCommonControlsEx(&progress));
    EXPECT_NE(Create(MainTemplate()), nullptr);
}

TEST_F(Dialog, UnknownResourcesAndDamagedTemplatesAreRefused) {
    EXPECT_EQ(CreateDialogParamA(nullptr, MAKEINTRESOURCEA(4321), nullptr, DialogRecorder::Proc, 0), nullptr);
    std::vector<std::uint8_t> bytes = MainTemplate();
    // An item whose class is an unknown atom, and the extended template form.
    std::vector<std::uint8_t> extended = bytes;
    // Bytes 2 and 3 are the upper half of the little-endian style DWORD. 0xFFFF in that place is
    // the signature of the extended template form.
    extended[2] = 0xFF;
    extended[3] = 0xFF;
    EXPECT_EQ(Create(extended), nullptr);
    // A nonzero atom is written as 0xFFFF followed by the atom, a zero one makes the writer spell
    // out the class name; the two calls take one path each.
    EXPECT_EQ(Create(BuildTemplate(WS_POPUP, u"", {TemplateItem{0, 1, 0x0099, u"", u""}})), nullptr);
    EXPECT_EQ(Create(BuildTemplate(WS_POPUP, u"", {TemplateItem{0, 1, 0, u"NoSuchClass", u""}})), nullptr);
    EXPECT_EQ(PlatformLiveWindows(), 0);
}

TEST_F(Dialog, DestroyingTellsTheDialogFirstAndLeavesNoHandleBehind) {
    HWND dialog = Create(MainTemplate());
    HWND one = GetDlgItem(dialog, 10);
    // Drops the creation messages, so that the log holds only what destruction sends.
    DialogRecorder::log.clear();
    EXPECT_TRUE(DestroyWindow(dialog));
    ASSERT_EQ(DialogRecorder::log.size(), 1u);
    EXPECT_EQ(DialogRecorder::log[0].message, WM_DESTROY);
    EXPECT_FALSE(IsWindow(dialog));
    EXPECT_FALSE(IsWindow(one));
    EXPECT_EQ(GetFocus(), nullptr);
    EXPECT_EQ(PlatformLiveWindows(), 0);
    EXPECT_FALSE(DestroyWindow(dialog));
    EXPECT_FALSE(PostMessageA(dialog, WM_USER, 0, 0));
    // 1400 is the Win32 error for an invalid window handle.
    EXPECT_EQ(GetLastError(), 1400u);
    // The display heard of the controls before their dialog.
    std::vector<HWND> order = display.DestroyedOrder();
    // Eight controls and the dialog itself make nine.
    ASSERT_EQ(order.size(), 9u);
    EXPECT_EQ(order.back(), dialog);

    HWND again = Create(MainTemplate());
    EXPECT_NE(again, dialog);
    EXPECT_NE(GetDlgItem(again, 10), one) << "handles are never given out twice";
}

TEST_F(Dialog, TabAndShiftTabCycleThroughEnabledTabStops) {
    HWND dialog = Create(MainTemplate());
    // With 11 disabled the tab stops left are 10, 20 and 40; the label, the bar and the radio
    // buttons 21 and 22 do not have WS_TABSTOP.
    EnableWindow(GetDlgItem(dialog, 11), FALSE);
    std::vector<int> forward, backward;
    for (int i = 0; i < 4; ++i) {
        DisplayKey(nullptr, VK_TAB, false);
        Pump(dialog);
        forward.push_back(GetDlgCtrlID(GetFocus()));
    }
    // The focus is not reset between the loops. The first one ends on 20, so the first step back
    // gives 10, and the next wraps round to 40.
    for (int i = 0; i < 4; ++i) {
        DisplayKey(nullptr, VK_TAB, true);
        Pump(dialog);
        backward.push_back(GetDlgCtrlID(GetFocus()));
    }
    EXPECT_EQ(forward, (std::vector<int>{20, 40, 10, 20}));
    EXPECT_EQ(backward, (std::vector<int>{10, 40, 20, 10}));
    // Tab landed on radio button 20 more than once, and reaching it that way must not count as a
    // click.
    EXPECT_TRUE(DialogRecorder::Commands().empty());
}

TEST_F(Dialog, ArrowsMoveWithinTheGroupAndChooseAutoRadioButtons) {
    HWND dialog = Create(MainTemplate());
    SetFocus(GetDlgItem(dialog, 20));
    EnableWindow(GetDlgItem(dialog, 22), FALSE);
    std::vector<int> focus;
    for (UINT key : {VK_DOWN, VK_DOWN, VK_UP}) {
        DisplayKey(nullptr, key, false);
        Pump(dialog);
        focus.push_back(GetDlgCtrlID(GetFocus()));
    }
    // 22 is disabled, so the group wraps from 21 to 20.
    EXPECT_EQ(focus, (std::vector<int>{21, 20, 21}));
    // Each arrow press clicks the button it lands on, so the last one reached, 21, is the one left
    // checked. The SetFocus call above clicked nothing, which is why three presses give exactly
    // three commands.
    EXPECT_EQ(IsDlgButtonChecked(dialog, 21), static_cast<UINT>(BST_CHECKED));
    EXPECT_EQ(IsDlgButtonChecked(dialog, 20), static_cast<UINT>(BST_UNCHECKED));
    std::vector<WPARAM> clicks;
    for (const Received& r : DialogRecorder::Commands()) clicks.push_back(r.wParam);
    EXPECT_EQ(clicks, (std::vector<WPARAM>{MAKEWPARAM(21, BN_CLICKED), MAKEWPARAM(20, BN_CLICKED),
                                           MAKEWPARAM(21, BN_CLICKED)}));

    // Among push buttons an arrow only moves the focus; a label is passed over.
    SetFocus(GetDlgItem(dialog, 10));
    DialogRecorder::log.clear();
    DisplayKey(nullptr, VK_RIGHT, false);
    Pump(dialog);
    EXPECT_EQ(GetDlgCtrlID(GetFocus()), 11);
    // From 11 the next item is the label 12, which cannot take the focus, and the group ends
    // before 20, so the search wraps to 10.
    DisplayKey(nullptr, VK_RIGHT, false);
    Pump(dialog);
    EXPECT_EQ(GetDlgCtrlID(GetFocus()), 10);
    EXPECT_TRUE(DialogRecorder::Commands().empty());
}

TEST_F(Dialog, EnterAndEscapeSendTheirCommands) {
    HWND dialog = Create(MainTemplate());
    struct Case {
        int focus;
        bool defaultDisabled;
        std::vector<WPARAM> commands;
    };
    const Case cases[] = {
        {20, false, {MAKEWPARAM(10, BN_CLICKED)}},  // not a push button: the default one
        {11, false, {MAKEWPARAM(11, BN_CLICKED)}},  // a focused push button is the one
        {20, true, {}},                             // a disabled default button takes no Enter
    };
    for (const Case& c : cases) {
        // Set in every round, because the enabled state carries over from one case to the next.
        // After the last case button 10 stays disabled.
        EnableWindow(GetDlgItem(dialog, 10), c.defaultDisabled ? FALSE : TRUE);
        SetFocus(GetDlgItem(dialog, c.focus));
        // Cleared after the focus has moved, so that only what Enter causes is compared.
        DialogRecorder::log.clear();
        DisplayKey(nullptr, VK_RETURN, false);
        Pump(dialog);
        std::vector<WPARAM> got;
        for (const Received& r : DialogRecorder::Commands()) got.push_back(r.wParam);
        EXPECT_EQ(got, c.commands) << "focus " << c.focus;
    }
    DialogRecorder::log.clear();
    DisplayKey(nullptr, VK_ESCAPE, false);
    Pump(dialog);
    ASSERT_EQ(DialogRecorder::Commands().size(), 1u);
    // The dialog has no control with the id IDCANCEL; Escape sends the command regardless, and
    // with the default button still disabled.
    EXPECT_EQ(DialogRecorder::Commands()[0].wParam, MAKEWPARAM(IDCANCEL, BN_CLICKED));

    // Without a default button Enter means IDOK.
    HWND plain = Create(BuildTemplate(WS_POPUP | WS_VISIBLE, u"", {Button(5, kTab | BS_AUTORADIOBUTTON)}));
    SetFocus(GetDlgItem(plain, 5));
    DialogRecorder::log.clear();
    DisplayKey(nullptr, VK_RETURN, false);
    Pump(plain);
    ASSERT_EQ(DialogRecorder::Commands().size(), 1u);
    EXPECT_EQ(LOWORD(DialogRecorder::Commands()[0].wParam), IDOK);
}

TEST_F(Dialog, ClicksNotifyTheDialogUnlessTheControlIsDisabled) {
    HWND dialog = Create(MainTemplate());
    HWND two = GetDlgItem(dialog, 11);
    DisplayClick(two);
    Pump(dialog);
    ASSERT_EQ(DialogRecorder::Commands().size(), 1u);
    EXPECT_EQ(DialogRecorder::Commands()[0].wParam, MAKEWPARAM(11, BN_CLICKED));
    // A control's notification carries its handle in lParam, and its id and the notification code
    // in the two halves of wParam.
    EXPECT_EQ(DialogRecorder::Commands()[0].lParam, reinterpret_cast<LPARAM>(two));
    EXPECT_EQ(GetFocus(), two);

    // Disabled when clicked, disabled between press and release, a disabled
    // dialog, and controls that take no clicks.
    DialogRecorder::log.clear();
    EnableWindow(two, FALSE);
    DisplayClick(two);
    Pump(dialog);
    EnableWindow(two, TRUE);
    // The click is injected while the button is enabled, and the button is disabled before Pump
    // runs. The state at delivery therefore has to be looked at as well.
    DisplayClick(two);
    EnableWindow(two, FALSE);
    Pump(dialog);
    EnableWindow(two, TRUE);
    // The button itself is enabled again here, so only its parent's state can hold the click back.
    EnableWindow(dialog, FALSE);
    DisplayClick(two);
    Pump(dialog);
    EnableWindow(dialog, TRUE);
    DisplayClick(GetDlgItem(dialog, 12));
    DisplayClick(GetDlgItem(dialog, 30));
    Pump(dialog);
    // The log was cleared once, before the first of these five clicks, so one check covers them
    // all.
    EXPECT_TRUE(DialogRecorder::Commands().empty());
}

TEST_F(Dialog, AutoRadioButtonsKeepOneCheckedInTheirGroup) {
    HWND dialog = Create(MainTemplate());
    // Gives the group a checked button, so that the click on 22 has something to clear.
    SendDlgItemMessageA(dialog, 20, BM_SETCHECK, BST_CHECKED, 0);
    DisplayClick(GetDlgItem(dialog, 22));
    Pump(dialog);
    EXPECT_EQ(IsDlgButtonChecked(dialog, 20), static_cast<UINT>(BST_UNCHECKED));
    EXPECT_EQ(IsDlgButtonChecked(dialog, 22), static_cast<UINT>(BST_CHECKED));
    EXPECT_EQ(display.Find(GetDlgItem(dialog, 22))->checkState, BST_CHECKED);
    EXPECT_EQ(display.Find(GetDlgItem(dialog, 20))->checkState, BST_UNCHECKED);

    // BM_SETCHECK has no group effect.
    SendDlgItemMessageA(dialog, 21, BM_SETCHECK, BST_CHECKED, 0);
    EXPECT_EQ(IsDlgButtonChecked(dialog, 22), static_cast<UINT>(BST_CHECKED));
    EXPECT_EQ(IsDlgButtonChecked(dialog, 21), static_cast<UINT>(BST_CHECKED));
    // BM_CLICK acts as the user's click.
    SendDlgItemMessageA(dialog, 20, BM_CLICK, 0, 0);
    EXPECT_EQ(IsDlgButtonChecked(dialog, 20), static_cast<UINT>(BST_CHECKED));
    EXPECT_EQ(IsDlgButtonChecked(dialog, 21), static_cast<UINT>(BST_UNCHECKED));
    EXPECT_EQ(IsDlgButtonChecked(dialog, 22), static_cast<UINT>(BST_UNCHECKED));
}

TEST_F(Dialog, CloseRequestsBecomeWmCloseAndThenACancelCommand) {
    HWND dialog = Create(MainTemplate());
    DialogRecorder::log.clear();
    DisplayRequestClose(dialog);
    MSG message;
    // Messages are taken by hand here. Pump would go on to deliver the cancel command as well, and
    // the steps could not be looked at one by one.
    ASSERT_TRUE(PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE));
    EXPECT_EQ(message.message, WM_SYSCOMMAND);
    IsDialogMessageA(dialog, &message);
    // IsDialogMessageA delivers before it returns, so both messages are in the log already.
    ASSERT_EQ(DialogRecorder::log.size(), 2u);
    EXPECT_EQ(DialogRecorder::log[1].message, WM_CLOSE);
    // The procedure left WM_CLOSE alone: the dialog asks to be cancelled,
    // posted, and stays.
    ASSERT_TRUE(PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE));
    EXPECT_EQ(message.message, WM_COMMAND);
    EXPECT_EQ(message.wParam, MAKEWPARAM(IDCANCEL, BN_CLICKED));
    EXPECT_TRUE(IsWindow(dialog));

    // A disabled dialog's close box does nothing.
    EnableWindow(dialog, FALSE);
    DisplayRequestClose(dialog);
    // The request is dropped at the source: not even a WM_SYSCOMMAND reaches the queue.
    EXPECT_FALSE(PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE));
}

// Destroys the dialog while one of its own messages is still being handled. Returning FALSE then
// asks for the default handling, which runs with a handle that is no longer valid. WM_INITDIALOG
// gets TRUE, everything else FALSE.
INT_PTR CALLBACK DestroyOnCommand(HWND dialog, UINT message, WPARAM, LPARAM) {
    if (message == WM_COMMAND || message == WM_CLOSE) {
        DestroyWindow(dialog);
        return FALSE;  // the default handling must notice the dialog is gone
    }
    return message == WM_INITDIALOG;
}

TEST_F(Dialog, SurvivesBeingDestroyedFromItsOwnProcedure) {
    // Create always installs the recorder's procedure, so the dialog is made by hand here. The
    // bytes go into the fixture's list, which keeps them alive until the test ends.
    templates.push_back(MainTemplate());
    HWND dialog = CreateDialogIndirectParamA(nullptr, reinterpret_cast<LPCDLGTEMPLATEA>(templates.back().data()),
                                             nullptr, DestroyOnCommand, 0);
    ASSERT_NE(dialog, nullptr);
    // The click leads to BN_CLICKED, and the dialog and this very button are gone before the call
    // that delivered it returns.
    DisplayClick(GetDlgItem(dialog, 11));
    Pump(dialog);
    EXPECT_FALSE(IsWindow(dialog));
    EXPECT_EQ(PlatformLiveWindows(), 0);
    MSG message;
    EXPECT_FALSE(PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) << "no cancel command for a dead dialog";
}

TEST_F(Dialog, TextEnabledAndVisibleStateFollowTheirCalls) {
    HWND dialog = Create(MainTemplate());
    HWND label = GetDlgItem(dialog, 12);
    EXPECT_TRUE(SetWindowTextA(label, "長い文字列"));
    // Five characters of three UTF-8 bytes each; the length is in bytes and leaves out the
    // terminator.
    EXPECT_EQ(GetWindowTextLengthA(label), 15);
    char small[5];
    // A buffer of 5 keeps 4 bytes and the terminator: the three bytes of the first character and
    // one of the second. The cut is made by bytes and may split a character.
    EXPECT_EQ(GetWindowTextA(label, small, sizeof small), 4);
    EXPECT_STREQ(small, "\xE9\x95\xB7\xE3");
    // A null text counts as an empty one, and the display is told so with an empty string.
    EXPECT_TRUE(SetWindowTextA(label, nullptr));
    EXPECT_EQ(TextOf(label), "");
    EXPECT_EQ(display.Find(label)->textHistory, (std::vector<std::string>{"長い文字列", ""}));

    HWND two = GetDlgItem(dialog, 11);
    // The answer is whether the window was disabled before the call, not whether the call worked.
    EXPECT_FALSE(EnableWindow(two, FALSE)) << "it was enabled";
    EXPECT_TRUE(EnableWindow(two, FALSE)) << "it was disabled";
    EXPECT_FALSE(IsWindowEnabled(two));
    EXPECT_FALSE(display.Find(two)->enabled);
    EXPECT_TRUE(EnableWindow(two, TRUE));
    EXPECT_TRUE(display.Find(two)->enabled);

    // ShowWindow answers with the previous visibility, true here because the template had
    // WS_VISIBLE.
    EXPECT_TRUE(ShowWindow(dialog, SW_HIDE));
    EXPECT_FALSE(IsWindowVisible(two)) << "a control of a hidden dialog is not visible";
    EXPECT_FALSE(display.Find(dialog)->visible);
    EXPECT_EQ(GetWindowLongA(two, GWL_STYLE) & (WS_CHILD | WS_TABSTOP), static_cast<LONG>(WS_CHILD | WS_TABSTOP));
    EXPECT_FALSE(SetWindowTextA(reinterpret_cast<HWND>(0x1234), "x"));
}

}  // namespace
