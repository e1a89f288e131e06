// Dialogs: building one from a classic template, the dialog's own window
// procedure around the application's dialog procedure, and the dialog
// manager's keyboard handling (IsDialogMessageA).

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <strings.h>
#include <vector>

#include "platform/resources.h"
#include "platform/window_hooks.h"
#include "platform/window_model.h"

namespace {

constexpr DWORD kCannotFindClass = 1407;                // ERROR_CANNOT_FIND_WND_CLASS
constexpr DWORD kResourceNotFound = 1814;               // ERROR_RESOURCE_NAME_NOT_FOUND
constexpr DWORD kBadTemplate = 1812;                    // ERROR_RESOURCE_DATA_NOT_FOUND
constexpr std::size_t kUnknownTemplateSize = 1u << 20;  // an indirect template has no size

int failCreations = 0;

// A cursor over the template's bytes: every read is checked against the
// end, and a failed read leaves `ok` false for good.
struct TemplateReader {
    // Borrowed: the reader neither copies nor frees the bytes, so they must outlive it.
    const std::uint8_t* data;
    std::size_t size;
    std::size_t offset = 0;
    bool ok = true;

    // Reads two bytes, low byte first, and moves past them. On failure it returns 0 and leaves the
    // offset alone, so callers can read a run of fields and test ok once afterwards.
    WORD Word() {
        // The offset is compared with the size first because the subtraction is unsigned: with
        // offset beyond size it would wrap to a huge number and pass the length test.
        if (!ok || offset > size || size - offset < 2) {
            ok = false;
            return 0;
        }
        WORD value = static_cast<WORD>(data[offset] | (data[offset + 1] << 8));
        offset += 2;
        return value;
    }
    DWORD Dword() {
        // The low word is read in its own statement to fix the order of the two reads. Bytes 78 56
        // 34 12 give 0x5678, then 0x1234, and so 0x12345678.
        DWORD low = Word();
        return low | (static_cast<DWORD>(Word()) << 16);
    }
    // Reinterprets the word as signed, so coordinates may be negative: 0xFFF6 becomes -10.
    short Short() { return static_cast<short>(Word()); }
    // Alignment counts from the template's start, which Windows requires to
    // be DWORD aligned.
    void Align(std::size_t to) {
        // Rounds up to the next multiple: with to = 4, offset 50 becomes 53 / 4 * 4 = 52, while 52
        // stays 52.
        std::size_t aligned = (offset + to - 1) / to * to;
        if (aligned > size) {
            ok = false;
            return;
        }
        offset = aligned;
    }
    void Skip(std::size_t bytes) {
        // Phrased as a subtraction so that a large byte count cannot overflow the sum of offset
        // and bytes. Skipping exactly to the end is allowed.
        if (!ok || offset > size || bytes > size - offset) {
            ok = false;
            return;
        }
        offset += bytes;
    }
    // A zero-terminated UTF-16 string, turned into UTF-8.
    std::string String() {
        std::string out;
        for (;;) {
            WORD unit = Word();
            if (!ok || unit == 0) return out;
            std::uint32_t code = unit;
            if (unit >= 0xD800 && unit <= 0xDBFF) {
                WORD low = Word();
                if (!ok) return out;
                // A surrogate pair carries 10 bits in each half above 0x10000. 0xD83D 0xDE00 gives
                // 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
                code = (low >= 0xDC00 && low <= 0xDFFF) ? 0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00) : 0xFFFD;
            } else if (unit >= 0xDC00 && unit <= 0xDFFF) {
                // A low surrogate with no high one before it has no meaning by itself and becomes
                // the replacement character U+FFFD.
                code = 0xFFFD;
            }
            AppendUtf8(out, code);
        }
    }
    // sz_Or_Ord: 0 (nothing), 0xFFFF and an ordinal, or a string.
    struct NameOrOrdinal {
        bool isOrdinal = false;
        WORD ordinal = 0;
        std::string name;
    };
    NameOrOrdinal NameOrOrd() {
        NameOrOrdinal result;
        if (!ok || offset > size || size - offset < 2) {
            ok = false;
            return result;
        }
        // Peeks at the first word without moving the offset, since it may already be the first
        // character of a name. String() then reads it again; a first word of 0 ends that string at
        // once and yields an empty name, which stands for "nothing".
        WORD first = static_cast<WORD>(data[offset] | (data[offset + 1] << 8));
        if (first == 0xFFFF) {
            offset += 2;
            result.isOrdinal = true;
            result.ordinal = Word();
        } else {
            result.name = String();
        }
        return result;
    }

    // Encodes one code point as one to four bytes: the lead byte tells the length and each
    // following byte carries six bits. U+20AC takes the three-byte branch and becomes E2 82 AC.
    static void AppendUtf8(std::string& out, std::uint32_t code) {
        if (code < 0x80) {
            out += static_cast<char>(code);
        } else if (code < 0x800) {
            out += static_cast<char>(0xC0 | (code >> 6));
            out += static_cast<char>(0x80 | (code & 0x3F));
        } else if (code < 0x10000) {
            out += static_cast<char>(0xE0 | (code >> 12));
            out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (code & 0x3F));
        } else {
            out += static_cast<char>(0xF0 | (code >> 18));
            out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
            out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (code & 0x3F));
        }
    }
};

// One control as decoded from the template: strings are already UTF-8, a class atom is already
// replaced by its name, and positions and sizes stay in the template's dialog units.
struct ItemTemplate {
    DWORD style, exStyle;
    int x, y, cx, cy;
    // -1 when the template stores 0xFFFF, otherwise 0 to 65534.
    int id;
    std::string className;
    std::string text;
};

// The whole template in decoded form. The members without initialisers are set by ParseTemplate,
// so read them only after it has returned true; a failed parse may leave the structure partly
// filled.
struct DialogTemplate {
    DWORD style, exStyle;
    int x, y, cx, cy;
    std::string title;
    // Stays 0, with an empty face name, when the style lacks DS_SETFONT, because the template then
    // has no font fields at all.
    int fontPoints = 0;
    std::string fontFace;
    std::vector<ItemTemplate> items;
};

// Maps the predefined class atoms that a template may use in place of a name. An atom outside the
// table gives null, which makes ParseTemplate reject the whole template.
const char* AtomClass(WORD atom) {
    switch (atom) {
        case 0x0080: return "Button";
        case 0x0081: return "Edit";
        case 0x0082: return "Static";
        case 0x0083: return "ListBox";
        case 0x0084: return "ScrollBar";
        case 0x0085: return "ComboBox";
        default: return nullptr;
    }
}

// Classic template, all little-endian:
//   DWORD style, DWORD exStyle, WORD cdit, short x, y, cx, cy
//   menu (sz_Or_Ord), class (sz_Or_Ord), title (UTF-16 string)
//   DS_SETFONT: WORD point size, UTF-16 face name
//   cdit items, each DWORD aligned:
//     DWORD style, DWORD exStyle, short x, y, cx, cy, WORD id
//     class (0xFFFF + atom, or UTF-16 name), title (sz_Or_Ord)
//     WORD creation data size, then that many bytes
bool ParseTemplate(const std::uint8_t* data, std::size_t size, DialogTemplate& out) {
    TemplateReader reader{data, size};
    out.style = reader.Dword();
    // An extended template starts with a version word and then 0xFFFF, so read as one
    // little-endian DWORD its upper half is 0xFFFF. Going on would take its differently laid out
    // header for classic fields.
    if (reader.ok && (out.style >> 16) == 0xFFFF) return false;  // the extended form is not handled
    out.exStyle = reader.Dword();
    WORD count = reader.Word();
    out.x = reader.Short();
    out.y = reader.Short();
    out.cx = reader.Short();
    out.cy = reader.Short();
    TemplateReader::NameOrOrdinal menu = reader.NameOrOrd();
    TemplateReader::NameOrOrdinal windowClass = reader.NameOrOrd();
    out.title = reader.String();
    // The font fields exist only under this style bit. Reading them without it, or skipping them
    // with it, would shift the items that follow.
    if ((out.style & DS_SETFONT) != 0) {
        out.fontPoints = reader.Word();
        out.fontFace = reader.String();
    }
    // One test covers the header reads above, because a failed read keeps ok false and makes the
    // later ones return zeros or empty strings.
    if (!reader.ok) return false;
    // Menus and private dialog classes are not part of this model.
    if (menu.isOrdinal || !menu.name.empty() || windowClass.isOrdinal || !windowClass.name.empty()) return false;

    for (WORD i = 0; i < count; ++i) {
        // Strings and creation data can leave the offset off a DWORD boundary, so the padding
        // before an item must be skipped before its style is read.
        reader.Align(4);
        ItemTemplate item;
        item.style = reader.Dword();
        item.exStyle = reader.Dword();
        item.x = reader.Short();
        item.y = reader.Short();
        item.cx = reader.Short();
        item.cy = reader.Short();
        WORD id = reader.Word();
        // 0xFFFF is the 16-bit form of -1, the usual id of controls that are not addressed
        // individually. Without this it would widen to 65535.
        item.id = id == 0xFFFF ? -1 : id;
        TemplateReader::NameOrOrdinal itemClass = reader.NameOrOrd();
        if (itemClass.isOrdinal) {
            const char* name = AtomClass(itemClass.ordinal);
            if (name == nullptr) return false;
            item.className = name;
        } else {
            item.className = itemClass.name;
        }
        TemplateReader::NameOrOrdinal title = reader.NameOrOrd();
        // An ordinal title names a resource rather than text, so the control starts with empty
        // text.
        item.text = title.isOrdinal ? std::string() : title.name;
        WORD extra = reader.Word();
        // Creation data is not used, but it has to be stepped over to reach the next item.
        reader.Skip(extra);
        // Tested in every round, so an item cut short is not stored and a large count over a short
        // template stops at the first failed read.
        if (!reader.ok) return false;
        out.items.push_back(std::move(item));
    }
    return true;
}

// Chooses the behaviour for a registered class. Names compare without regard to case, as Windows
// class names do. Whatever is neither a button nor a progress bar behaves as a static, while its
// own name is kept in className.
WindowClass ClassOf(const std::string& name) {
    if (strcasecmp(name.c_str(), "Button") == 0) return WindowClass::Button;
    if (strcasecmp(name.c_str(), PROGRESS_CLASSA) == 0) return WindowClass::Progress;
    return WindowClass::Static;
}

// Climbs the parent links from the window. The dialog counts as within itself, and a handle with
// no record gives false.
bool IsWithinDialog(HWND window, HWND dialog) {
    for (Window* w = FindWindowRecord(window); w != nullptr; w = FindWindowRecord(w->parent)) {
        if (w->handle == dialog) return true;
    }
    return false;
}

// Tells whether keyboard navigation may land on a control. It looks at the control's own style
// bits and not at its dialog's, so the first tab stop can be found while the dialog is still
// hidden.
bool Selectable(const Window& control) {
    return !control.destroying && (control.style & WS_VISIBLE) != 0 && (control.style & WS_DISABLED) == 0;
}

// Builds the records, reports them, runs WM_INITDIALOG and shows the dialog last. Returns null
// with the last error set when the template or a class is refused, and null as well when the
// dialog is destroyed during WM_INITDIALOG.
HWND CreateFromTemplate(const std::uint8_t* data, std::size_t size, HWND owner, DLGPROC dialogProc, LPARAM initParam) {
    DialogTemplate parsed;
    if (data == nullptr || !ParseTemplate(data, size, parsed)) {
        SetLastError(kBadTemplate);
        return nullptr;
    }
    // A control of a class nobody registered fails the whole dialog, as
    // Windows fails it; checking first means nothing half-built is shown.
    if (failCreations > 0) {
        // Uses up one requested failure. A template that does not parse has already returned above
        // and does not count against the number.
        --failCreations;
        SetLastError(kCannotFindClass);
        return nullptr;
    }
    for (const ItemTemplate& item : parsed.items) {
        if (!ClassRegistered(item.className)) {
            SetLastError(kCannotFindClass);
            return nullptr;
        }
    }
    (void)owner;  // an owned dialog behaves alike here

    Window* dialog = NewWindowRecord();
    HWND handle = dialog->handle;
    dialog->windowClass = WindowClass::Dialog;
    dialog->className = "#32770";
    dialog->text = parsed.title;
    dialog->style = parsed.style & ~WS_VISIBLE;  // shown after WM_INITDIALOG
    dialog->exStyle = parsed.exStyle;
    dialog->x = parsed.x;
    dialog->y = parsed.y;
    dialog->cx = parsed.cx;
    dialog->cy = parsed.cy;
    dialog->dialogProc = dialogProc;
    dialog->fontPoints = parsed.fontPoints;
    dialog->fontFace = parsed.fontFace;
    // Reports the template's style, including the WS_VISIBLE bit that was held back from the
    // record. The dialog is reported before its controls, so a control's parent is known by the
    // time the control arrives.
    ReportCreated(*dialog, parsed.style);

    for (const ItemTemplate& item : parsed.items) {
        Window* control = NewWindowRecord();
        control->parent = handle;
        control->windowClass = ClassOf(item.className);
        control->className = item.className;
        control->text = item.text;
        control->style = item.style;
        control->exStyle = item.exStyle;
        control->id = item.id;
        control->x = item.x;
        control->y = item.y;
        control->cx = item.cx;
        control->cy = item.cy;
        HWND controlHandle = control->handle;
        // The order of this list is the template's order, and it decides both the tab order and
        // the extent of the groups in GetNextDlgGroupItem. The dialog is looked up by handle
        // rather than through the earlier pointer.
        if (Window* parent = FindWindowRecord(handle)) parent->children.push_back(controlHandle);
        ReportCreated(*control, control->style);
    }

    if ((parsed.style & DS_SETFONT) != 0) SendMessageA(handle, WM_SETFONT, 0, FALSE);
    HWND first = GetNextDlgTabItem(handle, nullptr, FALSE);
    // The handler gets the proposed focus control in wParam. A nonzero answer accepts it; zero
    // means the handler has dealt with the focus itself, so it is left alone below.
    LRESULT focusDefault = SendMessageA(handle, WM_INITDIALOG, reinterpret_cast<WPARAM>(first), initParam);
    if (!IsWindow(handle)) return nullptr;  // destroyed by its own initialisation
    // The handler may have destroyed the control it was offered, hence the second check.
    if (focusDefault != 0 && first != nullptr && IsWindow(first)) SetFocus(first);
    if ((parsed.style & WS_VISIBLE) != 0) ShowWindow(handle, SW_SHOW);
    return handle;
}

// Returns the first button with the default style in template order, or null. Disabled or hidden
// ones are found too; the Enter handling in IsDialogMessageA tests for input separately.
HWND DefaultButton(Window& dialog) {
    for (HWND child : dialog.children) {
        Window* control = FindWindowRecord(child);
        if (control != nullptr && control->windowClass == WindowClass::Button &&
            (control->style & BS_TYPEMASK) == BS_DEFPUSHBUTTON) {
            return child;
        }
    }
    return nullptr;
}

// An arrow key has moved the focus onto an auto radio button: it is chosen
// as by a click.
void ChooseByArrow(HWND button) {
    Window* control = FindWindowRecord(button);
    if (control == nullptr || control->windowClass != WindowClass::Button ||
        (control->style & BS_TYPEMASK) != BS_AUTORADIOBUTTON) {
        return;
    }
    CheckRadioInGroup(button);
    // Looked up afresh after the group has changed, so that neither a stale record nor a vanished
    // button is used for the notification.
    control = FindWindowRecord(button);
    if (control == nullptr) return;
    SendMessageA(control->parent, WM_COMMAND, MAKEWPARAM(control->id, BN_CLICKED), reinterpret_cast<LPARAM>(button));
}

}  // namespace

// Sets the number of coming dialog creations to fail; it replaces an earlier number rather than
// adding to it, and a negative count means none.
void PlatformFailDialogCreations(int count) { failCreations = count > 0 ? count : 0; }

// Offers each message to the application's procedure first and applies the defaults only when that
// returns 0. An unhandled close runs in steps: WM_SYSCOMMAND sends WM_CLOSE, which posts an
// IDCANCEL command back to the procedure.
LRESULT DialogWindowProc(HWND handle, UINT message, WPARAM wParam, LPARAM lParam) {
    Window* dialog = FindWindowRecord(handle);
    if (dialog == nullptr) return 0;
    DLGPROC procedure = dialog->dialogProc;
    INT_PTR handled = procedure != nullptr ? procedure(handle, message, wParam, lParam) : FALSE;
    // The result goes back unchanged, zero included, because CreateFromTemplate reads it as the
    // answer about the focus.
    if (message == WM_INITDIALOG) return handled;
    if (handled != 0) return handled;

    // The dialog manager's defaults for what the procedure left alone. The
    // procedure may have destroyed the dialog meanwhile.
    dialog = FindWindowRecord(handle);
    if (dialog == nullptr) return 0;
    switch (message) {
        case WM_CLOSE:
            // A dialog does not close itself: it asks to be cancelled.
            PostMessageA(handle, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED),
                         reinterpret_cast<LPARAM>(GetDlgItem(handle, IDCANCEL)));
            return 0;
        case WM_SYSCOMMAND:
            // The low four bits of a system command are reserved for the system and must be masked
            // off: 0xF063 still counts as SC_CLOSE, 0xF060.
            if ((wParam & 0xFFF0) == SC_CLOSE) SendMessageA(handle, WM_CLOSE, 0, 0);
            return 0;
        case DM_GETDEFID: {
            HWND button = DefaultButton(*dialog);
            Window* control = FindWindowRecord(button);
            // The high word marks that a default button exists and the low word holds its id; a
            // plain 0 means there is none.
            return control != nullptr ? MAKELONG(control->id, DC_HASDEFID) : 0;
        }
        case WM_SETTEXT:
        case WM_GETTEXT:
        case WM_GETTEXTLENGTH: return DefaultWindowProc(*dialog, message, wParam, lParam);
        default: return 0;
    }
}

HWND CreateDialogIndirectParamA(HINSTANCE /*instance*/, LPCDLGTEMPLATEA dialogTemplate, HWND parent, DLGPROC dialogProc,
                                LPARAM initParam) {
    return CreateFromTemplate(reinterpret_cast<const std::uint8_t*>(dialogTemplate), kUnknownTemplateSize, parent,
                              dialogProc, initParam);
}

// Accepts a template given as an integer resource or as "#" and a decimal number. Other names
// leave id at 0, which is not looked up and ends as a missing resource.
HWND CreateDialogParamA(HINSTANCE instance, LPCSTR templateName, HWND parent, DLGPROC dialogProc, LPARAM initParam) {
    WORD id = 0;
    if (IS_INTRESOURCE(templateName)) {
        id = static_cast<WORD>(reinterpret_cast<UINT_PTR>(templateName));
    } else if (templateName != nullptr && templateName[0] == '#') {
        unsigned long value = std::strtoul(templateName + 1, nullptr, 10);
        // A number beyond 16 bits must not be truncated into another template's id: "#65546" would
        // otherwise become 10.
        id = value <= 0xFFFF ? static_cast<WORD>(value) : 0;
    }
    std::size_t size = 0;
    const void* data = id != 0 ? FindDialogResource(instance, id, &size) : nullptr;
    if (data == nullptr) {
        SetLastError(kResourceNotFound);
        return nullptr;
    }
    return CreateFromTemplate(static_cast<const std::uint8_t*>(data), size, parent, dialogProc, initParam);
}

// Walks the dialog's children circularly from the given control to the next visible, enabled tab
// stop. A control that is not a direct child is treated like null, so the search begins at the
// first child, or at the last when going backwards.
HWND GetNextDlgTabItem(HWND dialogHandle, HWND control, BOOL previous) {
    Window* dialog = FindWindowRecord(dialogHandle);
    if (dialog == nullptr) return nullptr;
    const std::vector<HWND>& controls = dialog->children;
    std::size_t count = controls.size();
    if (count == 0) return nullptr;
    std::size_t start = count;  // "before the first" when no control is given
    for (std::size_t i = 0; i < count; ++i) {
        if (controls[i] == control) start = i;
    }
    // Running up to count lets the walk come round to the starting control last, so a sole tab
    // stop is returned as its own successor.
    for (std::size_t step = 1; step <= count; ++step) {
        std::size_t index;
        if (start == count) {
            // With three controls and no start, forward visits 0, 1, 2 and backward visits 2, 1,
            // 0.
            index = previous ? count - step : step - 1;
        } else {
            // Adding count before subtracting keeps the unsigned value from wrapping below zero:
            // from 0 of 4, one step back is (0 + 4 - 1) % 4 = 3.
            index = previous ? (start + count - step) % count : (start + step) % count;
        }
        Window* candidate = FindWindowRecord(controls[index]);
        if (candidate != nullptr && (candidate->style & WS_TABSTOP) != 0 && Selectable(*candidate)) {
            return candidate->handle;
        }
    }
    return nullptr;
}

// Finds the neighbouring button inside the control's group, wrapping at its ends. Returns null
// when the control is not a child of the dialog, and the control itself when no other button
// qualifies.
HWND GetNextDlgGroupItem(HWND dialogHandle, HWND control, BOOL previous) {
    Window* dialog = FindWindowRecord(dialogHandle);
    if (dialog == nullptr) return nullptr;
    const std::vector<HWND>& controls = dialog->children;
    std::size_t index = 0;
    while (index < controls.size() && controls[index] != control) ++index;
    if (index == controls.size()) return nullptr;
    // The group's bounds: from its WS_GROUP control (or the first control)
    // up to the next WS_GROUP.
    std::size_t first = index;
    while (first > 0) {
        Window* w = FindWindowRecord(controls[first]);
        if (w != nullptr && (w->style & WS_GROUP) != 0) break;
        --first;
    }
    // Starts one past the first control, whose own WS_GROUP bit would otherwise end the group at
    // once. With WS_GROUP on controls 2 and 5 and the focus on 3, first is 2 and end is 5.
    std::size_t end = first + 1;
    while (end < controls.size()) {
        Window* w = FindWindowRecord(controls[end]);
        if (w != nullptr && (w->style & WS_GROUP) != 0) break;
        ++end;
    }
    std::size_t length = end - first;
    std::size_t position = index - first;
    for (std::size_t step = 1; step < length; ++step) {
        // For a group of three at position 1, forward tries offsets 2 and 0, backward 0 and 2. The
        // starting position is left out because step stays below length.
        std::size_t offset = previous ? (position + length - step) % length : (position + step) % length;
        Window* candidate = FindWindowRecord(controls[first + offset]);
        // Only buttons can be moved to; statics, group boxes and bars are
        // passed over.
        if (candidate == nullptr || candidate->windowClass != WindowClass::Button ||
            (candidate->style & BS_TYPEMASK) == BS_GROUPBOX || !Selectable(*candidate)) {
            continue;
        }
        return candidate->handle;
    }
    return control;
}

// TRUE means the message has been dealt with, including by dispatching it here, so the caller's
// loop must not translate or dispatch it again. FALSE leaves it to the caller.
BOOL IsDialogMessageA(HWND dialogHandle, LPMSG message) {
    if (message == nullptr || message->hwnd == nullptr) return FALSE;
    Window* dialog = FindWindowRecord(dialogHandle);
    if (dialog == nullptr || dialog->windowClass != WindowClass::Dialog) return FALSE;
    if (!IsWithinDialog(message->hwnd, dialogHandle)) return FALSE;

    if (message->message == WM_KEYDOWN) {
        HWND focus = GetFocus();
        // A focus outside this dialog is treated as none, so Tab enters at the first or last tab
        // stop and the arrows do nothing.
        if (focus != nullptr && !IsWithinDialog(focus, dialogHandle)) focus = nullptr;
        switch (message->wParam) {
            case VK_TAB: {
                HWND next = GetNextDlgTabItem(dialogHandle, focus, ShiftKeyDown() ? TRUE : FALSE);
                if (next != nullptr) SetFocus(next);
                return TRUE;
            }
            case VK_LEFT:
            case VK_UP:
            case VK_RIGHT:
            case VK_DOWN: {
                if (focus == nullptr) return TRUE;
                bool back = message->wParam == VK_LEFT || message->wParam == VK_UP;
                HWND next = GetNextDlgGroupItem(dialogHandle, focus, back ? TRUE : FALSE);
                // The group search returns the focused control itself when there is nowhere to go;
                // without this test, a lone radio button would be chosen and notified again at
                // each arrow key.
                if (next != nullptr && next != focus) {
                    SetFocus(next);
                    ChooseByArrow(next);
                }
                return TRUE;
            }
            case VK_RETURN: {
                // The focused push button, else the default one, else IDOK.
                HWND button = nullptr;
                if (Window* focused = FindWindowRecord(focus); focused != nullptr && IsPushButton(*focused)) {
                    button = focus;
                } else {
                    button = DefaultButton(*dialog);
                }
                int id = IDOK;
                if (Window* target = FindWindowRecord(button)) {
                    // A disabled button takes no input, from the keyboard
                    // either.
                    if (!AcceptsInput(button)) return TRUE;
                    id = target->id;
                }
                // With no button found, the command still goes out as IDOK with a null control
                // handle, so Enter works in a dialog without a default button.
                SendMessageA(dialogHandle, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), reinterpret_cast<LPARAM>(button));
                return TRUE;
            }
            case VK_ESCAPE:
                SendMessageA(dialogHandle, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED),
                             reinterpret_cast<LPARAM>(GetDlgItem(dialogHandle, IDCANCEL)));
                return TRUE;
            default: break;
        }
    } else if (message->message == WM_CHAR) {
        // The characters of the keys handled above make no second action.
        WPARAM character = message->wParam;
        // These virtual key codes equal the character codes 9, 13 and 27, which is why a WM_CHAR
        // value can be compared with them.
        if (character == VK_TAB || character == VK_RETURN || character == VK_ESCAPE) return TRUE;
    }
    // Reached by the messages not consumed above, such as ordinary keys, mouse input and painting
    // for the dialog or its controls.
    TranslateMessage(message);
    DispatchMessageA(message);
    return TRUE;
}
