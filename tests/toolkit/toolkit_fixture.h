// Shared set-up of the toolkit tests: the program's resources, the headless
// backend, and an application object.
#pragma once

#include <gtest/gtest.h>

#include "resources/resources.h"
#include "toolkit/headless.h"
#include "toolkit/sv.h"

struct TestApp : sv::Application {
    void Main() override {}
};

class ToolkitTest : public ::testing::Test {
protected:
    void SetUp() override {
        InstallProgramResources();
        sv::headless::Use();
    }
    void TearDown() override { sv::headless::Reset(); }

    TestApp app;
};

// With a shown work window of 400 x 300 pixels for the controls under test.
class WindowTest : public ToolkitTest {
protected:
    void SetUp() override {
        ToolkitTest::SetUp();
        win.SetSizePixel(sv::Size(400, 300));
        win.Show();
    }
    sv::WorkWindow win;
};
