// Helpers for the window model's tests: a small dialog template writer (our
// own, so these tests do not lean on the desktop tool's template), a dialog
// procedure that records what it is sent, and a fixture that starts every
// test from an empty model with the scripted display installed.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "platform/win32_user.h"
#include "platform/window_hooks.h"
#include "tests/support/headless_display.h"

struct TemplateItem {
    DWORD style;  // WS_CHILD | WS_VISIBLE are added
    WORD id;
    WORD atom;  // 0x0080 Button, 0x0082 Static; 0: `className`
    std::u16string className;
    std::u16string text;
};

// A classic template: header, no menu, the dialog class, the title, a
// 9-point font, then the items, each DWORD aligned.
inline std::vector<std::uint8_t> BuildTemplate(DWORD style, const std::u16string& title,
                                               const std::vector<TemplateItem>& items) {
    std::vector<std::uint8_t> out;
    auto word = [&](std::uint32_t value) {
        out.push_back(static_cast<std::uint8_t>(value));
        out.push_back(static_cast<std::uint8_t>(value >> 8));
    };
    auto dword = [&](std::uint32_t value) {
        word(value & 0xFFFF);
        word(value >> 16);
    };
    auto string = [&](const std::u16string& text) {
        for (char16_t c : text) word(c);
        word(0);
    };
    style |= DS_SETFONT;
    dword(style);
    dword(0);
    word(static_cast<std::uint32_t>(items.size()));
    for (int v : {10, 20, 200, 100}) word(static_cast<std::uint32_t>(v));
    word(0);
    word(0);
    string(title);
    word(9);
    string(u"Face");
    short y = 0;
    for (const TemplateItem& item : items) {
        while (out.size() % 4 != 0) out.push_back(0);
        dword(item.style | WS_CHILD | WS_VISIBLE);
        dword(0);
        for (int v : {5, static_cast<int>(y += 12), 50, 10}) word(static_cast<std::uint32_t>(v));
        word(item.id);
        if (item.atom != 0) {
            word(0xFFFF);
            word(item.atom);
        } else {
            string(item.className);
        }
        string(item.text);
        word(0);
    }
    return out;
}

inline TemplateItem Button(WORD id, DWORD style, const std::u16string& text = u"b") {
    return TemplateItem{style, id, 0x0080, u"", text};
}
inline TemplateItem Label(WORD id, const std::u16string& text = u"s") { return TemplateItem{0, id, 0x0082, u"", text}; }
inline TemplateItem Bar(WORD id, DWORD style = 0) { return TemplateItem{style, id, 0, u"msctls_progress32", u""}; }

// Every message a recorded dialog procedure was given, in order.
struct Received {
    HWND window;
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
};

struct DialogRecorder {
    static inline std::vector<Received> log;
    static inline INT_PTR initResult = TRUE;
    static inline bool visibleDuringInit = true;
    static inline HWND focusDuringInit = nullptr;

    static INT_PTR CALLBACK Proc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
        log.push_back(Received{window, message, wParam, lParam});
        if (message == WM_INITDIALOG) {
            visibleDuringInit = IsWindowVisible(window) != 0;
            focusDuringInit = GetFocus();
            return initResult;
        }
        return FALSE;
    }
    static std::vector<Received> Commands() {
        std::vector<Received> commands;
        for (const Received& r : log) {
            if (r.message == WM_COMMAND) commands.push_back(r);
        }
        return commands;
    }
    static void Clear() {
        log.clear();
        initResult = TRUE;
    }
};

class WindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        PlatformResetWindowModel();
        DialogRecorder::Clear();
        DisplaySetBackend(&display);
        INITCOMMONCONTROLSEX controls{sizeof controls, ICC_PROGRESS_CLASS};
        InitCommonControlsEx(&controls);
    }
    void TearDown() override {
        DisplaySetBackend(nullptr);
        PlatformSetMonotonicClock(nullptr);
        PlatformResetWindowModel();
    }

    HWND Create(const std::vector<std::uint8_t>& bytes, LPARAM init = 0) {
        templates.push_back(bytes);
        return CreateDialogIndirectParamA(nullptr, reinterpret_cast<LPCDLGTEMPLATEA>(templates.back().data()), nullptr,
                                          DialogRecorder::Proc, init);
    }

    // Delivers everything queued as an application's loop would.
    void Pump(HWND dialog) {
        MSG message;
        while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) {
            if (message.message == WM_QUIT) {
                PostQuitMessage(static_cast<int>(message.wParam));
                return;
            }
            if (!IsDialogMessageA(dialog, &message)) {
                TranslateMessage(&message);
                DispatchMessageA(&message);
            }
        }
    }

    std::string TextOf(HWND window) {
        char text[256];
        GetWindowTextA(window, text, sizeof text);
        return text;
    }

    HeadlessDisplay display;
    std::vector<std::vector<std::uint8_t>> templates;
};
