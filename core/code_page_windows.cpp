#include "core/code_page.h"

#include "platform/win32.h"

namespace {

// True when the `count` bytes at `bytes` are whole characters of the ANSI
// code page.
bool AreCharacters(const char* bytes, int count) {
    return MultiByteToWideChar(CP_ACP, MB_ERR_INVALID_CHARS, bytes, count, nullptr, 0) > 0;
}

}  // namespace

std::size_t CharacterLength(const std::string& text, std::size_t i) {
    auto byte = static_cast<unsigned char>(text[i]);
    if (byte < 0x80) return 1;
    // A lead byte (0x81-0x9F, 0xE0-0xFC in code page 932) takes the byte
    // behind it, which may be anything from 0x40 on, '\\' included.
    if (IsDBCSLeadByte(byte) != FALSE) return i + 1 < text.size() && AreCharacters(&text[i], 2) ? 2 : 0;
    return AreCharacters(&text[i], 1) ? 1 : 0;
}

unsigned CharacterColumns(const std::string&, std::size_t, std::size_t length) { return length >= 2 ? 2 : 1; }

bool ToUtf8(const std::string& text, std::string* utf8) {
    if (text.empty()) {
        utf8->clear();
        return true;
    }
    int count = static_cast<int>(text.size());
    int wideLength = MultiByteToWideChar(CP_ACP, MB_ERR_INVALID_CHARS, text.data(), count, nullptr, 0);
    if (wideLength <= 0) return false;
    std::wstring wide(static_cast<std::size_t>(wideLength), L'\0');
    MultiByteToWideChar(CP_ACP, MB_ERR_INVALID_CHARS, text.data(), count, wide.data(), wideLength);
    int length = WideCharToMultiByte(CP_UTF8, 0, wide.data(), wideLength, nullptr, 0, nullptr, nullptr);
    if (length <= 0) return false;
    std::string converted(static_cast<std::size_t>(length), '\0');
    WideCharToMultiByte(CP_UTF8, 0, wide.data(), wideLength, converted.data(), length, nullptr, nullptr);
    *utf8 = std::move(converted);
    return true;
}

bool FromUtf8(const std::string& utf8, std::string* text) {
    if (utf8.empty()) {
        text->clear();
        return true;
    }
    int count = static_cast<int>(utf8.size());
    int wideLength = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, utf8.data(), count, nullptr, 0);
    if (wideLength <= 0) return false;
    std::wstring wide(static_cast<std::size_t>(wideLength), L'\0');
    MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, utf8.data(), count, wide.data(), wideLength);
    // No look-alike in place of a missing character: that would name
    // another file.
    BOOL missing = FALSE;
    int length =
        WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, wide.data(), wideLength, nullptr, 0, nullptr, &missing);
    if (length <= 0 || missing != FALSE) return false;
    std::string converted(static_cast<std::size_t>(length), '\0');
    WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, wide.data(), wideLength, converted.data(), length, nullptr,
                        nullptr);
    *text = std::move(converted);
    return true;
}
