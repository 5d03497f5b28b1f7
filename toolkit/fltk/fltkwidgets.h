// What the FLTK backend's files share: the widgets that show the model's windows,
// the backend's class and the text and font conversions at FLTK's boundary.
#pragma once

#include <FL/Fl.H>
#include <FL/Fl_Button.H>
#include <FL/Fl_Choice.H>
#include <FL/Fl_Double_Window.H>
#include <FL/Fl_Hold_Browser.H>
#include <FL/Fl_Input.H>
#include <FL/Fl_Menu_Bar.H>
#include <FL/Fl_Multiline_Output.H>
#include <FL/Fl_Table_Row.H>
#include <FL/fl_ask.H>
#include <FL/fl_draw.H>
#include <FL/x.H>

#include <algorithm>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "platform/tick.h"
#include "toolkit/backend.h"
#include "toolkit/fltk/cp1252.h"
#include "toolkit/sv.h"
#include "toolkit/watchpoll.h"

namespace sv {

constexpr int kMenuHeight = 25;

using cp1252::ToUtf8;

// Texts and fonts as FLTK takes them (made in fltkbackend.cpp).
std::string LabelText(const String& text, bool mnemonic);
std::string Mnemonic(const String& text);
std::string MenuText(const String& text, bool mnemonic);
Fl_Font FlFont(const Font& font);
int FlSize(const Font& font);

class FltkBackend;
extern FltkBackend* gpFltk;

// The model window a widget shows (null once the model is gone).
struct ModelRef {
    Window* model = nullptr;
};

// Hands the key being dispatched to the model's window with the focus (`focus`,
// or the one the model knows), once per key; returns whether it was used.
bool KeyToModel(Window* focus);
// Events being dispatched (by Dispatch) at this moment: a wait that runs deeper
// than the one that dispatched them is one of FLTK's own loops (a popup's).
extern int gnDispatching;
// The drop-down list whose event is being handled: the one whose popup is
// open, while FLTK's popup runs.
extern Fl_Widget* gpPopupOwner;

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
bool IsUpDown(int mods);

// A drop-down list as the operator knows one: Up and Down pick the entry before
// or after without opening the list (at either end the key stays in the list),
// and a pick by key reaches the model as a pick by mouse does, once per change;
// Alt+Down or Alt+Up opens the list, as Space does.
class DropDownList : public Peered<Fl_Choice> {
public:
    using Peered<Fl_Choice>::Peered;
    int handle(int event) override;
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
    const Fl_Scrollbar& VerticalBar() const { return *vscrollbar; }
    // The height of the area the rows show in.
    int RowsHeight() const { return tih; }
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

// The backend and its waits (fltkbackend.cpp); its key routing is in fltkkeys.cpp,
// the making and syncing of widgets in fltksync.cpp, the menu bar and FLTK's
// popups in fltkmenu.cpp, message boxes and help in fltkmessbox.cpp.
class FltkBackend : public Backend {
public:
    FltkBackend();
    ~FltkBackend() override;
    static void RemoveHooks();

    const char* GetName() const override { return "fltk"; }

    int32_t GetTextWidth(const Font& font, const String& text) override;
    int32_t GetTextHeight(const Font& font) override;
    int32_t GetAverageCharWidth(const Font& font) override;
    int32_t GetFrameWidth(const Window& win) override;
    int32_t GetScrollBarWidth() override { return Fl::scrollbar_size(); }

    void WindowChanged(Window& win) override { maDirty.insert(&win); }

    void WindowDestroyed(Window& win) override;

    void MenuChanged(Menu& menu) override { mbMenuDirty = true; }
    void MenuDestroyed(Menu& menu) override;

    void FdsChanged() override;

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

    void ModalStarted(ModalDialog& dlg) override;
    void ModalEnded(ModalDialog& dlg) override { CloseOpenList(); }

    void MessBoxStarted(MessBox& box) override;
    void MessBoxEnded(MessBox& box) override;
    void ShowHelp(const String& title, const String& text) override;

    // Writes the model of every changed window to its widget.
    void Sync();
    // Syncs and draws what changed now, and again when drawing taught the model
    // something (a table learns its row count as it paints): the window never
    // shows a stale picture while the loop sleeps.
    void Flush();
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
    static void Detach(Fl_Widget* w);
    static int OwnWindowGone(void* event, void*);
    static std::set<::Window>& OwnWindows();
    static void Show(Fl_Window* w);
    static void WakeCheck(void*);
    static void FdCallback(FL_SOCKET fd, void*);
    // One of FLTK's own loops runs below our innermost wait.
    bool InPopupLoop() const { return mnOwnWait >= 0 && gnDispatching > mnOwnWait; }
    static void PassCheck(void*);
    // Only ends FLTK's wait: the next one's PassCheck fires the timer.
    static void TimerDue(void*) {}
    void Sleep(uint32_t timeoutMs, std::optional<uint32_t> due, bool nested);
    enum class Woke { NotSlept, Descriptors, Fltk };
    Woke WaitForDescriptors(uint32_t timeoutMs, std::optional<uint32_t> due);
    static int Dispatch(int event, Fl_Window* w);
    static int DispatchEvent(int event, Fl_Window* w);
    static bool IsProgramWindow(Fl_Window* w);
    static int Shortcut(int event);
    static void Center(Fl_Window* w, Window* parent);
    static Point Absolute(Window* win);
    void SyncTop(Window* win);
    void SyncControl(Window* win);
    Fl_Widget* Create(Window* win, Fl_Group* into, int x, int y, int w, int h);
    void PlaceInOrder(Window* win, Fl_Widget* widget, Fl_Group* into);
    void SyncMenu();
    // One item as the menu bar's widget was given it, and where it was put.
    struct MenuEntry {
        std::string path;
        int key = 0;
        uint16_t id = 0;
        bool enabled = true;
        bool divider = false;
        int index = 0;
    };
    static std::vector<MenuEntry> MenuEntries(MenuBar& bar);
    // Whether two lists hold the same items, in the same order (enabling aside).
    static bool SameItems(const std::vector<MenuEntry>& a, const std::vector<MenuEntry>& b);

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
    std::vector<MenuEntry> maMenuEntries;  // what the menu bar's widget holds
    bool mbMenuDirty = true;
    std::map<MessBox*, std::unique_ptr<Fl_Double_Window>> maBoxes;
    std::unique_ptr<Fl_Double_Window> mpHelp;
    std::unique_ptr<Fl_Multiline_Output> mpHelpText;
};

}  // namespace sv
