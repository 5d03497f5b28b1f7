// The application object: its main function sets up the toolkit (font, help,
// main window, menu) and runs the message loop until the main window closes.
#pragma once

#include "toolkit/application.h"

class App : public sv::Application {
public:
    static constexpr uint32_t kMenuRes = 1000;
    static constexpr uint16_t kHelpMode = 3;

    void Main() override;
};

// Run at start-up: a write past the file size limit then fails with EFBIG, which a
// settings save reports as a failed write, instead of ending the program unsaved.
void IgnoreFileSizeSignal();
