// The desktop tool's display on GTK 3: a mirror of the window model.
//
// The model (the window half of our Win32 subset) owns every window, its
// state and the message queue; this backend only draws what the model
// reports and turns the user's input into the model's Display* calls. GTK's
// own main loop never runs: native events are read only when the model asks
// (PollEvents from PeekMessageA, WaitEvents from WaitMessage and the modal
// loops). GTK's own keyboard handling in the dialog is switched off, because
// Tab, the arrow keys and Enter belong to the dialog manager.
#include <gtk/gtk.h>

#include <cmath>
#include <cstdlib>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/display_backend.h"
#include "platform/gtk/dialog_units.h"
#include "platform/gtk/display_check.h"
#include "platform/gtk/filter_pattern.h"
#include "platform/gtk/font_alias.h"
#include "platform/gtk/names_buffer.h"
#include "platform/path_separator.h"

namespace {

// One radio group of the model (a WS_GROUP control and the controls after
// it) as one GTK group. GTK always keeps one button of a group active, while
// the model may clear them all, so each group has a hidden button that is
// active when none of the visible ones is.
struct RadioGroup {
    GtkWidget* none = nullptr;  // owned here; never placed in a window
    std::vector<HWND> members;
};

struct Native {
    HWND window = nullptr;
    HWND dialog = nullptr;  // the window itself for a dialog, else its parent
    DisplayWindowKind kind = DisplayWindowKind::Other;
    GtkWidget* widget = nullptr;  // the top-level window, or the control
    GtkWidget* label = nullptr;   // statics: the text inside the control
    gulong clickHandler = 0;
    int radioGroup = -1;             // radio buttons: index in their dialog's radioGroups
    int checkState = BST_UNCHECKED;  // buttons: the model's state, as last reported
    DWORD style = 0;
};

struct DialogState {
    // The client area. A GtkLayout rather than a GtkFixed: its size is the
    // template's alone, never its children's, so a long text cannot widen
    // the dialog; the text is cut at the control's edge instead.
    GtkWidget* area = nullptr;
    DialogBaseUnits base{};
    std::string fontCss;  // the font of every control, as a style rule
    bool enabled = true;
    int groupCounter = 0;  // grows at each WS_GROUP control
    std::vector<RadioGroup> radioGroups;
    std::unordered_map<int, int> radioGroupOfCounter;  // group counter -> index in radioGroups
};

struct Modal {
    GtkWidget* window = nullptr;
    OPENFILENAMEA* record = nullptr;  // open-file dialogs only
    UINT type = MB_OK;                // message boxes only
};

class GtkDisplay : public DisplayBackend {
public:
    GtkDisplay() {
        css_ = gtk_css_provider_new();
        gtk_style_context_add_provider_for_screen(gdk_screen_get_default(), GTK_STYLE_PROVIDER(css_),
                                                  GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
    }

    ~GtkDisplay() override {
        for (auto& [id, modal] : modals_) gtk_widget_destroy(modal.window);
        modals_.clear();
        for (auto& [window, native] : windows_) {
            if (native.kind == DisplayWindowKind::Dialog) gtk_widget_destroy(native.widget);
        }
        windows_.clear();
        for (auto& [window, state] : dialogs_) ReleaseGroups(state);
        dialogs_.clear();
        gtk_style_context_remove_provider_for_screen(gdk_screen_get_default(), GTK_STYLE_PROVIDER(css_));
        g_object_unref(css_);
        Drain();
    }

    // ---- The mirror.

    void WindowCreated(const DisplayWindow& window) override {
        if (window.kind == DisplayWindowKind::Dialog) {
            CreateDialog(window);
        } else {
            CreateControl(window);
        }
    }

    void WindowDestroyed(HWND window) override {
        auto found = windows_.find(window);
        if (found == windows_.end()) return;
        Native native = found->second;
        windows_.erase(found);
        if (native.kind == DisplayWindowKind::Dialog) {
            auto state = dialogs_.find(window);
            if (state != dialogs_.end()) {
                ReleaseGroups(state->second);
                dialogs_.erase(state);
            }
            gtk_widget_destroy(native.widget);
        } else if (dialogs_.count(native.dialog) != 0) {
            // A control going while its dialog stays. When the dialog goes
            // as well, GTK destroys the control with its window.
            gtk_widget_destroy(native.widget);
        }
    }

    void TextChanged(HWND window, const char* text) override {
        Native* native = Find(window);
        if (native == nullptr) return;
        const char* shown = text != nullptr ? text : "";
        switch (native->kind) {
            case DisplayWindowKind::Dialog: gtk_window_set_title(GTK_WINDOW(native->widget), shown); break;
            case DisplayWindowKind::Static: gtk_label_set_text(GTK_LABEL(native->label), shown); break;
            case DisplayWindowKind::GroupBox: gtk_frame_set_label(GTK_FRAME(native->widget), shown); break;
            case DisplayWindowKind::PushButton:
            case DisplayWindowKind::DefPushButton:
            case DisplayWindowKind::RadioButton:
            case DisplayWindowKind::CheckBox: gtk_button_set_label(GTK_BUTTON(native->widget), shown); break;
            case DisplayWindowKind::ProgressBar:
            case DisplayWindowKind::Other: break;  // their text is never drawn
        }
    }

    void EnabledChanged(HWND window, bool enabled) override {
        Native* native = Find(window);
        if (native == nullptr) return;
        if (native->kind == DisplayWindowKind::Dialog) {
            // A disabled dialog ignores input but keeps its look, as on
            // Windows: its controls are not greyed.
            dialogs_[window].enabled = enabled;
            return;
        }
        gtk_widget_set_sensitive(native->widget, enabled);
    }

    void VisibleChanged(HWND window, bool visible) override {
        Native* native = Find(window);
        if (native == nullptr) return;
        if (visible) {
            gtk_widget_show(native->widget);
            if (native->kind == DisplayWindowKind::Dialog) gtk_window_present(GTK_WINDOW(native->widget));
        } else {
            gtk_widget_hide(native->widget);
        }
    }

    void CheckChanged(HWND window, int checkState) override {
        Native* native = Find(window);
        if (native == nullptr) return;
        if (native->kind != DisplayWindowKind::RadioButton && native->kind != DisplayWindowKind::CheckBox) return;
        native->checkState = checkState;
        ShowCheckState(*native);
    }

    void ProgressChanged(HWND window, int minimum, int maximum, int position) override {
        Native* native = Find(window);
        if (native == nullptr || native->kind != DisplayWindowKind::ProgressBar) return;
        double fraction = 0.0;
        if (maximum > minimum) {
            fraction = static_cast<double>(position - minimum) / (static_cast<double>(maximum) - minimum);
        }
        if (fraction < 0.0) fraction = 0.0;
        if (fraction > 1.0) fraction = 1.0;
        gtk_progress_bar_set_fraction(GTK_PROGRESS_BAR(native->widget), fraction);
    }

    void FocusChanged(HWND window) override {
        Native* native = Find(window);
        if (native == nullptr || native->kind == DisplayWindowKind::Dialog) return;
        if (gtk_widget_get_can_focus(native->widget)) gtk_widget_grab_focus(native->widget);
    }

    // ---- Native events.

    void PollEvents() override { Drain(); }

    void WaitEvents() override {
        // Blocks in poll() until a native source is ready; nothing here
        // wakes up on a timer, so an idle tool uses no processor.
        g_main_context_iteration(nullptr, TRUE);
        Drain();
    }

    // ---- Modal operations.

    void BeginMessageBox(DisplayModalId id, HWND owner, const char* text, const char* caption, UINT type) override {
        (void)owner;  // the tool's boxes have none; a box never disables its owner here
        GtkWidget* box = gtk_window_new(GTK_WINDOW_TOPLEVEL);
        gtk_window_set_title(GTK_WINDOW(box), caption != nullptr ? caption : "");
        gtk_window_set_type_hint(GTK_WINDOW(box), GDK_WINDOW_TYPE_HINT_DIALOG);
        gtk_window_set_position(GTK_WINDOW(box), GTK_WIN_POS_CENTER);
        gtk_window_set_resizable(GTK_WINDOW(box), FALSE);
        gtk_widget_set_name(box, "g00kit-message-box");

        GtkWidget* content = gtk_box_new(GTK_ORIENTATION_VERTICAL, 12);
        gtk_container_set_border_width(GTK_CONTAINER(content), 12);
        // No icon: the text alone, as MB_OK without an icon flag shows it.
        GtkWidget* label = gtk_label_new(text != nullptr ? text : "");
        gtk_label_set_xalign(GTK_LABEL(label), 0.0f);
        gtk_label_set_line_wrap(GTK_LABEL(label), TRUE);
        gtk_label_set_line_wrap_mode(GTK_LABEL(label), PANGO_WRAP_WORD_CHAR);
        gtk_label_set_max_width_chars(GTK_LABEL(label), 80);
        gtk_box_pack_start(GTK_BOX(content), label, TRUE, TRUE, 0);

        GtkWidget* buttons = gtk_button_box_new(GTK_ORIENTATION_HORIZONTAL);
        gtk_button_box_set_layout(GTK_BUTTON_BOX(buttons), GTK_BUTTONBOX_CENTER);
        gtk_box_set_spacing(GTK_BOX(buttons), 6);
        GtkWidget* first = nullptr;
        for (const ButtonChoice& choice : ChoicesFor(type)) {
            GtkWidget* button = gtk_button_new_with_label(choice.label);
            g_object_set_data(G_OBJECT(button), "g00kit-result", GINT_TO_POINTER(choice.result));
            g_object_set_data(G_OBJECT(button), "g00kit-modal", GUINT_TO_POINTER(id));
            g_signal_connect(button, "clicked", G_CALLBACK(OnMessageBoxButton), this);
            gtk_container_add(GTK_CONTAINER(buttons), button);
            if (first == nullptr) first = button;
        }
        gtk_box_pack_start(GTK_BOX(content), buttons, FALSE, FALSE, 0);
        gtk_container_add(GTK_CONTAINER(box), content);

        g_object_set_data(G_OBJECT(box), "g00kit-modal", GUINT_TO_POINTER(id));
        g_signal_connect(box, "delete-event", G_CALLBACK(OnMessageBoxClose), this);
        g_signal_connect(box, "key-press-event", G_CALLBACK(OnMessageBoxKey), this);
        modals_[id] = Modal{box, nullptr, type};
        gtk_widget_show_all(box);
        if (first != nullptr) {
            gtk_widget_set_can_default(first, TRUE);
            gtk_widget_grab_default(first);
            gtk_widget_grab_focus(first);
        }
        gtk_window_present(GTK_WINDOW(box));
    }

    void BeginOpenFile(DisplayModalId id, OPENFILENAMEA* record) override {
        GtkWindow* parent = nullptr;
        if (Native* owner = Find(record->hwndOwner); owner != nullptr && owner->kind == DisplayWindowKind::Dialog) {
            parent = GTK_WINDOW(owner->widget);
        }
        const char* title =
            record->lpstrTitle != nullptr && record->lpstrTitle[0] != '\0' ? record->lpstrTitle : "Open";
        GtkWidget* chooser = gtk_file_chooser_dialog_new(title, parent, GTK_FILE_CHOOSER_ACTION_OPEN, "_Cancel",
                                                         GTK_RESPONSE_CANCEL, "_Open", GTK_RESPONSE_ACCEPT, nullptr);
        // Modal over its owner: the model has disabled the owner, and the
        // grab keeps the owner's controls from reacting at all meanwhile.
        gtk_window_set_modal(GTK_WINDOW(chooser), TRUE);
        gtk_dialog_set_default_response(GTK_DIALOG(chooser), GTK_RESPONSE_ACCEPT);
        GtkFileChooser* files = GTK_FILE_CHOOSER(chooser);
        gtk_file_chooser_set_local_only(files, TRUE);
        gtk_file_chooser_set_select_multiple(files, (record->Flags & OFN_ALLOWMULTISELECT) != 0);
        AddFilters(files, record);
        // Always a folder: without one GTK opens its "Recent" view, whose
        // hidden location bar still takes the focus when the user starts
        // typing a path, and every key then sent to it is refused with a
        // Gtk-CRITICAL warning.
        std::string start = OpenFileStartFolder(*record);
        if (!start.empty()) gtk_file_chooser_set_current_folder(files, start.c_str());
        g_object_set_data(G_OBJECT(chooser), "g00kit-modal", GUINT_TO_POINTER(id));
        g_signal_connect(chooser, "response", G_CALLBACK(OnOpenFileResponse), this);
        modals_[id] = Modal{chooser, record, 0};
        gtk_widget_show(chooser);
        gtk_window_present(GTK_WINDOW(chooser));
    }

    void EndModal(DisplayModalId id) override {
        auto found = modals_.find(id);
        if (found == modals_.end()) return;
        GtkWidget* window = found->second.window;
        modals_.erase(found);
        gtk_widget_destroy(window);
    }

private:
    struct ButtonChoice {
        const char* label;
        int result;
    };

    // Keeps the mirror's own state changes from being taken for clicks.
    struct BlockClicks {
        explicit BlockClicks(GtkDisplay* owner) : display(owner) { ++display->mirroring_; }
        ~BlockClicks() { --display->mirroring_; }
        GtkDisplay* display;
    };

    static void ReleaseGroups(DialogState& state) {
        for (RadioGroup& group : state.radioGroups) {
            gtk_widget_destroy(group.none);
            g_object_unref(group.none);
        }
        state.radioGroups.clear();
    }

    // Makes the native button show the model's check state. Setting a GTK
    // toggle emits "clicked", which must not reach the model as the user's
    // click. A radio group shows its first checked member (GTK cannot show
    // two), or none.
    void ShowCheckState(const Native& native) {
        BlockClicks block(this);
        if (native.kind == DisplayWindowKind::CheckBox || native.radioGroup < 0) {
            gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(native.widget), native.checkState == BST_CHECKED);
            return;
        }
        RadioGroup& group = dialogs_[native.dialog].radioGroups[native.radioGroup];
        GtkWidget* shown = group.none;
        for (HWND member : group.members) {
            Native* other = Find(member);
            if (other != nullptr && other->checkState == BST_CHECKED) {
                shown = other->widget;
                break;
            }
        }
        if (!gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(shown))) {
            gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(shown), TRUE);
        }
    }

    Native* Find(HWND window) {
        if (window == nullptr) return nullptr;
        auto found = windows_.find(window);
        return found == windows_.end() ? nullptr : &found->second;
    }

    // Handles what is pending, without waiting. The bound keeps a source
    // that is always ready (none should be) from holding the caller here.
    static void Drain() {
        for (int i = 0; i < 256 && g_main_context_iteration(nullptr, FALSE); ++i) {}
    }

    // ---- Building the dialog.

    void CreateDialog(const DisplayWindow& window) {
        DialogState& state = dialogs_[window.window];
        GtkWidget* top = gtk_window_new(GTK_WINDOW_TOPLEVEL);
        std::string name = "g00kit-dialog-" + std::to_string(nextName_++);
        gtk_widget_set_name(top, name.c_str());
        gtk_window_set_title(GTK_WINDOW(top), window.text != nullptr ? window.text : "");
        // A dialog template's frame has a fixed size.
        gtk_window_set_resizable(GTK_WINDOW(top), FALSE);

        state.base = MeasureFont(top, window.fontPoints, window.fontFace, &state.fontCss);
        int width = DialogUnitsToPixelsX(window.cx, state.base);
        int height = DialogUnitsToPixelsY(window.cy, state.base);
        state.area = gtk_layout_new(nullptr, nullptr);
        gtk_widget_set_size_request(state.area, width, height);
        gtk_layout_set_size(GTK_LAYOUT(state.area), static_cast<guint>(width), static_cast<guint>(height));
        gtk_container_add(GTK_CONTAINER(top), state.area);
        gtk_widget_show(state.area);
        if ((window.style & DS_CENTER) != 0) {
            gtk_window_set_position(GTK_WINDOW(top), GTK_WIN_POS_CENTER);
        } else {
            gtk_window_move(GTK_WINDOW(top), DialogUnitsToPixelsX(window.x, state.base),
                            DialogUnitsToPixelsY(window.y, state.base));
        }
        AddStyle("#" + name + " * {" + state.fontCss + "}");
        AddStyle("#" + name +
                 " button { min-height: 0; min-width: 0; padding: 0 4px; }"
                 " #" +
                 name +
                 " radiobutton { min-height: 0; padding: 0; }"
                 " #" +
                 name + " progressbar trough, #" + name + " progressbar progress { min-height: 0; }" + " #" + name +
                 " button.g00kit-default { border-color: alpha(currentColor, 0.75); }");

        g_object_set_data(G_OBJECT(top), "g00kit-window", window.window);
        g_signal_connect(top, "delete-event", G_CALLBACK(OnDialogClose), this);
        g_signal_connect(top, "key-press-event", G_CALLBACK(OnDialogKey), this);

        Native native;
        native.window = window.window;
        native.dialog = window.window;
        native.kind = DisplayWindowKind::Dialog;
        native.widget = top;
        windows_[window.window] = native;
        state.enabled = window.enabled;
    }

    // The font's pixel height and its base units, and the style rule that
    // gives every control that font.
    DialogBaseUnits MeasureFont(GtkWidget* top, int points, const char* face, std::string* css) {
        GdkScreen* screen = gtk_widget_get_screen(top);
        double dpi = gdk_screen_get_resolution(screen);
        int pixelsPerInch = dpi > 0 ? static_cast<int>(std::lround(dpi)) : 96;
        int pixelHeight = FontPixelHeight(points > 0 ? points : 9, pixelsPerInch);
        if (pixelHeight < 1) pixelHeight = 12;
        std::string family = face != nullptr && face[0] != '\0' ? face : "sans-serif";

        PangoFontDescription* description = pango_font_description_new();
        pango_font_description_set_family(description, family.c_str());
        pango_font_description_set_absolute_size(description, static_cast<double>(pixelHeight) * PANGO_SCALE);
        PangoContext* context = gtk_widget_create_pango_context(top);
        PangoLayout* layout = pango_layout_new(context);
        pango_layout_set_font_description(layout, description);
        pango_layout_set_text(layout, "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz", -1);
        int alphabetWidth = 0;
        pango_layout_get_pixel_size(layout, &alphabetWidth, nullptr);
        PangoFontMetrics* metrics = pango_context_get_metrics(context, description, pango_language_from_string("ja"));
        int fullHeight = PANGO_PIXELS(pango_font_metrics_get_ascent(metrics) + pango_font_metrics_get_descent(metrics));
        pango_font_metrics_unref(metrics);
        g_object_unref(layout);
        g_object_unref(context);
        pango_font_description_free(description);

        std::string quoted;
        for (char c : family) {
            if (c == '"' || c == '\\') quoted += '\\';
            quoted += c;
        }
        *css = "font-family: \"" + quoted + "\"; font-size: " + std::to_string(pixelHeight) + "px;";
        return BaseUnitsFromFont(alphabetWidth, fullHeight > 0 ? fullHeight : pixelHeight);
    }

    void CreateControl(const DisplayWindow& window) {
        auto dialogFound = dialogs_.find(window.parent);
        if (dialogFound == dialogs_.end()) return;  // only dialogs have controls here
        DialogState& state = dialogFound->second;
        if ((window.style & WS_GROUP) != 0) ++state.groupCounter;

        Native native;
        native.window = window.window;
        native.dialog = window.parent;
        native.kind = window.kind;
        native.style = window.style;
        const char* text = window.text != nullptr ? window.text : "";
        GtkWidget* widget = nullptr;
        switch (window.kind) {
            case DisplayWindowKind::PushButton:
            case DisplayWindowKind::DefPushButton: widget = gtk_button_new_with_label(text); break;
            case DisplayWindowKind::RadioButton: {
                auto [slot, added] = state.radioGroupOfCounter.try_emplace(state.groupCounter,
                                                                           static_cast<int>(state.radioGroups.size()));
                if (added) {
                    RadioGroup group;
                    group.none = gtk_radio_button_new(nullptr);
                    g_object_ref_sink(group.none);
                    state.radioGroups.push_back(group);
                }
                RadioGroup& group = state.radioGroups[slot->second];
                widget = gtk_radio_button_new_with_label_from_widget(GTK_RADIO_BUTTON(group.none), text);
                group.members.push_back(window.window);
                native.radioGroup = slot->second;
                break;
            }
            case DisplayWindowKind::CheckBox: widget = gtk_check_button_new_with_label(text); break;
            case DisplayWindowKind::GroupBox:
                widget = gtk_frame_new(text);
                gtk_frame_set_label_align(GTK_FRAME(widget), 0.0f, 0.5f);
                break;
            case DisplayWindowKind::Static: widget = CreateStatic(window, &native.label); break;
            case DisplayWindowKind::ProgressBar:
                widget = gtk_progress_bar_new();
                gtk_widget_set_valign(widget, GTK_ALIGN_FILL);
                break;
            case DisplayWindowKind::Dialog:
            case DisplayWindowKind::Other: widget = gtk_frame_new(nullptr); break;
        }
        native.widget = widget;

        PixelRect rect = MapDialogRect(window.x, window.y, window.cx, window.cy, state.base);
        gtk_widget_set_size_request(widget, rect.width, rect.height);
        gtk_layout_put(GTK_LAYOUT(state.area), widget, rect.x, rect.y);
        gtk_widget_set_sensitive(widget, window.enabled);
        if (window.kind == DisplayWindowKind::ProgressBar) {
            SizeProgressBar(widget, rect.height);
        }

        bool isButton = window.kind == DisplayWindowKind::PushButton ||
                        window.kind == DisplayWindowKind::DefPushButton ||
                        window.kind == DisplayWindowKind::RadioButton || window.kind == DisplayWindowKind::CheckBox;
        if (isButton) {
            // Every button keeps the focus where the model puts it; GTK must
            // not move it on a click by itself.
            gtk_widget_set_focus_on_click(widget, FALSE);
            g_object_set_data(G_OBJECT(widget), "g00kit-window", window.window);
            native.clickHandler = g_signal_connect(widget, "clicked", G_CALLBACK(OnControlClicked), this);
        }
        if (window.kind == DisplayWindowKind::DefPushButton) {
            // The default push button wears a darker frame, as on Windows;
            // Enter reaches it through the dialog manager, not through GTK.
            gtk_style_context_add_class(gtk_widget_get_style_context(widget), "g00kit-default");
        }
        native.checkState = window.checkState;
        windows_[window.window] = native;
        if (window.kind == DisplayWindowKind::RadioButton || window.kind == DisplayWindowKind::CheckBox) {
            ShowCheckState(native);
        }
        if (window.kind == DisplayWindowKind::ProgressBar) {
            ProgressChanged(window.window, window.rangeMinimum, window.rangeMaximum, window.position);
        }
        if (window.visible) gtk_widget_show_all(widget);
    }

    // A static text: a label inside a box of the template's size. With
    // SS_CENTERIMAGE it is one line, centred vertically; otherwise it wraps
    // from the top. Text wider than the control is cut at its right edge
    // with an ellipsis.
    static GtkWidget* CreateStatic(const DisplayWindow& window, GtkWidget** labelOut) {
        GtkWidget* label = gtk_label_new(window.text != nullptr ? window.text : "");
        DWORD align = window.style & 0x3u;
        bool singleLine = (window.style & SS_CENTERIMAGE) != 0;
        float x = align == SS_CENTER ? 0.5f : align == SS_RIGHT ? 1.0f : 0.0f;
        gtk_label_set_xalign(GTK_LABEL(label), x);
        gtk_label_set_yalign(GTK_LABEL(label), singleLine ? 0.5f : 0.0f);
        gtk_label_set_justify(GTK_LABEL(label), align == SS_CENTER  ? GTK_JUSTIFY_CENTER
                                                : align == SS_RIGHT ? GTK_JUSTIFY_RIGHT
                                                                    : GTK_JUSTIFY_LEFT);
        if (singleLine) {
            gtk_label_set_single_line_mode(GTK_LABEL(label), TRUE);
            gtk_label_set_ellipsize(GTK_LABEL(label), PANGO_ELLIPSIZE_END);
        } else {
            gtk_label_set_line_wrap(GTK_LABEL(label), TRUE);
            gtk_label_set_line_wrap_mode(GTK_LABEL(label), PANGO_WRAP_WORD_CHAR);
        }
        gtk_widget_set_hexpand(label, TRUE);
        gtk_widget_set_vexpand(label, TRUE);
        // The label's own minimum is kept small, so the box decides the size.
        gtk_label_set_width_chars(GTK_LABEL(label), 1);
        *labelOut = label;
        return label;
    }

    // A smooth bar that fills its template rectangle, with a thin frame
    // (WS_BORDER).
    void SizeProgressBar(GtkWidget* bar, int height) {
        std::string name = "g00kit-bar-" + std::to_string(nextName_++);
        gtk_widget_set_name(bar, name.c_str());
        int inner = height > 2 ? height - 2 : 1;
        AddStyle("#" + name + " trough { min-height: " + std::to_string(inner) + "px; border-radius: 0; }" + " #" +
                 name + " progress { min-height: " + std::to_string(inner) + "px; border-radius: 0; }");
    }

    void AddStyle(const std::string& rule) {
        styles_ += rule;
        styles_ += '\n';
        gtk_css_provider_load_from_data(css_, styles_.c_str(), -1, nullptr);
    }

    void AddFilters(GtkFileChooser* files, const OPENFILENAMEA* record) {
        // "description" NUL "patterns" NUL ... NUL: pairs until an empty
        // description.
        const char* p = record->lpstrFilter;
        std::vector<GtkFileFilter*> filters;
        while (p != nullptr && *p != '\0') {
            const char* description = p;
            const char* patterns = description + std::char_traits<char>::length(description) + 1;
            if (*patterns == '\0') break;  // a description without patterns ends the list
            GtkFileFilter* filter = gtk_file_filter_new();
            gtk_file_filter_set_name(filter, description);
            for (const std::string& glob : ChooserGlobs(patterns)) gtk_file_filter_add_pattern(filter, glob.c_str());
            gtk_file_chooser_add_filter(files, filter);  // takes the floating reference
            filters.push_back(filter);
            p = patterns + std::char_traits<char>::length(patterns) + 1;
        }
        // nFilterIndex counts from 1; 0 (no custom filter) means the first.
        DWORD index = record->nFilterIndex;
        if (index == 0) index = 1;
        if (index <= filters.size()) gtk_file_chooser_set_filter(files, filters[index - 1]);
    }

    static std::vector<ButtonChoice> ChoicesFor(UINT type) {
        switch (type & MB_TYPEMASK) {
            case MB_OKCANCEL: return {{"OK", IDOK}, {"キャンセル", IDCANCEL}};
            case MB_YESNO: return {{"はい", IDYES}, {"いいえ", IDNO}};
            default: return {{"OK", IDOK}};
        }
    }

    // The answer of a box closed without a button: OK for a box that has
    // only OK, Cancel where there is one; a Yes/No box cannot be closed.
    static int CloseResultFor(UINT type) {
        switch (type & MB_TYPEMASK) {
            case MB_OKCANCEL: return IDCANCEL;
            case MB_YESNO: return 0;
            default: return IDOK;
        }
    }

    void AnswerMessageBox(DisplayModalId id, int result) {
        auto found = modals_.find(id);
        if (found == modals_.end()) return;
        GtkWidget* window = found->second.window;
        modals_.erase(found);
        gtk_widget_hide(window);
        DisplayEndMessageBox(id, result);
        gtk_widget_destroy(window);
    }

    // ---- Native callbacks. Each runs inside PollEvents or WaitEvents.

    static HWND WindowOf(GtkWidget* widget) {
        return static_cast<HWND>(g_object_get_data(G_OBJECT(widget), "g00kit-window"));
    }
    static DisplayModalId ModalOf(GtkWidget* widget) {
        return GPOINTER_TO_UINT(g_object_get_data(G_OBJECT(widget), "g00kit-modal"));
    }

    bool DialogTakesInput(HWND dialog) {
        auto found = dialogs_.find(dialog);
        return found != dialogs_.end() && found->second.enabled;
    }

    static void OnControlClicked(GtkWidget* widget, gpointer data) {
        auto* self = static_cast<GtkDisplay*>(data);
        if (self->mirroring_ > 0) return;
        HWND window = WindowOf(widget);
        Native* native = self->Find(window);
        if (native == nullptr) return;
        bool radio = native->kind == DisplayWindowKind::RadioButton;
        bool toggle = radio || native->kind == DisplayWindowKind::CheckBox;
        // A click on a radio button leaves it active in GTK. The button that
        // GTK clears in the same group is "clicked" as well, by GTK alone,
        // while the click is still being handled: leave that one be.
        if (radio && !gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(widget))) return;
        bool forwarded = self->DialogTakesInput(native->dialog);
        if (forwarded) DisplayClick(window);
        // GTK has changed the button on its own. An automatic button's new
        // state arrives from the model; any other keeps the model's state.
        DWORD type = native->style & BS_TYPEMASK;
        bool automatic = type == BS_AUTORADIOBUTTON || type == BS_AUTOCHECKBOX;
        if (toggle && (!forwarded || !automatic)) self->ShowCheckState(*native);
    }

    static gboolean OnDialogClose(GtkWidget* widget, GdkEvent*, gpointer data) {
        auto* self = static_cast<GtkDisplay*>(data);
        HWND dialog = WindowOf(widget);
        if (self->DialogTakesInput(dialog)) DisplayRequestClose(dialog);
        return TRUE;  // the model decides whether the window goes
    }

    // Every key of the dialog goes to the dialog manager, none to GTK.
    static gboolean OnDialogKey(GtkWidget* widget, GdkEventKey* event, gpointer data) {
        auto* self = static_cast<GtkDisplay*>(data);
        HWND dialog = WindowOf(widget);
        if (!self->DialogTakesInput(dialog)) return TRUE;
        guint modifiers = event->state & gtk_accelerator_get_default_mod_mask();
        bool shift = (modifiers & GDK_SHIFT_MASK) != 0;
        bool alt = (modifiers & GDK_MOD1_MASK) != 0;
        if (alt) {
            // Alt+F4 asks to close, as the system menu's Close does; other
            // Alt keys would be menu keys, and the dialog has no menu.
            if (event->keyval == GDK_KEY_F4) DisplayRequestClose(dialog);
            return TRUE;
        }
        if ((modifiers & GDK_CONTROL_MASK) != 0) return TRUE;
        UINT key = VirtualKeyFor(event->keyval);
        if (key == 0) return TRUE;
        if (key == VK_TAB || key == VK_LEFT || key == VK_RIGHT || key == VK_UP || key == VK_DOWN) {
            // The focus is being moved with the keyboard: show where it is.
            gtk_window_set_focus_visible(GTK_WINDOW(widget), TRUE);
        }
        DisplayKey(nullptr, key, shift);
        return TRUE;
    }

    static UINT VirtualKeyFor(guint keyval) {
        switch (keyval) {
            case GDK_KEY_Tab:
            case GDK_KEY_ISO_Left_Tab:
            case GDK_KEY_KP_Tab: return VK_TAB;
            case GDK_KEY_Return:
            case GDK_KEY_KP_Enter:
            case GDK_KEY_ISO_Enter: return VK_RETURN;
            case GDK_KEY_Escape: return VK_ESCAPE;
            case GDK_KEY_space:
            case GDK_KEY_KP_Space: return VK_SPACE;
            case GDK_KEY_Left:
            case GDK_KEY_KP_Left: return VK_LEFT;
            case GDK_KEY_Right:
            case GDK_KEY_KP_Right: return VK_RIGHT;
            case GDK_KEY_Up:
            case GDK_KEY_KP_Up: return VK_UP;
            case GDK_KEY_Down:
            case GDK_KEY_KP_Down: return VK_DOWN;
            default: break;
        }
        if (keyval >= GDK_KEY_a && keyval <= GDK_KEY_z) return static_cast<UINT>(keyval - GDK_KEY_a + 'A');
        if (keyval >= GDK_KEY_A && keyval <= GDK_KEY_Z) return static_cast<UINT>(keyval - GDK_KEY_A + 'A');
        if (keyval >= GDK_KEY_0 && keyval <= GDK_KEY_9) return static_cast<UINT>(keyval - GDK_KEY_0 + '0');
        return 0;
    }

    static void OnMessageBoxButton(GtkWidget* button, gpointer data) {
        auto* self = static_cast<GtkDisplay*>(data);
        self->AnswerMessageBox(ModalOf(button), GPOINTER_TO_INT(g_object_get_data(G_OBJECT(button), "g00kit-result")));
    }

    static gboolean OnMessageBoxClose(GtkWidget* box, GdkEvent*, gpointer data) {
        auto* self = static_cast<GtkDisplay*>(data);
        DisplayModalId id = ModalOf(box);
        auto found = self->modals_.find(id);
        if (found != self->modals_.end()) {
            int result = CloseResultFor(found->second.type);
            if (result != 0) self->AnswerMessageBox(id, result);
        }
        return TRUE;
    }

    static gboolean OnMessageBoxKey(GtkWidget* box, GdkEventKey* event, gpointer data) {
        if (event->keyval != GDK_KEY_Escape) return FALSE;  // Enter and Space press the focused button
        return OnMessageBoxClose(box, nullptr, data);
    }

    static void OnOpenFileResponse(GtkDialog* dialog, gint response, gpointer data) {
        auto* self = static_cast<GtkDisplay*>(data);
        DisplayModalId id = ModalOf(GTK_WIDGET(dialog));
        auto found = self->modals_.find(id);
        if (found == self->modals_.end()) return;
        OPENFILENAMEA* record = found->second.record;
        GtkWidget* window = found->second.window;
        if (response != GTK_RESPONSE_ACCEPT) {
            self->modals_.erase(found);
            gtk_widget_hide(window);
            DisplayEndOpenFile(id, FALSE, 0);
            gtk_widget_destroy(window);
            return;
        }
        std::vector<std::string> paths;
        GSList* names = gtk_file_chooser_get_filenames(GTK_FILE_CHOOSER(dialog));
        for (GSList* item = names; item != nullptr; item = item->next) {
            paths.emplace_back(static_cast<const char*>(item->data));
        }
        g_slist_free_full(names, g_free);
        if (paths.empty()) return;  // nothing chosen yet: the chooser stays open

        NamesLayout layout = FillNamesBuffer(paths, record->lpstrFile, record->nMaxFile, kPathSeparator);
        self->modals_.erase(found);
        gtk_widget_hide(window);
        if (layout.error == 0) {
            record->nFileOffset = layout.fileOffset;
            record->nFileExtension = layout.fileExtension;
            DisplayEndOpenFile(id, TRUE, 0);
        } else {
            DisplayEndOpenFile(id, FALSE, static_cast<DWORD>(layout.error));
        }
        gtk_widget_destroy(window);
    }

    GtkCssProvider* css_ = nullptr;
    std::string styles_;
    int nextName_ = 0;
    int mirroring_ = 0;
    std::unordered_map<HWND, Native> windows_;
    std::unordered_map<HWND, DialogState> dialogs_;
    std::unordered_map<DisplayModalId, Modal> modals_;
};

}  // namespace

DisplayBackend* CreateDisplayBackend(int* argc, char*** argv) {
    // No display named: say nothing to GTK at all, so it never tries one of
    // its own choosing.
    if (!DisplayNamed(std::getenv("DISPLAY"), std::getenv("WAYLAND_DISPLAY"))) return nullptr;
    AddDialogFontAliases();
    // GIO picks its settings backend by this variable (when the user has not
    // chosen one): the memory one keeps the chooser's settings for this run
    // where the usual store has no bus to write through.
    if (!SessionBusAvailable(std::getenv("DBUS_SESSION_BUS_ADDRESS"), std::getenv("XDG_RUNTIME_DIR"))) {
        g_setenv("GSETTINGS_BACKEND", "memory", FALSE);
    }
    if (!gtk_init_check(argc, argv)) return nullptr;
    return new GtkDisplay();
}
