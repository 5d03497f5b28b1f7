// Test helpers for the headless toolkit: the application object the dialogs need,
// finding a dialog's controls by kind and id to drive them, and the message
// boxes shown.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "resources/resources.h"
#include "toolkit/application.h"
#include "toolkit/headless.h"
#include "toolkit/window.h"

class TestApp : public sv::Application {
public:
    void Main() override {}
};

// One application object for the whole test program.
inline TestApp& TheApp() {
    static TestApp app;
    return app;
}

// Resets the headless backend and installs the program's resources.
inline void UseHeadless() {
    TheApp();
    sv::headless::Use();
    InstallProgramResources();
}

template <class T>
T* FindControl(sv::Window& parent, sv::WindowType type, uint16_t id) {
    for (uint16_t i = 0; i < parent.GetChildCount(); ++i) {
        sv::Window* w = parent.GetChild(i);
        if (w->GetType() == type && w->GetId() == id) return static_cast<T*>(w);
    }
    ADD_FAILURE() << "no control of id " << id;
    return nullptr;
}

// The message boxes shown so far, as "resource id: text".
inline std::vector<std::string> Boxes() {
    std::vector<std::string> out;
    for (const auto& m : sv::headless::Messages()) out.push_back(std::to_string(m.resId) + ": " + m.text);
    return out;
}
