// Fixture for the main window on the headless toolkit against the test
// generator: a settings file naming a network generator on the generator's
// loopback port ("Studio", the first) and a serial generator on COM2, the
// generator's pseudo-terminal ("Line"), the window with its menu bar, and the
// operator's logon. Both sides share the tree and the page store.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/controlgrid.h"
#include "app/mainwindow.h"
#include "tests/app/dialogdriver.h"
#include "tests/common/gridrows.h"
#include "toolkit/button.h"
#include "toolkit/edit.h"
#include "toolkit/menu.h"
#include "tools/testgen/controltree.h"
#include "tools/testgen/serialgenerator.h"
#include "tools/testgen/ttxnetserver.h"

class GeneratorWindowTest : public ::testing::Test {
protected:
    // The generator serves `treeText`; the settings go into a fresh folder made
    // from `dirTemplate` (ending in XXXXXX).
    GeneratorWindowTest(const char* treeText, const char* dirTemplate) : treeText_(treeText), dirTemplate_(dirTemplate) {}

    void SetUp() override {
        UseHeadless();
        std::string error;
        ASSERT_TRUE(tree.Parse(treeText_, &error)) << error;
        ASSERT_TRUE(server.Listen(0));
        ASSERT_TRUE(serial.Open());
        setenv("PELURA_COM2", serial.DevicePath().c_str(), 1);
        // The generator answers whenever the program waits, nested or not.
        PollWith([this] { PollGenerator(); });
        std::vector<char> tmpl(dirTemplate_.begin(), dirTemplate_.end());
        tmpl.push_back('\0');
        ASSERT_NE(mkdtemp(tmpl.data()), nullptr);
        dir = std::string(tmpl.data()) + "/";
        std::ofstream(dir + "pelura.ini", std::ios::binary)
            << "[Teletext Generators]\r\nStudio=ORVIK Brivel (NET)\r\nLine=ORVIK Brivel (ZORVAT)\r\n"
            << "[Studio]\r\nIPAddress=127.0.0.1\r\nPort=" << server.Port() << "\r\n"
            << "[Line]\r\nPort=2\r\nBaudRate=38400\r\n";
        window = std::make_unique<MainWindow>(dir.c_str());
        menu = std::make_unique<sv::MenuBar>(sv::ResId(1000));
        window->InstallMenuHandlers(menu.get());
        sv::GetpApp()->SetAppMenu(menu.get());
    }
    void TearDown() override {
        window.reset();
        sv::GetpApp()->SetAppMenu(nullptr);
        menu.reset();
        sv::headless::Reset();
        unsetenv("PELURA_COM2");
        std::remove((dir + "pelura.ini").c_str());
        rmdir(dir.c_str());
    }

    // Both sides of the generator go on with what is due.
    void PollGenerator() {
        server.Poll();
        serial.Poll();
    }
    // `poll` runs whenever the program waits, nested or not.
    static void PollWith(const std::function<void()>& poll) {
        sv::headless::SetRescheduleHook(poll);
        sv::headless::SetWaitHook([poll] {
            poll();
            return true;
        });
    }
    // The Connect dialog offers the serial generator first.
    void UseSerial() { window->GetList().SetDefault("Line"); }

    // The operator picks the generator in the Connect dialog and logs on.
    void ScriptLogon(bool remember = false) {
        sv::headless::OnDialog(23445, [](sv::ModalDialog& d) {
            FindControl<sv::OKButton>(d, sv::WindowType::OKButton, 1)->UserClick();
        });
        sv::headless::OnDialog(23449, [remember](sv::ModalDialog& d) {
            FindControl<sv::Edit>(d, sv::WindowType::Edit, 32)->UserSetText("operator");
            FindControl<sv::Edit>(d, sv::WindowType::Edit, 36)->UserSetText("secret");
            auto* box = FindControl<sv::CheckBox>(d, sv::WindowType::CheckBox, 40);
            if (box->IsChecked() != remember) box->UserClick();
            FindControl<sv::OKButton>(d, sv::WindowType::OKButton, 1)->UserClick();
        });
    }
    // Runs the message loop (idle handler and timer call the tick) until done.
    template <class F>
    bool Until(F done) {
        for (int i = 0; i < 20000 && !done(); ++i) sv::GetpApp()->Yield();
        return done();
    }
    // Connect and logon from the menu, then the whole tree.
    void ConnectAndRead() {
        ScriptLogon();
        ASSERT_TRUE(sv::headless::ChooseMenuItem(MainWindow::MenuConnect));
        ASSERT_TRUE(Until([&] { return window->GetMode() == MainWindow::ModeTreeShown; }));
        ASSERT_TRUE(Until([&] { return !Comm().IsReading(); }));
    }
    // The items of the Communication menu that are enabled as it opens.
    std::vector<uint16_t> EnabledCommunicationItems() {
        sv::headless::OpenPopup(MainWindow::MenuCommunication);
        std::vector<uint16_t> on;
        for (uint16_t id : {MainWindow::MenuConnect, MainWindow::MenuDisconnect, MainWindow::MenuLogon,
                            MainWindow::MenuLogoff, MainWindow::MenuCommand})
            if (menu->FindItemMenu(id)->IsItemEnabled(id)) on.push_back(id);
        return on;
    }
    ControlCommunication& Comm() { return window->GetCommunication(); }
    ControlControl& Panel() { return window->GetPanel(); }
    ControlGrid& Grid() { return *Panel().GetGrid(); }
    RemoteCtrlItem& Root() { return window->GetRoot(); }
    // What the table shows: "name=value" per row.
    std::vector<std::string> Rows() { return PaintedRows(Grid()); }
    static std::string Str(const char* s) { return s ? s : "<null>"; }

    testgen::ControlTree tree;
    testgen::TTXNetServer server{tree};
    testgen::SerialGenerator serial{tree, server.Pages()};
    std::string dir;
    std::unique_ptr<MainWindow> window;
    std::unique_ptr<sv::MenuBar> menu;

private:
    const char* treeText_;
    std::string dirTemplate_;
};
