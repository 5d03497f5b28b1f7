// The FLTK backend: every model window gets an FLTK widget that shows it; input on
// a widget goes back into the model through its User... operations, and the model's
// changes are written to the widgets once per pass of the loop. The loop waits in
// Fl::wait for input, the next timer and the watched descriptors.
#include "toolkit/fltk/fltkbackend.h"

#include <FL/Fl.H>
#include <FL/Fl_Box.H>
#include <FL/Fl_Button.H>
#include <FL/Fl_Check_Button.H>
#include <FL/Fl_Choice.H>
#include <FL/Fl_Double_Window.H>
#include <FL/Fl_Hold_Browser.H>
#include <FL/Fl_Input.H>
#include <FL/Fl_Light_Button.H>
#include <FL/Fl_Int_Input.H>
#include <FL/Fl_Menu_Bar.H>
#include <FL/Fl_Multiline_Output.H>
#include <FL/Fl_RGB_Image.H>
#include <FL/Fl_Return_Button.H>
#include <FL/Fl_Round_Button.H>
#include <FL/Fl_Secret_Input.H>
#include <FL/Fl_Table_Row.H>
#include <FL/fl_ask.H>
#include <FL/fl_draw.H>
#include <FL/x.H>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "platform/tick.h"
#include "toolkit/fltk/cp1252.h"
#include "toolkit/sv.h"
#include "toolkit/watchpoll.h"

namespace sv {

namespace {

constexpr int kMenuHeight = 25;

// A text as FLTK should read it: "~" becomes the mnemonic mark "&" when
// `mnemonic`, a literal "&" is doubled, each character of `doubled` is doubled
// and each of `escaped` follows a backslash.
std::string FltkText(const String& text, bool mnemonic, std::string_view doubled, std::string_view escaped) {
    std::string out;
    for (char c : text) {
        if (c == '~' && mnemonic)
            out += '&';
        else if (c == '&' || doubled.find(c) != std::string_view::npos)
            out += {c, c};
        else if (escaped.find(c) != std::string_view::npos)
            out += {'\\', c};
        else
            out += c;
    }
    return out;
}

using cp1252::ToUtf8;

// Label texts: "~Connect..." shows as "&Connect..." (a mnemonic); "&" and "@",
// which FLTK labels would take as a mnemonic or a symbol, are doubled so that any
// text (a generator's reply in the status bar or a message box) shows as it is.
std::string LabelText(const String& text, bool mnemonic) { return ToUtf8(FltkText(text, mnemonic, "@", "")); }

std::string Mnemonic(const String& text) { return LabelText(text, true); }

// A text as one item of an FLTK menu (drop-down lists use menus): "/" would start
// a submenu, "&" a shortcut and "\\" an escape, so each is escaped.
std::string MenuText(const String& text, bool mnemonic) { return ToUtf8(FltkText(text, mnemonic, "", "/\\")); }

Fl_Font FlFont(const Font& font) {
    const std::string& name = font.GetName();
    if (name.find("Courier") != std::string::npos || font.GetFamily() == FontFamily::Modern)
        return FL_COURIER;
    if (name.find("Times") != std::string::npos || font.GetFamily() == FontFamily::Roman)
        return FL_TIMES;
    return FL_HELVETICA;
}

int FlSize(const Font& font) { return (font.GetSize().Height() > 0 ? font.GetSize().Height() : 10) + 3; }

Fl_Color FlColor(const Color& c) { return fl_rgb_color(c.GetRed(), c.GetGreen(), c.GetBlue()); }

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

// Pictures of the resources as FLTK images, made once.
Fl_RGB_Image* ImageOf(const res::Bitmap* bmp) {
    static std::map<const res::Bitmap*, std::pair<std::vector<uchar>, std::unique_ptr<Fl_RGB_Image>>> cache;
    if (!bmp)
        return nullptr;
    auto& entry = cache[bmp];
    if (!entry.second) {
        entry.first.reserve(size_t(bmp->width) * bmp->height * 4);
        for (uint32_t px : bmp->pixels) {
            entry.first.push_back(uchar(px >> 16));
            entry.first.push_back(uchar(px >> 8));
            entry.first.push_back(uchar(px));
            entry.first.push_back(px == bmp->transparent ? 0 : 255);
        }
        entry.second = std::make_unique<Fl_RGB_Image>(entry.first.data(), bmp->width, bmp->height, 4);
    }
    return entry.second.get();
}

// An OutputDevice drawing into the current FLTK window.
class FltkDevice : public OutputDevice {
public:
    ~FltkDevice() override { SetClipRegion(); }
    void SetClipRegion(const Rectangle& r) override {
        SetClipRegion();
        fl_push_clip(r.Left(), r.Top(), r.GetWidth(), r.GetHeight());
        mbClip = true;
    }
    void SetClipRegion() override {
        if (mbClip)
            fl_pop_clip();
        mbClip = false;
    }
    void DrawText(const Point& pos, const String& text) override {
        fl_font(FlFont(maFont), FlSize(maFont));
        fl_color(FL_BLACK);
        fl_draw(ToUtf8(text).c_str(), pos.X() + 2, pos.Y() + fl_height() - fl_descent());
    }
    void SetFont(const Font& font) override { maFont = font; }
    const Font& GetFont() const override { return maFont; }
    int32_t GetTextWidth(const String& text) const override {
        fl_font(FlFont(maFont), FlSize(maFont));
        return static_cast<int32_t>(fl_width(ToUtf8(text).c_str()));
    }
    int32_t GetTextHeight() const override {
        fl_font(FlFont(maFont), FlSize(maFont));
        return fl_height();
    }

private:
    Font maFont;
    bool mbClip = false;
};

class FltkBackend;
FltkBackend* gpFltk = nullptr;

// The model window a widget shows (null once the model is gone).
struct ModelRef {
    Window* model = nullptr;
};

// Hands the key being dispatched to the model's window with the focus (`focus`,
// or the one the model knows), once per key; returns whether it was used.
bool KeyToModel(Window* focus);
// Set while a key is dispatched that the model's focus window has not had yet.
bool gbKeyForModel = false;
// Events being dispatched (by Dispatch) at this moment: a wait that runs deeper
// than the one that dispatched them is one of FLTK's own loops (a popup's).
int gnDispatching = 0;
// The drop-down list whose event is being handled: the one whose popup is
// open, while FLTK's popup runs.
Fl_Widget* gpPopupOwner = nullptr;

template <class W>
class Peered : public W, public ModelRef {
public:
    Peered(int x, int y, int w, int h) : W(x, y, w, h) { this->set_flag(Fl_Widget::SHORTCUT_LABEL); }
    int handle(int event) override {
        if (event == FL_FOCUS && model)
            GetpApp()->SetFocusWindow(model);
        // A mnemonic needs Alt: typing a letter presses no button.
        if (event == FL_SHORTCUT && !(Fl::event_state() & FL_ALT) && Fl::event_key() < 0x100)
            return 0;
        // A label's mnemonic moves the focus to the field after it.
        if (event == FL_SHORTCUT && model && model->GetType() == WindowType::FixedText && this->test_shortcut())
            if (Window* field = model->GetFollowingField()) {
                field->GrabFocus();
                return 1;
            }
        const int used = W::handle(event);
        // What the widget leaves of a key goes to the model's key handling.
        if (event == FL_KEYBOARD && !used && model && Fl::focus() == this)
            return KeyToModel(model) ? 1 : 0;
        return used;
    }
};

// An entry field takes no character that the program's texts cannot hold: the
// key (or the paste) is refused where it is typed.
template <class W>
class PeeredInput : public Peered<W> {
public:
    using Peered<W>::Peered;
    int handle(int event) override {
        if ((event == FL_KEYBOARD || event == FL_PASTE) && Fl::event_length() > 0 &&
            !cp1252::Fits(std::string_view(Fl::event_text(), static_cast<size_t>(Fl::event_length())))) {
            fl_beep();
            return 1;
        }
        return Peered<W>::handle(event);
    }
};

// Whether the key being dispatched is Up or Down with exactly the modifiers `mods`.
bool IsUpDown(int mods) {
    const int key = Fl::event_key();
    return (key == FL_Up || key == FL_Down) && (Fl::event_state() & (FL_SHIFT | FL_CTRL | FL_ALT | FL_META)) == mods;
}

// A drop-down list as the operator knows one: Up and Down pick the entry before
// or after without opening the list (at either end the key stays in the list),
// and a pick by key reaches the model as a pick by mouse does, once per change;
// Alt+Down or Alt+Up opens the list, as Space does.
class DropDownList : public Peered<Fl_Choice> {
public:
    using Peered<Fl_Choice>::Peered;
    int handle(int event) override {
        struct Owner {
            Fl_Widget* outer = gpPopupOwner;
            ~Owner() { gpPopupOwner = outer; }
        } owner;
        gpPopupOwner = this;
        if (event == FL_KEYBOARD && IsUpDown(0)) {
            const int count = size() - 1;  // FLTK counts the menu's end mark
            // With nothing picked (-1), Down picks the first entry.
            const int to = value() + (Fl::event_key() == FL_Down ? 1 : -1);
            if (to >= 0 && to < count && value(to))
                do_callback();
            return 1;
        }
        if (event == FL_KEYBOARD && IsUpDown(FL_ALT)) {
            // FLTK's own way of opening the list from the keyboard, by Space.
            const int key = Fl::e_keysym, state = Fl::e_state;
            Fl::e_keysym = ' ';
            Fl::e_state = state & ~FL_ALT;
            const int used = Peered<Fl_Choice>::handle(event);
            Fl::e_keysym = key;
            Fl::e_state = state;
            return used;
        }
        return Peered<Fl_Choice>::handle(event);
    }
};

class ComboBoxWidget;

// The open list of a combo box: a borderless window below the field that has
// FLTK's grab while it is open, so that every click and key comes to it.
class ComboList : public Fl_Double_Window {
public:
    class Lines : public Fl_Hold_Browser {
    public:
        Lines(int x, int y, int w, int h) : Fl_Hold_Browser(x, y, w, h) {}
        // Whether the pointer is over a line (not the scrollbar or below the last line).
        bool OverLine() { return find_item(Fl::event_y()) != nullptr; }
        // Where line `line` (from 1) lies in the list's window.
        bool LineRect(int line, int& x, int& y, int& w, int& h) const {
            if (line < 1 || line > size())
                return false;
            int top, height;
            bbox(x, top, w, height);
            y = top - position();
            for (int i = 1; i < line; ++i)
                y += item_height(find_line(i));
            h = item_height(find_line(line));
            return y >= top && y + h <= top + height;
        }
    };
    explicit ComboList(ComboBoxWidget* owner);
    void Open();
    // Closes the list (nothing when it is not open); the focus goes back to the
    // field.
    void Close();
    int handle(int event) override;
    Lines* lines;
    ComboBoxWidget* owner;
};

// A combo box: an entry field with an arrow at its right that opens the list of
// the box's entries below it. In the open list a click takes a line into the
// field (Select) and a double click takes it and runs the box's DoubleClick;
// Up and Down take the line before or after; Escape, Return, a click outside the
// list or on the arrow close it, and the focus is in the field again. Alt+Down
// or Alt+Up in the field opens the list.
class ComboBoxWidget : public Fl_Group, public ModelRef {
public:
    class Arrow : public Fl_Button {
    public:
        Arrow(int x, int y, int w, int h) : Fl_Button(x, y, w, h) { clear_visible_focus(); }
        void draw() override {
            draw_box(value() ? down_box() : box(), color());
            const int xc = x() + w() / 2, yc = y() + h() / 2;
            fl_color(active_r() ? labelcolor() : fl_inactive(labelcolor()));
            fl_polygon(xc - 4, yc - 2, xc + 4, yc - 2, xc, yc + 2);
        }
    };
    class Field : public PeeredInput<Fl_Input> {
    public:
        using PeeredInput<Fl_Input>::PeeredInput;
        int handle(int event) override {
            if (event == FL_KEYBOARD && IsUpDown(FL_ALT)) {
                static_cast<ComboBoxWidget*>(parent())->list->Open();
                return 1;
            }
            return PeeredInput<Fl_Input>::handle(event);
        }
    };
    ComboBoxWidget(int x, int y, int w, int h);
    ~ComboBoxWidget() override { delete list; }
    // The arrow is a square at the right; the field takes the rest.
    void resize(int x, int y, int w, int h) override {
        Fl_Widget::resize(x, y, w, h);
        const int fieldWidth = std::max(w - h, 1);
        field->resize(x, y, fieldWidth, h);
        arrow->resize(x + fieldWidth, y, h, h);
    }
    ComboBox* Box() const { return static_cast<ComboBox*>(model); }
    Field* field;
    Arrow* arrow;
    ComboList* list;
    int listHeight = 0;  // of the open list, from the model's height
};
ComboList* gpOpenList = nullptr;
// Closes whichever list is open: a combo box's, or one of FLTK's popups.
void CloseOpenList();

class TopWindow : public Fl_Double_Window, public ModelRef {
public:
    TopWindow(int w, int h) : Fl_Double_Window(w, h) {}
    int menuHeight = 0;
    bool syncing = false;
    void resize(int x, int y, int w, int h) override;
};

// The table's frame: the model's output area lies inside it.
constexpr Fl_Boxtype kTableFrame = FL_THIN_DOWN_FRAME;

// The model's top row and FLTK's scroll position follow each other: a top row or
// cursor row the program set scrolls the table, and the operator's scrolling
// (wheel or scroll bar) tells the model the top row, leaving the cursor alone.
class Table : public Fl_Table_Row, public ModelRef {
public:
    Table(int x, int y, int w, int h) : Fl_Table_Row(x, y, w, h) {
        box(kTableFrame);
        table_box(FL_NO_BOX);
        vscrollbar->callback(&Table::Scrolled, this);
    }
    BrowseBox* Box() const { return static_cast<BrowseBox*>(model); }
    bool HorizontalScrollBar() const { return hscrollbar->visible(); }
    bool VerticalScrollBar() const { return vscrollbar->visible(); }
    void draw_cell(TableContext context, int r, int c, int x, int y, int w, int h) override;
    int handle(int event) override;
    // After the rows are synced: a new top row of the model goes to the top, and
    // a new cursor row is scrolled to where it shows whole; the model then takes
    // the top row as shown (FLTK may have had to stop short of it).
    void Follow();
    // The rows that show whole, as the scroll bar places them (-1, -1 for none).
    void RowsShown(int32_t& first, int32_t& last);
    // The row a single click went to: a double click opens that row, even where
    // the first click scrolled another row under the pointer.
    int32_t clickedRow = -1;

private:
    static void Scrolled(Fl_Widget* bar, void* data) {
        scroll_cb(bar, data);
        static_cast<Table*>(data)->TellTopRow();
    }
    void ScrollTo(long pos);
    void TellTopRow();
    int32_t mnShownTop = 0;
    int32_t mnShownCur = -1;
};

class MenuBarWidget : public Fl_Menu_Bar {
public:
    MenuBarWidget(int x, int y, int w, int h) : Fl_Menu_Bar(x, y, w, h) {}
    MenuBar* model = nullptr;
    // While FLTK runs the bar, a chosen item waits here: its command runs once
    // the menu has closed.
    bool picking = false;
    uint16_t picked = 0;
    int handle(int event) override;
};

class FltkBackend : public Backend {
public:
    FltkBackend() {
        gpFltk = this;
        fl_open_display();
        Fl::visual(FL_DOUBLE | FL_INDEX);
        // FLTK's hooks are the process's: a backend that replaces another one
        // takes them over (the old one, destroyed after, leaves them alone), and
        // none is ever installed twice.
        RemoveHooks();
        Fl::add_handler(&FltkBackend::Shortcut);
        Fl::add_system_handler(&FltkBackend::OwnWindowGone, nullptr);
        Fl::add_check(&FltkBackend::WakeCheck);
        Fl::add_check(&FltkBackend::PassCheck);
        Fl::event_dispatch(&FltkBackend::Dispatch);
    }
    ~FltkBackend() override {
        for (int fd : maFds)
            Fl::remove_fd(fd);
        if (gpFltk == this) {
            RemoveHooks();
            Fl::event_dispatch(nullptr);
            gpFltk = nullptr;
        }
    }
    static void RemoveHooks() {
        Fl::remove_check(&FltkBackend::WakeCheck);
        Fl::remove_check(&FltkBackend::PassCheck);
        Fl::remove_timeout(&FltkBackend::TimerDue);
        Fl::remove_system_handler(&FltkBackend::OwnWindowGone);
        Fl::remove_handler(&FltkBackend::Shortcut);
    }

    const char* GetName() const override { return "fltk"; }

    int32_t GetTextWidth(const Font& font, const String& text) override {
        fl_font(FlFont(font), FlSize(font));
        return static_cast<int32_t>(fl_width(ToUtf8(text).c_str()) + 0.5);
    }
    int32_t GetTextHeight(const Font& font) override {
        fl_font(FlFont(font), FlSize(font));
        return fl_height();
    }
    int32_t GetAverageCharWidth(const Font& font) override {
        fl_font(FlFont(font), FlSize(font));
        static const char kAlphabet[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ";
        return static_cast<int32_t>(fl_width(kAlphabet) / 52 + 0.5);
    }
    int32_t GetFrameWidth(const Window& win) override {
        return win.GetType() == WindowType::BrowseBox ? Fl::box_dx(kTableFrame) : 0;
    }
    int32_t GetScrollBarWidth() override { return Fl::scrollbar_size(); }

    void WindowChanged(Window& win) override { maDirty.insert(&win); }

    void WindowDestroyed(Window& win) override {
        maDirty.erase(&win);
        auto it = maWidgets.find(&win);
        if (it == maWidgets.end())
            return;
        Fl_Widget* widget = it->second;
        maWidgets.erase(it);
        if (auto* group = widget->as_group()) {
            // Widgets inside go with the group; forget them first.
            for (auto i = maWidgets.begin(); i != maWidgets.end();) {
                if (i->second->inside(group)) {
                    Detach(i->second);
                    maEntries.erase(i->second);
                    i = maWidgets.erase(i);
                } else {
                    ++i;
                }
            }
        }
        Detach(widget);
        maEntries.erase(widget);
        if (widget->parent())
            widget->parent()->remove(widget);
        widget->hide();
        Fl::delete_widget(widget);
    }

    void MenuChanged(Menu& menu) override { mbMenuDirty = true; }
    void MenuDestroyed(Menu& menu) override {
        if (mpMenuWidget && mpMenuWidget->model == &menu) {
            mpMenuWidget->model = nullptr;
            mpMenuWidget->clear();
        }
        mbMenuDirty = true;
    }

    void FdsChanged() override {
        maPoll.Changed();
        for (int fd : maFds)
            Fl::remove_fd(fd);
        maFds.clear();
        for (const auto& w : GetpApp()->GetFdWatches()) {
            int when = ((w.events & FD_READ) ? FL_READ : 0) | ((w.events & FD_WRITE) ? FL_WRITE : 0);
            Fl::add_fd(w.fd, when, &FltkBackend::FdCallback, reinterpret_cast<void*>(static_cast<intptr_t>(w.fd)));
            maFds.push_back(w.fd);
        }
    }

    // A timer started, or a loop ended, from inside FLTK's wait (one of FLTK's
    // own time-outs runs there before it sleeps): that wait was given its time
    // before, and must not sleep past it.
    void Wake() override { mbWake = true; }
    bool Wait(uint32_t timeoutMs, std::optional<uint32_t> due) override {
        Sleep(timeoutMs, due, false);
        return true;
    }
    // A nested pass sleeps for its short bound, as a time-out of the wait.
    void WaitNested(uint32_t timeoutMs) override { Sleep(timeoutMs, std::nullopt, true); }

    bool CancelWhenStalled() const override { return false; }

    void ModalStarted(ModalDialog& dlg) override {
        CloseOpenList();
        Sync();
        if (auto* w = TopOf(&dlg)) {
            w->set_modal();
            Center(w, dlg.GetParent());
            Show(w);
        }
    }
    void ModalEnded(ModalDialog& dlg) override { CloseOpenList(); }

    void MessBoxStarted(MessBox& box) override;
    void MessBoxEnded(MessBox& box) override;
    void ShowHelp(const String& title, const String& text) override;

    // Writes the model of every changed window to its widget.
    void Sync();
    // Syncs and draws what changed now, and again when drawing taught the model
    // something (a table learns its row count as it paints): the window never
    // shows a stale picture while the loop sleeps.
    void Flush() {
        for (int pass = 0; pass < 3; ++pass) {
            Sync();
            if (!Fl::damage())
                return;
            Fl::flush();
            if (maDirty.empty())
                return;
        }
    }
    // Ends one of FLTK's popups that is open (a menu's or a drop-down list's)
    // as Escape does, with nothing picked; its windows and its hold on the
    // input go at once, and its loop, further down the stack, returns as soon
    // as it runs again.
    static void ClosePopup();
    Fl_Widget* WidgetOf(Window* win) {
        auto it = maWidgets.find(win);
        return it == maWidgets.end() ? nullptr : it->second;
    }
    TopWindow* TopOf(Window* win) { return dynamic_cast<TopWindow*>(WidgetOf(win)); }
    Fl_Window* BoxWindowOf(MessBox* box) {
        auto it = maBoxes.find(box);
        return it == maBoxes.end() ? nullptr : it->second.get();
    }
    void MarkTree(Window* win) {
        maDirty.insert(win);
        for (uint16_t i = 0; i < win->GetChildCount(); ++i)
            MarkTree(win->GetChild(i));
    }

private:
    static void Detach(Fl_Widget* w) {
        if (w == gpPopupOwner)
            ClosePopup();
        if (auto* ref = dynamic_cast<ModelRef*>(w))
            ref->model = nullptr;
        w->callback(static_cast<Fl_Callback*>(nullptr));
        if (auto* combo = dynamic_cast<ComboBoxWidget*>(w)) {
            combo->list->Close();
            Detach(combo->field);
        }
    }
    // FLTK takes the end of any window it no longer knows for a sign that the
    // input method's server may have gone, and opens the input method again to
    // see, which in a UTF-8 locale parses the compose table anew (milliseconds,
    // for every closed dialog). The end of a window that FLTK itself made and
    // has closed says no such thing: it is taken here, before FLTK sees it.
    static int OwnWindowGone(void* event, void*) {
        std::set<::Window>& ours = OwnWindows();
        const XEvent& e = *static_cast<const XEvent*>(event);
        if (e.type == DestroyNotify) {
            auto it = ours.find(e.xdestroywindow.window);
            if (it == ours.end() || fl_find(e.xdestroywindow.window))
                return 0;
            ours.erase(it);
            return 1;
        }
        if (fl_find(e.xany.window))
            ours.insert(e.xany.window);
        return 0;
    }
    // The X windows FLTK has made, as far as seen, until their end comes.
    static std::set<::Window>& OwnWindows() {
        static std::set<::Window> ours;
        return ours;
    }
    // Shows one of the program's windows. A window closed before any of its
    // events came in (a dialog ended at once) is known as FLTK's all the same.
    static void Show(Fl_Window* w) {
        w->show();
        if (w->shown())
            OwnWindows().insert(fl_xid(w));
    }
    // Run by FLTK after its own time-outs and before it sleeps: a wake asked
    // for meanwhile becomes a time-out due at once, so the wait returns.
    static void WakeCheck(void*) {
        if (!gpFltk || !gpFltk->mbWake)
            return;
        gpFltk->mbWake = false;
        Fl::add_timeout(0.0, [](void*) {});
    }
    static void FdCallback(FL_SOCKET fd, void*) {
        GetpApp()->FdReady(static_cast<int>(fd));
        // A popup opened while a nested wait runs holds that wait up, and the
        // wait is what reads its socket: what it waits for has come, so the
        // popup gives way to it (the socket would otherwise wake FLTK's loop
        // again and again until the popup closed).
        if (FltkBackend* be = gpFltk; be && be->InPopupLoop() && be->mbOwnWaitNested)
            ClosePopup();
    }
    // One of FLTK's own loops runs below our innermost wait.
    bool InPopupLoop() const { return mnOwnWait >= 0 && gnDispatching > mnOwnWait; }
    // Run by FLTK before each of its waits sleeps. A wait of FLTK's own loop
    // (a popup's) runs inside an event that one of ours dispatched, and keeps
    // ours from running: the program's pass runs here instead, as our loop
    // runs it after a batch (the descriptors' links ran from FdCallback).
    static void PassCheck(void*) {
        FltkBackend* be = gpFltk;
        if (!be || be->mbInPass || !be->InPopupLoop())
            return;
        be->mbInPass = true;
        Application* app = GetpApp();
        app->FireDueTimers();
        // Below a nested wait, whose own loop polls, idle handlers do not run.
        if (!be->mbOwnWaitNested)
            app->CallIdleHandlers();
        if (gpFltk == be) {
            be->Sync();
            // FLTK's wait sleeps no longer than to the next timer; a wake asked
            // for by the pass is served so.
            be->mbWake = false;
            Fl::remove_timeout(&FltkBackend::TimerDue);
            const uint32_t now = plat::GetTickCount();
            if (Timer* t = app->NextTimer(now))
                Fl::add_timeout(t->Remaining(now) / 1000.0, &FltkBackend::TimerDue);
            be->mbInPass = false;
        }
    }
    // Only ends FLTK's wait: the next one's PassCheck fires the timer.
    static void TimerDue(void*) {}
    // Waits as Wait does; with `due`, a bounded sleep of the quick wait lasts
    // until the tick count reaches it. `nested`: a nested wait's pass.
    void Sleep(uint32_t timeoutMs, std::optional<uint32_t> due, bool nested) {
        struct Own {
            FltkBackend* be;
            int outer;
            bool outerNested;
            ~Own() {
                be->mnOwnWait = outer;
                be->mbOwnWaitNested = outerNested;
            }
        } own{this, mnOwnWait, mbOwnWaitNested};
        mnOwnWait = gnDispatching;
        mbOwnWaitNested = nested;
        Flush();
        Woke woke = Woke::Fltk;
        if (timeoutMs == 0 || !maDirty.empty())
            Fl::check();
        else if (timeoutMs == WAIT_FOREVER || (woke = WaitForDescriptors(timeoutMs, due)) == Woke::NotSlept)
            Fl::wait(timeoutMs == WAIT_FOREVER ? 1e20 : timeoutMs / 1000.0);
        else if (woke == Woke::Fltk)
            Fl::check();
        Sync();
    }
    enum class Woke { NotSlept, Descriptors, Fltk };
    // While FLTK has nothing of its own to do (no window events queued, nothing
    // to draw, no mouse button held, whose widgets repeat on FLTK's timers),
    // sleeps in one wait on the display's connection and the watched
    // descriptors (WatchPoll), so that a wake for a socket alone costs no more
    // than that wait. Descriptors: it woke for watched descriptors only and has dispatched
    // them. Fltk: window events came or the time ran out (FLTK's own time-outs
    // may be due), and FLTK is to run now. NotSlept: FLTK has work already.
    // With `due`, the sleep ends when the tick count reaches it, on the alarm
    // (set only when that tick changes) rather than a time-out of the wait.
    Woke WaitForDescriptors(uint32_t timeoutMs, std::optional<uint32_t> due) {
        if (!fl_display || XQLength(fl_display) != 0 || Fl::damage() || Fl::event_buttons())
            return Woke::NotSlept;
        // Requests made since this last flushed go out before the sleep (FLTK
        // may have left some from its events).
        if (NextRequest(fl_display) != mnFlushed) {
            XFlush(fl_display);
            mnFlushed = NextRequest(fl_display);
        }
        const WatchPoll::Woken woken =
            maPoll.Poll(ConnectionNumber(fl_display), GetpApp()->GetFdWatches(), static_cast<int>(timeoutMs), due, maAlarm);
        // FLTK runs now, and dispatches the descriptors that are ready too.
        if (woken.timedOut || woken.own)
            return Woke::Fltk;
        for (size_t i = 0; i < woken.count; ++i)
            GetpApp()->FdReady(woken.fds[i]);
        return Woke::Descriptors;
    }
    // Keys take the program's way first. Before the widget with the focus sees
    // a key, the program's accelerators and the menu's accelerator keys (or
    // Return and Escape of a running dialog) take it; what they leave goes to the
    // widget, then to the model's key handling of the focus window (Peered,
    // Table, Shortcut), and what is still unused goes on to FLTK's shortcuts:
    // the menu bar's Alt+letter and the dialogs' mnemonics.
    static int Dispatch(int event, Fl_Window* w) {
        ++gnDispatching;
        const int used = DispatchEvent(event, w);
        --gnDispatching;
        return used;
    }
    static int DispatchEvent(int event, Fl_Window* w) {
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
    static bool IsProgramWindow(Fl_Window* w) {
        if (dynamic_cast<TopWindow*>(w))
            return true;
        Window* modal = GetpApp()->GetModalWindow();
        return modal && modal->GetType() == WindowType::MessBox;
    }
    // A key no widget used: the model's window with the focus has it now.
    static int Shortcut(int event) { return event == FL_SHORTCUT && KeyToModel(nullptr) ? 1 : 0; }
    // Centres `w` over the window of `parent` (or of the nearest parent that has
    // one), kept on the screen.
    static void Center(Fl_Window* w, Window* parent) {
        Fl_Window* over = nullptr;
        for (Window* p = parent; p && !over; p = p->GetParent())
            over = gpFltk->TopOf(p);
        if (!over)
            return;
        const int x = over->x() + (over->w() - w->w()) / 2, y = over->y() + (over->h() - w->h()) / 2;
        int sx, sy, sw, sh;
        Fl::screen_work_area(sx, sy, sw, sh, over->x() + over->w() / 2, over->y() + over->h() / 2);
        w->position(std::clamp(x, sx, std::max(sx, sx + sw - w->w())), std::clamp(y, sy, std::max(sy, sy + sh - w->h())));
    }
    static Point Absolute(Window* win);
    void SyncTop(Window* win);
    void SyncControl(Window* win);
    Fl_Widget* Create(Window* win, Fl_Group* into, int x, int y, int w, int h);
    void PlaceInOrder(Window* win, Fl_Widget* widget, Fl_Group* into);
    void SyncMenu();

    std::map<Window*, Fl_Widget*> maWidgets;
    std::map<Fl_Widget*, std::vector<String>> maEntries;  // what lists show
    std::set<Window*> maDirty;
    std::vector<int> maFds;
    bool mbWake = false;
    // The events being dispatched when our innermost wait that runs began (-1:
    // none runs), whether that is a nested wait's, and whether the pass that
    // FLTK's own loop gets runs.
    int mnOwnWait = -1;
    bool mbOwnWaitNested = false;
    bool mbInPass = false;
    plat::TickAlarm maAlarm;  // the end of the quick wait's sleep
    WatchPoll maPoll;
    unsigned long mnFlushed = 0;  // the display's next request when the quick wait last flushed
    MenuBarWidget* mpMenuWidget = nullptr;
    bool mbMenuDirty = true;
    std::map<MessBox*, std::unique_ptr<Fl_Double_Window>> maBoxes;
    std::unique_ptr<Fl_Double_Window> mpHelp;
    std::unique_ptr<Fl_Multiline_Output> mpHelpText;
};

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

// An entry field's text changed: the model takes it, with the cursor. What the
// 8-bit texts cannot hold never gets in: the field shows the model's text again.
void InputChanged(Fl_Widget* wd, void*) {
    auto* ref = dynamic_cast<ModelRef*>(wd);
    if (!ref || !ref->model)
        return;
    auto* in = static_cast<Fl_Input*>(wd);
    auto* edit = static_cast<Edit*>(ref->model);
    std::string text;
    if (cp1252::FromUtf8(in->value(), text))
        edit->UserSetText(text, static_cast<uint32_t>(cp1252::CharsBefore(in->value(), static_cast<size_t>(in->position()))));
    gpFltk->WindowChanged(*edit);
}

// Shows an entry field's model: text, limits, font and selection.
void SyncInput(Fl_Input* in, const Edit& e) {
    const std::string shown = ToUtf8(e.GetText());
    if (shown != in->value())
        in->value(shown.c_str());
    in->maximum_size(e.GetMaxTextLen() ? e.GetMaxTextLen() : 32767);
    in->readonly(e.IsReadOnly());
    in->textfont(FlFont(e.GetFont()));
    in->textsize(FlSize(e.GetFont()));
    const Selection sel = e.GetSelection();
    const int pos = static_cast<int>(cp1252::ByteOffsetOf(shown, sel.Max()));
    const int mark = static_cast<int>(cp1252::ByteOffsetOf(shown, sel.Min()));
    if (in->position() != pos || in->mark() != mark)
        in->position(pos, mark);
}

ComboList::ComboList(ComboBoxWidget* owner_) : Fl_Double_Window(10, 10), owner(owner_) {
    set_override();
    lines = new Lines(0, 0, 10, 10);
    lines->box(FL_BORDER_BOX);
    lines->when(FL_WHEN_NEVER);  // picks are told to the model from handle
    end();
    resizable(lines);
}

void ComboList::Open() {
    ComboBox* box = owner->Box();
    Fl_Window* top = owner->window();
    if (!box || !top || !top->shown() || shown() || !box->IsInputEnabled() || box->GetEntryCount() == 0 || Fl::grab())
        return;
    // Below the field, or above it where the screen ends below; placed before it
    // is filled, so that the line of the field's text is scrolled into the
    // list's real height.
    const int x = top->x() + owner->x(), below = top->y() + owner->y() + owner->h();
    const int h = std::max(owner->listHeight, 2 * owner->h());
    int sx, sy, sw, sh;
    Fl::screen_work_area(sx, sy, sw, sh, x, below);
    const int y = below + h <= sy + sh ? below : std::max(sy, top->y() + owner->y() - h);
    resize(x, y, owner->w(), h);
    lines->clear();
    lines->textfont(owner->field->textfont());
    lines->textsize(owner->field->textsize());
    for (uint16_t i = 0; i < box->GetEntryCount(); ++i)
        lines->add(("@." + ToUtf8(box->GetEntry(i))).c_str());  // no format characters
    const uint16_t pos = box->GetEntryPos(box->GetText());
    lines->value(pos == LISTBOX_ENTRY_NOTFOUND ? 0 : pos + 1);
    show();
    Fl::grab(this);
    gpOpenList = this;
}

void ComboList::Close() {
    if (gpOpenList == this)
        gpOpenList = nullptr;
    if (Fl::grab() == this)
        Fl::grab(nullptr);
    if (!shown())
        return;
    hide();
    if (owner->visible_r())
        owner->field->take_focus();
}

int ComboList::handle(int event) {
    ComboBox* box = owner->Box();
    switch (event) {
        case FL_PUSH: {
            if (Fl::event_x() < 0 || Fl::event_y() < 0 || Fl::event_x() >= w() || Fl::event_y() >= h()) {
                Close();
                return 1;
            }
            const int used = Fl_Double_Window::handle(event);
            if (box && lines->value() > 0 && Fl::event_button() == FL_LEFT_MOUSE && lines->OverLine()) {
                const auto pos = static_cast<uint16_t>(lines->value() - 1);
                if (Fl::event_clicks()) {
                    // The double click runs the line: the list is closed first, so
                    // that a message box it shows gets the clicks and keys.
                    Close();
                    box->UserDoubleClick(pos);
                } else {
                    box->UserSelect(pos);
                }
            }
            return used;
        }
        case FL_KEYBOARD: {
            const int key = Fl::event_key();
            if (IsUpDown(0)) {
                const int to = lines->value() + (key == FL_Down ? 1 : -1);
                if (box && to >= 1 && to <= lines->size()) {
                    lines->value(to);
                    lines->make_visible(to);
                    box->UserSelect(static_cast<uint16_t>(to - 1));
                }
                return 1;
            }
            Close();
            if (key == FL_Escape || key == FL_Enter || key == FL_KP_Enter || IsUpDown(FL_ALT))
                return 1;
            // Typing goes on in the field, by the way every key goes.
            return owner->window() ? Fl::handle(FL_KEYBOARD, owner->window()) : 1;
        }
        case FL_SHORTCUT:
            return 1;
        default:
            return Fl_Double_Window::handle(event);
    }
}

ComboBoxWidget::ComboBoxWidget(int x, int y, int w, int h) : Fl_Group(x, y, w, h) {
    field = new Field(x, y, 1, h);
    arrow = new Arrow(x, y, h, h);
    end();
    resize(x, y, w, h);
    arrow->callback([](Fl_Widget* wd, void*) { static_cast<ComboBoxWidget*>(wd->parent())->list->Open(); });
    // The list is a window of its own, in no group.
    Fl_Group* current = Fl_Group::current();
    Fl_Group::current(nullptr);
    list = new ComboList(this);
    Fl_Group::current(current);
}

void CloseOpenList() {
    if (gpOpenList)
        gpOpenList->Close();
    FltkBackend::ClosePopup();
}

bool IsTop(const Window* w) {
    switch (w->GetType()) {
        case WindowType::WorkWindow: case WindowType::Dialog: case WindowType::ModalDialog: return true;
        default: return false;
    }
}

void TopWindow::resize(int x, int y, int w, int h) {
    Fl_Double_Window::resize(x, y, w, h);
    if (!model || syncing || !gpFltk)
        return;
    // The operator resized the window: the model takes the size, lays itself out,
    // and the widgets follow the model.
    model->SetSizePixel(Size(w, h - menuHeight));
    gpFltk->MarkTree(model);
    gpFltk->Sync();
}

Point FltkBackend::Absolute(Window* win) {
    int32_t x = 0, y = 0;
    for (Window* w = win; w && !IsTop(w); w = w->GetParent()) {
        x += w->GetPosPixel().X();
        y += w->GetPosPixel().Y();
    }
    return Point(x, y);
}

void FltkBackend::Sync() {
    if (mbMenuDirty)
        SyncMenu();
    // Top windows first, so that controls find the window they go into.
    while (!maDirty.empty()) {
        std::vector<Window*> batch(maDirty.begin(), maDirty.end());
        maDirty.clear();
        for (Window* w : batch)
            if (IsTop(w))
                SyncTop(w);
        for (Window* w : batch)
            if (!IsTop(w) && w->GetType() != WindowType::MessBox)
                SyncControl(w);
    }
    // A drop-down list taken out of the operator's reach takes its open popup along.
    if (gpPopupOwner && !(gpPopupOwner->visible_r() && gpPopupOwner->active_r()))
        ClosePopup();
}

void FltkBackend::SyncTop(Window* win) {
    TopWindow* fw = TopOf(win);
    if (!fw) {
        if (!win->IsVisible())
            return;
        fw = new TopWindow(std::max(win->GetSizePixel().Width(), 1), std::max(win->GetSizePixel().Height(), 1));
        fw->end();
        fw->model = win;
        fw->callback([](Fl_Widget* w, void*) {
            auto* top = static_cast<TopWindow*>(w);
            if (!top->model)
                return;
            // Escape reached the program's key handling already; FLTK would
            // close the window with it.
            if (Fl::event() == FL_SHORTCUT && Fl::event_key() == FL_Escape)
                return;
            if (auto* dlg = dynamic_cast<ModalDialog*>(top->model))
                dlg->EndDialog(RET_CANCEL);
            else if (auto* work = dynamic_cast<WorkWindow*>(top->model))
                work->Close();
        });
        maWidgets[win] = fw;
        if (win->GetType() == WindowType::WorkWindow && !(win->GetStyle() & WB_SIZEABLE))
            fw->resizable(nullptr);
        else if (win->GetType() == WindowType::WorkWindow)
            fw->resizable(fw);
        MarkTree(win);
        maDirty.erase(win);
        mbMenuDirty = true;
    }
    fw->syncing = true;
    const bool hasMenu = mpMenuWidget && mpMenuWidget->parent() == fw;
    fw->menuHeight = hasMenu ? kMenuHeight : 0;
    fw->copy_label(ToUtf8(win->GetText()).c_str());
    fw->color(FlColor(win->GetBackgroundColor()));
    const Size s = win->GetSizePixel();
    if (fw->w() != s.Width() || fw->h() != s.Height() + fw->menuHeight) {
        fw->size(std::max(s.Width(), 1), std::max(s.Height() + fw->menuHeight, 1));
        MarkTree(win);  // FLTK moved the widgets by its own rules; the model's places hold
        maDirty.erase(win);
    }
    if (hasMenu)
        mpMenuWidget->resize(0, 0, fw->w(), kMenuHeight);
    if (auto* work = dynamic_cast<WorkWindow*>(win)) {
        const Size min = work->GetMinOutputSizePixel();
        if (min.Width() > 0 || min.Height() > 0)
            fw->size_range(std::max(min.Width(), 1), std::max(min.Height() + fw->menuHeight, 1));
        if (const Icon* icon = work->GetIcon())
            fw->icon(ImageOf(icon->GetResource()));
    }
    fw->syncing = false;
    if (win->IsVisible() && !fw->shown()) {
        if (win->GetType() == WindowType::ModalDialog)
            fw->set_modal();
        Show(fw);
    } else if (!win->IsVisible() && fw->shown()) {
        fw->hide();
    }
}

Fl_Widget* FltkBackend::Create(Window* win, Fl_Group* into, int x, int y, int w, int h) {
    Fl_Widget* widget = nullptr;
    auto make = [&](auto* wd) {
        wd->model = win;
        widget = wd;
    };
    into->begin();
    switch (win->GetType()) {
        case WindowType::FixedText: case WindowType::StatusBar: case WindowType::GroupBox: case WindowType::FixedIcon:
        case WindowType::Window:
            make(new Peered<Fl_Box>(x, y, w, h));
            break;
        case WindowType::Edit: case WindowType::NumericField: {
            auto* e = static_cast<Edit*>(win);
            Fl_Input* in;
            if (e->IsPassword())
                in = new PeeredInput<Fl_Secret_Input>(x, y, w, h);
            else if (win->GetType() == WindowType::NumericField)
                in = new PeeredInput<Fl_Int_Input>(x, y, w, h);
            else
                in = new PeeredInput<Fl_Input>(x, y, w, h);
            dynamic_cast<ModelRef*>(in)->model = win;
            widget = in;
            in->when(FL_WHEN_CHANGED);
            in->callback(InputChanged);
            break;
        }
        case WindowType::MultiLineEdit:
            make(new Peered<Fl_Multiline_Output>(x, y, w, h));
            break;
        case WindowType::ListBox: {
            auto* list = static_cast<ListBox*>(win);
            if (list->IsDropDown()) {
                auto* c = new DropDownList(x, y, w, h);
                make(c);
                c->callback([](Fl_Widget* wd, void*) {
                    auto* ref = dynamic_cast<ModelRef*>(wd);
                    if (ref && ref->model)
                        static_cast<ListBox*>(ref->model)->UserSelect(static_cast<uint16_t>(static_cast<Fl_Choice*>(wd)->value()));
                });
            } else {
                auto* b = new Peered<Fl_Hold_Browser>(x, y, w, h);
                make(b);
                b->callback([](Fl_Widget* wd, void*) {
                    auto* ref = dynamic_cast<ModelRef*>(wd);
                    auto* b = static_cast<Fl_Hold_Browser*>(wd);
                    if (!ref || !ref->model || b->value() <= 0)
                        return;
                    auto* list = static_cast<ListBox*>(ref->model);
                    const auto pos = static_cast<uint16_t>(b->value() - 1);
                    if (Fl::event_clicks())
                        list->UserDoubleClick(pos);
                    else
                        list->UserSelect(pos);
                });
            }
            break;
        }
        case WindowType::ComboBox: {
            auto* c = new ComboBoxWidget(x, y, w, h);
            make(c);
            c->field->model = win;
            c->field->when(FL_WHEN_CHANGED);
            c->field->callback(InputChanged);
            break;
        }
        case WindowType::CheckBox:
            make(new Peered<Fl_Check_Button>(x, y, w, h));
            break;
        case WindowType::RadioButton:
            make(new Peered<Fl_Round_Button>(x, y, w, h));
            break;
        case WindowType::BrowseBox: {
            auto* t = new Table(x, y, w, h);
            t->model = win;
            widget = t;
            t->end();
            t->type(Fl_Table_Row::SELECT_SINGLE);
            t->col_header(0);
            t->row_header(0);
            t->when(FL_WHEN_RELEASE);
            t->callback([](Fl_Widget* wd, void*) {
                auto* t = static_cast<Table*>(wd);
                // Only the press counts: the release of a double click would
                // select a row in the group the double click opened.
                if (!t->model || t->callback_context() != Fl_Table::CONTEXT_CELL || Fl::event() != FL_PUSH ||
                    Fl::event_button() != FL_LEFT_MOUSE)
                    return;
                if (Fl::event_clicks() && t->clickedRow >= 0) {
                    t->Box()->UserDoubleClickRow(t->clickedRow);
                } else {
                    t->clickedRow = t->callback_row();
                    t->Box()->UserClickRow(t->clickedRow);
                }
            });
            break;
        }
        default: {  // push buttons of every kind
            auto* pb = dynamic_cast<PushButton*>(win);
            Fl_Button* b = (pb && pb->IsDefault() && win->GetType() != WindowType::ImageButton)
                               ? static_cast<Fl_Button*>(new Peered<Fl_Return_Button>(x, y, w, h))
                               : static_cast<Fl_Button*>(new Peered<Fl_Button>(x, y, w, h));
            dynamic_cast<ModelRef*>(b)->model = win;
            widget = b;
            break;
        }
    }
    into->end();
    PlaceInOrder(win, widget, into);
    if (auto* button = dynamic_cast<Button*>(win); button && win->GetType() != WindowType::BrowseBox) {
        widget->callback([](Fl_Widget* wd, void*) {
            auto* ref = dynamic_cast<ModelRef*>(wd);
            if (ref && ref->model) {
                static_cast<Button*>(ref->model)->UserClick();
                if (ref->model)
                    gpFltk->WindowChanged(*ref->model);
            }
        });
    }
    return widget;
}

namespace {
// The controls below `win` in the order they were made, not entering other top windows.
void Controls(Window* win, std::vector<Window*>& out) {
    for (uint16_t i = 0; i < win->GetChildCount(); ++i)
        if (Window* child = win->GetChild(i); !IsTop(child)) {
            out.push_back(child);
            Controls(child, out);
        }
}
}  // namespace

// FLTK moves the focus (Tab) in the order of a group's children: a new widget
// takes the place its control has among the controls of its top window.
void FltkBackend::PlaceInOrder(Window* win, Fl_Widget* widget, Fl_Group* into) {
    Window* top = win;
    while (top && !IsTop(top))
        top = top->GetParent();
    if (!top)
        return;
    std::vector<Window*> order;
    Controls(top, order);
    auto it = std::find(order.begin(), order.end(), win);
    if (it == order.end())
        return;
    for (++it; it != order.end(); ++it)
        if (Fl_Widget* next = WidgetOf(*it); next && next->parent() == into) {
            into->insert(*widget, next);
            return;
        }
}

void FltkBackend::SyncControl(Window* win) {
    // Controls live in the FLTK window of their top window, once it exists.
    Window* top = win;
    while (top && !IsTop(top))
        top = top->GetParent();
    TopWindow* fw = top ? TopOf(top) : nullptr;
    if (!fw)
        return;
    const Point abs = Absolute(win);
    const int x = abs.X(), y = abs.Y() + fw->menuHeight;
    const int w = std::max(win->GetSizePixel().Width(), 1);
    int h = std::max(win->GetSizePixel().Height(), 1);
    // A drop-down list's height is that of its open list; closed it shows one line.
    const bool dropDown = (win->GetType() == WindowType::ListBox || win->GetType() == WindowType::ComboBox) &&
                          (win->GetStyle() & WB_DROPDOWN);
    if (dropDown)
        h = std::min(h, GetTextHeight(win->GetFont()) + 8);
    Fl_Widget* widget;
    if (auto it = maWidgets.find(win); it != maWidgets.end())
        widget = it->second;
    else
        widget = maWidgets[win] = Create(win, fw, x, y, w, h);
    if (widget->x() != x || widget->y() != y || widget->w() != w || widget->h() != h)
        widget->resize(x, y, w, h);

    const Font& font = win->GetFont();
    widget->labelfont(FlFont(font));
    widget->labelsize(FlSize(font));
    const std::string label = Mnemonic(win->GetText());
    switch (win->GetType()) {
        case WindowType::FixedText:
            widget->copy_label(LabelText(win->GetText(), !(win->GetStyle() & WB_NOLABEL)).c_str());
            widget->align(FL_ALIGN_INSIDE | FL_ALIGN_CLIP | (static_cast<FixedText*>(win)->IsCentered() ? FL_ALIGN_CENTER : FL_ALIGN_LEFT));
            if (!win->GetBackgroundBrush().IsTransparent()) {
                widget->box(FL_FLAT_BOX);
                widget->color(FlColor(win->GetBackgroundColor()));
            }
            break;
        case WindowType::StatusBar:
            widget->box(FL_THIN_DOWN_BOX);
            widget->copy_label(LabelText(win->GetText(), false).c_str());
            widget->align(FL_ALIGN_INSIDE | FL_ALIGN_LEFT | FL_ALIGN_CLIP);
            break;
        case WindowType::GroupBox:
            widget->box(FL_ENGRAVED_FRAME);
            widget->copy_label(label.c_str());
            widget->align(FL_ALIGN_TOP_LEFT | FL_ALIGN_INSIDE);
            break;
        case WindowType::FixedIcon:
            widget->image(ImageOf(static_cast<FixedIcon*>(win)->GetIcon().GetResource()));
            widget->align(FL_ALIGN_INSIDE | FL_ALIGN_CENTER);
            break;
        case WindowType::Edit: case WindowType::NumericField:
            SyncInput(static_cast<Fl_Input*>(widget), *static_cast<Edit*>(win));
            break;
        case WindowType::MultiLineEdit: {
            auto* out = static_cast<Fl_Multiline_Output*>(widget);
            const std::string shown = ToUtf8(win->GetText());
            if (shown != out->value())
                out->value(shown.c_str());
            out->textfont(FlFont(font));
            out->textsize(FlSize(font));
            break;
        }
        case WindowType::ListBox: {
            auto* list = static_cast<ListBox*>(win);
            std::vector<String> entries;
            for (uint16_t i = 0; i < list->GetEntryCount(); ++i)
                entries.push_back(list->GetEntry(i));
            // Entries are put in again only when they changed, so that a list
            // keeps its scroll position while the operator picks entries.
            const bool rebuild = maEntries[widget] != entries;
            if (rebuild)
                maEntries[widget] = entries;
            const uint16_t sel = list->GetSelectEntryPos();
            if (list->IsDropDown()) {
                auto* c = static_cast<Fl_Choice*>(widget);
                if (rebuild) {
                    if (c == gpPopupOwner)
                        ClosePopup();  // it shows the entries being replaced
                    c->clear();
                    for (const String& e : entries)
                        c->add(MenuText(e, false).c_str(), 0, nullptr);
                }
                c->value(sel == LISTBOX_ENTRY_NOTFOUND ? -1 : sel);
                c->textsize(FlSize(font));
            } else {
                auto* b = static_cast<Fl_Hold_Browser*>(widget);
                if (rebuild) {
                    b->clear();
                    for (const String& e : entries)
                        b->add(("@." + ToUtf8(e)).c_str());  // no format characters
                }
                b->value(sel == LISTBOX_ENTRY_NOTFOUND ? 0 : sel + 1);
                b->textsize(FlSize(font));
            }
            break;
        }
        case WindowType::ComboBox: {
            // The list opens as high as the model's box, less the field.
            auto* c = static_cast<ComboBoxWidget*>(widget);
            c->listHeight = std::max(win->GetSizePixel().Height() - h, 0);
            SyncInput(c->field, *static_cast<Edit*>(win));
            break;
        }
        case WindowType::CheckBox:
            widget->copy_label(label.c_str());
            static_cast<Fl_Button*>(widget)->value(static_cast<CheckBox*>(win)->IsChecked());
            break;
        case WindowType::RadioButton:
            widget->copy_label(label.c_str());
            static_cast<Fl_Button*>(widget)->value(static_cast<RadioButton*>(win)->IsChecked());
            break;
        case WindowType::BrowseBox: {
            auto* t = static_cast<Table*>(widget);
            auto* box = static_cast<BrowseBox*>(win);
            t->cols(box->GetColumnCount());
            for (uint16_t i = 0; i < box->GetColumnCount(); ++i)
                t->col_width(i, box->GetColumnWidth(box->GetColumnId(i)));
            // FLTK sums the heights of all rows again for each row whose height
            // changes, and gives new rows the height of the last one (a default
            // of its own when there is none): the heights are set before the
            // table grows, and an empty table first gets the one row to take
            // the height from, so that a table of many rows is summed once.
            if (t->rows() == 0 && box->GetRowCount() > 0)
                t->rows(1);
            t->row_height_all(box->GetDataRowHeight());
            if (t->rows() != box->GetRowCount())
                t->rows(box->GetRowCount());
            for (int r = 0; r < t->rows(); ++r)
                if (t->row_selected(r) != box->IsRowSelected(r))
                    t->select_row(r, box->IsRowSelected(r) ? 1 : 0);
            t->Follow();
            std::vector<int32_t> rows;
            bool all;
            box->TakeRepaint(rows, all);
            t->redraw();
            break;
        }
        case WindowType::ImageButton:
            widget->image(ImageOf(static_cast<ImageButton*>(win)->GetBitmap().GetResource()));
            break;
        default:
            widget->copy_label(label.c_str());
            break;
    }
    if (win->IsEnabled())
        widget->activate();
    else
        widget->deactivate();
    if (win->IsVisible())
        widget->show();
    else
        widget->hide();
    if (win->HasFocus() && !(Fl::focus() && Fl::focus()->inside(widget)) && widget->visible_r())
        widget->take_focus();
    widget->redraw();
}

void Table::draw_cell(TableContext context, int r, int c, int x, int y, int w, int h) {
    if (context != CONTEXT_CELL || !model)
        return;
    BrowseBox* box = Box();
    fl_push_clip(x, y, w, h);
    fl_color(box->IsRowSelected(r) ? fl_lighter(FL_SELECTION_COLOR) : FL_WHITE);
    fl_rectf(x, y, w, h);
    if (r < box->GetRowCount() && box->SeekRow(r)) {
        FltkDevice dev;
        dev.SetFont(box->GetFont());
        box->PaintField(dev, Rectangle(Point(x, y), Size(w, h)), box->GetColumnId(static_cast<uint16_t>(c)));
    }
    fl_color(FL_LIGHT2);
    fl_line(x, y + h - 1, x + w - 1, y + h - 1);
    fl_line(x + w - 1, y, x + w - 1, y + h - 1);
    fl_pop_clip();
    if (box->GetRowCount() != rows() && gpFltk)
        gpFltk->WindowChanged(*box);  // the count shrank while seeking
}

void Table::Follow() {
    BrowseBox* box = Box();
    const int32_t top = box->GetTopRow(), cur = box->GetCurRow();
    if (top != mnShownTop && top < rows())
        ScrollTo(row_scroll_position(top));
    if (cur != mnShownCur && cur >= 0 && cur < rows()) {
        const long y = row_scroll_position(cur), shown = static_cast<long>(vscrollbar->value());
        if (y < shown)
            ScrollTo(y);
        else if (y + row_height(cur) > shown + tih)
            ScrollTo(y + row_height(cur) - tih);
    }
    mnShownCur = cur;
    TellTopRow();
}

void Table::ScrollTo(long pos) {
    pos = std::clamp(pos, 0L, std::max(static_cast<long>(vscrollbar->maximum()), 0L));
    if (static_cast<long>(vscrollbar->value()) == pos)
        return;
    vscrollbar->Fl_Slider::value(static_cast<double>(pos));
    table_scrolled();
    redraw();
}

// The model's top row is the first row shown whole: its cursor rows and pages
// count from there.
void Table::TellTopRow() {
    int32_t first, last;
    RowsShown(first, last);
    mnShownTop = std::max(first, 0);
    if (model && Box()->GetTopRow() != mnShownTop)
        Box()->SetTopRow(mnShownTop);
}

void Table::RowsShown(int32_t& first, int32_t& last) {
    first = last = -1;
    const long shown = static_cast<long>(vscrollbar->value());
    for (int r = std::max(toprow, 0); r < rows(); ++r) {
        const long y = row_scroll_position(r);
        if (y + row_height(r) > shown + tih)
            break;
        if (y >= shown) {
            if (first < 0)
                first = r;
            last = r;
        }
    }
}

int Table::handle(int event) {
    if (event == FL_FOCUS && model)
        GetpApp()->SetFocusWindow(model);
    // FLTK's table takes the focus when the pointer enters it, which would take
    // the operator's typing away from the field it goes to.
    if (event == FL_ENTER)
        return 1;
    if (event == FL_PUSH && Fl::event_inside(this))
        take_focus();
    if (event == FL_KEYBOARD && model) {
        // The model's KeyInput moves the cursor, not FLTK's; Tab still moves the
        // focus, and what the model leaves goes on to the shortcuts.
        if (Fl::event_key() == FL_Tab)
            return Fl_Table_Row::handle(event);
        return KeyToModel(model) ? 1 : 0;
    }
    return Fl_Table_Row::handle(event);
}

// FLTK's popups say nothing while the pointer moves over their items; while one is
// open, the pointer's moves over it are watched to tell the model which item is
// highlighted (its help text goes to the status bar).
struct MenuTrack {
    MenuBar* bar;
    PopupMenu* popup;
    Fl_Window* barWindow;
    int last;
};
MenuTrack* gpTrack = nullptr;

int TrackDispatch(int event, Fl_Window* w) {
    MenuTrack* t = gpTrack;
    if (t && w && w != t->barWindow && (event == FL_MOVE || event == FL_DRAG) &&
        w->y() >= t->barWindow->y() + kMenuHeight / 2 && Fl::event_x() >= 0 && Fl::event_x() < w->w()) {
        std::vector<uint16_t> ids;
        for (uint16_t j = 0; j < t->popup->GetItemCount(); ++j)
            if (!t->popup->IsSeparator(j))
                ids.push_back(t->popup->GetItemId(j));
        const int frame = Fl::box_dy(FL_UP_BOX);
        const int inner = w->h() - 2 * frame;
        if (!ids.empty() && inner > 0) {
            const int index = std::clamp((Fl::event_y() - frame) * static_cast<int>(ids.size()) / inner, 0,
                                         static_cast<int>(ids.size()) - 1);
            if (index != t->last) {
                t->last = index;
                t->bar->UserHighlight(ids[static_cast<size_t>(index)]);
                if (gpFltk)
                    gpFltk->Sync();
            }
        }
    }
    return Fl::handle_(event, w);
}

void FltkBackend::ClosePopup() {
    Fl_Window* grab = Fl::grab();
    if (!grab || !grab->menu_window())
        return;
    const int key = Fl::e_keysym;
    Fl::e_keysym = FL_Escape;
    grab->handle(FL_KEYBOARD);
    Fl::e_keysym = key;
    for (bool again = true; again;) {
        again = false;
        for (Fl_Window* w = Fl::first_window(); w && !again; w = Fl::next_window(w))
            if (w->menu_window() && w->shown()) {
                w->hide();
                again = true;
            }
    }
    Fl::grab(nullptr);
    // The menu bar's watch over the pointer ends with it.
    if (gpTrack) {
        gpTrack = nullptr;
        Fl::event_dispatch(&FltkBackend::Dispatch);
    }
}

// The top item whose mnemonic is the letter of an Alt key press, or 0.
uint16_t ItemOfShortcut(MenuBar* bar) {
    if (!(Fl::event_state() & FL_ALT))
        return 0;
    const int key = Fl::event_key();
    for (uint16_t i = 0; i < bar->GetItemCount(); ++i) {
        const uint16_t id = bar->GetItemId(i);
        const String text = bar->GetItemText(id);
        const size_t tilde = text.find('~');
        if (tilde != std::string::npos && tilde + 1 < text.size() &&
            std::tolower(static_cast<unsigned char>(text[tilde + 1])) == key)
            return id;
    }
    return 0;
}

// Each popup of the bar tells the model it opens (so that it can enable its items)
// before FLTK shows it, and that it closed afterwards.
int MenuBarWidget::handle(int event) {
    if (!model || (event != FL_PUSH && event != FL_SHORTCUT))
        return Fl_Menu_Bar::handle(event);
    PopupMenu* popup = nullptr;
    if (event == FL_PUSH) {
        int x = this->x() + 6;
        for (uint16_t i = 0; i < model->GetItemCount(); ++i) {
            const uint16_t id = model->GetItemId(i);
            fl_font(textfont(), textsize());
            const int w = static_cast<int>(fl_width(Mnemonic(model->GetItemText(id)).c_str())) + 16;
            if (Fl::event_x() >= x && Fl::event_x() < x + w) {
                popup = model->GetPopupMenu(id);
                break;
            }
            x += w;
        }
    } else if (const uint16_t id = ItemOfShortcut(model)) {
        popup = model->GetPopupMenu(id);
        // A command on the bar itself (Setup): FLTK opens only popups by Alt.
        if (!popup) {
            if (gpFltk)
                gpFltk->Sync();
            model->UserSelect(id);
            return 1;
        }
    }
    MenuBar* bar = model;
    MenuTrack track{bar, popup, window(), -1};
    picking = true;
    picked = 0;
    const Fl_Event_Dispatch previous = Fl::event_dispatch();
    if (popup) {
        bar->UserActivate(popup);
        if (gpFltk)
            gpFltk->Sync();
        gpTrack = &track;
        Fl::event_dispatch(&TrackDispatch);
    }
    const int handled = Fl_Menu_Bar::handle(event);
    picking = false;
    if (popup) {
        Fl::event_dispatch(previous);
        gpTrack = nullptr;
        if (model)
            bar->UserDeactivate(popup);
    }
    if (const uint16_t id = picked; id && model == bar) {
        picked = 0;
        if (gpFltk)
            gpFltk->Sync();
        bar->UserSelect(id);
    }
    return handled;
}

void FltkBackend::SyncMenu() {
    mbMenuDirty = false;
    // The items are made anew: a popup open on the old ones closes first.
    if (mpMenuWidget && mpMenuWidget->picking)
        ClosePopup();
    MenuBar* bar = GetpApp()->GetAppMenu();
    WorkWindow* appWin = GetpApp()->GetAppWindow();
    TopWindow* fw = appWin ? TopOf(appWin) : nullptr;
    if (!bar || !fw) {
        if (mpMenuWidget)
            mpMenuWidget->hide();
        return;
    }
    if (!mpMenuWidget || mpMenuWidget->parent() != fw) {
        fw->begin();
        mpMenuWidget = new MenuBarWidget(0, 0, fw->w(), kMenuHeight);
        fw->end();
        MarkTree(appWin);
    }
    mpMenuWidget->model = bar;
    mpMenuWidget->show();
    mpMenuWidget->clear();
    auto pick = [](Fl_Widget* w, void* data) {
        auto* mb = static_cast<MenuBarWidget*>(w);
        const auto id = static_cast<uint16_t>(reinterpret_cast<intptr_t>(data));
        if (mb->picking)
            mb->picked = id;
        else if (mb->model)
            mb->model->UserSelect(id);
    };
    auto shortcut = [](const KeyCode& k) -> int {
        int s = 0;
        if (k.GetCode() >= KEY_F1 && k.GetCode() <= KEY_F12)
            s = FL_F + 1 + (k.GetCode() - KEY_F1);
        else if (k.GetCode() >= 'A' && k.GetCode() <= 'Z')
            s = k.GetCode() - 'A' + 'a';
        if (k.IsMod1()) s |= FL_CTRL;
        if (k.IsMod2()) s |= FL_ALT;
        if (k.IsShift()) s |= FL_SHIFT;
        return s;
    };
    for (uint16_t i = 0; i < bar->GetItemCount(); ++i) {
        const uint16_t id = bar->GetItemId(i);
        const std::string top = MenuText(bar->GetItemText(id), true);
        PopupMenu* popup = bar->GetPopupMenu(id);
        if (!popup) {
            mpMenuWidget->add(top.c_str(), 0, pick, reinterpret_cast<void*>(static_cast<intptr_t>(id)),
                              bar->IsItemEnabled(id) ? 0 : FL_MENU_INACTIVE);
            continue;
        }
        int last = -1;  // the popup's item added last
        for (uint16_t j = 0; j < popup->GetItemCount(); ++j) {
            const uint16_t sub = popup->GetItemId(j);
            if (popup->IsSeparator(j)) {
                // FLTK draws a divider under the previous item.
                if (last >= 0)
                    const_cast<Fl_Menu_Item*>(mpMenuWidget->menu())[last].flags |= FL_MENU_DIVIDER;
                continue;
            }
            // FLTK 1.3 sets a shortcut without modifiers (F5) straight after the
            // widest label; blanks after the label keep the two apart.
            const int key = shortcut(popup->GetAccelKey(sub));
            const std::string path = top + "/" + MenuText(popup->GetItemText(sub), true) + (key ? "    " : "");
            last = mpMenuWidget->add(path.c_str(), key, pick,
                                     reinterpret_cast<void*>(static_cast<intptr_t>(sub)),
                                     popup->IsItemEnabled(sub) ? 0 : FL_MENU_INACTIVE);
        }
    }
    mpMenuWidget->redraw();
}

// Message boxes: a window with the sign, the text and an OK button below the
// text. The text wraps at the box's width; the box is as tall as the wrapped
// text, and wider where a word is wider than that (up to the screen's width).
void FltkBackend::MessBoxStarted(MessBox& box) {
    CloseOpenList();
    Sync();
    constexpr int kWidth = 380, kTextLeft = 60, kMargin = 10, kSign = 40;
    // FLTK draws a left-aligned label 3 pixels in from each side of its box.
    constexpr int kLabelInset = 3;
    auto win = std::make_unique<Fl_Double_Window>(kWidth, 130);
    win->copy_label(ToUtf8(box.GetTitle()).c_str());
    auto* sign = new Fl_Box(10, 15, kSign, kSign, box.GetKind() == res::MessKind::Error ? "X" : "!");
    sign->box(FL_OVAL_BOX);
    sign->color(box.GetKind() == res::MessKind::Error ? FL_RED : FL_YELLOW);
    sign->labelfont(FL_HELVETICA_BOLD);
    sign->labelsize(22);
    auto* text = new Fl_Box(kTextLeft, kMargin, kWidth - kTextLeft - kMargin, kSign);
    text->copy_label(LabelText(box.GetMessText(), false).c_str());
    text->align(FL_ALIGN_INSIDE | FL_ALIGN_LEFT | FL_ALIGN_WRAP | FL_ALIGN_TOP);
    int wrap = text->w() - 2 * kLabelInset, labelW = wrap, labelH = 0;
    text->measure_label(labelW, labelH);
    if (labelW > wrap) {
        int sx, sy, sw, sh;
        Fl::screen_work_area(sx, sy, sw, sh);
        wrap = std::max(wrap, std::min(labelW, sw - kTextLeft - 2 * kMargin - 2 * kLabelInset));
        labelW = wrap;
        labelH = 0;
        text->measure_label(labelW, labelH);
    }
    const int w = kTextLeft + wrap + 2 * kLabelInset + kMargin;
    const int textH = std::max(labelH, kSign);
    const int buttonY = kMargin + textH + 12, h = buttonY + 26 + 12;
    win->size(w, h);
    text->resize(kTextLeft, kMargin, w - kTextLeft - kMargin, textH);
    auto* ok = new Fl_Return_Button(w / 2 - 40, buttonY, 80, 26, "OK");
    ok->callback([](Fl_Widget*, void* data) { static_cast<MessBox*>(data)->EndMessBox(RET_OK); }, &box);
    win->callback([](Fl_Widget*, void* data) { static_cast<MessBox*>(data)->EndMessBox(RET_OK); }, &box);
    win->end();
    win->set_modal();
    Center(win.get(), box.GetParent() ? box.GetParent() : GetpApp()->GetAppWindow());
    Show(win.get());
    maBoxes[&box] = std::move(win);
}

void FltkBackend::MessBoxEnded(MessBox& box) {
    auto it = maBoxes.find(&box);
    if (it == maBoxes.end())
        return;
    it->second->hide();
    Fl::delete_widget(it->second.release());
    maBoxes.erase(it);
}

void FltkBackend::ShowHelp(const String& title, const String& text) {
    if (!mpHelp) {
        // The text fills the window: a margin of the window's face below the
        // text's frame looks like a cut-off scroll bar.
        mpHelp = std::make_unique<Fl_Double_Window>(420, 300);
        mpHelpText = std::make_unique<Fl_Multiline_Output>(0, 0, 420, 300);
        mpHelp->add(mpHelpText.get());
        mpHelp->resizable(mpHelpText.get());
        mpHelp->end();
    }
    mpHelp->copy_label(ToUtf8(title).c_str());
    mpHelpText->wrap(1);
    mpHelpText->value(ToUtf8(text).c_str());
    // Over the program's window; one that is open already stays where it is.
    if (!mpHelp->shown())
        Center(mpHelp.get(), GetpApp()->GetAppWindow());
    Show(mpHelp.get());
}

}  // namespace

std::unique_ptr<Backend> CreateFltkBackend() { return std::make_unique<FltkBackend>(); }

bool UseFltkBackend() {
    const char* headless = std::getenv("PELURA_HEADLESS");
    const char* display = std::getenv("DISPLAY");
    if ((headless && *headless) || !display || !*display)
        return false;
    SetBackend(CreateFltkBackend());
    return true;
}

namespace {
bool WriteImage(Fl_Window* fw, const char* path) {
    // A window just shown is mapped first; what it shows then is written as it
    // stands, as the operator sees it: nothing is synced or drawn for the picture.
    for (int i = 0; i < 50 && !fw->visible(); ++i)
        Fl::wait(0.02);
    fw->make_current();
    const int w = fw->w(), h = fw->h();
    uchar* pixels = fl_read_image(nullptr, 0, 0, w, h);
    if (!pixels)
        return false;
    FILE* f = std::fopen(path, "wb");
    bool ok = f != nullptr;
    if (f) {
        ok = std::fprintf(f, "P6\n%d %d\n255\n", w, h) > 0 &&
             std::fwrite(pixels, 3, size_t(w) * h, f) == size_t(w) * h;
        ok = (std::fclose(f) == 0) && ok;
    }
    delete[] pixels;
    return ok;
}
}  // namespace

bool SaveWindowImage(Window& win, const char* path) {
    if (!gpFltk)
        return false;
    TopWindow* fw = gpFltk->TopOf(&win);
    return fw && fw->shown() && WriteImage(fw, path);
}

bool SaveOpenMenuImage(const char* path) {
    // An open menu shows its title and, below it, the list of its items.
    Fl_Window* list = nullptr;
    for (Fl_Window* w = Fl::first_window(); w; w = Fl::next_window(w))
        if (w->menu_window() && w->shown() && (!list || w->h() > list->h()))
            list = w;
    return list && WriteImage(list, path);
}

bool GetScreenRect(Window& win, Rectangle& rect) {
    if (!gpFltk)
        return false;
    gpFltk->Sync();
    Fl_Widget* widget = gpFltk->WidgetOf(&win);
    if (!widget || !widget->visible_r())
        return false;
    int x = widget->x(), y = widget->y();
    if (Fl_Window* top = widget->as_window() ? nullptr : widget->window()) {
        x += top->x();
        y += top->y();
    }
    rect = Rectangle(Point(x, y), Size(widget->w(), widget->h()));
    return true;
}

bool HasKeyboardFocus(Window& win) {
    if (!gpFltk)
        return false;
    gpFltk->Sync();
    Fl_Widget* widget = gpFltk->WidgetOf(&win);
    return widget && Fl::focus() && (Fl::focus() == widget || Fl::focus()->inside(widget));
}

std::string GetShownText(Window& win) {
    if (!gpFltk)
        return std::string();
    gpFltk->Sync();
    Fl_Widget* widget = gpFltk->WidgetOf(&win);
    if (!widget)
        return std::string();
    const char* text = nullptr;
    if (auto* in = dynamic_cast<Fl_Input_*>(widget))
        text = in->value();
    else if (auto* choice = dynamic_cast<Fl_Choice*>(widget))
        text = choice->text();
    else if (auto* combo = dynamic_cast<ComboBoxWidget*>(widget))
        text = combo->field->value();
    else
        text = widget->label();
    return text ? text : "";
}

bool GetOpenListEntryRect(Window& win, uint16_t pos, Rectangle& rect) {
    if (!gpFltk)
        return false;
    gpFltk->Sync();
    auto* combo = dynamic_cast<ComboBoxWidget*>(gpFltk->WidgetOf(&win));
    int x, y, w, h;
    if (!combo || !combo->list->shown() || !combo->list->lines->LineRect(pos + 1, x, y, w, h))
        return false;
    rect = Rectangle(Point(combo->list->x() + x, combo->list->y() + y), Size(w, h));
    return true;
}

bool GetLabelRoom(Window& win, Size& label, Size& room) {
    if (!gpFltk)
        return false;
    gpFltk->Sync();
    Fl_Widget* widget = gpFltk->WidgetOf(&win);
    if (!widget || widget->as_window() || !widget->label() || !*widget->label())
        return false;
    // As drawn: the mnemonic's mark takes no room (measure_label would count it).
    std::string text;
    for (const char* p = widget->label(); *p; ++p)
        if (*p != '&' || (p[1] == '&' && *++p))
            text += *p;
    int lw = 0, lh = 0;
    fl_font(widget->labelfont(), widget->labelsize());
    fl_measure(text.c_str(), lw, lh, 0);
    const int frame = Fl::box_dx(widget->box());
    int left = frame, right = frame;
    if (dynamic_cast<Fl_Return_Button*>(widget)) {
        right += std::min(widget->h(), widget->w() / 3);  // the arrow, as Fl_Return_Button draws it
    } else if (dynamic_cast<Fl_Light_Button*>(widget)) {
        left += 2 + widget->labelsize() + 2;  // the check box, as Fl_Light_Button draws it
    }
    label = Size(lw, lh);
    room = Size(widget->w() - left - right, widget->h() - 2 * Fl::box_dy(widget->box()));
    return true;
}

bool GetMessBoxParts(MessBox& box, Rectangle& window, Rectangle& text, Size& label, Rectangle& button) {
    Fl_Window* win = gpFltk ? gpFltk->BoxWindowOf(&box) : nullptr;
    if (!win || !win->shown() || win->children() < 3)
        return false;
    // The sign, the text and the OK button, in the order they were made.
    const Fl_Widget* shown = win->child(1);
    const Fl_Widget* ok = win->child(2);
    int lw = shown->w() - Fl::box_dw(shown->box()) - 6, lh = 0;  // as FLTK wraps a left-aligned label
    shown->measure_label(lw, lh);
    window = Rectangle(Point(win->x(), win->y()), Size(win->w(), win->h()));
    text = Rectangle(Point(win->x() + shown->x(), win->y() + shown->y()), Size(shown->w(), shown->h()));
    label = Size(lw, lh);
    button = Rectangle(Point(win->x() + ok->x(), win->y() + ok->y()), Size(ok->w(), ok->h()));
    return true;
}

bool GetTableRowsShown(BrowseBox& box, int32_t& first, int32_t& last) {
    if (!gpFltk)
        return false;
    gpFltk->Sync();
    auto* table = dynamic_cast<Table*>(gpFltk->WidgetOf(&box));
    if (!table)
        return false;
    table->RowsShown(first, last);
    return true;
}

bool GetTableScrollBars(BrowseBox& box, bool& horizontal, bool& vertical) {
    if (!gpFltk)
        return false;
    gpFltk->Sync();
    auto* table = dynamic_cast<Table*>(gpFltk->WidgetOf(&box));
    if (!table)
        return false;
    horizontal = table->HorizontalScrollBar();
    vertical = table->VerticalScrollBar();
    return true;
}

}  // namespace sv
