// The program's user-interface resources (dialogs, menu, strings, message boxes,
// icon, bitmaps, help topics) as tables that the toolkit loads.
#pragma once

#include "toolkit/resource.h"

// The whole set; install it with sv::ResMgr::Install before building a window.
const sv::res::ResourceSet& ProgramResources();
// Installs ProgramResources() in the toolkit.
void InstallProgramResources();
