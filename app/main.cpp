// The program pelura: the application object, the resources, and the toolkit's
// start-up on real windows (or headless when asked, for scripted runs).
#include <cstdio>
#include <cstdlib>

#include "app/app.h"
#include "resources/resources.h"
#ifdef PELURA_HAVE_FLTK
#include "toolkit/fltk/fltkbackend.h"
#endif

namespace {
App theApp;
}

int main(int argc, char** argv) {
    IgnoreFileSizeSignal();
    InstallProgramResources();
    const char* headless = std::getenv("PELURA_HEADLESS");
    if (!(headless && *headless)) {
#ifdef PELURA_HAVE_FLTK
        if (!sv::UseFltkBackend()) {
            std::fprintf(stderr,
                         "pelura: no display (DISPLAY is not set).\n"
                         "Run it on a desktop, or under a virtual X server: xvfb-run -a %s\n",
                         argv[0]);
            return 1;
        }
#else
        std::fprintf(stderr, "pelura: built without FLTK; set PELURA_HEADLESS=1 to run without windows.\n");
        return 1;
#endif
    }
    return sv::RunApplication(argc, argv);
}
