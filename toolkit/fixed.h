// Static controls: text, icon, group frame.
#pragma once

#include "toolkit/bitmap.h"
#include "toolkit/window.h"

namespace sv {

class Control : public Window {
public:
    // Whether the control was found in its dialog's resource (always true for
    // controls built in code).
    bool IsResourceLoaded() const { return mbResLoaded; }

    // The control's entry in its dialog resource (null for controls built in code).
    const res::Control* GetControlResource() const { return mpCtlRes; }

protected:
    Control(WindowType type, Window* parent, WinBits style);
    Control(WindowType type, res::ControlKind kind, Window* parent, const ResId& id);

private:
    const res::Control* mpCtlRes = nullptr;
    bool mbResLoaded = true;
};

// Fixed text: left-aligned, or centred with WB_CENTER.
class FixedText : public Control {
public:
    FixedText(Window* parent, WinBits style = WB_LEFT);
    FixedText(Window* parent, const ResId& id);
    bool IsCentered() const { return GetStyle() & WB_CENTER; }
};

class FixedIcon : public Control {
public:
    FixedIcon(Window* parent, WinBits style = 0);
    FixedIcon(Window* parent, const ResId& id);
    void SetIcon(const Icon& icon);
    const Icon& GetIcon() const { return maIcon; }

private:
    Icon maIcon;
};

// A frame with a title around other controls.
class GroupBox : public Control {
public:
    GroupBox(Window* parent, WinBits style = 0);
    GroupBox(Window* parent, const ResId& id);
};

}  // namespace sv
