// The FLTK backend: every model window gets an FLTK widget that shows it; input on
// a widget goes back into the model through its User... operations, and the model's
// changes are written to the widgets once per pass of the loop. The loop waits in
// Fl::wait for input, the next timer and the watched descriptors.
#include "toolkit/fltk/fltkbackend.h"

#include <FL/Fl.H>
#include <FL/fl_draw.H>
#include <FL/x.H>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>

#include "platform/tick.h"
#include "toolkit/fltk/cp1252.h"
#include "toolkit/fltk/fltkwidgets.h"
#include "toolkit/sv.h"
#include "toolkit/watchpoll.h"

namespace sv {

namespace {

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

}  // namespace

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

FltkBackend* gpFltk = nullptr;
int gnDispatching = 0;
Fl_Widget* gpPopupOwner = nullptr;

FltkBackend::FltkBackend() {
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

FltkBackend::~FltkBackend() {
    for (int fd : maFds)
        Fl::remove_fd(fd);
    if (gpFltk == this) {
        RemoveHooks();
        Fl::event_dispatch(nullptr);
        gpFltk = nullptr;
    }
}

void FltkBackend::RemoveHooks() {
    Fl::remove_check(&FltkBackend::WakeCheck);
    Fl::remove_check(&FltkBackend::PassCheck);
    Fl::remove_timeout(&FltkBackend::TimerDue);
    Fl::remove_system_handler(&FltkBackend::OwnWindowGone);
    Fl::remove_handler(&FltkBackend::Shortcut);
}

int32_t FltkBackend::GetTextWidth(const Font& font, const String& text) {
    fl_font(FlFont(font), FlSize(font));
    return static_cast<int32_t>(fl_width(ToUtf8(text).c_str()) + 0.5);
}

int32_t FltkBackend::GetTextHeight(const Font& font) {
    fl_font(FlFont(font), FlSize(font));
    return fl_height();
}

int32_t FltkBackend::GetAverageCharWidth(const Font& font) {
    fl_font(FlFont(font), FlSize(font));
    static const char kAlphabet[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ";
    return static_cast<int32_t>(fl_width(kAlphabet) / 52 + 0.5);
}

int32_t FltkBackend::GetFrameWidth(const Window& win) {
    return win.GetType() == WindowType::BrowseBox ? Fl::box_dx(kTableFrame) : 0;
}

void FltkBackend::WindowDestroyed(Window& win) {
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

void FltkBackend::MenuDestroyed(Menu& menu) {
    if (mpMenuWidget && mpMenuWidget->model == &menu) {
        // A popup open on the items goes before they do.
        if (mpMenuWidget->picking)
            ClosePopup();
        mpMenuWidget->model = nullptr;
        mpMenuWidget->clear();
        maMenuEntries.clear();
    }
    mbMenuDirty = true;
}

void FltkBackend::FdsChanged() {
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

void FltkBackend::ModalStarted(ModalDialog& dlg) {
    CloseOpenList();
    Sync();
    if (auto* w = TopOf(&dlg)) {
        w->set_modal();
        Center(w, dlg.GetParent());
        Show(w);
    }
}

void FltkBackend::Flush() {
    for (int pass = 0; pass < 3; ++pass) {
        Sync();
        if (!Fl::damage())
            return;
        Fl::flush();
        if (maDirty.empty())
            return;
    }
}

void FltkBackend::Detach(Fl_Widget* w) {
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
int FltkBackend::OwnWindowGone(void* event, void*) {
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
std::set<::Window>& FltkBackend::OwnWindows() {
    static std::set<::Window> ours;
    return ours;
}

// Shows one of the program's windows. A window closed before any of its
// events came in (a dialog ended at once) is known as FLTK's all the same.
void FltkBackend::Show(Fl_Window* w) {
    w->show();
    if (w->shown())
        OwnWindows().insert(fl_xid(w));
}

// Run by FLTK after its own time-outs and before it sleeps: a wake asked
// for meanwhile becomes a time-out due at once, so the wait returns.
void FltkBackend::WakeCheck(void*) {
    if (!gpFltk || !gpFltk->mbWake)
        return;
    gpFltk->mbWake = false;
    Fl::add_timeout(0.0, [](void*) {});
}

void FltkBackend::FdCallback(FL_SOCKET fd, void*) {
    GetpApp()->FdReady(static_cast<int>(fd));
    // A popup opened while a nested wait runs holds that wait up, and the
    // wait is what reads its socket: what it waits for has come, so the
    // popup gives way to it (the socket would otherwise wake FLTK's loop
    // again and again until the popup closed).
    if (FltkBackend* be = gpFltk; be && be->InPopupLoop() && be->mbOwnWaitNested)
        ClosePopup();
}

// Run by FLTK before each of its waits sleeps. A wait of FLTK's own loop
// (a popup's) runs inside an event that one of ours dispatched, and keeps
// ours from running: the program's pass runs here instead, as our loop
// runs it after a batch (the descriptors' links ran from FdCallback).
void FltkBackend::PassCheck(void*) {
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

// Waits as Wait does; with `due`, a bounded sleep of the quick wait lasts
// until the tick count reaches it. `nested`: a nested wait's pass.
void FltkBackend::Sleep(uint32_t timeoutMs, std::optional<uint32_t> due, bool nested) {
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

// While FLTK has nothing of its own to do (no window events queued, nothing
// to draw, no mouse button held, whose widgets repeat on FLTK's timers),
// sleeps in one wait on the display's connection and the watched
// descriptors (WatchPoll), so that a wake for a socket alone costs no more
// than that wait. Descriptors: it woke for watched descriptors only and has dispatched
// them. Fltk: window events came or the time ran out (FLTK's own time-outs
// may be due), and FLTK is to run now. NotSlept: FLTK has work already.
// With `due`, the sleep ends when the tick count reaches it, on the alarm
// (set only when that tick changes) rather than a time-out of the wait.
FltkBackend::Woke FltkBackend::WaitForDescriptors(uint32_t timeoutMs, std::optional<uint32_t> due) {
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

// Centres `w` over the window of `parent` (or of the nearest parent that has
// one), kept on the screen.
void FltkBackend::Center(Fl_Window* w, Window* parent) {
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

std::unique_ptr<Backend> CreateFltkBackend() { return std::make_unique<FltkBackend>(); }

bool UseFltkBackend() {
    const char* headless = std::getenv("PELURA_HEADLESS");
    const char* display = std::getenv("DISPLAY");
    if ((headless && *headless) || !display || !*display)
        return false;
    SetBackend(CreateFltkBackend());
    return true;
}

}  // namespace sv
