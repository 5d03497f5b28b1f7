// The application object and its message loop. One thread: the loop waits (without
// spinning) for input, timers and watched file descriptors, dispatches what came,
// and then calls the idle handlers once. Reschedule is a nested wait's pass: it
// dispatches what is pending, or sleeps a few milliseconds at most for it.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "toolkit/tools.h"

namespace sv {

class Accelerator;
class Backend;
class Help;
class MenuBar;
class Timer;
class Window;
class WorkWindow;
class ModalDialog;

// Readiness events for WatchFd.
inline constexpr uint16_t FD_READ = 1;
inline constexpr uint16_t FD_WRITE = 2;

class Application {
public:
    Application();
    virtual ~Application();
    Application(const Application&) = delete;
    Application& operator=(const Application&) = delete;

    // The program's own main function, called by the toolkit's start-up.
    virtual void Main() = 0;

    // Runs the message loop until Quit (closing the application window quits).
    void Execute();
    void Quit();
    bool IsInExecute() const { return mnExecuteDepth > 0; }
    // A nested wait's pass: dispatches pending input (one message), a ready
    // descriptor and due timers. With nothing pending it sleeps until input, a
    // watched descriptor or the next timer, but never longer than
    // kNestedWaitMs, so that the waiting loop still checks its own time-outs
    // and sockets not watched (one still connecting) promptly, without
    // spinning a core; the first pass after a pass of the outer loop does not
    // sleep, nor does a pass whose caller still has work of its own to do at
    // once (`mayWait` false, e.g. data queued for a socket). Idle handlers do not
    // run here.
    void Reschedule(bool mayWait = true);
    static constexpr uint32_t kNestedWaitMs = 5;
    // Waits for the next event (input, a timer, a ready descriptor), dispatches it,
    // then runs the idle handlers. Returns false when nothing can ever happen
    // again (only the headless backend can tell; a loop then gives up).
    bool Yield();

    // Idle handlers run after each batch of events, highest priority first
    // (insertion order among equals). A handler is removed by an equal link.
    void InsertIdleHdl(const Link& link, uint16_t priority);
    void RemoveIdleHdl(const Link& link);

    void InsertAccel(Accelerator* accel);
    void RemoveAccel(Accelerator* accel);
    // Input: a key was pressed. Returns whether something used it: PreviewKey,
    // else FocusKey.
    bool UserKey(const KeyEvent& event);
    // What a key meets before the window with the focus: while a modal dialog or
    // message box runs, Return (its default button) and Escape (cancel) go to it;
    // otherwise the application's accelerators and the menu's accelerator keys
    // take it. Returns whether the key was used.
    bool PreviewKey(const KeyEvent& event);
    // The rest go to the KeyInput of the window with the focus (in the running
    // modal window, or that window itself), which hands what it does not use to
    // its parent; a key that reaches the top window unused was not used, and the
    // backend may give it to the menu bar's mnemonics.
    bool FocusKey(const KeyEvent& event);
    // Called by Window::KeyInput when a key reached a top window unused.
    void KeyNotUsed() { mbKeyUnused = true; }

    void SetAppFont(const Font& font);
    const Font& GetAppFont() const { return maAppFont; }
    void SetHelp(Help* help) { mpHelp = help; }
    Help* GetHelp() const { return mpHelp; }
    void EnableHelp(uint16_t mode) { mnHelpMode = mode; }
    uint16_t GetHelpMode() const { return mnHelpMode; }
    void EnableSVLook() { mbLook3D = true; }
    bool IsSVLookEnabled() const { return mbLook3D; }
    void SetAppMenu(MenuBar* menu);
    MenuBar* GetAppMenu() const { return mpAppMenu; }
    // The application's main window: the first WorkWindow without parent.
    WorkWindow* GetAppWindow() const { return mpAppWindow; }
    void SetAppWindow(WorkWindow* win) { mpAppWindow = win; }

    // Calls `link` (with a pointer to the descriptor number) whenever `fd` is
    // ready for `events`; the loop wakes for it, and the idle handlers run after
    // that batch, so a program that polls its connections from an idle handler
    // needs no more than a watch with an empty link on each open socket. A ready
    // descriptor keeps waking the loop until it is read (or closed and unwatched):
    // watch only what is being polled, and unwatch before closing. Replaces an
    // earlier watch of the same descriptor.
    void WatchFd(int fd, uint16_t events, const Link& link);
    void UnwatchFd(int fd);

    // The window that has the focus (null for none).
    Window* GetFocusWindow() const { return mpFocus; }
    // The innermost modal dialog or message box that is running, if any.
    Window* GetModalWindow() const { return maModal.empty() ? nullptr : maModal.back().win; }

    // --- for the toolkit and its backends ---
    static Application* Get();
    Backend& GetBackend();
    void SetFocusWindow(Window* win) { mpFocus = win; }
    // A window outside the running modal windows asks for the focus: it gets it
    // when the modal windows it lies below have ended, not now, which would take
    // the keys out of the running one. Returns false when `win` can have the
    // focus at once.
    bool DeferFocus(Window* win);
    void WindowDestroyed(Window* win);
    // A modal window starts running; when it ends, the focus goes back to the
    // window that had it before, if that still takes input, or to the window
    // that asked for it meanwhile. Before means before the window took it: a
    // dialog that gave the focus to its own control while being made ready
    // hands it back to where it was then.
    void PushModal(Window* win);
    void PopModal(Window* win);
    void TimerStarted(Timer* timer);
    void TimerStopped(Timer* timer);
    // The active timer that fires first as of the tick count now, or null.
    Timer* NextTimer(uint32_t now) const;
    // Fires the timers that are due; returns how many fired.
    int FireDueTimers();
    void CallIdleHandlers();
    struct FdWatch {
        int fd;
        uint16_t events;
        Link link;
    };
    const std::vector<FdWatch>& GetFdWatches() const { return maFds; }
    void FdReady(int fd);
    // Counts each pass of the loop; the headless backend shows it to tests.
    uint64_t GetPassCount() const { return mnPass; }

private:
    struct Idle {
        Link link;
        uint16_t priority;
    };
    std::vector<Idle> maIdle;
    // The handlers of the round that runs: a copy of maIdle, taken afresh only
    // when handlers were added or removed since the last one.
    std::vector<Idle> maIdleRound;
    bool mbIdleEdited = false;  // handlers added or removed since maIdleRound was copied
    std::vector<Accelerator*> maAccels;
    std::vector<Timer*> maTimers;
    std::vector<FdWatch> maFds;
    struct Modal {
        Window* win;
        Window* focusBefore;
        bool focusAsked;  // focusBefore asked for the focus while this ran
    };
    std::vector<Modal> maModal;
    // A modal dialog made ready to run gave the focus to one of its controls
    // before it ran: the focus it took, which goes back there when it ends.
    Window* mpPrepared = nullptr;
    Window* mpFocusBeforePrepared = nullptr;
    // The key's KeyInput took it to a top window unused.
    bool mbKeyUnused = false;
    bool Deliver(Window* win, const KeyEvent& event);
    Window* ModalTarget(Window* modal) const;
    Font maAppFont;
    Help* mpHelp = nullptr;
    MenuBar* mpAppMenu = nullptr;
    WorkWindow* mpAppWindow = nullptr;
    Window* mpFocus = nullptr;
    uint16_t mnHelpMode = 0;
    bool mbLook3D = false;
    bool mbQuit = false;
    int mnExecuteDepth = 0;
    uint64_t mnPass = 0;
    bool mbInIdle = false;
    bool mbNestedWaiting = false;  // Reschedule ran since the last Yield
};

// The application object (null before it is constructed).
Application* GetpApp();

// The toolkit's start-up: checks that an application object exists (if not,
// shows "no instance of class Application" and returns 1), makes the backend
// chosen with SetBackend (headless when none), then calls Application::Main.
// Returns the program's exit code (0).
int RunApplication(int argc, char** argv);

// Installs the backend that shows windows; the toolkit owns it. Without a call,
// the headless backend is used.
void SetBackend(std::unique_ptr<Backend> backend);
Backend& GetBackend();

}  // namespace sv
