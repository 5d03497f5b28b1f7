// The status bar: a line of text at the bottom of its window.
#include "toolkit/status.h"

namespace sv {

StatusBar::StatusBar(Window* parent, WinBits style) : Window(WindowType::StatusBar, parent, style) {}

Size StatusBar::CalcWindowSizePixel() const { return Size(GetSizePixel().Width(), GetTextHeight() + 6); }

}  // namespace sv
