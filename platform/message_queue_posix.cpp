// The thread's message queue, the quit message, and the backend's share of
// the message loop: when it is polled and when it is waited for.
//
// PeekMessageA is on the decoders' hot path (the desktop tool's progress
// callback peeks before every LZ token). With nothing queued, the inline part
// in win32_user.h answers from a per-thread budget of idle peeks; only every
// kPlatformClockEvery-th peek comes here and reads the monotonic clock, and the
// backend's native events are looked at no more often than its poll
// interval. Anything posted empties the budget, so the next peek sees it.

#include <atomic>
#include <chrono>
#include <climits>
#include <deque>
#include <memory>
#include <signal.h>

#include "platform/window_hooks.h"
#include "platform/window_model.h"

namespace {

// Posted messages, FIFO, and the quit flag that PostQuitMessage sets: WM_QUIT
// is made only when nothing else is posted, so it comes after every posted
// message, even those posted after PostQuitMessage.
struct MessageQueue {
    std::deque<MSG> posted;
    bool quitPending = false;
    int quitCode = 0;
};

// The hot path reads only this pointer, which needs no per-access
// initialisation check; the queue itself is made on the thread's first use.
constinit thread_local MessageQueue* threadQueue = nullptr;
thread_local std::unique_ptr<MessageQueue> ownedQueue;

MessageQueue& Queue() {
    if (threadQueue == nullptr) {
        ownedQueue = std::make_unique<MessageQueue>();
        threadQueue = ownedQueue.get();
    }
    return *threadQueue;
}

DisplayBackend* backend = nullptr;
std::int64_t pollInterval = 0;
std::int64_t lastPoll = 0;
bool polledOnce = false;

std::int64_t (*clockOverride)() = nullptr;

bool keyDown[256];

std::int64_t Now() {
    if (clockOverride != nullptr) return clockOverride();
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// How many peeks may answer "nothing" without looking, after one that found
// the queue empty: none when the backend is polled on every peek, every one
// without a backend, and otherwise the peeks until the next look at the
// clock.
int IdleBudget() {
    if (backend == nullptr) return INT_MAX;
    return pollInterval > 0 ? static_cast<int>(kPlatformClockEvery) - 1 : 0;
}

void PollIfDue() {
    if (pollInterval > 0) {
        std::int64_t now = Now();
        if (polledOnce && now - lastPoll < pollInterval) return;
        lastPoll = now;
        polledOnce = true;
    }
    backend->PollEvents();
}

bool Matches(const MSG& message, HWND window, UINT filterMin, UINT filterMax) {
    if (window == reinterpret_cast<HWND>(static_cast<LONG_PTR>(-1))) {
        if (message.hwnd != nullptr) return false;  // thread messages only
    } else if (window != nullptr && message.hwnd != window) {
        return false;
    }
    if (filterMin == 0 && filterMax == 0) return true;
    return message.message >= filterMin && message.message <= filterMax;
}

void NoteKeys(const MSG& message) {
    if (message.message == WM_KEYDOWN || message.message == WM_SYSKEYDOWN) keyDown[message.wParam & 0xFF] = true;
    if (message.message == WM_KEYUP || message.message == WM_SYSKEYUP) keyDown[message.wParam & 0xFF] = false;
}

bool Retrieve(MSG* message, HWND window, UINT filterMin, UINT filterMax, bool remove) {
    MessageQueue& q = Queue();
    for (auto it = q.posted.begin(); it != q.posted.end(); ++it) {
        if (!Matches(*it, window, filterMin, filterMax)) continue;
        *message = *it;
        if (remove) {
            q.posted.erase(it);
            NoteKeys(*message);
        }
        return true;
    }
    if (q.quitPending && (filterMin == 0 && filterMax == 0 ? true : WM_QUIT >= filterMin && WM_QUIT <= filterMax)) {
        *message = MSG{};
        message->message = WM_QUIT;
        message->wParam = static_cast<WPARAM>(static_cast<LONG_PTR>(q.quitCode));
        if (remove) q.quitPending = false;
        return true;
    }
    return false;
}

void Post(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    platformIdlePeeks = 0;
    MSG m{};
    m.hwnd = window;
    m.message = message;
    m.wParam = wParam;
    m.lParam = lParam;
    Queue().posted.push_back(m);
}

// A close request from a signal handler (SIGTERM, SIGHUP): the handler may
// only set this flag; the next look at the queue turns it into WM_CLOSE for
// every top-level dialog, as the window system's close box would.
std::atomic<bool> closeSignalled{false};
static_assert(std::atomic<bool>::is_always_lock_free, "set from a signal handler");

void DeliverSignalledClose() {
    if (!closeSignalled.load(std::memory_order_relaxed) || !closeSignalled.exchange(false)) return;
    for (HWND dialog : TopLevelDialogs()) Post(dialog, WM_CLOSE, 0, 0);
}

extern "C" void OnCloseSignal(int) { PlatformRequestCloseFromSignal(); }

}  // namespace

void PlatformRequestCloseFromSignal() {
    closeSignalled.store(true);
    platformIdlePeeks = 0;  // this thread's next peek looks at the queue
}

void PlatformCloseOnSignals() {
    for (int signal : {SIGTERM, SIGHUP}) {
        struct sigaction current {};
        if (sigaction(signal, nullptr, &current) != 0 || current.sa_handler == SIG_IGN) continue;
        struct sigaction action {};
        action.sa_handler = OnCloseSignal;
        sigemptyset(&action.sa_mask);
        action.sa_flags = SA_RESTART;
        sigaction(signal, &action, nullptr);
    }
}

constinit thread_local int platformIdlePeeks = 0;

bool TakeQueuedMessage(MSG* message) {
    DeliverSignalledClose();
    return Retrieve(message, nullptr, 0, 0, true);
}

bool QueueHasMessages() {
    DeliverSignalledClose();
    const MessageQueue& q = Queue();
    return !q.posted.empty() || q.quitPending;
}

void ResetMessageQueue() {
    MessageQueue& q = Queue();
    q.posted.clear();
    q.quitPending = false;
    q.quitCode = 0;
    for (bool& key : keyDown) key = false;
    polledOnce = false;
    platformIdlePeeks = 0;
}

void WaitForBackendEvents() {
    if (backend != nullptr) backend->WaitEvents();
}

DisplayBackend* DisplaySetBackend(DisplayBackend* newBackend) {
    DisplayBackend* previous = backend;
    backend = newBackend;
    pollInterval = newBackend != nullptr ? newBackend->PollIntervalNanoseconds() : 0;
    polledOnce = false;
    platformIdlePeeks = 0;
    return previous;
}

DisplayBackend* DisplayGetBackend() { return backend; }

void PlatformSetMonotonicClock(std::int64_t (*clock)()) {
    clockOverride = clock;
    polledOnce = false;
    platformIdlePeeks = 0;
}

// ---------------------------------------------------------------------------
// The calls.

BOOL PlatformPeekMessage(LPMSG message, HWND window, UINT filterMin, UINT filterMax, UINT removeFlags) {
    if (backend != nullptr) PollIfDue();
    DeliverSignalledClose();
    const MessageQueue* q = threadQueue;
    BOOL got = FALSE;
    if (q != nullptr && (!q->posted.empty() || q->quitPending) && message != nullptr) {
        got = Retrieve(message, window, filterMin, filterMax, (removeFlags & PM_REMOVE) != 0) ? TRUE : FALSE;
    }
    q = threadQueue;
    platformIdlePeeks = q == nullptr || (q->posted.empty() && !q->quitPending) ? IdleBudget() : 0;
    return got;
}

BOOL WaitMessage() {
    if (!QueueHasMessages()) WaitForBackendEvents();
    return TRUE;
}

BOOL PostMessageA(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (window != nullptr && FindWindowRecord(window) == nullptr) {
        SetLastError(1400);  // ERROR_INVALID_WINDOW_HANDLE
        return FALSE;
    }
    Post(window, message, wParam, lParam);
    return TRUE;
}

void PostQuitMessage(int exitCode) {
    platformIdlePeeks = 0;
    MessageQueue& q = Queue();
    q.quitPending = true;
    q.quitCode = exitCode;
}

LRESULT DispatchMessageA(const MSG* message) {
    if (message == nullptr || message->hwnd == nullptr) return 0;
    if (FindWindowRecord(message->hwnd) == nullptr) return 0;
    return SendMessageA(message->hwnd, message->message, message->wParam, message->lParam);
}

// Key presses that make a character: letters (small unless Shift is held),
// digits, space, and the control characters of Tab, Enter and Escape.
BOOL TranslateMessage(const MSG* message) {
    if (message == nullptr) return FALSE;
    UINT kind = message->message;
    if (kind != WM_KEYDOWN && kind != WM_KEYUP && kind != WM_SYSKEYDOWN && kind != WM_SYSKEYUP) return FALSE;
    if (kind == WM_KEYDOWN) {
        WPARAM key = message->wParam;
        WPARAM character = 0;
        if (key >= 'A' && key <= 'Z') {
            character = keyDown[VK_SHIFT] ? key : key - 'A' + 'a';
        } else if ((key >= '0' && key <= '9') || key == VK_SPACE || key == VK_TAB || key == VK_RETURN ||
                   key == VK_ESCAPE) {
            character = key;
        }
        if (character != 0) Post(message->hwnd, WM_CHAR, character, message->lParam);
    }
    return TRUE;
}

bool ShiftKeyDown() { return keyDown[VK_SHIFT]; }

// ---------------------------------------------------------------------------
// Input from the backend.

void DisplayClick(HWND control) {
    Window* window = FindWindowRecord(control);
    if (window == nullptr || window->windowClass != WindowClass::Button) return;
    if ((window->style & BS_TYPEMASK) == BS_GROUPBOX) return;
    if (!AcceptsInput(control)) return;
    Post(control, WM_LBUTTONDOWN, MK_LBUTTON, 0);
    Post(control, WM_LBUTTONUP, 0, 0);
}

void DisplayKey(HWND window, UINT virtualKey, bool shift) {
    HWND target = window != nullptr ? window : GetFocus();
    if (target == nullptr || FindWindowRecord(target) == nullptr) return;
    if (!AcceptsInput(TopLevelOf(target))) return;
    if (shift) Post(target, WM_KEYDOWN, VK_SHIFT, 0);
    Post(target, WM_KEYDOWN, virtualKey & 0xFF, 0);
    Post(target, WM_KEYUP, virtualKey & 0xFF, 0);
    if (shift) Post(target, WM_KEYUP, VK_SHIFT, 0);
}

void DisplayRequestClose(HWND window) {
    Window* record = FindWindowRecord(window);
    if (record == nullptr || record->parent != nullptr) return;
    // A disabled window's close box does not respond (as while the
    // open-file dialog it owns is open).
    if (!AcceptsInput(window)) return;
    Post(window, WM_SYSCOMMAND, SC_CLOSE, 0);
}
