// The main dialog's template IDD_MAIN, kept as one table from which both the
// Windows resource script (written at build time by write_resource_script)
// and our own platform layer take their bytes.
#pragma once

#include <cstddef>
#include <cstdint>

struct DialogItemRow {
    std::uint16_t id;         // 0xFFFF: no identifier
    std::uint16_t classAtom;  // 0x0080 Button, 0x0082 Static; 0: `className` instead
    const char16_t* className;
    const char16_t* text;
    std::int16_t x, y, cx, cy;  // dialog units
    std::uint32_t style;        // the whole style word
};

struct DialogTemplateTable {
    std::uint32_t style;
    std::uint32_t exStyle;
    std::int16_t x, y, cx, cy;
    const char16_t* title;
    std::uint16_t fontPoints;
    const char16_t* fontFace;
    std::uint16_t language;
    const DialogItemRow* items;
    std::size_t itemCount;
};

extern const DialogTemplateTable kMainDialogTable;

// The classic template's bytes for `table`, as the resource compiler lays
// them out. Returns the length, or 0 when `capacity` is too small.
std::size_t BuildDialogTemplate(const DialogTemplateTable& table, std::uint8_t* out, std::size_t capacity);

// The bytes of IDD_MAIN, built once.
const std::uint8_t* MainDialogTemplate(std::size_t* size);
