// What tests and benchmarks read of the FLTK backend's real windows; the program
// itself links none of it (library pelura_toolkit_fltk_probes).
#pragma once

#include <cstdint>
#include <string>

#include "toolkit/tools.h"

namespace sv {

class BrowseBox;
class MessBox;
class Window;

// Reads back the pixels of a shown top-level window, as it shows them now, and
// writes them as a binary PPM file. Returns false when the window is not shown by
// FLTK or on a write error. SaveOpenMenuImage does the same for the menu popup
// that is open (false when none is).
bool SaveWindowImage(Window& win, const char* path);
bool SaveOpenMenuImage(const char* path);

// For tests of the real window: where the widget of `win` lies on the screen
// (false when FLTK shows none), whether it has FLTK's keyboard focus, and the
// text it shows as FLTK holds it (UTF-8): an entry field's or a drop-down
// list's value, else its label.
bool GetScreenRect(Window& win, Rectangle& rect);
bool HasKeyboardFocus(Window& win);
std::string GetShownText(Window& win);

// Where the shown message box `box` lies on the screen, where its text's room
// and its OK button lie, and the size its text takes, wrapped in that room as
// FLTK draws it. False when FLTK shows no window for `box`.
bool GetMessBoxParts(MessBox& box, Rectangle& window, Rectangle& text, Size& label, Rectangle& button);

// Which scrollbars the table of `box` shows after the pending model changes.
// Returns false when the FLTK backend shows no such table.
bool GetTableScrollBars(BrowseBox& box, bool& horizontal, bool& vertical);

// The vertical scroll bar of the table of `box` after the pending model changes,
// as FLTK holds it: its value (the pixel line of the rows at the top of the
// output area), its largest value and its thumb's size as a part of its trough
// (0 to 1); and the height of the area the rows show in. Returns false when the
// FLTK backend shows no such table.
struct TableScroll {
    double value = 0, maximum = 0, thumb = 0;
    int32_t height = 0;
};
bool GetTableScroll(BrowseBox& box, TableScroll& scroll);

// The first and last rows that the table of `box` shows whole where its scroll
// bar stands (-1 for none). Returns false when the FLTK backend shows no such
// table.
bool GetTableRowsShown(BrowseBox& box, int32_t& first, int32_t& last);

// Where entry `pos` of the open list of combo box `win` lies on the screen; false
// when the list is not open or the entry is out of its view.
bool GetOpenListEntryRect(Window& win, uint16_t pos, Rectangle& rect);

// The size of the label FLTK draws for `win` (its own font, the mnemonic mark not
// counted) and the room its widget leaves for it: a button's face inside its
// frame (less the default button's arrow), a check or radio button's face right
// of its box, a field's label's whole rectangle. False when FLTK shows no widget
// for `win` or its widget shows no label.
bool GetLabelRoom(Window& win, Size& label, Size& room);

}  // namespace sv
