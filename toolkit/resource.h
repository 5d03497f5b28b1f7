// The program's resources as the toolkit loads them: plain tables compiled into the
// program (resources/), installed once at start and looked up by id and kind.
#pragma once

#include <cstdint>
#include <span>

#include "toolkit/tools.h"

namespace sv::res {

// Kinds of controls in a dialog resource; a control is found by kind and id, since
// ids repeat across kinds (every dialog has an OK, a Cancel and a Help button 1).
enum class ControlKind : uint8_t {
    FixedText, FixedIcon, GroupBox, Edit, MultiLineEdit, NumericField, ListBox, ComboBox,
    CheckBox, RadioButton, PushButton, OKButton, CancelButton, HelpButton, ImageButton, MoreButton,
};

struct Control {
    ControlKind kind;
    uint16_t id;
    const char* text;             // null: none (or the kit's default text for OK, Cancel, Help)
    int16_t x, y, w, h;           // dialog units of the dialog's font
    WinBits style = 0;            // WB_DEFBUTTON, WB_DROPDOWN, WB_PASSWORD, WB_CENTER, WB_GROUP...
    uint32_t helpId = 0;
    uint16_t maxLen = 0;          // edits: most characters, 0 for no limit
    std::span<const char* const> entries = {};  // list and combo boxes: initial entries
};

struct Dialog {
    uint16_t id;
    const char* title;            // null: no title
    int16_t w, h;                 // dialog units
    uint32_t helpId;
    std::span<const Control> controls;
};

struct Menu;

struct MenuItem {
    uint16_t id;                  // 0 with null text: a separator
    const char* text;
    const char* helpText;         // shown in the status bar while highlighted
    uint32_t helpId;
    const Menu* popup = nullptr;  // a submenu, or null for a command
    KeyCode accel = {};           // a key that selects the item, or none
};

struct Menu {
    uint16_t id;
    std::span<const MenuItem> items;
};

struct StringRes {
    uint16_t id;
    const char* text;
};

enum class MessKind : uint8_t { Error, Warning, Info, Query };

struct MessBox {
    MessKind kind;
    uint16_t id;
    WinBits style;
    const char* title;            // null: the application window's title
    const char* text;
};

// A picture: width x height pixels, 0xRRGGBB each, rows from the top; pixels with
// the value `transparent` are not drawn.
struct Bitmap {
    uint16_t id;
    uint16_t width, height;
    std::span<const uint32_t> pixels;
    uint32_t transparent = 0xFF000000;  // none
};

struct ImageButton {
    uint16_t id;
    uint16_t bitmapId;
    uint16_t width, height;       // pixels
};

// A help topic: shown by Help::Start for its id.
struct HelpTopic {
    uint32_t id;
    const char* title;
    const char* text;
};

struct ResourceSet {
    std::span<const Dialog> dialogs;
    std::span<const Menu> menus;
    std::span<const StringRes> strings;
    std::span<const MessBox> messBoxes;
    std::span<const Bitmap> bitmaps;   // bitmaps and icons (icons are bitmaps of their own id)
    std::span<const Bitmap> icons;
    std::span<const ImageButton> imageButtons;
    std::span<const HelpTopic> helpTopics;
};

}  // namespace sv::res

namespace sv {

// Where the toolkit finds resources. The program installs its set before it
// builds a window; lookups answer null for an id the set does not hold.
class ResMgr {
public:
    static void Install(const res::ResourceSet* set);
    static const res::ResourceSet* Get();

    static const res::Dialog* FindDialog(uint32_t id);
    static const res::Menu* FindMenu(uint32_t id);
    static const char* FindString(uint32_t id);
    static const res::MessBox* FindMessBox(res::MessKind kind, uint32_t id);
    static const res::Bitmap* FindBitmap(uint32_t id);
    static const res::Bitmap* FindIcon(uint32_t id);
    static const res::ImageButton* FindImageButton(uint32_t id);
    static const res::HelpTopic* FindHelpTopic(uint32_t id);
    static const res::Control* FindControl(const res::Dialog& dlg, res::ControlKind kind, uint32_t id);
};

}  // namespace sv
