// Controls in general, and the static ones: fixed text, fixed icon, group box.
#include "toolkit/fixed.h"

namespace sv {

Control::Control(WindowType type, Window* parent, WinBits style) : Window(type, parent, style) {}

Control::Control(WindowType type, res::ControlKind kind, Window* parent, const ResId& id)
    : Window(type, parent, 0) {
    mpCtlRes = LoadControl(kind, id);
    // A null result marks the control as not loaded, while controls built in code keep mbResLoaded
    // at true.
    mbResLoaded = mpCtlRes != nullptr;
}

FixedText::FixedText(Window* parent, WinBits style) : Control(WindowType::FixedText, parent, style) {}
FixedText::FixedText(Window* parent, const ResId& id)
    : Control(WindowType::FixedText, res::ControlKind::FixedText, parent, id) {}

FixedIcon::FixedIcon(Window* parent, WinBits style) : Control(WindowType::FixedIcon, parent, style) {}
FixedIcon::FixedIcon(Window* parent, const ResId& id)
    : Control(WindowType::FixedIcon, res::ControlKind::FixedIcon, parent, id) {}

void FixedIcon::SetIcon(const Icon& icon) {
    maIcon = icon;
    // Invalidate makes the control repaint with the new icon.
    Invalidate();
}

GroupBox::GroupBox(Window* parent, WinBits style) : Control(WindowType::GroupBox, parent, style) {}
GroupBox::GroupBox(Window* parent, const ResId& id)
    : Control(WindowType::GroupBox, res::ControlKind::GroupBox, parent, id) {}

}  // namespace sv
