// The program end to end on the headless toolkit against the test generator on
// loopback: the main window's menu connects and logs on through the dialogs, the
// tree arrives in the panel, and the operator walks, changes, adds and removes
// items while the generator answers, refuses, falls silent or goes away.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "app/adddialog.h"
#include "app/controlgrid.h"
#include "app/mainwindow.h"
#include "platform/tick.h"
#include "tests/common/generatorwindow.h"
#include "toolkit/button.h"
#include "toolkit/edit.h"
#include "toolkit/menu.h"
#include "tools/testgen/controltree.h"
#include "tools/testgen/ttxnetserver.h"

namespace {

const char kTree[] =
    "Main                 | ga |           |     | Test generator |\n"
    "Main.Output          | g  |           |     | Video output |\n"
    "Main.Output.Standard | d  | PAL       | PAL | Line standard | PAL,NTSC\n"
    "Main.Output.Level    |    | 5         | 3   | Signal level |\n"
    "Main.Network         | g  |           |     | Network |\n"
    "Main.Network.Address | r  | 127.0.0.1 |     | Address |\n"
    "Main.Network.Key     | p  | secret    |     | Key |\n"
    "Main.Magazines       | ga |           |     | Magazines |\n"
    "Main.Magazines.1     | m  | on        | on  | Magazine 1 | on,off\n"
    "Main.Status          | gr |           |     | Status |\n"
    "Main.Status.Uptime   | r  | 0 days    |     | Uptime |\n";

// Rows of the root group and of Main.Output.
enum : int32_t { RowOutput = 0, RowNetwork = 1, RowMagazines = 2, RowStatus = 3 };
enum : int32_t { RowStandard = 0, RowLevel = 1 };

class EndToEnd : public GeneratorWindowTest {
protected:
    EndToEnd() : GeneratorWindowTest(kTree, "/tmp/pelura-e2e-XXXXXX") {}

    std::string Shown() { return Str(Panel().GetCurrentGroup() ? Panel().GetCurrentGroup()->GetName() : nullptr); }
    std::string Status() { return window->GetStatusBar().GetText(); }
    std::vector<std::string> Generic() {
        std::vector<std::string> out;
        for (const auto& r : server.Received())
            if (r.rfind("Generic ", 0) == 0) out.push_back(r.substr(8));
        return out;
    }
    testgen::ControlNode* Node(std::vector<std::string> path) { return tree.Find(path); }
};

TEST_F(EndToEnd, LogonBringsTheTreeIntoThePanelBreadthFirst) {
    // The status bar's lines from the logon on, each once, until the tree is in.
    std::vector<std::string> progress;
    auto note = [&] {
        server.Poll();
        if (Comm().IsLoggedOn() && (progress.empty() || progress.back() != Status())) progress.push_back(Status());
    };
    PollWith(note);
    ConnectAndRead();
    note();
    EXPECT_EQ(progress, (std::vector<std::string>{"Receiving group Main ...", "Background reception ...", ""}));
    EXPECT_EQ(Rows(), (std::vector<std::string>{"Output=...", "Network=...", "Magazines=...", "Status=..."}));
    EXPECT_TRUE(window->GetTimer().IsActive());
    EXPECT_EQ(server.Received().front(), "Logon operator");
    EXPECT_EQ(Generic(), (std::vector<std::string>{
                             "GROUP Main", "GROUP Main.Output", "GROUP Main.Network", "GROUP Main.Magazines",
                             "GROUP Main.Status", "GROUP Main.Output.Standard", "GROUP Main.Output.Level",
                             "GROUP Main.Network.Address", "GROUP Main.Network.Key", "GROUP Main.Magazines.1",
                             "GROUP Main.Status.Uptime"}));
    EXPECT_EQ(Shown(), "Main");
    EXPECT_EQ(Str(Panel().GetGroupName().GetText().c_str()), "Main");
    ASSERT_EQ(Root().ChildCount(), 4);
    for (uint16_t i = 0; i < 4; ++i) EXPECT_EQ(Root().Child(i)->complete, 1) << i;
    EXPECT_EQ(Str(Root().Child(RowMagazines)->GetName()), "Magazines");
    EXPECT_EQ(Root().Child(RowMagazines)->GetType(), ControlTypeGroup | ControlTypeAddable);
    RemoteCtrlItem* standard = Root().Child(RowOutput)->Child(RowStandard);
    EXPECT_EQ(Str(standard->GetChoice(1)), "NTSC");
    EXPECT_EQ(Str(standard->GetValue()), "PAL");
    EXPECT_EQ(Status(), "");
    EXPECT_TRUE(Boxes().empty());

    // A masked value never shows.
    Grid().UserDoubleClickRow(RowNetwork);
    EXPECT_EQ(Rows(), (std::vector<std::string>{"Address=127.0.0.1", "Key=*****"}));
}

TEST_F(EndToEnd, EnterAGroupAndChangeAValueAcceptedThenRefused) {
    ConnectAndRead();
    Grid().UserDoubleClickRow(RowOutput);
    ASSERT_EQ(Shown(), "Output");
    EXPECT_EQ(Rows(), (std::vector<std::string>{"Standard=PAL", "Level=5"}));
    Grid().UserClickRow(RowLevel);
    ASSERT_TRUE(Panel().IsValueFieldVisible());
    EXPECT_EQ(Panel().GetValueField().GetText(), "5");

    Panel().GetValueField().SetText("6");
    Panel().Ok();
    EXPECT_EQ(Node({"Main", "Output", "Level"})->value, "6");
    RemoteCtrlItem* level = Root().Child(RowOutput)->Child(RowLevel);
    EXPECT_EQ(Str(level->GetValue()), "6");
    EXPECT_EQ(Rows(), (std::vector<std::string>{"Standard=PAL", "Level=6"}));
    EXPECT_TRUE(Boxes().empty());

    // The generator now takes only some values; the program learns it from the reply.
    Node({"Main", "Output", "Level"})->choices = {"1", "2"};
    Panel().GetValueField().SetText("7");
    Panel().Ok();
    EXPECT_EQ(Boxes(), std::vector<std::string>{"0: Value not allowed"});
    EXPECT_EQ(Str(level->GetValue()), "6");
    EXPECT_EQ(Panel().GetValueField().GetText(), "6");
    EXPECT_EQ(Node({"Main", "Output", "Level"})->value, "6");
    EXPECT_EQ(Generic().back(), "SET Main.Output.Level=7");
    EXPECT_EQ(Rows(), (std::vector<std::string>{"Standard=PAL", "Level=6"}));
}

TEST_F(EndToEnd, AddAndRemoveAnItemThenTheGroupIsReadAgain) {
    ConnectAndRead();
    Grid().UserDoubleClickRow(RowMagazines);
    ASSERT_EQ(Shown(), "Magazines");
    EXPECT_EQ(Rows(), std::vector<std::string>{"1=on"});
    sv::headless::OnDialog(0, [](sv::ModalDialog& d) {
        auto& dlg = static_cast<AddDialog&>(d);
        dlg.GetEntry().UserSetText("2");
        dlg.GetOkButton().UserClick();
    });
    Panel().AddItem();
    RemoteCtrlItem* magazines = Root().Child(RowMagazines);
    ASSERT_EQ(magazines->ChildCount(), 2);
    EXPECT_EQ(Str(magazines->Child(1)->GetName()), "2");
    EXPECT_EQ(magazines->Child(1)->GetType(), ControlTypeRemovable);
    EXPECT_NE(Node({"Main", "Magazines", "2"}), nullptr);
    EXPECT_EQ(Rows(), (std::vector<std::string>{"1=on", "2="}));
    std::vector<std::string> sent = Generic();
    EXPECT_EQ(std::vector<std::string>(sent.end() - 4, sent.end()),
              (std::vector<std::string>{"ADD Main.Magazines.2", "GROUP Main.Magazines", "GROUP Main.Magazines.1",
                                        "GROUP Main.Magazines.2"}));

    Grid().UserClickRow(0);
    Panel().RemoveItem();
    ASSERT_EQ(magazines->ChildCount(), 1);
    EXPECT_EQ(Str(magazines->Child(0)->GetName()), "2");
    EXPECT_EQ(Node({"Main", "Magazines", "1"}), nullptr);
    EXPECT_EQ(Rows(), std::vector<std::string>{"2="});
    EXPECT_TRUE(Boxes().empty());
}

TEST_F(EndToEnd, RefreshWhileTheTreeIsStillArrivingIsRefused) {
    ScriptLogon();
    ASSERT_TRUE(sv::headless::ChooseMenuItem(MainWindow::MenuConnect));
    ASSERT_TRUE(Until([&] { return window->GetMode() == MainWindow::ModeTreeShown; }));
    ASSERT_TRUE(Comm().IsReading());
    EXPECT_TRUE(sv::headless::ChooseMenuItem(MainWindow::MenuRefresh));
    ASSERT_TRUE(Until([&] { return !Comm().IsReading(); }));
    EXPECT_EQ(Generic().size(), 11u);
    ASSERT_EQ(Root().ChildCount(), 4);
    EXPECT_EQ(Rows(), (std::vector<std::string>{"Output=...", "Network=...", "Magazines=...", "Status=..."}));
    EXPECT_TRUE(Boxes().empty());

    // Once the tree is in, Refresh reads the shown group again.
    EXPECT_TRUE(sv::headless::ChooseMenuItem(MainWindow::MenuRefresh));
    ASSERT_TRUE(Until([&] { return !Comm().IsReading(); }));
    EXPECT_EQ(Generic().size(), 22u);
    EXPECT_EQ(Generic()[11], "GROUP Main");
    EXPECT_EQ(Root().ChildCount(), 4);
}

TEST_F(EndToEnd, SilentGeneratorEndsTheChangeWithTheTimeOutBox) {
    ConnectAndRead();
    Grid().UserDoubleClickRow(RowOutput);
    Grid().UserClickRow(RowLevel);
    plat::TestClock clock(5000);
    sv::headless::SetRescheduleHook([&] {
        server.Poll();
        clock.Advance(100);
    });
    uint32_t shownAfter = 0;
    sv::headless::OnMessage([&](const sv::headless::MessageRecord&) {
        shownAfter = clock.Tick() - 5000;
        return sv::RET_OK;
    });
    server.Next({testgen::Fault::Silent, 0, {}});
    RemoteCtrlItem* level = Root().Child(RowOutput)->Child(RowLevel);
    Panel().GetValueField().SetText("9");
    Panel().Ok();
    EXPECT_EQ(Boxes(), std::vector<std::string>{"2000: Time-out while updating value\n" +
                                                std::string(ControlCommunication::kClosedLine)});
    EXPECT_GE(shownAfter, 10001u);
    EXPECT_LT(shownAfter, 10200u);
    // The timer's tick in the wait gave the change up, as it does under a popup
    // that keeps the wait's own loop from running, and reset the tree then: the
    // old tree is kept until the wait has let go, with the item's old value.
    EXPECT_EQ(Str(level->GetValue()), "5");
    EXPECT_EQ(Root().ChildCount(), 0);
    EXPECT_EQ(Panel().GetRowItem(), nullptr);

    // A late reply could not be told from the next command's: the session
    // ended, the tree is reset as for a lost connection, and the generator
    // sees its connection go.
    EXPECT_FALSE(Comm().IsConnected());
    ASSERT_TRUE(Until([&] { return window->GetMode() == MainWindow::ModeNoTree; }));
    EXPECT_FALSE(window->GetTimer().IsActive());
    EXPECT_EQ(Root().ChildCount(), 0);
    ASSERT_TRUE(Until([&] { return server.Connections() == 0; }));

    // Connect works again at once, and the next change goes through.
    sv::headless::ClearMessages();
    ConnectAndRead();
    EXPECT_EQ(Root().ChildCount(), 4);
    Grid().UserDoubleClickRow(RowOutput);
    Grid().UserClickRow(RowLevel);
    Panel().GetValueField().SetText("9");
    Panel().Ok();
    EXPECT_TRUE(Boxes().empty());
    EXPECT_EQ(Node({"Main", "Output", "Level"})->value, "9");
    EXPECT_EQ(Str(Root().Child(RowOutput)->Child(RowLevel)->GetValue()), "9");
}

// A generator that answers the first read after 15 s: the read gives up after
// 10001 ms without a reply and closes the connection; a new Connect reads anew.
TEST_F(EndToEnd, SlowGeneratorEndsTheReadWithItsTimeOutBoxAndRefreshReadsAgain) {
    plat::TestClock clock(5000);
    bool slowed = false;
    auto step = [&] {
        // The logon is answered at once; what follows it, 15 s late.
        if (!slowed && Comm().IsLoggedOn()) {
            slowed = true;
            server.SetDelay(15000);
        }
        server.Poll();
        clock.Advance(10);
    };
    PollWith(step);
    sv::headless::OnMessage([&](const sv::headless::MessageRecord&) {
        server.SetDelay(0);
        return sv::RET_OK;
    });
    ScriptLogon();
    ASSERT_TRUE(sv::headless::ChooseMenuItem(MainWindow::MenuConnect));
    ASSERT_TRUE(Until([&] { return window->GetMode() == MainWindow::ModeTreeShown; }));
    EXPECT_EQ(Boxes(), std::vector<std::string>{"2001: Time-out while reading items\n" +
                                                std::string(ControlCommunication::kClosedLine)});
    EXPECT_FALSE(Comm().IsReading());
    EXPECT_FALSE(Comm().IsConnected());
    ASSERT_TRUE(Until([&] { return window->GetMode() == MainWindow::ModeNoTree; }));
    EXPECT_EQ(Root().ChildCount(), 0);
    EXPECT_EQ(Shown(), "Main");
    EXPECT_FALSE(window->GetTimer().IsActive());

    // Connect again: the read starts afresh on the new connection.
    ConnectAndRead();
    EXPECT_EQ(Root().ChildCount(), 4);
    ASSERT_GE(Generic().size(), 2u);
    EXPECT_EQ(Generic()[0], "GROUP Main");
    EXPECT_EQ(Generic()[1], "GROUP Main");
    EXPECT_EQ(Boxes().size(), 1u);
}

// A logon or a logoff that the generator leaves unanswered: the timer keeps
// the program polling while the answer is due, and after 10001 ms the
// connection is closed with one box saying that the generator did not answer.
// Connect works again at once; it used to meet a client still awaiting the
// answer, and every logon on it was refused as busy.
TEST_F(EndToEnd, AnUnansweredLogonOrLogoffClosesTheConnectionInOneBox) {
    using Ids = std::vector<uint16_t>;
    const std::string box = std::string("23441: A communication error has occurred:\nTime-out while waiting for reply\n") +
                            ControlCommunication::kClosedLine;
    for (bool logoff : {false, true}) {
        plat::TestClock clock(5000);
        PollWith([&] {
            server.Poll();
            clock.Advance(10);
        });
        sv::headless::ClearMessages();
        if (logoff) {
            ConnectAndRead();
            server.Next({testgen::Fault::Silent, 0, {}});
            ASSERT_TRUE(sv::headless::ChooseMenuItem(MainWindow::MenuLogoff));
            EXPECT_EQ(Root().ChildCount(), 0);
        } else {
            server.Next({testgen::Fault::Silent, 0, {}});
            ScriptLogon();
            ASSERT_TRUE(sv::headless::ChooseMenuItem(MainWindow::MenuConnect));
        }
        const uint32_t sent = clock.Tick();
        ASSERT_TRUE(Until([&] { return window->GetMode() == MainWindow::ModeNoTree; }));
        for (int i = 0; i < 5; ++i) sv::GetpApp()->Yield();
        EXPECT_TRUE(window->GetTimer().IsActive()) << logoff;
        ASSERT_TRUE(Until([&] { return !Boxes().empty(); })) << logoff;
        EXPECT_GE(clock.Tick() - sent, 10001u) << logoff;
        EXPECT_LT(clock.Tick() - sent, 10200u) << logoff;
        for (int i = 0; i < 50; ++i) sv::GetpApp()->Yield();
        EXPECT_EQ(Boxes(), std::vector<std::string>{box}) << logoff;
        EXPECT_FALSE(Comm().IsConnected()) << logoff;
        EXPECT_FALSE(Comm().IsLoggedOn()) << logoff;
        EXPECT_EQ(Root().ChildCount(), 0) << logoff;
        EXPECT_EQ(EnabledCommunicationItems(), Ids{MainWindow::MenuConnect}) << logoff;
        ASSERT_TRUE(Until([&] { return server.Connections() == 0; })) << logoff;

        sv::headless::ClearMessages();
        ConnectAndRead();
        EXPECT_EQ(Root().ChildCount(), 4) << logoff;
        EXPECT_TRUE(Boxes().empty()) << logoff;
        ASSERT_TRUE(sv::headless::ChooseMenuItem(MainWindow::MenuDisconnect));
        PollWith([this] { PollGenerator(); });
    }
}

TEST_F(EndToEnd, LostConnectionResetsTheTreeAndStopsTheTimer) {
    ConnectAndRead();
    Grid().UserDoubleClickRow(RowNetwork);
    ASSERT_EQ(Shown(), "Network");
    server.DropConnections();
    ASSERT_TRUE(Until([&] { return window->GetMode() == MainWindow::ModeNoTree; }));
    EXPECT_FALSE(Comm().IsConnected());
    EXPECT_FALSE(window->GetTimer().IsActive());
    EXPECT_EQ(Root().ChildCount(), 0);
    EXPECT_EQ(Shown(), "Main");
    EXPECT_EQ(Panel().GetPathCount(), 1);
    EXPECT_TRUE(Rows().empty());
    EXPECT_EQ(Status(), "");
    EXPECT_TRUE(Boxes().empty());
    EXPECT_EQ(window->GetRetiredCount(), 0);
}

// A connection lost in the middle of a read used to leave the reader busy for
// good: the next connection's tree never arrived.
TEST_F(EndToEnd, ConnectionLostWhileReadingThenTheNextConnectionReadsTheTree) {
    bool dropped = false;
    sv::headless::SetRescheduleHook([&] {
        server.Poll();
        if (!dropped && Generic().size() == 3) {
            dropped = true;
            server.DropConnections();
        }
    });
    ScriptLogon();
    ASSERT_TRUE(sv::headless::ChooseMenuItem(MainWindow::MenuConnect));
    ASSERT_TRUE(Until([&] { return dropped && !Comm().IsConnected(); }));
    ASSERT_TRUE(Until([&] { return window->GetMode() == MainWindow::ModeNoTree && !Comm().IsInWait(); }));
    EXPECT_FALSE(Comm().IsReading());
    EXPECT_EQ(Root().ChildCount(), 0);
    EXPECT_TRUE(Rows().empty());
    EXPECT_EQ(Status(), "");

    sv::headless::SetRescheduleHook([&] { server.Poll(); });
    ConnectAndRead();
    ASSERT_EQ(Root().ChildCount(), 4);
    EXPECT_EQ(Root().Child(RowStatus)->complete, 1);
    EXPECT_EQ(Root().Child(RowStatus)->ChildCount(), 1);
}

TEST_F(EndToEnd, ClosingTheWindowWhileConnectedSavesTheListThenDisconnects) {
    ScriptLogon(true);
    ASSERT_TRUE(sv::headless::ChooseMenuItem(MainWindow::MenuConnect));
    ASSERT_TRUE(Until([&] { return window->GetMode() == MainWindow::ModeTreeShown; }));
    ASSERT_EQ(server.Connections(), 1u);
    window.reset();
    for (int i = 0; i < 100 && server.Connections(); ++i) server.Poll();
    EXPECT_EQ(server.Connections(), 0u);
    std::ifstream in(dir + "pelura.ini", std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    EXPECT_NE(text.str().find("UserName=operator\r\n"), std::string::npos) << text.str();
    EXPECT_NE(text.str().find("Default Teletext Generator=Studio\r\n"), std::string::npos) << text.str();
}

}  // namespace
