// The FLTK backend: shows the toolkit's model in real windows and runs the loop on
// FLTK's event wait (input, timers and watched descriptors wake it).
#pragma once

#include <memory>

#include "toolkit/backend.h"

namespace sv {

std::unique_ptr<Backend> CreateFltkBackend();

// Installs the FLTK backend unless the environment asks for the headless one
// (PELURA_HEADLESS set) or there is no display; returns whether FLTK is in use.
bool UseFltkBackend();

}  // namespace sv
