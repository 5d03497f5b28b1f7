// Buttons: push buttons (OK, Cancel, Help and picture buttons among them), the
// MoreButton that shows and hides added windows, check boxes and radio buttons.
#pragma once

#include <vector>

#include "toolkit/bitmap.h"
#include "toolkit/fixed.h"

namespace sv {

class Button : public Control {
public:
    void SetClickHdl(const Link& link) { maClickHdl = link; }
    const Link& GetClickHdl() const { return maClickHdl; }
    // The button was pressed; the default calls the click handler.
    virtual void Click();
    // Input: the operator pressed the button. Ignored unless it is enabled and
    // visible with its parents.
    void UserClick();
    // Width and height of the button's text in its font (the "~" counts as drawn).
    Size GetTextSize() const;

protected:
    using Control::Control;

private:
    Link maClickHdl;
};

class PushButton : public Button {
public:
    PushButton(Window* parent, WinBits style = 0);
    PushButton(Window* parent, const ResId& id);
    // The default button of its dialog, pressed by Return.
    void SetDefault(bool isDefault = true);
    bool IsDefault() const { return mbDefault; }

protected:
    PushButton(WindowType type, res::ControlKind kind, Window* parent, const ResId& id);
    PushButton(WindowType type, Window* parent, WinBits style);

private:
    bool mbDefault = false;
};

// Without a click handler, ends its dialog with 1 ("OK" when it has no text).
class OKButton : public PushButton {
public:
    OKButton(Window* parent, WinBits style = 0);
    OKButton(Window* parent, const ResId& id);
    void Click() override;
};

// Without a click handler, ends its dialog with 0 ("Cancel" when it has no text).
class CancelButton : public PushButton {
public:
    CancelButton(Window* parent, WinBits style = 0);
    CancelButton(Window* parent, const ResId& id);
    void Click() override;
};

// Without a click handler, starts help for its own help id, or its dialog's.
class HelpButton : public PushButton {
public:
    HelpButton(Window* parent, WinBits style = 0);
    HelpButton(Window* parent, const ResId& id);
    void Click() override;
};

// A push button showing a picture from a button resource (which names its bitmap
// and its size in pixels).
class ImageButton : public PushButton {
public:
    ImageButton(Window* parent, const ResId& buttonId);
    const Bitmap& GetBitmap() const { return maBitmap; }
    bool IsResourceFound() const { return !maBitmap.IsEmpty(); }

private:
    Bitmap maBitmap;
};

// A button that opens and closes a part of its parent: opening shows the added
// windows and makes the parent taller by the delta; closing does the reverse.
// A click toggles the state.
class MoreButton : public PushButton {
public:
    MoreButton(Window* parent, WinBits style = 0);
    MoreButton(Window* parent, const ResId& id);
    void AddWindow(Window* window);
    void RemoveWindow(Window* window);
    void SetDelta(int32_t delta) { mnDelta = delta; }
    int32_t GetDelta() const { return mnDelta; }
    bool GetState() const { return mbState; }
    void SetState(bool open) { ChangeState(open); }
    void ChangeState(bool open);
    void Click() override;

private:
    std::vector<Window*> maWindows;
    int32_t mnDelta = 0;
    bool mbState = false;
};

class CheckBox : public Button {
public:
    CheckBox(Window* parent, WinBits style = 0);
    CheckBox(Window* parent, const ResId& id);
    void Check(bool check = true);
    bool IsChecked() const { return mbChecked; }
    // Toggles the check, then calls the click handler.
    void Click() override;

private:
    bool mbChecked = false;
};

// Radio buttons next to each other among their parent's children form a group
// (a WB_GROUP button starts a new one); checking one unchecks the others.
class RadioButton : public Button {
public:
    RadioButton(Window* parent, WinBits style = 0);
    RadioButton(Window* parent, const ResId& id);
    void Check(bool check = true);
    bool IsChecked() const { return mbChecked; }
    // Checks this button, then calls the click handler.
    void Click() override;
    // The buttons of this button's group, itself included, in order.
    std::vector<RadioButton*> GetGroup() const;

private:
    bool mbChecked = false;
};

}  // namespace sv
