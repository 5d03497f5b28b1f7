// Key routing: which of the program's handlers, the widget with the focus and
// FLTK's shortcuts get a key, and in which order.
#include <FL/Fl.H>

#include <cstdint>
#include <string>
#include <string_view>

#include "toolkit/fltk/cp1252.h"
#include "toolkit/fltk/fltkwidgets.h"
#include "toolkit/sv.h"

namespace sv {

namespace {

KeyEvent FromFltkKey() {
    const int k = Fl::event_key();
    const int state = Fl::event_state();
    uint16_t mods = 0;
    if (state & FL_SHIFT)
        mods |= KEY_SHIFT;
    if (state & FL_CTRL)
        mods |= KEY_MOD1;
    if (state & FL_ALT)
        mods |= KEY_MOD2;
    uint16_t code = 0;
    switch (k) {
        case FL_Enter: case FL_KP_Enter: code = KEY_RETURN; break;
        case FL_Escape: code = KEY_ESCAPE; break;
        case FL_Tab: code = KEY_TAB; break;
        case FL_BackSpace: code = KEY_BACKSPACE; break;
        case FL_Delete: code = KEY_DELETE; break;
        case FL_Insert: code = KEY_INSERT; break;
        case FL_Up: code = KEY_UP; break;
        case FL_Down: code = KEY_DOWN; break;
        case FL_Left: code = KEY_LEFT; break;
        case FL_Right: code = KEY_RIGHT; break;
        case FL_Home: code = KEY_HOME; break;
        case FL_End: code = KEY_END; break;
        case FL_Page_Up: code = KEY_PAGEUP; break;
        case FL_Page_Down: code = KEY_PAGEDOWN; break;
        case ' ': code = KEY_SPACE; break;
        default:
            if (k >= FL_F + 1 && k <= FL_F + 12)
                code = static_cast<uint16_t>(KEY_F1 + (k - FL_F - 1));
            else if (k >= 'a' && k <= 'z')
                code = static_cast<uint16_t>(k - 'a' + 'A');
            else if (k >= '0' && k <= '9')
                code = static_cast<uint16_t>(k);
    }
    // The character in the program's character set; none when it has no byte.
    std::string typed;
    char c = 0;
    if (Fl::event_text() && Fl::event_length() > 0 &&
        cp1252::FromUtf8(std::string_view(Fl::event_text(), static_cast<size_t>(Fl::event_length())), typed) &&
        typed.size() == 1)
        c = typed[0];
    return KeyEvent(c, KeyCode(code, mods));
}

// Set while a key is dispatched that the model's focus window has not had yet.
bool gbKeyForModel = false;

}  // namespace

// Keys take the program's way first. Before the widget with the focus sees
// a key, the program's accelerators and the menu's accelerator keys (or
// Return and Escape of a running dialog) take it; what they leave goes to the
// widget, then to the model's key handling of the focus window (Peered,
// Table, Shortcut), and what is still unused goes on to FLTK's shortcuts:
// the menu bar's Alt+letter and the dialogs' mnemonics.
int FltkBackend::Dispatch(int event, Fl_Window* w) {
    ++gnDispatching;
    const int used = DispatchEvent(event, w);
    --gnDispatching;
    return used;
}

int FltkBackend::DispatchEvent(int event, Fl_Window* w) {
    if (event != FL_KEYBOARD)
        return Fl::handle_(event, w);
    // Keys in FLTK's own windows (an open menu, the help text) stay FLTK's.
    gbKeyForModel = !Fl::grab() && gpFltk && IsProgramWindow(w);
    if (gbKeyForModel) {
        const KeyEvent key = FromFltkKey();
        if ((key.GetKeyCode().GetCode() || key.GetCharCode()) && GetpApp()->PreviewKey(key)) {
            gbKeyForModel = false;
            if (gpFltk)
                gpFltk->Sync();
            return 1;
        }
    }
    const int used = Fl::handle_(event, w);
    gbKeyForModel = false;
    return used;
}

bool FltkBackend::IsProgramWindow(Fl_Window* w) {
    if (dynamic_cast<TopWindow*>(w))
        return true;
    Window* modal = GetpApp()->GetModalWindow();
    return modal && modal->GetType() == WindowType::MessBox;
}

// A key no widget used: the model's window with the focus has it now.
int FltkBackend::Shortcut(int event) {
    return event == FL_SHORTCUT && KeyToModel(nullptr) ? 1 : 0;
}

bool KeyToModel(Window* focus) {
    if (!gbKeyForModel)
        return false;
    gbKeyForModel = false;
    const KeyEvent key = FromFltkKey();
    if (!key.GetKeyCode().GetCode() && !key.GetCharCode())
        return false;
    if (focus)
        GetpApp()->SetFocusWindow(focus);
    const bool used = GetpApp()->FocusKey(key);
    if (gpFltk)
        gpFltk->Sync();
    return used;
}

}  // namespace sv
