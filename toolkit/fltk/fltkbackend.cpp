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
#include <FL/Fl_Input_Choice.H>
#include <FL/Fl_Int_Input.H>
#include <FL/Fl_Menu_Bar.H>
#include <FL/Fl_Multiline_Output.H>
#include <FL/Fl_RGB_Image.H>
#include <FL/Fl_Return_Button.H>
#include <FL/Fl_Round_Button.H>
#include <FL/Fl_Secret_Input.H>
#include <FL/Fl_Table_Row.H>
#include <FL/fl_draw.H>
#include <FL/x.H>

#include <poll.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <iterator>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "toolkit/sv.h"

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

// Label texts: "~Connect..." shows as "&Connect..." (a mnemonic); "&" and "@",
// which FLTK labels would take as a mnemonic or a symbol, are doubled so that any
// text (a generator's reply in the status bar or a message box) shows as it is.
std::string LabelText(const String& text, bool mnemonic) { return FltkText(text, mnemonic, "@", ""); }

std::string Mnemonic(const String& text) { return LabelText(text, true); }

// A text as one item of an FLTK menu (drop-down lists use menus): "/" would start
// a submenu, "&" a shortcut and "\\" an escape, so each is escaped.
std::string MenuText(const String& text, bool mnemonic) { return FltkText(text, mnemonic, "", "/\\"); }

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
    const char* text = Fl::event_text();
    const char c = (text && Fl::event_length() == 1) ? text[0] : 0;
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
        fl_draw(text.c_str(), pos.X() + 2, pos.Y() + fl_height() - fl_descent());
    }
    void SetFont(const Font& font) override { maFont = font; }
    const Font& GetFont() const override { return maFont; }
    int32_t GetTextWidth(const String& text) const override {
        fl_font(FlFont(maFont), FlSize(maFont));
        return static_cast<int32_t>(fl_width(text.c_str()));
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

template <class W>
class Peered : public W, public ModelRef {
public:
    Peered(int x, int y, int w, int h) : W(x, y, w, h) { this->set_flag(Fl_Widget::SHORTCUT_LABEL); }
    int handle(int event) override {
        if (event == FL_FOCUS && model)
            GetpApp()->SetFocusWindow(model);
        return W::handle(event);
    }
};

class TopWindow : public Fl_Double_Window, public ModelRef {
public:
    TopWindow(int w, int h) : Fl_Double_Window(w, h) {}
    int menuHeight = 0;
    bool syncing = false;
    void resize(int x, int y, int w, int h) override;
};

// The table's frame: the model's output area lies inside it.
constexpr Fl_Boxtype kTableFrame = FL_THIN_DOWN_FRAME;

class Table : public Fl_Table_Row, public ModelRef {
public:
    Table(int x, int y, int w, int h) : Fl_Table_Row(x, y, w, h) {
        box(kTableFrame);
        table_box(FL_NO_BOX);
    }
    BrowseBox* Box() const { return static_cast<BrowseBox*>(model); }
    bool HorizontalScrollBar() const { return hscrollbar->visible(); }
    bool VerticalScrollBar() const { return vscrollbar->visible(); }
    void draw_cell(TableContext context, int r, int c, int x, int y, int w, int h) override;
    int handle(int event) override;
};

class MenuBarWidget : public Fl_Menu_Bar {
public:
    MenuBarWidget(int x, int y, int w, int h) : Fl_Menu_Bar(x, y, w, h) {}
    MenuBar* model = nullptr;
    int handle(int event) override;
};

class FltkBackend : public Backend {
public:
    FltkBackend() {
        gpFltk = this;
        fl_open_display();
        Fl::visual(FL_DOUBLE | FL_INDEX);
        Fl::add_handler(&FltkBackend::Shortcut);
    }
    ~FltkBackend() override {
        Fl::remove_handler(&FltkBackend::Shortcut);
        for (int fd : maFds)
            Fl::remove_fd(fd);
        if (gpFltk == this)
            gpFltk = nullptr;
    }

    const char* GetName() const override { return "fltk"; }

    int32_t GetTextWidth(const Font& font, const String& text) override {
        fl_font(FlFont(font), FlSize(font));
        return static_cast<int32_t>(fl_width(text.c_str()) + 0.5);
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
        for (int fd : maFds)
            Fl::remove_fd(fd);
        maFds.clear();
        for (const auto& w : GetpApp()->GetFdWatches()) {
            int when = ((w.events & FD_READ) ? FL_READ : 0) | ((w.events & FD_WRITE) ? FL_WRITE : 0);
            Fl::add_fd(w.fd, when, &FltkBackend::FdCallback, reinterpret_cast<void*>(static_cast<intptr_t>(w.fd)));
            maFds.push_back(w.fd);
        }
    }

    bool Wait(uint32_t timeoutMs) override {
        Sync();
        Woke woke = Woke::Fltk;
        if (timeoutMs == 0 || !maDirty.empty())
            Fl::check();
        else if (timeoutMs == WAIT_FOREVER || (woke = WaitForDescriptors(timeoutMs)) == Woke::NotSlept)
            Fl::wait(timeoutMs == WAIT_FOREVER ? 1e20 : timeoutMs / 1000.0);
        else if (woke == Woke::Fltk)
            Fl::check();
        Sync();
        return true;
    }

    bool CancelWhenStalled() const override { return false; }

    void ModalStarted(ModalDialog& dlg) override {
        Sync();
        if (auto* w = TopOf(&dlg)) {
            w->set_modal();
            Center(w, dlg.GetParent());
            w->show();
        }
    }

    void MessBoxStarted(MessBox& box) override;
    void MessBoxEnded(MessBox& box) override;
    void ShowHelp(const String& title, const String& text) override;

    // Writes the model of every changed window to its widget.
    void Sync();
    Fl_Widget* WidgetOf(Window* win) {
        auto it = maWidgets.find(win);
        return it == maWidgets.end() ? nullptr : it->second;
    }
    TopWindow* TopOf(Window* win) { return dynamic_cast<TopWindow*>(WidgetOf(win)); }
    void MarkTree(Window* win) {
        maDirty.insert(win);
        for (uint16_t i = 0; i < win->GetChildCount(); ++i)
            MarkTree(win->GetChild(i));
    }

private:
    static void Detach(Fl_Widget* w) {
        if (auto* ref = dynamic_cast<ModelRef*>(w))
            ref->model = nullptr;
        w->callback(static_cast<Fl_Callback*>(nullptr));
    }
    static void FdCallback(FL_SOCKET fd, void*) { GetpApp()->FdReady(static_cast<int>(fd)); }
    enum class Woke { NotSlept, Descriptors, Fltk };
    // While FLTK has nothing of its own to do (no window events queued, nothing
    // to draw, no mouse button held, whose widgets repeat on FLTK's timers),
    // sleeps in one poll() on the display's connection and the watched
    // descriptors, so that a wake for a socket alone costs no more than that
    // poll. Descriptors: it woke for watched descriptors only and has dispatched
    // them. Fltk: window events came or the time ran out (FLTK's own time-outs
    // may be due), and FLTK is to run now. NotSlept: FLTK has work already.
    Woke WaitForDescriptors(uint32_t timeoutMs) {
        if (!fl_display || XQLength(fl_display) != 0 || Fl::damage() || Fl::event_buttons())
            return Woke::NotSlept;
        // Requests made since this last flushed go out before the sleep (FLTK
        // may have left some from its events).
        if (NextRequest(fl_display) != mnFlushed) {
            XFlush(fl_display);
            mnFlushed = NextRequest(fl_display);
        }
        const auto& watches = GetpApp()->GetFdWatches();
        pollfd few[8];
        std::vector<pollfd> many;
        pollfd* fds = few;
        const size_t n = watches.size() + 1;
        if (n > std::size(few)) {
            many.resize(n);
            fds = many.data();
        }
        fds[0] = pollfd{ConnectionNumber(fl_display), POLLIN, 0};
        for (size_t i = 1; i < n; ++i) {
            const auto& w = watches[i - 1];
            fds[i] = pollfd{w.fd, static_cast<short>(((w.events & FD_READ) ? POLLIN : 0) | ((w.events & FD_WRITE) ? POLLOUT : 0)), 0};
        }
        if (::poll(fds, n, static_cast<int>(timeoutMs)) <= 0 || fds[0].revents)
            return Woke::Fltk;
        for (size_t i = 1; i < n; ++i)
            if (fds[i].revents)
                GetpApp()->FdReady(fds[i].fd);
        return Woke::Descriptors;
    }
    static int Shortcut(int event) {
        if (event != FL_SHORTCUT)
            return 0;
        const KeyEvent key = FromFltkKey();
        if (!key.GetKeyCode().GetCode())
            return 0;
        return GetpApp()->UserKey(key) ? 1 : 0;
    }
    static void Center(Fl_Window* w, Window* parent) {
        Fl_Window* over = nullptr;
        for (Window* p = parent; p && !over; p = p->GetParent())
            over = gpFltk->TopOf(p);
        if (over)
            w->position(over->x() + (over->w() - w->w()) / 2, over->y() + (over->h() - w->h()) / 2);
    }
    static Point Absolute(Window* win);
    void SyncTop(Window* win);
    void SyncControl(Window* win);
    Fl_Widget* Create(Window* win, Fl_Group* into, int x, int y, int w, int h);
    void SyncMenu();

    std::map<Window*, Fl_Widget*> maWidgets;
    std::map<Fl_Widget*, std::vector<String>> maEntries;  // what lists show
    std::set<Window*> maDirty;
    std::vector<int> maFds;
    unsigned long mnFlushed = 0;  // the display's next request when the quick wait last flushed
    MenuBarWidget* mpMenuWidget = nullptr;
    bool mbMenuDirty = true;
    std::map<MessBox*, std::unique_ptr<Fl_Double_Window>> maBoxes;
    std::unique_ptr<Fl_Double_Window> mpHelp;
    std::unique_ptr<Fl_Multiline_Output> mpHelpText;
};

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
            if (Fl::event() == FL_SHORTCUT && Fl::event_key() == FL_Escape) {
                GetpApp()->UserKey(KeyEvent(0, KeyCode(KEY_ESCAPE)));
                return;
            }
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
    fw->copy_label(win->GetText().c_str());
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
        fw->show();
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
                in = new Peered<Fl_Secret_Input>(x, y, w, h);
            else if (win->GetType() == WindowType::NumericField)
                in = new Peered<Fl_Int_Input>(x, y, w, h);
            else
                in = new Peered<Fl_Input>(x, y, w, h);
            dynamic_cast<ModelRef*>(in)->model = win;
            widget = in;
            in->when(FL_WHEN_CHANGED);
            in->callback([](Fl_Widget* wd, void*) {
                auto* ref = dynamic_cast<ModelRef*>(wd);
                if (!ref || !ref->model)
                    return;
                auto* in = static_cast<Fl_Input*>(wd);
                auto* edit = static_cast<Edit*>(ref->model);
                edit->UserSetText(in->value(), static_cast<uint32_t>(in->position()));
                gpFltk->WindowChanged(*edit);
            });
            break;
        }
        case WindowType::MultiLineEdit:
            make(new Peered<Fl_Multiline_Output>(x, y, w, h));
            break;
        case WindowType::ListBox: {
            auto* list = static_cast<ListBox*>(win);
            if (list->IsDropDown()) {
                auto* c = new Peered<Fl_Choice>(x, y, w, h);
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
            auto* c = new Peered<Fl_Input_Choice>(x, y, w, h);
            make(c);
            c->when(FL_WHEN_CHANGED);
            c->callback([](Fl_Widget* wd, void*) {
                auto* ref = dynamic_cast<ModelRef*>(wd);
                if (!ref || !ref->model)
                    return;
                auto* c = static_cast<Fl_Input_Choice*>(wd);
                auto* combo = static_cast<ComboBox*>(ref->model);
                if (c->menubutton()->changed()) {
                    c->menubutton()->clear_changed();
                    const uint16_t pos = combo->GetEntryPos(c->value());
                    if (pos != LISTBOX_ENTRY_NOTFOUND) {
                        combo->UserSelect(pos);
                        return;
                    }
                }
                combo->UserSetText(c->value());
            });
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
                if (!t->model || t->callback_context() != Fl_Table::CONTEXT_CELL)
                    return;
                if (Fl::event_clicks())
                    t->Box()->UserDoubleClickRow(t->callback_row());
                else
                    t->Box()->UserClickRow(t->callback_row());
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
        case WindowType::Edit: case WindowType::NumericField: {
            auto* in = static_cast<Fl_Input*>(widget);
            auto* e = static_cast<Edit*>(win);
            if (e->GetText() != in->value())
                in->value(e->GetText().c_str());
            in->maximum_size(e->GetMaxTextLen() ? e->GetMaxTextLen() : 32767);
            in->readonly(e->IsReadOnly());
            in->textfont(FlFont(font));
            in->textsize(FlSize(font));
            const Selection sel = e->GetSelection();
            if (in->position() != static_cast<int>(sel.Max()) || in->mark() != static_cast<int>(sel.Min()))
                in->position(static_cast<int>(sel.Max()), static_cast<int>(sel.Min()));
            break;
        }
        case WindowType::MultiLineEdit: {
            auto* out = static_cast<Fl_Multiline_Output*>(widget);
            if (win->GetText() != out->value())
                out->value(win->GetText().c_str());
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
                        b->add(("@." + e).c_str());  // no format characters
                }
                b->value(sel == LISTBOX_ENTRY_NOTFOUND ? 0 : sel + 1);
                b->textsize(FlSize(font));
            }
            break;
        }
        case WindowType::ComboBox: {
            auto* c = static_cast<Fl_Input_Choice*>(widget);
            auto* combo = static_cast<ComboBox*>(win);
            std::vector<String> entries;
            for (uint16_t i = 0; i < combo->GetEntryCount(); ++i)
                entries.push_back(combo->GetEntry(i));
            if (maEntries[widget] != entries) {
                maEntries[widget] = entries;
                c->clear();
                for (const String& e : entries)
                    c->add(MenuText(e, false).c_str());
            }
            if (combo->GetText() != c->value())
                c->value(combo->GetText().c_str());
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
            t->row_height_all(box->GetDataRowHeight());
            if (t->rows() != box->GetRowCount())
                t->rows(box->GetRowCount());
            for (int r = 0; r < t->rows(); ++r)
                if (t->row_selected(r) != box->IsRowSelected(r))
                    t->select_row(r, box->IsRowSelected(r) ? 1 : 0);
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
    if (win->HasFocus() && Fl::focus() != widget && widget->visible_r())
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

int Table::handle(int event) {
    if (event == FL_FOCUS && model)
        GetpApp()->SetFocusWindow(model);
    if (event == FL_KEYBOARD && model) {
        // Keys go the application's way (accelerators first, then the table's own
        // KeyInput as the focus window); Tab still moves the focus.
        const KeyEvent key = FromFltkKey();
        if (key.GetKeyCode().GetCode() == KEY_TAB || (!key.GetKeyCode().GetCode() && !key.GetCharCode()))
            return Fl_Table_Row::handle(event);
        GetpApp()->SetFocusWindow(model);
        const bool taken = GetpApp()->UserKey(key);
        if (model)
            gpFltk->WindowChanged(*model);
        return taken ? 1 : 0;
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

// The top item whose mnemonic is the letter of an Alt key press, if any.
PopupMenu* PopupOfShortcut(MenuBar* bar) {
    if (!(Fl::event_state() & FL_ALT))
        return nullptr;
    const int key = Fl::event_key();
    for (uint16_t i = 0; i < bar->GetItemCount(); ++i) {
        const uint16_t id = bar->GetItemId(i);
        const String text = bar->GetItemText(id);
        const size_t tilde = text.find('~');
        if (tilde != std::string::npos && tilde + 1 < text.size() &&
            std::tolower(static_cast<unsigned char>(text[tilde + 1])) == key)
            return bar->GetPopupMenu(id);
    }
    return nullptr;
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
    } else {
        popup = PopupOfShortcut(model);
    }
    MenuBar* bar = model;
    MenuTrack track{bar, popup, window(), -1};
    const Fl_Event_Dispatch previous = Fl::event_dispatch();
    if (popup) {
        bar->UserActivate(popup);
        if (gpFltk)
            gpFltk->Sync();
        gpTrack = &track;
        Fl::event_dispatch(&TrackDispatch);
    }
    const int handled = Fl_Menu_Bar::handle(event);
    if (popup) {
        Fl::event_dispatch(previous);
        gpTrack = nullptr;
        if (model)
            bar->UserDeactivate(popup);
    }
    return handled;
}

void FltkBackend::SyncMenu() {
    mbMenuDirty = false;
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
        if (mb->model)
            mb->model->UserSelect(static_cast<uint16_t>(reinterpret_cast<intptr_t>(data)));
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
        for (uint16_t j = 0; j < popup->GetItemCount(); ++j) {
            const uint16_t sub = popup->GetItemId(j);
            if (popup->IsSeparator(j)) {
                // FLTK draws a divider under the previous item.
                const int last = mpMenuWidget->size() - 2;
                if (last >= 0)
                    const_cast<Fl_Menu_Item*>(mpMenuWidget->menu())[last].flags |= FL_MENU_DIVIDER;
                continue;
            }
            const std::string path = top + "/" + MenuText(popup->GetItemText(sub), true);
            mpMenuWidget->add(path.c_str(), shortcut(popup->GetAccelKey(sub)), pick,
                              reinterpret_cast<void*>(static_cast<intptr_t>(sub)),
                              popup->IsItemEnabled(sub) ? 0 : FL_MENU_INACTIVE);
        }
    }
    mpMenuWidget->redraw();
}

// Message boxes: a small window with the text and an OK button.
void FltkBackend::MessBoxStarted(MessBox& box) {
    Sync();
    const int w = 380, h = 130;
    auto win = std::make_unique<Fl_Double_Window>(w, h);
    win->copy_label(box.GetTitle().c_str());
    auto* sign = new Fl_Box(10, 15, 40, 40, box.GetKind() == res::MessKind::Error ? "X" : "!");
    sign->box(FL_OVAL_BOX);
    sign->color(box.GetKind() == res::MessKind::Error ? FL_RED : FL_YELLOW);
    sign->labelfont(FL_HELVETICA_BOLD);
    sign->labelsize(22);
    auto* text = new Fl_Box(60, 10, w - 70, h - 55);
    text->copy_label(LabelText(box.GetMessText(), false).c_str());
    text->align(FL_ALIGN_INSIDE | FL_ALIGN_LEFT | FL_ALIGN_WRAP | FL_ALIGN_TOP);
    auto* ok = new Fl_Return_Button(w / 2 - 40, h - 38, 80, 26, "OK");
    ok->callback([](Fl_Widget*, void* data) { static_cast<MessBox*>(data)->EndMessBox(RET_OK); }, &box);
    win->callback([](Fl_Widget*, void* data) { static_cast<MessBox*>(data)->EndMessBox(RET_OK); }, &box);
    win->end();
    win->set_modal();
    Center(win.get(), box.GetParent() ? box.GetParent() : GetpApp()->GetAppWindow());
    win->show();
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
        mpHelp = std::make_unique<Fl_Double_Window>(420, 300);
        mpHelpText = std::make_unique<Fl_Multiline_Output>(5, 5, 410, 290);
        mpHelp->add(mpHelpText.get());
        mpHelp->resizable(mpHelpText.get());
        mpHelp->end();
    }
    mpHelp->copy_label(title.c_str());
    mpHelpText->wrap(1);
    mpHelpText->value(text.c_str());
    mpHelp->show();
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

bool SaveWindowImage(Window& win, const char* path) {
    if (!gpFltk)
        return false;
    gpFltk->Sync();
    TopWindow* fw = gpFltk->TopOf(&win);
    if (!fw || !fw->shown())
        return false;
    // Let the window map and draw before reading it back.
    for (int i = 0; i < 50 && (!fw->visible() || fw->damage()); ++i)
        Fl::wait(0.02);
    Fl::flush();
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
