// The FLTK backend: shows the toolkit's model in real windows and runs the loop on
// FLTK's event wait (input, timers and watched descriptors wake it).
#pragma once

#include <memory>

#include "toolkit/backend.h"

namespace sv {

class BrowseBox;
class Window;

std::unique_ptr<Backend> CreateFltkBackend();

// Installs the FLTK backend unless the environment asks for the headless one
// (PELURA_HEADLESS set) or there is no display; returns whether FLTK is in use.
bool UseFltkBackend();

// Reads back the pixels of a shown top-level window and writes them as a binary
// PPM file. Returns false when the window is not shown by FLTK or on a write error.
bool SaveWindowImage(Window& win, const char* path);

// Which scrollbars the table of `box` shows after the pending model changes.
// Returns false when the FLTK backend shows no such table.
bool GetTableScrollBars(BrowseBox& box, bool& horizontal, bool& vertical);

}  // namespace sv
