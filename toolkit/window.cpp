// The window model: place, size, text, visibility, enabling, font and help id, and
// the top-level windows with the nested loop of modal dialogs.
#include "toolkit/window.h"

#include <algorithm>

#include "toolkit/application.h"
#include "toolkit/backend.h"
#include "toolkit/button.h"
#include "toolkit/edit.h"

namespace sv {

Window::Window(Window* parent, WinBits style) : Window(WindowType::Window, parent, style) {}

// Inherits the parent's font, or the application's when there is no parent. Appending to the
// parent's list makes creation order the child order that FirstField and GetFollowingField walk.
Window::Window(WindowType type, Window* parent, WinBits style) : meType(type), mpParent(parent), mnStyle(style) {
    maFont = parent ? parent->GetFont() : GetpApp()->GetAppFont();
    if (parent)
        parent->maChildren.push_back(this);
    Changed();  // a backend learns of every window (it looks at it after construction)
}

// Children are not deleted, only detached: their parent pointer is cleared so they never reach
// back into this freed window. The parent's list drops this entry, then the application and the
// backend are told.
Window::~Window() {
    for (Window* child : maChildren)
        child->mpParent = nullptr;
    if (mpParent) {
        auto& siblings = mpParent->maChildren;
        siblings.erase(std::remove(siblings.begin(), siblings.end(), this), siblings.end());
    }
    GetpApp()->WindowDestroyed(this);
    GetBackend().WindowDestroyed(*this);
}

// Climbs until it reaches a work window or a dialog of either kind. With none above, the root
// window is returned, or this window if it has no parent.
Window* Window::GetTopWindow() {
    Window* w = this;
    while (w->mpParent && w->meType != WindowType::WorkWindow && w->meType != WindowType::Dialog &&
           w->meType != WindowType::ModalDialog)
        w = w->mpParent;
    return w;
}

void Window::Changed() { GetBackend().WindowChanged(*this); }

void Window::Invalidate() { Changed(); }

// An unchanged state returns early, so the backend gets no needless notification. Hiding the
// focused window clears the focus.
void Window::Show(bool visible) {
    if (mbVisible == visible)
        return;
    mbVisible = visible;
    if (!visible && HasFocus())
        GetpApp()->SetFocusWindow(nullptr);
    Changed();
}

bool Window::IsReallyVisible() const {
    for (const Window* w = this; w; w = w->mpParent)
        if (!w->mbVisible)
            return false;
    return true;
}

void Window::Enable(bool enable) {
    if (mbEnabled == enable)
        return;
    mbEnabled = enable;
    Changed();
}

// A single disabled or hidden ancestor blocks input to every window beneath it.
bool Window::IsInputEnabled() const {
    for (const Window* w = this; w; w = w->mpParent)
        if (!w->mbVisible || !w->mbEnabled)
            return false;
    return true;
}

void Window::SetPosPixel(const Point& pos) {
    if (maPos == pos)
        return;
    maPos = pos;
    Changed();
}

void Window::SetSizePixel(const Size& size) {
    // Negative extents are clamped to zero, e.g. (-5, 10) becomes (0, 10). Resize runs only on a
    // real change, after the backend has been told.
    Size s(std::max<int32_t>(size.Width(), 0), std::max<int32_t>(size.Height(), 0));
    if (maSize == s)
        return;
    maSize = s;
    Changed();
    Resize();
}

void Window::SetPosSizePixel(const Point& pos, const Size& size) {
    SetPosPixel(pos);
    SetSizePixel(size);
}

void Window::SetText(const String& text) {
    if (maText == text)
        return;
    maText = text;
    Changed();
}

void Window::GrabFocus() {
    Application* app = GetpApp();
    // When the application defers the focus, it is handed over later. The backend is notified in
    // both cases.
    if (!app->DeferFocus(this))
        app->SetFocusWindow(this);
    Changed();
}

bool Window::HasFocus() const { return GetpApp()->GetFocusWindow() == this; }

void Window::SetFont(const Font& font) {
    maFont = font;
    Changed();
}

int32_t Window::GetTextWidth(const String& text) const { return GetBackend().GetTextWidth(maFont, text); }

int32_t Window::GetTextHeight() const { return GetBackend().GetTextHeight(maFont); }

void Window::SetBackgroundBrush(const Brush& brush) {
    maBackground = brush;
    Changed();
}

Color Window::GetBackgroundColor() const {
    // Walks up to the first window with a non-transparent brush. With none on the whole chain, the
    // button face colour is used.
    for (const Window* w = this; w; w = w->mpParent)
        if (!w->maBackground.IsTransparent())
            return w->maBackground.GetColor();
    return Color::ButtonFace();
}

namespace {
// Unlike GetTopWindow, this also counts message boxes as top-level.
bool IsTopType(WindowType type) {
    return type == WindowType::WorkWindow || type == WindowType::Dialog || type == WindowType::ModalDialog ||
           type == WindowType::MessBox;
}

// The first control of `win` (in the order they were made) that takes the focus.
Window* FirstField(Window& win) {
    // Depth-first search in creation order. Nested top-level windows are skipped, so a dialog's
    // search never enters a child dialog.
    for (uint16_t i = 0; i < win.GetChildCount(); ++i) {
        Window* child = win.GetChild(i);
        if (IsTopType(child->GetType()))
            continue;
        if (child->TakesFocus())
            return child;
        if (Window* inner = FirstField(*child))
            return inner;
    }
    return nullptr;
}
}  // namespace

bool Window::TakesFocus() const {
    switch (meType) {
        case WindowType::Edit: case WindowType::MultiLineEdit: case WindowType::NumericField:
        case WindowType::ListBox: case WindowType::ComboBox: case WindowType::CheckBox:
        case WindowType::RadioButton: case WindowType::PushButton: case WindowType::OKButton:
        case WindowType::CancelButton: case WindowType::HelpButton: case WindowType::ImageButton:
        case WindowType::MoreButton: case WindowType::BrowseBox:
            return IsInputEnabled();
        default:
            return false;
    }
}

// The search starts at this window's own entry and skips it. Only later siblings are checked:
// there is no descent into them and no wrap to the start.
Window* Window::GetFollowingField() const {
    if (!mpParent)
        return nullptr;
    const auto& siblings = mpParent->maChildren;
    auto it = std::find(siblings.begin(), siblings.end(), this);
    for (; it != siblings.end(); ++it)
        if (*it != this && (*it)->TakesFocus())
            return *it;
    return nullptr;
}

// A top-level window, or a window without a parent, ends the bubbling.
void Window::KeyInput(const KeyEvent& event) {
    // Keys go up to the top window; one that gets there was not used.
    if (mpParent && !IsTopType(meType))
        mpParent->KeyInput(event);
    else
        GetpApp()->KeyNotUsed();
}

Point Window::LogicToPixel(int32_t x, int32_t y) const {
    Backend& be = GetBackend();
    // Example with cw 8 and ch 16: x 10 gives (80 + 2) / 4 = 20 pixels, and y 10 gives (160 + 4) /
    // 8 = 20. Adding half the divisor rounds instead of truncating.
    const int32_t cw = be.GetAverageCharWidth(maFont);
    const int32_t ch = be.GetTextHeight(maFont);
    // Dialog units: a quarter of the average character width, an eighth of the
    // line height; rounded to the nearest pixel.
    return Point((x * cw + 2) / 4, (y * ch + 4) / 8);
}

const res::Control* Window::LoadControl(res::ControlKind kind, const ResId& id) {
    // The id is set even when no resource entry is found.
    SetId(static_cast<uint16_t>(id.GetId()));
    const res::Dialog* dlg = mpParent ? mpParent->GetDialogResource() : nullptr;
    const res::Control* c = dlg ? ResMgr::FindControl(*dlg, kind, id.GetId()) : nullptr;
    if (!c)
        return nullptr;
    // Fields are written directly rather than through the setters. This avoids a notification and
    // a Resize per field; the single Changed below covers them all. Reaching this point implies a
    // parent, since dlg came from it.
    mnStyle |= c->style;
    if (c->text)
        maText = c->text;
    mnHelpId = c->helpId;
    maPos = mpParent->LogicToPixel(c->x, c->y);
    const Point size = mpParent->LogicToPixel(c->w, c->h);
    maSize = Size(size.X(), size.Y());
    mbVisible = true;
    Changed();
    return c;
}

// --- WorkWindow ---

WorkWindow::WorkWindow(Window* parent, WinBits style) : Window(WindowType::WorkWindow, parent, style) {
    Application* app = GetpApp();
    // The first parentless work window becomes the application window; later ones do not replace
    // it.
    if (!parent && !app->GetAppWindow())
        app->SetAppWindow(this);
}

WorkWindow::~WorkWindow() {
    Application* app = GetpApp();
    if (app->GetAppWindow() == this)
        app->SetAppWindow(nullptr);
}

void WorkWindow::SetIcon(const Icon& icon) {
    maIcon = icon;
    Changed();
}

const Icon* WorkWindow::GetIcon() const { return maIcon.IsEmpty() ? nullptr : &maIcon; }

void WorkWindow::SetMinOutputSizePixel(const Size& size) {
    maMinSize = size;
    Changed();
}

// Always succeeds. Only the application window ends the loop.
bool WorkWindow::Close() {
    Hide();
    Application* app = GetpApp();
    if (app->GetAppWindow() == this)
        app->Quit();
    return true;
}

// --- Dialog ---

Dialog::Dialog(Window* parent, WinBits style) : Dialog(WindowType::Dialog, parent, style) {}
Dialog::Dialog(Window* parent, const ResId& id) : Dialog(WindowType::Dialog, parent, id) {}
Dialog::Dialog(WindowType type, Window* parent, WinBits style) : Window(type, parent, style) {}

// A dialog built from a resource always gets a border, is movable and has a close box; no style is
// passed in.
Dialog::Dialog(WindowType type, Window* parent, const ResId& id) : Window(type, parent, WB_BORDER | WB_MOVEABLE | WB_CLOSEABLE) {
    LoadDialog(id);
}

void Dialog::LoadDialog(const ResId& id) {
    // The id is kept even if the lookup fails. In that case the resource pointer is null and
    // IsResourceLoaded reports false.
    mnResId = id.GetId();
    const res::Dialog* dlg = ResMgr::FindDialog(id.GetId());
    SetDialogResource(dlg);
    if (!dlg)
        return;
    if (dlg->title)
        SetText(dlg->title);
    SetHelpId(dlg->helpId);
    const Point size = LogicToPixel(dlg->w, dlg->h);
    SetSizePixel(Size(size.X(), size.Y()));
}

// --- ModalDialog ---

ModalDialog::ModalDialog(Window* parent, WinBits style) : Dialog(WindowType::ModalDialog, parent, style) {}
ModalDialog::ModalDialog(Window* parent, const ResId& id) : Dialog(WindowType::ModalDialog, parent, id) {}

ModalDialog::~ModalDialog() {
    // Destroying a dialog mid-Execute still pops it from the application's modal stack.
    if (mbInExecute) {
        mbInExecute = false;
        GetpApp()->PopModal(this);
    }
}

short ModalDialog::Execute() {
    // A nested call on a dialog already running returns RET_CANCEL at once and leaves the running
    // loop alone.
    if (mbInExecute)
        return RET_CANCEL;
    Application* app = GetpApp();
    Backend& be = GetBackend();
    mbInExecute = true;
    // Stays RET_CANCEL unless EndDialog supplies another value.
    mnResult = RET_CANCEL;
    Show();
    app->PushModal(this);
    // The first field has the focus when the dialog opens, unless the program
    // gave it to another of the dialog's controls already. A text field gets it
    // with its text selected, as when Tab reaches it: what the operator types
    // replaces the text there (a remembered user name, the last command line)
    // instead of running on at its end.
    Window* focus = app->GetFocusWindow();
    // Walks up from the focused window to find out whether it already lies inside this dialog.
    while (focus && focus != this)
        focus = focus->GetParent();
    if (!focus)
        if (Window* first = FirstField(*this)) {
            first->GrabFocus();
            // Multi-line edits keep their caret without selecting the text.
            if (auto* edit = dynamic_cast<Edit*>(first); edit && first->GetType() != WindowType::MultiLineEdit)
                edit->SetSelection(Selection(0, edit->GetText().Len()));
        }
    be.ModalStarted(*this);
    // Each Yield handles events until EndDialog clears the flag. When Yield reports false and the
    // backend asks to cancel, the dialog ends as cancelled.
    while (mbInExecute) {
        if (!app->Yield() && be.CancelWhenStalled())
            EndDialog(RET_CANCEL);
    }
    // Teardown runs in the reverse order of setup: backend, modal stack, then visibility.
    be.ModalEnded(*this);
    app->PopModal(this);
    Hide();
    return static_cast<short>(mnResult);
}

void ModalDialog::EndDialog(long result) {
    // Calls after the loop has ended, or before it starts, are ignored.
    if (!mbInExecute)
        return;
    mnResult = result;
    mbInExecute = false;
    // Wakes a backend sleeping in Yield so the loop sees the cleared flag promptly. This matters
    // when EndDialog comes from outside the dialog's own event.
    GetBackend().Wake();
}

PushButton* ModalDialog::GetDefaultButton() const {
    // Only direct children are searched, and the first default button found wins.
    for (uint16_t i = 0; i < GetChildCount(); ++i)
        if (auto* b = dynamic_cast<PushButton*>(GetChild(i)); b && b->IsDefault())
            return b;
    return nullptr;
}

void ModalDialog::KeyInput(const KeyEvent& event) {
    const KeyCode& key = event.GetKeyCode();
    // Return is swallowed even when there is no default button. Any modifier lets the key pass
    // down to the base handling instead.
    if (key.GetModifier() == 0 && key.GetCode() == KEY_RETURN) {
        if (PushButton* b = GetDefaultButton())
            b->UserClick();
        return;
    }
    if (key.GetModifier() == 0 && key.GetCode() == KEY_ESCAPE) {
        // The first direct CancelButton child is clicked. Without one, the dialog ends with
        // RET_CANCEL.
        for (uint16_t i = 0; i < GetChildCount(); ++i)
            if (GetChild(i)->GetType() == WindowType::CancelButton) {
                static_cast<CancelButton*>(GetChild(i))->UserClick();
                return;
            }
        EndDialog(RET_CANCEL);
        return;
    }
    // Other keys reach Window::KeyInput. Since this is a top-level type, they are reported as
    // unused.
    Dialog::KeyInput(event);
}

}  // namespace sv
