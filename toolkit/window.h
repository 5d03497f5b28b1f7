// Windows of the toolkit: the base Window that holds a window's model (place, size,
// text, visibility, enabling, font, help id), and the top-level kinds WorkWindow,
// Dialog and ModalDialog. Backends show this model; input comes back through it.
#pragma once

#include <cstdint>
#include <vector>

#include "toolkit/bitmap.h"
#include "toolkit/resource.h"
#include "toolkit/tools.h"

namespace sv {

enum class WindowType : uint8_t {
    Window, WorkWindow, Dialog, ModalDialog, MessBox,
    FixedText, FixedIcon, GroupBox, Edit, MultiLineEdit, NumericField, ListBox, ComboBox,
    CheckBox, RadioButton, PushButton, OKButton, CancelButton, HelpButton, ImageButton, MoreButton,
    StatusBar, BrowseBox,
};

class WindowPeer;  // a backend's view of one window

class Window {
public:
    Window(Window* parent, WinBits style = 0);
    virtual ~Window();
    Window(const Window&) = delete;
    Window& operator=(const Window&) = delete;

    WindowType GetType() const { return meType; }
    WinBits GetStyle() const { return mnStyle; }
    Window* GetParent() const { return mpParent; }
    // The top-level window (work window, dialog) this one lies in.
    Window* GetTopWindow();
    uint16_t GetChildCount() const { return static_cast<uint16_t>(maChildren.size()); }
    Window* GetChild(uint16_t i) const { return i < maChildren.size() ? maChildren[i] : nullptr; }

    void Show(bool visible = true);
    void Hide() { Show(false); }
    bool IsVisible() const { return mbVisible; }
    // Visible itself and all its parents.
    bool IsReallyVisible() const;
    void Enable(bool enable = true);
    void Disable() { Enable(false); }
    bool IsEnabled() const { return mbEnabled; }
    // Enabled and visible itself and all its parents: what input can reach.
    bool IsInputEnabled() const;

    // Place relative to the parent's output area, in pixels.
    void SetPosPixel(const Point& pos);
    Point GetPosPixel() const { return maPos; }
    void SetSizePixel(const Size& size);
    Size GetSizePixel() const { return maSize; }
    void SetPosSizePixel(const Point& pos, const Size& size);
    // The inner area. The model draws no frames, so for most windows it equals
    // the size; a window whose backend draws a frame or scrollbar leaves them out.
    void SetOutputSizePixel(const Size& size) { SetSizePixel(size); }
    virtual Size GetOutputSizePixel() const { return maSize; }

    virtual void SetText(const String& text);
    virtual String GetText() const { return maText; }

    void SetHelpId(uint32_t id) { mnHelpId = id; }
    uint32_t GetHelpId() const { return mnHelpId; }
    // The control id given by the window's resource (0 for windows built in code).
    uint16_t GetId() const { return mnId; }

    // Takes the focus; while a modal window runs that this one does not lie in,
    // it gets the focus when that window ends.
    void GrabFocus();
    bool HasFocus() const;
    // A control the operator can move the focus to (enabled and shown).
    bool TakesFocus() const;
    // The first control after this one among its parent's that takes the focus
    // (a field's label gives the focus to its field), or null.
    Window* GetFollowingField() const;

    void SetFont(const Font& font);
    const Font& GetFont() const { return maFont; }
    // Width of `text` and height of a line in the window's font, in pixels.
    int32_t GetTextWidth(const String& text) const;
    int32_t GetTextHeight() const;

    void SetBackgroundBrush(const Brush& brush);
    const Brush& GetBackgroundBrush() const { return maBackground; }
    // The colour the window's background shows (its own brush, else its parent's).
    Color GetBackgroundColor() const;

    // Called after the size changed.
    virtual void Resize() {}
    // A key reached the window while it had the focus.
    virtual void KeyInput(const KeyEvent& event);
    // Asks the backend to draw the window again.
    void Invalidate();

    WindowPeer* GetPeer() const { return mpPeer; }
    void SetPeer(WindowPeer* peer) { mpPeer = peer; }
    // The dialog resource that this window's controls are loaded from.
    const res::Dialog* GetDialogResource() const { return mpDlgRes; }

protected:
    Window(WindowType type, Window* parent, WinBits style);
    // Loads a control of `kind` and `id` from the parent's dialog resource: text,
    // place and size (dialog units to pixels), style and help id.
    // Returns the entry, or null when the parent holds no such control.
    const res::Control* LoadControl(res::ControlKind kind, const ResId& id);
    // Converts dialog units of this window's font to pixels.
    Point LogicToPixel(int32_t x, int32_t y) const;
    void SetDialogResource(const res::Dialog* dlg) { mpDlgRes = dlg; }
    void AddStyle(WinBits bits) { mnStyle |= bits; }
    void SetId(uint16_t id) { mnId = id; }
    // Tells the backend the model changed.
    void Changed();

private:
    friend class Application;
    WindowType meType;
    Window* mpParent;
    std::vector<Window*> maChildren;
    WinBits mnStyle;
    bool mbVisible = false;
    bool mbEnabled = true;
    Point maPos;
    Size maSize;
    String maText;
    uint32_t mnHelpId = 0;
    uint16_t mnId = 0;
    Font maFont;
    Brush maBackground;
    const res::Dialog* mpDlgRes = nullptr;
    WindowPeer* mpPeer = nullptr;
};

// The main window of a program: no parent; closing it ends Application::Execute.
class WorkWindow : public Window {
public:
    explicit WorkWindow(Window* parent = nullptr, WinBits style = WB_BORDER | WB_SIZEABLE | WB_CLOSEABLE);
    ~WorkWindow() override;

    void SetIcon(const Icon& icon);
    const Icon* GetIcon() const;
    void SetMinOutputSizePixel(const Size& size);
    void ChangeMinOutputSizePixel(const Size& size) { SetMinOutputSizePixel(size); }
    const Size& GetMinOutputSizePixel() const { return maMinSize; }
    // Asks the window to close (the operator's close box, or the program); returns
    // whether it closed. Closing the application's window ends the message loop.
    virtual bool Close();

private:
    Icon maIcon;
    Size maMinSize;
};

class Dialog : public Window {
public:
    Dialog(Window* parent, WinBits style);
    // Builds the dialog from dialog resource `id`: title, size, help id.
    Dialog(Window* parent, const ResId& id);

    // Whether the dialog resource was found.
    bool IsResourceLoaded() const { return GetDialogResource() != nullptr; }
    uint32_t GetResourceId() const { return mnResId; }

protected:
    Dialog(WindowType type, Window* parent, WinBits style);
    Dialog(WindowType type, Window* parent, const ResId& id);

private:
    void LoadDialog(const ResId& id);
    uint32_t mnResId = 0;
};

// A dialog that runs its own nested loop: Execute returns the value given to
// EndDialog. EndDialog may come from a handler of the dialog or from anywhere
// else while it runs (a timer, a lost connection).
class ModalDialog : public Dialog {
public:
    ModalDialog(Window* parent, WinBits style = WB_BORDER | WB_MOVEABLE | WB_CLOSEABLE);
    ModalDialog(Window* parent, const ResId& id);
    ~ModalDialog() override;

    virtual short Execute();
    void EndDialog(long result = 0);
    bool IsInExecute() const { return mbInExecute; }
    long GetResult() const { return mnResult; }

    // The dialog's default button, if any (pressed by Return).
    class PushButton* GetDefaultButton() const;
    // Return presses the default button, Escape the Cancel button (or ends with 0).
    void KeyInput(const KeyEvent& event) override;

private:
    bool mbInExecute = false;
    long mnResult = 0;
};

}  // namespace sv
