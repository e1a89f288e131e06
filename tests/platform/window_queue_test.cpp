// The thread's message queue: order, the quit message, filters, dispatch,
// and how often the backend's native events are looked at.

#include "tests/platform/window_fixture.h"

namespace {

using Queue = WindowTest;

// Posts messages, quit requests and key presses to the calling thread's queue and checks what
// peeking, translating and dispatching make of them. The first group runs on the fixture's own
// display and mostly empties the queue through a shared helper, which stops at WM_QUIT because a
// peek succeeds for that message too. The second group puts in a display with a poll interval and
// a hand-moved clock, then counts polls and clock reads. That clock lives in globals, so each
// set-up resets it before any peek.
std::vector<UINT> Drain() {
    std::vector<UINT> got;
    MSG message;
    while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) {
        got.push_back(message.message);
        if (message.message == WM_QUIT) break;
    }
    return got;
}

TEST_F(Queue, PostedMessagesComeInOrderAndTheQuitMessageLast) {
    HWND dialog = Create(BuildTemplate(WS_POPUP, u"", {}));
    EXPECT_TRUE(PostMessageA(dialog, WM_USER + 1, 0, 0));
    PostQuitMessage(3);
    EXPECT_TRUE(PostMessageA(nullptr, WM_USER + 2, 0, 0));  // a thread message
    PostQuitMessage(4);                                     // coalesces; the last code counts
    EXPECT_TRUE(PostMessageA(dialog, WM_USER + 3, 0, 0));   // posted after the quit request

    MSG message;
    ASSERT_TRUE(PeekMessageA(&message, nullptr, 0, 0, PM_NOREMOVE));
    EXPECT_EQ(message.message, WM_USER + 1) << "PM_NOREMOVE leaves it queued";
    std::vector<UINT> got = Drain();
    EXPECT_EQ(got, (std::vector<UINT>{WM_USER + 1, WM_USER + 2, WM_USER + 3, WM_QUIT}));
    // Draining stopped at WM_QUIT itself, so a second one from the two quit requests would still
    // turn up here.
    EXPECT_FALSE(PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) << "one quit message only";

    PostQuitMessage(4);
    ASSERT_TRUE(PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE));
    EXPECT_EQ(message.message, WM_QUIT);
    EXPECT_EQ(message.wParam, 4u);
    EXPECT_EQ(message.hwnd, nullptr);
}

TEST_F(Queue, FiltersPickByWindowAndRange) {
    HWND a = Create(BuildTemplate(WS_POPUP, u"", {}));
    HWND b = Create(BuildTemplate(WS_POPUP, u"", {}));
    PostMessageA(a, WM_USER + 1, 0, 0);
    PostMessageA(b, WM_USER + 2, 0, 0);
    PostMessageA(a, WM_USER + 3, 0, 0);
    MSG message;
    // The older message for the other window is passed over, not dropped: the final drain still
    // finds WM_USER + 1.
    ASSERT_TRUE(PeekMessageA(&message, b, 0, 0, PM_REMOVE));
    EXPECT_EQ(message.message, WM_USER + 2);
    ASSERT_TRUE(PeekMessageA(&message, nullptr, WM_USER + 3, WM_USER + 3, PM_REMOVE));
    EXPECT_EQ(message.message, WM_USER + 3);
    EXPECT_EQ(Drain(), (std::vector<UINT>{WM_USER + 1}));
}

TEST_F(Queue, DispatchReachesLiveWindowsOnly) {
    HWND dialog = Create(BuildTemplate(WS_POPUP, u"", {}));
    // Creating the dialog may have logged messages of its own; the count of 1 below must cover the
    // dispatch alone.
    DialogRecorder::log.clear();
    MSG message{};
    message.hwnd = dialog;
    message.message = WM_USER + 7;
    DispatchMessageA(&message);
    ASSERT_EQ(DialogRecorder::log.size(), 1u);
    EXPECT_EQ(DialogRecorder::log[0].message, WM_USER + 7);

    message.hwnd = nullptr;
    EXPECT_EQ(DispatchMessageA(&message), 0);
    PostMessageA(dialog, WM_USER + 8, 0, 0);
    DestroyWindow(dialog);
    // Cleared after the destruction, so whatever that sent to the dialog is not mistaken for a
    // dispatched message.
    DialogRecorder::log.clear();
    ASSERT_TRUE(PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE));
    EXPECT_EQ(DispatchMessageA(&message), 0);
    EXPECT_TRUE(DialogRecorder::log.empty());
}

TEST_F(Queue, KeysMakeCharactersAfterTranslation) {
    HWND dialog = Create(BuildTemplate(WS_POPUP | WS_VISIBLE, u"", {Button(1, WS_TABSTOP)}));
    HWND button = GetDlgItem(dialog, 1);
    std::string typed;
    for (bool shift : {false, true}) {
        DisplayKey(button, 'A', shift);
        MSG message;
        while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) {
            if (message.message == WM_CHAR) typed += static_cast<char>(message.wParam);
            // Translation queues the WM_CHAR, which a later round of this same loop picks up and
            // appends.
            TranslateMessage(&message);
        }
    }
    EXPECT_EQ(typed, "aA");
}

TEST_F(Queue, WithoutADisplayWaitingNeverHangs) {
    DisplaySetBackend(nullptr);
    EXPECT_TRUE(WaitMessage());
}

// A display polled by the clock, with a clock the test moves by hand.
class ClockedDisplay : public UnattendedDisplay {
public:
    void PollEvents() override {
        ++polls;
        if (postOnPoll) PostMessageA(nullptr, WM_USER, 0, 0);
    }
    // Returns at once, so a wait on this display cannot block the test.
    void WaitEvents() override {}
    std::int64_t PollIntervalNanoseconds() const override { return 1000000; }
    int polls = 0;
    bool postOnPoll = false;
};

std::int64_t fakeNow = 0;
int clockReads = 0;
// A plain function has no object to keep state in, hence the globals for the time and the read
// count.
std::int64_t FakeClock() {
    ++clockReads;
    return fakeNow;
}

class Polling : public WindowTest {
protected:
    // The base set-up goes first, so that the clock and display installed here are the ones in
    // force.
    void SetUp() override {
        WindowTest::SetUp();
        fakeNow = 5'000'000;
        clockReads = 0;
        PlatformSetMonotonicClock(FakeClock);
        DisplaySetBackend(&clocked);
    }
    int Peeks(int count) {
        int got = 0;
        MSG message;
        for (int i = 0; i < count; ++i) got += PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE);
        return got;
    }
    ClockedDisplay clocked;
};

TEST_F(Polling, TheDisplayIsLookedAtAtMostOncePerInterval) {
    EXPECT_EQ(Peeks(10000), 0);
    EXPECT_EQ(clocked.polls, 1) << "the first peek looks; the clock has not moved since";
    EXPECT_LE(clockReads, 10000 / kPlatformClockEvery + 1) << "the clock itself is read only now and then";
    // One nanosecond short of the 1000000 interval since the poll at 5000000, so even 1000 peeks
    // must not poll. The single nanosecond added next makes it due, but a peek notices only when
    // it reads the clock, hence a full round of peeks.
    fakeNow += 999'999;
    Peeks(1000);
    EXPECT_EQ(clocked.polls, 1);
    fakeNow += 1;
    Peeks(kPlatformClockEvery);
    EXPECT_EQ(clocked.polls, 2) << "due again: seen within one round of idle peeks";
}

// The queue starts empty, so the peek must look at it again after polling to succeed.
TEST_F(Polling, WhatThePollPostsIsReturnedByTheSamePeek) {
    clocked.postOnPoll = true;
    MSG message;
    ASSERT_TRUE(PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE));
    EXPECT_EQ(message.message, WM_USER);
}

TEST_F(Polling, APostedMessageIsSeenByTheNextPeekEvenBetweenPolls) {
    Peeks(3);  // the idle budget is running
    PostMessageA(nullptr, WM_USER + 5, 0, 0);
    MSG message;
    ASSERT_TRUE(PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE));
    EXPECT_EQ(message.message, WM_USER + 5);
    PostQuitMessage(1);
    ASSERT_TRUE(PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE));
    EXPECT_EQ(message.message, WM_QUIT);
}

// The exact count fails on a skipped poll as well as on a doubled one.
TEST_F(Queue, AScriptedDisplayIsPolledOnEveryPeek) {
    MSG message;
    for (int i = 0; i < 5; ++i) PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE);
    EXPECT_EQ(display.Polls(), 5);
}

}  // namespace
