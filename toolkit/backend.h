// What a backend does for the toolkit: measure text, show the model of windows and
// menus, wait for and dispatch input. The headless backend and the FLTK backend
// implement it; the application never calls it directly.
#pragma once

#include <cstdint>
#include <optional>

#include "toolkit/tools.h"

namespace sv {

class Menu;
class MessBox;
class ModalDialog;
class Window;

inline constexpr uint32_t WAIT_FOREVER = 0xFFFFFFFF;

// A backend's own object for one window; owned by the backend.
class WindowPeer {
public:
    virtual ~WindowPeer() = default;
};

class Backend {
public:
    virtual ~Backend() = default;
    virtual const char* GetName() const = 0;

    // Font metrics in pixels.
    virtual int32_t GetTextWidth(const Font& font, const String& text) = 0;
    virtual int32_t GetTextHeight(const Font& font) = 0;
    // The average character width that dialog units are measured in.
    virtual int32_t GetAverageCharWidth(const Font& font) = 0;
    // Pixels the frame the backend draws around `win` takes on each side, and the
    // width of a vertical scrollbar: what a window's output area leaves out.
    virtual int32_t GetFrameWidth(const Window& win) { return 0; }
    virtual int32_t GetScrollBarWidth() { return 0; }

    // The model changed.
    virtual void WindowChanged(Window& win) {}
    virtual void WindowDestroyed(Window& win) {}
    virtual void MenuChanged(Menu& menu) {}
    virtual void MenuDestroyed(Menu& menu) {}
    virtual void FdsChanged() {}

    // Waits at most `timeoutMs` (0: not at all) for input or a watched descriptor
    // and dispatches what came. `due`, given with a bounded wait, is the tick
    // count at which it ends (the next timer's deadline), for a backend that
    // sleeps until a moment rather than for a span. Returns false when nothing
    // can ever happen again.
    virtual bool Wait(uint32_t timeoutMs, std::optional<uint32_t> due) = 0;
    // A pass of a nested wait (Application::Reschedule): dispatches pending input
    // or a ready descriptor at once; with nothing pending, sleeps at most
    // `timeoutMs` (a short bound, so that the waiting loop's own checks still run
    // promptly) for input or a watched descriptor and dispatches what came.
    virtual void WaitNested(uint32_t timeoutMs) = 0;
    // A Reschedule begins (the headless backend lets a test step its clock here).
    virtual void Rescheduled() {}
    // Wakes a Wait (after Quit or EndDialog from outside, or a timer started
    // inside the wait).
    virtual void Wake() {}

    // A modal dialog or message box starts or ends running. A backend may end it
    // at once (the headless one answers message boxes and runs test scripts).
    virtual void ModalStarted(ModalDialog& dlg) {}
    virtual void ModalEnded(ModalDialog& dlg) {}
    virtual void MessBoxStarted(MessBox& box) {}
    virtual void MessBoxEnded(MessBox& box) {}
    // The loop of a modal dialog or message box can make no progress: true lets
    // the toolkit cancel it (the headless backend), false keeps waiting.
    virtual bool CancelWhenStalled() const { return true; }

    virtual void ShowHelp(const String& title, const String& text) {}
};

}  // namespace sv
