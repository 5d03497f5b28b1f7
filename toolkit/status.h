// The status bar at the bottom of a work window: one line of text.
#pragma once

#include "toolkit/window.h"

namespace sv {

class StatusBar : public Window {
public:
    StatusBar(Window* parent, WinBits style = WB_BORDER);
    // Height that the bar needs for one line of its font.
    Size CalcWindowSizePixel() const;
};

}  // namespace sv
