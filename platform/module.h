// Where the running program lives: the full path of its own executable, from
// which the program directory (and so the settings file) is found.
#pragma once

#include <string>

namespace plat {

// Full path of the running executable; empty if the system cannot say.
std::string ModulePath();

}  // namespace plat
