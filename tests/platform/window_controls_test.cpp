// The progress bar's range, position, step and wrap-around.

#include "tests/platform/window_fixture.h"

namespace {

// Drives a progress bar through window messages and checks both its answers and what the display
// is told. SetUp must run the base fixture first, because that resets the model and registers the
// progress class the one-bar dialog needs. The tests then send messages to that bar and read range
// and position back together through State.
class ProgressBar : public WindowTest {
protected:
    void SetUp() override {
        WindowTest::SetUp();
        dialog = Create(BuildTemplate(WS_POPUP, u"", {Bar(7, PBS_SMOOTH)}));
        bar = GetDlgItem(dialog, 7);
    }
    LRESULT Send(UINT message, WPARAM wParam = 0, LPARAM lParam = 0) {
        return SendMessageA(bar, message, wParam, lParam);
    }
    std::vector<int> State() {
        PBRANGE range{};
        Send(PBM_GETRANGE, 0, reinterpret_cast<LPARAM>(&range));
        return {range.iLow, range.iHigh, static_cast<int>(Send(PBM_GETPOS))};
    }
    HWND dialog = nullptr;
    HWND bar = nullptr;
};

TEST_F(ProgressBar, StartsAtZeroOfAHundredWithStepTen) {
    EXPECT_EQ(State(), (std::vector<int>{0, 100, 0}));
    EXPECT_EQ(Send(PBM_STEPIT), 0);
    EXPECT_EQ(Send(PBM_GETPOS), 10);
    EXPECT_EQ(Send(PBM_SETSTEP, 1), 10) << "returns the previous step";
}

TEST_F(ProgressBar, RangeIsSixteenBitUnsignedAndClampsThePosition) {
    Send(PBM_SETPOS, 80);
    EXPECT_EQ(Send(PBM_SETRANGE, 0, MAKELPARAM(5, 50)), MAKELONG(0, 100)) << "returns the old range";
    EXPECT_EQ(State(), (std::vector<int>{5, 50, 50})) << "the position is kept inside";
    Send(PBM_SETRANGE, 0, MAKELPARAM(0, 70000));  // taken to 16 bits: 70000 - 65536
    EXPECT_EQ(State(), (std::vector<int>{0, 4464, 50}));
    Send(PBM_SETRANGE, 0, MAKELPARAM(0, 40000));
    EXPECT_EQ(State()[1], 40000) << "unsigned, not negative";
    // 50000 lies above the maximum of 40000, so the position stops there, while the answer is
    // still the 50 from before the call.
    EXPECT_EQ(Send(PBM_SETPOS, 50000), 50) << "returns the previous position";
    EXPECT_EQ(Send(PBM_GETPOS), 40000);
    Send(PBM_SETPOS, static_cast<WPARAM>(-3));
    EXPECT_EQ(Send(PBM_GETPOS), 0);
    // Here the limits travel as two full parameters, low in wParam and high in lParam; the
    // position 0 is lifted to the new minimum 10.
    Send(PBM_SETRANGE32, 10, 20);
    EXPECT_EQ(State(), (std::vector<int>{10, 20, 10}));
    EXPECT_EQ(Send(PBM_DELTAPOS, 4), 10);
    EXPECT_EQ(Send(PBM_GETPOS), 14);
}

TEST_F(ProgressBar, StepItStartsOverPastEitherEnd) {
    Send(PBM_SETRANGE, 0, MAKELPARAM(0, 3));
    Send(PBM_SETSTEP, 1);
    std::vector<int> positions;
    for (int i = 0; i < 5; ++i) {
        Send(PBM_STEPIT);
        positions.push_back(static_cast<int>(Send(PBM_GETPOS)));
    }
    // From 3 a step of 1 would give 4, past the maximum, so the bar goes back to 0 instead of
    // resting at 3.
    EXPECT_EQ(positions, (std::vector<int>{1, 2, 3, 0, 1}));
    // The position is 1 at this point: 1 - 2 = -1 falls below the minimum, and the bar comes in
    // again at the top.
    Send(PBM_SETSTEP, static_cast<WPARAM>(-2));
    Send(PBM_STEPIT);
    EXPECT_EQ(Send(PBM_GETPOS), 3);
}

TEST_F(ProgressBar, TheDisplaySeesEveryChange) {
    Send(PBM_SETRANGE, 0, MAKELPARAM(0, 2));
    Send(PBM_SETSTEP, 1);
    Send(PBM_STEPIT);
    Send(PBM_SETPOS, 1);  // no change, nothing to redraw
    Send(PBM_SETPOS, 0);
    std::vector<std::vector<int>> seen;
    for (const auto& step : display.Find(bar)->progressHistory)
        seen.push_back({step.minimum, step.maximum, step.position});
    // The first entry comes from the range change and the second from the step; setting the step
    // size adds none.
    EXPECT_EQ(seen, (std::vector<std::vector<int>>{{0, 2, 0}, {0, 2, 1}, {0, 2, 0}}));
}

}  // namespace
