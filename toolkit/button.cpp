// Buttons: clicks, the default button, the standard OK, Cancel and Help buttons,
// picture buttons, MoreButton, check boxes and radio groups.
#include "toolkit/button.h"

#include <algorithm>

#include "toolkit/application.h"
#include "toolkit/help.h"

namespace sv {

namespace {
// Null when the top window is not a ModalDialog, so a standard button outside a dialog has no
// default action.
ModalDialog* DialogOf(Window* w) { return dynamic_cast<ModalDialog*>(w->GetTopWindow()); }
}  // namespace

void Button::Click() { maClickHdl.Call(this); }

// Only the operator's clicks are dropped while input is disabled; Click called from code still
// runs.
void Button::UserClick() {
    if (IsInputEnabled())
        Click();
}

Size Button::GetTextSize() const { return Size(GetTextWidth(GetText()), GetTextHeight()); }

// --- PushButton ---

PushButton::PushButton(Window* parent, WinBits style) : PushButton(WindowType::PushButton, parent, style) {}
PushButton::PushButton(Window* parent, const ResId& id)
    : PushButton(WindowType::PushButton, res::ControlKind::PushButton, parent, id) {}

PushButton::PushButton(WindowType type, Window* parent, WinBits style) : Button(type, parent, style) {
    // The style sets only this button's flag; other buttons lose theirs only through SetDefault.
    mbDefault = style & WB_DEFBUTTON;
}

PushButton::PushButton(WindowType type, res::ControlKind kind, Window* parent, const ResId& id)
    : Button(type, kind, parent, id) {
    mbDefault = GetStyle() & WB_DEFBUTTON;
}

void PushButton::SetDefault(bool isDefault) {
    // Making this button the default clears the flag of every other push button under the same
    // parent, so at most one of them is default. Passing false leaves the others alone.
    if (isDefault && GetParent())
        for (uint16_t i = 0; i < GetParent()->GetChildCount(); ++i)
            if (auto* b = dynamic_cast<PushButton*>(GetParent()->GetChild(i)); b && b != this)
                b->mbDefault = false;
    mbDefault = isDefault;
    Changed();
}

// --- OK, Cancel, Help ---

OKButton::OKButton(Window* parent, WinBits style) : PushButton(WindowType::OKButton, parent, style) { SetText("OK"); }
OKButton::OKButton(Window* parent, const ResId& id) : PushButton(WindowType::OKButton, res::ControlKind::OKButton, parent, id) {
    // A text from the resource is kept; "OK" is used only when it gave none.
    if (GetText().empty())
        SetText("OK");
}

void OKButton::Click() {
    // A click handler replaces the default action. Without one, the button ends its dialog with
    // RET_OK, or does nothing outside a modal dialog.
    if (GetClickHdl())
        PushButton::Click();
    else if (ModalDialog* dlg = DialogOf(this))
        dlg->EndDialog(RET_OK);
}

CancelButton::CancelButton(Window* parent, WinBits style) : PushButton(WindowType::CancelButton, parent, style) {
    SetText("Cancel");
}
CancelButton::CancelButton(Window* parent, const ResId& id)
    : PushButton(WindowType::CancelButton, res::ControlKind::CancelButton, parent, id) {
    if (GetText().empty())
        SetText("Cancel");
}

void CancelButton::Click() {
    // As with OK: a handler replaces the default action, which ends the dialog with RET_CANCEL.
    if (GetClickHdl())
        PushButton::Click();
    else if (ModalDialog* dlg = DialogOf(this))
        dlg->EndDialog(RET_CANCEL);
}

HelpButton::HelpButton(Window* parent, WinBits style) : PushButton(WindowType::HelpButton, parent, style) { SetText("Help"); }
HelpButton::HelpButton(Window* parent, const ResId& id)
    : PushButton(WindowType::HelpButton, res::ControlKind::HelpButton, parent, id) {
    if (GetText().empty())
        SetText("Help");
}

void HelpButton::Click() {
    if (GetClickHdl()) {
        PushButton::Click();
        return;
    }
    uint32_t id = GetHelpId();
    // The button's own help id wins; otherwise the top window's is used. Without a Help object
    // nothing happens.
    if (!id)
        id = GetTopWindow()->GetHelpId();
    if (Help* help = GetpApp()->GetHelp())
        help->Start(id);
}

// --- ImageButton ---

ImageButton::ImageButton(Window* parent, const ResId& buttonId) : PushButton(WindowType::ImageButton, parent, 0) {
    // The resource id doubles as the window id, cut to 16 bits.
    SetId(static_cast<uint16_t>(buttonId.GetId()));
    // With no image-button resource, the bitmap stays empty and the size unchanged.
    if (const res::ImageButton* r = ResMgr::FindImageButton(buttonId.GetId())) {
        maBitmap = Bitmap(ResId(r->bitmapId));
        SetSizePixel(Size(r->width, r->height));
    }
}

// --- MoreButton ---

MoreButton::MoreButton(Window* parent, WinBits style) : PushButton(WindowType::MoreButton, parent, style) {}
MoreButton::MoreButton(Window* parent, const ResId& id)
    : PushButton(WindowType::MoreButton, res::ControlKind::MoreButton, parent, id) {}

void MoreButton::AddWindow(Window* window) {
    // Null and repeated windows are ignored, so each window is shown or hidden once.
    if (window && std::find(maWindows.begin(), maWindows.end(), window) == maWindows.end())
        maWindows.push_back(window);
}

void MoreButton::RemoveWindow(Window* window) {
    maWindows.erase(std::remove(maWindows.begin(), maWindows.end(), window), maWindows.end());
}

void MoreButton::ChangeState(bool open) {
    // Returning early keeps a repeated call from resizing the parent twice.
    if (mbState == open)
        return;
    mbState = open;
    for (Window* w : maWindows)
        w->Show(open);
    if (Window* parent = GetParent()) {
        const Size s = parent->GetOutputSizePixel();
        // With a 300x200 parent and mnDelta 80, opening gives 300x280 and closing 300x200 again.
        parent->SetOutputSizePixel(Size(s.Width(), s.Height() + (open ? mnDelta : -mnDelta)));
    }
    Changed();
}

void MoreButton::Click() {
    // The state flips before the handler runs, so the handler sees the new state.
    ChangeState(!mbState);
    PushButton::Click();
}

// --- CheckBox ---

CheckBox::CheckBox(Window* parent, WinBits style) : Button(WindowType::CheckBox, parent, style) {}
CheckBox::CheckBox(Window* parent, const ResId& id) : Button(WindowType::CheckBox, res::ControlKind::CheckBox, parent, id) {}

void CheckBox::Check(bool check) {
    if (mbChecked == check)
        return;
    mbChecked = check;
    Changed();
}

void CheckBox::Click() {
    // The box toggles first; the handler then sees the new check state.
    Check(!mbChecked);
    Button::Click();
}

// --- RadioButton ---

RadioButton::RadioButton(Window* parent, WinBits style) : Button(WindowType::RadioButton, parent, style) {}
RadioButton::RadioButton(Window* parent, const ResId& id)
    : Button(WindowType::RadioButton, res::ControlKind::RadioButton, parent, id) {}

namespace {
// Buttons from one dialog resource group by their run of neighbouring radio
// entries in the resource; buttons built in code by their run among the parent's
// children.
int ResourceGroup(const RadioButton& b) {
    const res::Control* c = b.GetControlResource();
    const Window* parent = b.GetParent();
    const res::Dialog* dlg = parent ? parent->GetDialogResource() : nullptr;
    if (!c || !dlg)
        return -1;
    // Each run starts at a radio entry with WB_GROUP, or right after a non-radio entry. For
    // entries [text, radio, radio, radio+WB_GROUP, radio], entries 1-2 get group 1 and entries 3-4
    // get group 3. The match is by address, so `c` must point into dlg->controls.
    int start = 0;
    for (size_t i = 0; i < dlg->controls.size(); ++i) {
        const res::Control& e = dlg->controls[i];
        if (e.kind != res::ControlKind::RadioButton || (e.style & WB_GROUP))
            start = static_cast<int>(i) + (e.kind == res::ControlKind::RadioButton ? 0 : 1);
        if (&e == c)
            return start;
    }
    return -1;
}
}  // namespace

std::vector<RadioButton*> RadioButton::GetGroup() const {
    std::vector<RadioButton*> group;
    Window* parent = GetParent();
    // A button without a parent forms a group by itself.
    if (!parent)
        return {const_cast<RadioButton*>(this)};
    const int myGroup = ResourceGroup(*this);
    // The group is every radio child whose resource run matches, in child order. Buttons built in
    // code get -1 and never join.
    if (myGroup >= 0) {
        for (uint16_t i = 0; i < parent->GetChildCount(); ++i)
            if (auto* r = dynamic_cast<RadioButton*>(parent->GetChild(i)); r && ResourceGroup(*r) == myGroup)
                group.push_back(r);
        return group;
    }
    uint16_t me = 0;
    while (parent->GetChild(me) != this)
        ++me;
    uint16_t first = me;
    // Walks back over code-built radio buttons until one with WB_GROUP is reached. Children [A,
    // B+WB_GROUP, C, Edit] give C the group {B, C}: the walk back stops at B, and the walk forward
    // stops at Edit.
    while (!(parent->GetChild(first)->GetStyle() & WB_GROUP) && first > 0 &&
           parent->GetChild(first - 1)->GetType() == WindowType::RadioButton &&
           !static_cast<RadioButton*>(parent->GetChild(first - 1))->GetControlResource())
        --first;
    for (uint16_t i = first; i < parent->GetChildCount(); ++i) {
        Window* w = parent->GetChild(i);
        if (w->GetType() != WindowType::RadioButton || (i > first && (w->GetStyle() & WB_GROUP)))
            break;
        group.push_back(static_cast<RadioButton*>(w));
    }
    return group;
}

void RadioButton::Check(bool check) {
    // Checking clears every other checked button of the group and notifies each. Unchecking checks
    // no other button, so a group can end with none checked.
    if (check)
        for (RadioButton* r : GetGroup())
            if (r != this && r->mbChecked) {
                r->mbChecked = false;
                r->Changed();
            }
    if (mbChecked == check)
        return;
    mbChecked = check;
    Changed();
}

void RadioButton::Click() {
    // A click only ever checks; clicking the checked button leaves it checked. The handler runs
    // after the check.
    Check(true);
    Button::Click();
}

}  // namespace sv
