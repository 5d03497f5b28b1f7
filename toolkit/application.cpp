// The application object and the message loop: waiting through the backend,
// timers, watched descriptors, idle handlers, key routing and modal windows.
#include "toolkit/application.h"

#include <algorithm>
#include <optional>

#include "platform/tick.h"
#include "toolkit/accel.h"
#include "toolkit/backend.h"
#include "toolkit/headless.h"
#include "toolkit/menu.h"
#include "toolkit/msgbox.h"
#include "toolkit/timer.h"
#include "toolkit/window.h"

namespace sv {

namespace {
Application* gpApp = nullptr;
bool gbMakingFallback = false;
std::unique_ptr<Backend> gpBackend;

// Serves toolkit calls made before (or without) the program's application
// object, as tests of single controls do.
class FallbackApplication : public Application {
public:
    void Main() override {}
};

Application* Fallback() {
    static FallbackApplication* app = [] {
        gbMakingFallback = true;
        auto* a = new FallbackApplication;
        gbMakingFallback = false;
        return a;
    }();
    return app;
}
}  // namespace

Application* GetpApp() { return gpApp ? gpApp : Fallback(); }

Application* Application::Get() { return GetpApp(); }

Backend& GetBackend() {
    if (!gpBackend)
        gpBackend = CreateHeadlessBackend();
    return *gpBackend;
}

void SetBackend(std::unique_ptr<Backend> backend) { gpBackend = std::move(backend); }

Backend& Application::GetBackend() { return sv::GetBackend(); }

Application::Application() {
    if (!gbMakingFallback)
        gpApp = this;
    maAppFont = Font("Sans", Size(0, 10));
    maAppFont.SetFamily(FontFamily::Swiss);
}

Application::~Application() {
    for (Timer* t : maTimers)
        t->mbActive = false;
    if (gpApp == this)
        gpApp = nullptr;
}

void Application::SetAppFont(const Font& font) { maAppFont = font; }

void Application::SetAppMenu(MenuBar* menu) {
    MenuBar* old = mpAppMenu;
    mpAppMenu = menu;
    if (menu)
        menu->Changed();
    else if (old)
        old->Changed();  // the backend takes the bar away
}

// --- the loop ---

void Application::Execute() {
    ++mnExecuteDepth;
    mbQuit = false;
    while (!mbQuit)
        if (!Yield())
            break;
    mbQuit = false;
    --mnExecuteDepth;
}

void Application::Quit() {
    mbQuit = true;
    sv::GetBackend().Wake();
}

bool Application::Yield() {
    Backend& be = sv::GetBackend();
    uint32_t timeout = WAIT_FOREVER;
    std::optional<uint32_t> due;
    const uint32_t now = plat::GetTickCount();
    if (Timer* t = NextTimer(now)) {
        timeout = t->Remaining(now);
        if (timeout > 0)
            due = t->GetDeadline();
    }
    if (mbQuit) {
        timeout = 0;
        due.reset();
    }
    mbNestedWaiting = false;
    const bool alive = be.Wait(timeout, due);
    const int fired = FireDueTimers();
    ++mnPass;
    CallIdleHandlers();
    return alive || fired > 0;
}

void Application::Reschedule(bool mayWait) {
    Backend& be = sv::GetBackend();
    be.Rescheduled();
    // The first pass of a wait does not sleep: what it waits for is often on its
    // way already (a connect on the local host), and its loop checks it first.
    uint32_t timeout = mbNestedWaiting && mayWait ? kNestedWaitMs : 0;
    mbNestedWaiting = true;
    const uint32_t now = plat::GetTickCount();
    if (Timer* t = NextTimer(now))
        timeout = std::min(timeout, t->Remaining(now));
    be.WaitNested(timeout);
    FireDueTimers();
    ++mnPass;
}

// --- idle handlers ---

void Application::InsertIdleHdl(const Link& link, uint16_t priority) {
    auto it = std::find_if(maIdle.begin(), maIdle.end(), [priority](const Idle& i) { return i.priority < priority; });
    maIdle.insert(it, Idle{link, priority});
    mbIdleEdited = true;
}

void Application::RemoveIdleHdl(const Link& link) {
    auto it = std::find_if(maIdle.begin(), maIdle.end(), [&link](const Idle& i) { return i.link == link; });
    if (it != maIdle.end()) {
        maIdle.erase(it);
        mbIdleEdited = true;
    }
}

void Application::CallIdleHandlers() {
    // An idle handler that runs a nested loop does not see itself called again.
    if (mbInIdle || maIdle.empty())
        return;
    mbInIdle = true;
    // Handlers may add and remove handlers: the round calls those there were
    // at its start, and none that has gone meanwhile.
    if (mbIdleEdited) {
        maIdleRound = maIdle;
        mbIdleEdited = false;
    }
    for (const Idle& idle : maIdleRound) {
        // While the list stays as the round found it, every handler is still in it.
        const bool still = !mbIdleEdited ||
                           std::any_of(maIdle.begin(), maIdle.end(), [&idle](const Idle& i) { return i.link == idle.link; });
        if (still)
            idle.link.Call(this);
    }
    mbInIdle = false;
}

// --- timers ---

void Application::TimerStarted(Timer* timer) {
    if (std::find(maTimers.begin(), maTimers.end(), timer) == maTimers.end())
        maTimers.push_back(timer);
    // Started from inside a wait that was given its time before (an FLTK
    // time-out's handler, say): that wait must not sleep past this timer.
    sv::GetBackend().Wake();
}

void Application::TimerStopped(Timer* timer) { std::erase(maTimers, timer); }

Timer* Application::NextTimer(uint32_t now) const {
    Timer* next = nullptr;
    for (Timer* t : maTimers)
        if (!next || t->Remaining(now) < next->Remaining(now))
            next = t;
    return next;
}

int Application::FireDueTimers() {
    static uint64_t pass = 0;
    ++pass;
    const uint32_t now = plat::GetTickCount();
    int fired = 0;
    for (;;) {
        Timer* due = nullptr;
        for (Timer* t : maTimers)
            if (t->mnFiredPass != pass && t->Remaining(now) == 0) {
                due = t;
                break;
            }
        if (!due)
            break;
        due->mnFiredPass = pass;
        // Unlinked (or re-armed) before the handler, which may restart, stop or
        // delete the timer.
        if (due->IsAuto())
            due->mnStart = now;
        else
            due->Stop();
        due->Timeout();
        ++fired;
    }
    return fired;
}

// --- descriptors ---

void Application::WatchFd(int fd, uint16_t events, const Link& link) {
    UnwatchFd(fd);
    maFds.push_back(FdWatch{fd, events, link});
    sv::GetBackend().FdsChanged();
}

void Application::UnwatchFd(int fd) {
    if (std::erase_if(maFds, [fd](const FdWatch& w) { return w.fd == fd; }))
        sv::GetBackend().FdsChanged();
}

void Application::FdReady(int fd) {
    for (const FdWatch& w : maFds)
        if (w.fd == fd) {
            const Link link = w.link;
            int n = fd;
            link.Call(&n);
            return;
        }
}

// --- keys, accelerators, windows ---

void Application::InsertAccel(Accelerator* accel) {
    if (accel && std::find(maAccels.begin(), maAccels.end(), accel) == maAccels.end())
        maAccels.push_back(accel);
}

void Application::RemoveAccel(Accelerator* accel) { std::erase(maAccels, accel); }

bool Application::UserKey(const KeyEvent& event) { return PreviewKey(event) || FocusKey(event); }

namespace {
bool IsDialogKey(const KeyCode& key) {
    return key.GetModifier() == 0 && (key.GetCode() == KEY_RETURN || key.GetCode() == KEY_ESCAPE);
}
}  // namespace

Window* Application::ModalTarget(Window* modal) const {
    for (Window* w = mpFocus; w; w = w->GetParent())
        if (w == modal)
            return mpFocus;
    return modal;
}

bool Application::Deliver(Window* win, const KeyEvent& event) {
    // KeyInput may run a nested loop that delivers keys of its own.
    const bool outer = mbKeyUnused;
    mbKeyUnused = false;
    win->KeyInput(event);
    const bool used = !mbKeyUnused;
    mbKeyUnused = outer;
    return used;
}

bool Application::PreviewKey(const KeyEvent& event) {
    const KeyCode& key = event.GetKeyCode();
    if (Window* modal = GetModalWindow()) {
        if (!IsDialogKey(key))
            return false;
        if (modal->GetType() == WindowType::MessBox) {
            static_cast<MessBox*>(modal)->EndMessBox(key.GetCode() == KEY_RETURN ? RET_OK : RET_CANCEL);
            return true;
        }
        return Deliver(ModalTarget(modal), event);
    }
    for (auto it = maAccels.rbegin(); it != maAccels.rend(); ++it)
        if ((*it)->UserKey(key))
            return true;
    if (mpAppMenu)
        if (uint16_t id = mpAppMenu->FindAccelItem(key))
            if (mpAppMenu->UserSelect(id))
                return true;
    return false;
}

bool Application::FocusKey(const KeyEvent& event) {
    if (Window* modal = GetModalWindow()) {
        // Return and Escape went to the modal window already.
        if (modal->GetType() == WindowType::MessBox || IsDialogKey(event.GetKeyCode()))
            return false;
        return Deliver(ModalTarget(modal), event);
    }
    if (mpFocus && mpFocus->IsInputEnabled())
        return Deliver(mpFocus, event);
    return false;
}

void Application::WindowDestroyed(Window* win) {
    if (mpFocus == win)
        mpFocus = nullptr;
    if (mpPrepared == win || mpFocusBeforePrepared == win)
        mpPrepared = mpFocusBeforePrepared = nullptr;
    std::erase_if(maModal, [win](const Modal& m) { return m.win == win; });
    for (Modal& m : maModal)
        if (m.focusBefore == win)
            m.focusBefore = nullptr;
}

namespace {
bool LiesIn(const Window* win, const Window* top) {
    for (const Window* w = win; w; w = w->GetParent())
        if (w == top)
            return true;
    return false;
}
}  // namespace

bool Application::DeferFocus(Window* win) {
    // A dialog being made ready to run takes the focus for the control that is
    // to have it when it opens; where the focus was goes back when it ends.
    if (Window* top = win->GetTopWindow(); top->GetType() == WindowType::ModalDialog &&
                                           !static_cast<const ModalDialog*>(top)->IsInExecute()) {
        if (!mpFocus || !LiesIn(mpFocus, top)) {
            mpPrepared = top;
            mpFocusBeforePrepared = mpFocus;
        }
        return false;
    }
    // The innermost running modal window that `win` lies in; the one above it
    // hands the focus back when it ends.
    size_t above = 0;
    for (size_t i = maModal.size(); i > 0; --i)
        if (LiesIn(win, maModal[i - 1].win)) {
            above = i;
            break;
        }
    if (above == maModal.size())
        return false;
    maModal[above].focusBefore = win;
    maModal[above].focusAsked = true;
    return true;
}

void Application::PushModal(Window* win) {
    Window* before = mpFocus;
    if (win == mpPrepared) {
        if (before && LiesIn(before, win))
            before = mpFocusBeforePrepared;
        mpPrepared = mpFocusBeforePrepared = nullptr;
    }
    maModal.push_back(Modal{win, before, false});
}

void Application::PopModal(Window* win) {
    auto it = std::find_if(maModal.rbegin(), maModal.rend(), [win](const Modal& m) { return m.win == win; });
    if (it == maModal.rend())
        return;
    Window* before = it->focusBefore;
    const bool asked = it->focusAsked;
    maModal.erase(std::next(it).base());
    // The focus left in the window that ended (or nowhere) goes back; a message
    // box leaves it where it was, unless another window asked for it meanwhile.
    // With nowhere to go back to it does not stay in the ended window either: a
    // dialog kept and run again opens on its first field.
    const bool inside = mpFocus == nullptr || LiesIn(mpFocus, win);
    if ((inside || asked) && before && before->IsInputEnabled())
        before->GrabFocus();
    else if (inside)
        mpFocus = nullptr;
}

// --- start-up ---

int RunApplication(int argc, char** argv) {
    if (!gpApp) {
        ErrorBox box(nullptr, WB_OK, "no instance of class Application");
        box.Execute();
        return 1;
    }
    gpApp->Main();
    return 0;
}

}  // namespace sv
