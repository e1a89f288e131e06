#include "app/resources/main_dialog_template.h"

#include "app/resources/resource.h"

namespace {

constexpr std::uint16_t kButton = 0x0080;
constexpr std::uint16_t kStatic = 0x0082;
constexpr std::uint16_t kNoId = 0xFFFF;

// In template order, which is the order of creation and of tabbing.
constexpr DialogItemRow kMainDialogItems[] = {
    {IDC_CONVERT, kButton, nullptr, u"変換", 44, 120, 39, 19, 0x50010001},
    {IDC_ABORT, kButton, nullptr, u"中止", 123, 120, 39, 19, 0x50010000},
    {IDC_OUTPUT_BMP, kButton, nullptr, u"全てBMPで出力", 13, 156, 181, 14, 0x50030009},
    {IDC_OUTPUT_PNG, kButton, nullptr, u"全てPNGで出力", 13, 174, 180, 16, 0x50000009},
    {IDC_IMAGE_PROGRESS, 0, u"msctls_progress32", u"Progress1", 47, 72, 153, 8, 0x50820001},
    {IDC_FILE_PROGRESS, 0, u"msctls_progress32", u"Progress1", 47, 106, 153, 8, 0x50800001},
    {IDC_SOURCE_PATH, kStatic, nullptr, u"", 48, 87, 152, 14, 0x50020200},
    {kNoId, kStatic, nullptr, u"変換先", 7, 53, 38, 13, 0x50020201},
    {IDC_STATUS, kStatic, nullptr, u"", 7, 7, 193, 36, 0x50020201},
    {IDC_IMAGE_COUNTER, kStatic, nullptr, u"[0/0]", 7, 69, 38, 13, 0x50020201},
    {kNoId, kStatic, nullptr, u"変換元", 7, 87, 38, 13, 0x50020201},
    {IDC_FILE_COUNTER, kStatic, nullptr, u"[0/0]", 7, 103, 38, 13, 0x50020201},
    {IDC_DEST_PATH, kStatic, nullptr, u"", 48, 53, 152, 14, 0x50020200},
    {kNoId, kButton, nullptr, u"画像の出力フォーマット指定", 7, 145, 193, 47, 0x50000007},
};

struct Writer {
    std::uint8_t* out;
    std::size_t capacity;
    std::size_t length = 0;
    bool ok = true;

    void Word(std::uint16_t value) {
        if (capacity - length < 2) {
            ok = false;
            return;
        }
        out[length++] = static_cast<std::uint8_t>(value);
        out[length++] = static_cast<std::uint8_t>(value >> 8);
    }
    void Dword(std::uint32_t value) {
        Word(static_cast<std::uint16_t>(value));
        Word(static_cast<std::uint16_t>(value >> 16));
    }
    void String(const char16_t* text) {
        for (const char16_t* p = text; p != nullptr && *p != 0; ++p) Word(static_cast<std::uint16_t>(*p));
        Word(0);
    }
    void AlignDword() {
        while (ok && length % 4 != 0) Word(0);
    }
};

}  // namespace

const DialogTemplateTable kMainDialogTable = {
    // WS_POPUP | WS_VISIBLE | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX |
    // DS_MODALFRAME | DS_SETFONT | DS_CENTER
    0x90CA08C0,
    0,
    0,
    0,
    207,
    199,
    u"",
    9,
    u"ＭＳ Ｐゴシック",
    0x0411,
    kMainDialogItems,
    sizeof kMainDialogItems / sizeof kMainDialogItems[0],
};

// Classic template, little-endian:
//   DWORD style, DWORD exStyle, WORD item count, short x, y, cx, cy
//   WORD 0 (no menu), WORD 0 (the dialog class), title (UTF-16, zero-ended)
//   WORD point size, face name (UTF-16, zero-ended)       (DS_SETFONT)
//   per item, DWORD aligned:
//     DWORD style, DWORD exStyle, short x, y, cx, cy, WORD id
//     class: 0xFFFF and the atom, or a UTF-16 name; title: UTF-16
//     WORD 0 (no creation data)
std::size_t BuildDialogTemplate(const DialogTemplateTable& table, std::uint8_t* out, std::size_t capacity) {
    if (out == nullptr) return 0;
    Writer writer{out, capacity};
    writer.Dword(table.style);
    writer.Dword(table.exStyle);
    writer.Word(static_cast<std::uint16_t>(table.itemCount));
    writer.Word(static_cast<std::uint16_t>(table.x));
    writer.Word(static_cast<std::uint16_t>(table.y));
    writer.Word(static_cast<std::uint16_t>(table.cx));
    writer.Word(static_cast<std::uint16_t>(table.cy));
    writer.Word(0);
    writer.Word(0);
    writer.String(table.title);
    if ((table.style & 0x40) != 0) {  // DS_SETFONT
        writer.Word(table.fontPoints);
        writer.String(table.fontFace);
    }
    for (std::size_t i = 0; i < table.itemCount; ++i) {
        const DialogItemRow& item = table.items[i];
        writer.AlignDword();
        writer.Dword(item.style);
        writer.Dword(0);
        writer.Word(static_cast<std::uint16_t>(item.x));
        writer.Word(static_cast<std::uint16_t>(item.y));
        writer.Word(static_cast<std::uint16_t>(item.cx));
        writer.Word(static_cast<std::uint16_t>(item.cy));
        writer.Word(item.id);
        if (item.classAtom != 0) {
            writer.Word(0xFFFF);
            writer.Word(item.classAtom);
        } else {
            writer.String(item.className);
        }
        writer.String(item.text);
        writer.Word(0);
    }
    return writer.ok ? writer.length : 0;
}

const std::uint8_t* MainDialogTemplate(std::size_t* size) {
    // Built on first use; DWORD aligned, as a template must be.
    alignas(4) static std::uint8_t bytes[2048];
    static const std::size_t length = BuildDialogTemplate(kMainDialogTable, bytes, sizeof bytes);
    if (size != nullptr) *size = length;
    return length != 0 ? bytes : nullptr;
}
