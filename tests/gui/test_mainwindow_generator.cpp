// The main window on the headless toolkit against the test generator: the loop
// wakes for the connection's socket, and a refresh lets go of the panel's row
// before the read deletes the items it points to; a refresh during the tree's
// background read and closing while connected.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <string>

#include "app/brivelconnection.h"
#include "app/controlgrid.h"
#include "app/mainwindow.h"
#include "tests/common/generatorwindow.h"
#include "toolkit/application.h"
#include "toolkit/headless.h"
#include "tools/testgen/controltree.h"
#include "tools/testgen/ttxnetserver.h"
#include "ttx/ttxcommclient.h"

namespace {

const char kTree[] =
    "Main               | ga |       |       | Root |\n"
    "Main.Video         | g  |       |       | Video |\n"
    "Main.Video.Station |    | Alpha | Alpha | Station name |\n"
    "Main.Video.Lines   |    | 625   | 625   | Lines |\n"
    "Main.Video.Key     | p  | hush  |       | Key |\n";

class WithGenerator : public GeneratorWindowTest {
protected:
    WithGenerator() : GeneratorWindowTest(kTree, "/tmp/pelura-gui-XXXXXX") {}

    void SetUp() override {
        GeneratorWindowTest::SetUp();
        if (HasFatalFailure()) return;
        ConnectAndRead();
    }
    size_t Received(const std::string& prefix) {
        size_t n = 0;
        for (const auto& r : server.Received()) n += r.rfind(prefix, 0) == 0;
        return n;
    }
};

class LogonAndRead : public GeneratorWindowTest {
protected:
    LogonAndRead() : GeneratorWindowTest(kTree, "/tmp/pelura-gui-XXXXXX") {}
};

// The tick that takes the logon's answer starts the read, and the root's GROUP
// is on the wire before the read's wait first lets the loop sleep: it does not
// wait in the transport for a later poll or for the timer.
TEST_F(LogonAndRead, TheFirstGroupLeavesWithTheLogonsAnswer) {
    int passes = 0;
    std::vector<std::string> atFirstPass;
    sv::headless::SetRescheduleHook([&] {
        server.Poll();
        if (Comm().IsInWait() && passes++ == 0) atFirstPass = server.Received();
    });
    ConnectAndRead();
    ASSERT_GT(passes, 0);
    EXPECT_EQ(atFirstPass, (std::vector<std::string>{"Logon operator", "Generic GROUP Main"}));
    EXPECT_EQ(window->GetRoot().ChildCount(), 1);
}

TEST_F(WithGenerator, TheLoopWatchesTheConnectionsSocketWhileItIsOpen) {
    EXPECT_GE(window->GetWatchedSocket(), 0);
    bool watched = false;
    for (const auto& w : sv::GetpApp()->GetFdWatches()) watched |= w.fd == window->GetWatchedSocket();
    EXPECT_TRUE(watched);

    server.DropConnections();
    ASSERT_TRUE(Until([&] { return window->GetMode() == MainWindow::ModeNoTree; }));
    EXPECT_EQ(window->GetWatchedSocket(), -1);
    EXPECT_TRUE(sv::GetpApp()->GetFdWatches().empty());
    EXPECT_EQ(window->GetRetiredCount(), 0);
    EXPECT_EQ(window->GetRoot().ChildCount(), 0);
}

// The tree read after the logon is shown with the table focused; when the
// connection is lost, the reset root has nothing to describe: the description
// box closes and neither its button nor Alt+D opens it again until the next
// session's tree is shown.
TEST_F(WithGenerator, ALostConnectionClosesTheDescriptionUntilTheNextTree) {
    EXPECT_TRUE(Grid().HasFocus());
    EXPECT_EQ(Grid().GetSelectRowCount(), 0);
    sv::MoreButton& button = Panel().GetDescriptionButton();
    EXPECT_TRUE(button.IsEnabled());
    const int32_t closedHeight = window->GetOutputSizePixel().Height();
    ASSERT_TRUE(sv::headless::PressKey('D', sv::KEY_MOD2));
    ASSERT_TRUE(Panel().GetDescriptionBox().IsVisible());

    server.DropConnections();
    ASSERT_TRUE(Until([&] { return window->GetMode() == MainWindow::ModeNoTree; }));
    EXPECT_FALSE(button.IsEnabled());
    EXPECT_FALSE(Panel().GetDescriptionBox().IsVisible());
    EXPECT_EQ(window->GetOutputSizePixel().Height(), closedHeight);
    button.UserClick();
    sv::headless::PressKey('D', sv::KEY_MOD2);
    EXPECT_FALSE(button.GetState());

    ConnectAndRead();
    EXPECT_TRUE(button.IsEnabled());
    EXPECT_TRUE(Grid().HasFocus());
}

// Refresh deletes the group's children; a row click dispatched by the read's
// nested loop must not commit the pending edit into the deleted row item.
TEST_F(WithGenerator, RefreshLetsGoOfTheRowBeforeTheRead) {
    RemoteCtrlItem* video = window->GetRoot().Child(0);
    ASSERT_NE(video, nullptr);
    Panel().ShowGroup(video);
    Panel().GetGrid()->UserClickRow(0);
    ASSERT_TRUE(Panel().IsValueFieldVisible());
    Panel().GetValueField().UserSetText("Pending");

    bool clicked = false;
    sv::headless::SetRescheduleHook([&] {
        server.Poll();
        // Once the group's new children have names, while their reads go on.
        if (!clicked && Comm().IsInWait() && video->ChildCount() > 1) {
            clicked = true;
            Panel().GetGrid()->UserClickRow(1);
        }
    });
    const size_t groups = Received("Generic GROUP");
    ASSERT_TRUE(sv::headless::PressKey(sv::KEY_F5));
    EXPECT_TRUE(clicked);
    EXPECT_GT(Received("Generic GROUP"), groups) << "the group was read again";
    EXPECT_EQ(Received("Generic SET"), 0u) << "nothing was committed from the dropped row";
    EXPECT_EQ(tree.Find({"Main", "Video", "Station"})->value, "Alpha");
    EXPECT_EQ(Panel().GetCurrentGroup(), video);
    EXPECT_EQ(Panel().GetRowItem(), nullptr);
}

TEST_F(WithGenerator, MaskedValueTravelsAsTyped) {
    Panel().ShowGroup(window->GetRoot().Child(0));
    Panel().GetGrid()->UserClickRow(2);
    EXPECT_EQ(Panel().GetValueField().GetDisplayText(), "****");
    sv::headless::PressKey(sv::KEY_RETURN);
    EXPECT_EQ(Received("Generic SET"), 0u) << "an unchanged masked field sends nothing";
    Panel().GetValueField().UserSetText("n3w");
    sv::headless::PressKey(sv::KEY_RETURN);
    EXPECT_EQ(tree.Find({"Main", "Video", "Key"})->value, "n3w");
}

// A connection lost with an error closes its socket inside the poll and shows a
// box; the box's loop must not go on waking for the closed descriptor.
TEST_F(WithGenerator, ALostConnectionsBoxDoesNotWakeForTheClosedSocket) {
    const int fd = window->GetWatchedSocket();
    ASSERT_GE(fd, 0);
    bool shown = false;
    size_t watchesAfterWake = 99;
    sv::headless::OnMessage([&](const sv::headless::MessageRecord&) {
        shown = true;
        // What the box's loop does when poll() reports the closed descriptor.
        sv::GetpApp()->FdReady(fd);
        watchesAfterWake = sv::GetpApp()->GetFdWatches().size();
        return sv::RET_OK;
    });
    server.Next({testgen::Fault::Raw, 0, {0xC0, 0x30, 0x80, 0x30, 0xC0}});
    sv::headless::PressKey(sv::KEY_F5);
    ASSERT_TRUE(Until([&] { return window->GetMode() == MainWindow::ModeNoTree; }));
    ASSERT_TRUE(shown) << "the lost connection showed no box";
    EXPECT_EQ(watchesAfterWake, 0u);
    EXPECT_EQ(window->GetWatchedSocket(), -1);
}

// A reset inside a read's wait (the timer's tick in the nested loop) keeps the
// old tree until the wait has let go of its item, then frees it.
TEST_F(WithGenerator, TreeResetInsideAWaitIsFreedAfterTheWait) {
    bool dropped = false;
    uint16_t retiredInWait = 0;
    sv::headless::SetRescheduleHook([&] {
        server.Poll();
        if (!Comm().IsInWait()) return;
        if (!dropped) {
            dropped = true;
            server.DropConnections();
        } else if (!Comm().IsConnected() && retiredInWait == 0) {
            window->Tick();
            retiredInWait = window->GetRetiredCount();
        }
    });
    sv::headless::PressKey(sv::KEY_F5);
    EXPECT_EQ(retiredInWait, 1);
    ASSERT_TRUE(Until([&] { return window->GetRetiredCount() == 0; }));
    EXPECT_EQ(window->GetMode(), MainWindow::ModeNoTree);
    EXPECT_EQ(window->GetRoot().ChildCount(), 0);
    EXPECT_EQ(Panel().GetCurrentGroup(), &window->GetRoot());
}

// F5 while the rest of the tree is still arriving: the read is refused at once,
// nothing goes to the generator and the panel keeps the row and its edit.
TEST_F(WithGenerator, RefreshWhileTheTreeIsReadChangesNothing) {
    sv::headless::PressKey(sv::KEY_F5);
    ASSERT_TRUE(Comm().IsReading()) << "the items below the root are read in the background";
    Panel().GetGrid()->UserClickRow(0);
    ControlItem* row = Panel().GetRowItem();
    ASSERT_NE(row, nullptr);
    const size_t sent = server.Received().size();
    sv::headless::PressKey(sv::KEY_F5);
    EXPECT_EQ(server.Received().size(), sent);
    EXPECT_EQ(Panel().GetRowItem(), row);
    EXPECT_EQ(Panel().GetCurrentGroup(), &window->GetRoot());
}

// Closing while connected keeps the list and then ends the connection.
TEST_F(WithGenerator, ClosingWhileConnectedSavesTheListAndDisconnects) {
    ASSERT_EQ(server.Connections(), 1u);
    std::remove((dir + "pelura.ini").c_str());
    window.reset();
    std::ifstream in(dir + "pelura.ini");
    std::string first;
    std::getline(in, first);
    EXPECT_EQ(first, "[Teletext Generators]\r");
    ASSERT_TRUE(Until([&] {
        server.Poll();
        return server.Connections() == 0;
    }));
}

// After Logoff the tree is gone, and the timer stops once the logoff is
// answered; a new Logon brings the tree back through the tick that runs when
// the logon's answer arrives.
TEST_F(WithGenerator, LogonAfterLogoffReadsTheTreeAgain) {
    ASSERT_TRUE(sv::headless::ChooseMenuItem(MainWindow::MenuLogoff));
    EXPECT_EQ(window->GetRoot().ChildCount(), 0);
    ASSERT_TRUE(Until([&] { return window->GetMode() == MainWindow::ModeNoTree; }));
    // The generator has answered the logoff.
    ASSERT_TRUE(Until([&] { return !Comm().AwaitsSessionReply(); }));
    EXPECT_NE(Comm().GetConnection()->GetClient()->IsReady(), 0);
    for (int i = 0; i < 3; ++i) sv::GetpApp()->Yield();
    EXPECT_FALSE(window->GetTimer().IsActive());
    ASSERT_TRUE(sv::headless::ChooseMenuItem(MainWindow::MenuLogon));
    ASSERT_TRUE(Until([&] { return window->GetMode() == MainWindow::ModeTreeShown && !Comm().IsReading(); }));
    ASSERT_EQ(window->GetRoot().ChildCount(), 1);
    EXPECT_EQ(window->GetRoot().Child(0)->ChildCount(), 3);
}

}  // namespace
