// The program end to end on the headless toolkit against the test generator's
// serial side on a pseudo-terminal: Connect opens the serial generator as COM2,
// the logon and the tree travel as text packets, a change is written and read
// back, and a refused logon, a silent generator, a garbling line and a line
// whose other end goes away end in their boxes, after which the program
// connects again.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/commanddialog.h"
#include "app/controlgrid.h"
#include "app/mainwindow.h"
#include "app/serialbrivel.h"
#include "platform/tick.h"
#include "tests/common/generatorwindow.h"
#include "toolkit/application.h"

namespace {

// Every GROUP reply fits one text packet (40 characters).
const char kTree[] =
    "Main         | g |     |     | Gen |\n"
    "Main.Out     | g |     |     | Out |\n"
    "Main.Out.Lv  |   | 5   | 3   | Lvl |\n"
    "Main.Out.Std | d | PAL | PAL | Std | PAL,NTSC\n"
    "Main.Up      | r | 0 d |     | Up  |\n";

enum : int32_t { RowOut = 0, RowUp = 1 };
enum : int32_t { RowLv = 0, RowStd = 1 };

class SerialEndToEnd : public GeneratorWindowTest {
protected:
    SerialEndToEnd() : GeneratorWindowTest(kTree, "/tmp/pelura-serial-XXXXXX") {}

    void SetUp() override {
        GeneratorWindowTest::SetUp();
        UseSerial();
    }
    SerialBrivel* Line() { return static_cast<SerialBrivel*>(window->GetList().Find("Line")); }
    bool Watched(int fd) {
        for (const auto& w : sv::GetpApp()->GetFdWatches())
            if (w.fd == fd) return true;
        return false;
    }
    // The change of Main.Out.Lv through the panel.
    void ChangeLevel(const char* value) {
        Grid().UserDoubleClickRow(RowOut);
        Grid().UserClickRow(RowLv);
        Panel().GetValueField().SetText(value);
        Panel().Ok();
    }
    testgen::ControlNode* Level() { return tree.Find({"Main", "Out", "Lv"}); }
    // Connects to a second generator on COM2, whose line goes away when the
    // test lets go of it (`gone`), and reads the tree.
    void ConnectToALineThatGoes() {
        gone = std::make_unique<testgen::SerialGenerator>(tree, server.Pages());
        ASSERT_TRUE(gone->Open());
        setenv("PELURA_COM2", gone->DevicePath().c_str(), 1);
        PollWith([this] { if (gone) gone->Poll(); });
        ConnectAndRead();
    }
    // After a Disconnect: connects to the fixture's generator, which answers.
    void ConnectAgain() {
        setenv("PELURA_COM2", serial.DevicePath().c_str(), 1);
        PollWith([this] { PollGenerator(); });
        sv::headless::ClearMessages();
        ConnectAndRead();
        EXPECT_EQ(Root().ChildCount(), 2);
        EXPECT_TRUE(Boxes().empty());
    }

    std::unique_ptr<testgen::SerialGenerator> gone;
};

TEST_F(SerialEndToEnd, LogonReadsTheTreeAndAChangeIsWrittenAndReadBack) {
    ConnectAndRead();
    ASSERT_EQ(Comm().GetConnection(), Line());
    int32_t baud = 0;
    char parity = 0;
    int16_t dataBits = 0, stopBits = 0;
    Line()->GetPort()->GetConfig(baud, parity, dataBits, stopBits);
    EXPECT_EQ(baud, 38400);
    EXPECT_EQ(parity, 'N');
    // The loop sleeps on the port.
    EXPECT_EQ(window->GetWatchedSocket(), Line()->GetPort()->Handle());
    EXPECT_TRUE(Watched(Line()->GetPort()->Handle()));
    EXPECT_EQ(serial.Received(), (std::vector<std::string>{"LOGON operator secret", "GROUP Main", "GROUP Main.Out",
                                                       "GROUP Main.Up", "GROUP Main.Out.Lv", "GROUP Main.Out.Std"}));
    EXPECT_TRUE(server.Received().empty());
    EXPECT_EQ(Rows(), (std::vector<std::string>{"Out=...", "Up=0 d"}));
    RemoteCtrlItem* standard = Root().Child(RowOut)->Child(RowStd);
    EXPECT_EQ(Str(standard->GetChoice(1)), "NTSC");

    ChangeLevel("6");
    EXPECT_EQ(Level()->value, "6");
    EXPECT_EQ(serial.Received().back(), "SET Main.Out.Lv=6");
    EXPECT_EQ(Rows(), (std::vector<std::string>{"Lv=6", "Std=PAL"}));

    // Read back: the group's items are read again from the generator.
    Level()->value = "7";
    ASSERT_TRUE(sv::headless::ChooseMenuItem(MainWindow::MenuRefresh));
    ASSERT_TRUE(Until([&] { return !Comm().IsReading(); }));
    EXPECT_EQ(Rows(), (std::vector<std::string>{"Lv=7", "Std=PAL"}));
    const std::vector<std::string> sent = serial.Received();
    EXPECT_EQ(std::vector<std::string>(sent.end() - 3, sent.end()),
              (std::vector<std::string>{"GROUP Main.Out", "GROUP Main.Out.Lv", "GROUP Main.Out.Std"}));
    EXPECT_TRUE(Boxes().empty());
}

TEST_F(SerialEndToEnd, RefusedLogonThenDisconnectAndConnectAgain) {
    serial.SetCredentials("operator", "another");
    ScriptLogon();
    ASSERT_TRUE(sv::headless::ChooseMenuItem(MainWindow::MenuConnect));
    ASSERT_TRUE(Until([&] { return !Boxes().empty(); }));
    EXPECT_EQ(Boxes(), std::vector<std::string>{"23441: A communication error has occurred:\nCould not log on"});
    EXPECT_TRUE(Comm().IsConnected());
    EXPECT_FALSE(Comm().IsLoggedOn());
    EXPECT_EQ(window->GetMode(), MainWindow::ModeNoTree);
    // The generator has taken the program's ACK of its answer off the line (a
    // port opened anew flushes what it finds there).
    ASSERT_TRUE(Until([&] { return serial.Link().Idle(); }));

    ASSERT_TRUE(sv::headless::ChooseMenuItem(MainWindow::MenuDisconnect));
    EXPECT_FALSE(Comm().IsConnected());
    EXPECT_EQ(Line()->IsOpen(), 0);
    EXPECT_EQ(window->GetWatchedSocket(), -1);

    sv::headless::ClearMessages();
    serial.SetCredentials("operator", "secret");
    ConnectAndRead();
    EXPECT_EQ(Rows(), (std::vector<std::string>{"Out=...", "Up=0 d"}));
    EXPECT_TRUE(Boxes().empty());
}

TEST_F(SerialEndToEnd, SilentGeneratorEndsTheChangeInItsBoxesThenAnotherConnects) {
    ConnectAndRead();
    plat::TestClock clock(5000);
    sv::headless::SetRescheduleHook([&] {
        PollGenerator();
        clock.Advance(100);
    });
    serial.Next({testgen::SerialFault::Silent});
    ChangeLevel("9");
    EXPECT_EQ(Boxes(), std::vector<std::string>{"23441: A communication error has occurred:\nTime-out while waiting for reply"});
    EXPECT_EQ(Str(Root().Child(RowOut)->Child(RowLv)->GetValue()), "5");
    EXPECT_EQ(Level()->value, "5");

    // The operator disconnects and reaches a generator that answers.
    ASSERT_TRUE(sv::headless::ChooseMenuItem(MainWindow::MenuDisconnect));
    EXPECT_FALSE(Comm().IsConnected());
    testgen::SerialGenerator other(tree, server.Pages());
    ASSERT_TRUE(other.Open());
    setenv("PELURA_COM2", other.DevicePath().c_str(), 1);
    PollWith([&] { other.Poll(); });
    sv::headless::ClearMessages();
    ConnectAndRead();
    ChangeLevel("9");
    EXPECT_EQ(Level()->value, "9");
    EXPECT_TRUE(Boxes().empty());
}

TEST_F(SerialEndToEnd, GarbledPacketsAreRepairedWithAWarningOrEndInAnError) {
    ConnectAndRead();
    // One bit of the answer flipped: the program asks again and takes it.
    serial.Next({testgen::SerialFault::FlipBit, 0, 5, 3});
    ChangeLevel("6");
    EXPECT_EQ(Level()->value, "6");
    EXPECT_EQ(Str(Root().Child(RowOut)->Child(RowLv)->GetValue()), "6");
    EXPECT_EQ(Boxes(), std::vector<std::string>{"23441: Bad packet received"});

    // A line that garbles every packet: the program gives up after its NAKs.
    sv::headless::ClearMessages();
    serial.Next({testgen::SerialFault::NakNext, 50});
    Panel().GetValueField().SetText("8");
    Panel().Ok();
    EXPECT_EQ(Boxes(), std::vector<std::string>{"23441: A communication error has occurred:\nToo many NAKS"});
    EXPECT_EQ(Level()->value, "6");
    EXPECT_EQ(Str(Root().Child(RowOut)->Child(RowLv)->GetValue()), "6");
}

TEST_F(SerialEndToEnd, TheLineGoingAwayIsReportedOnceAndTheLoopStopsWatchingIt) {
    ConnectToALineThatGoes();
    const int fd = window->GetWatchedSocket();
    ASSERT_GE(fd, 0);
    gone.reset();
    ASSERT_TRUE(Until([&] { return !Boxes().empty(); }));
    for (int i = 0; i < 200; ++i) sv::GetpApp()->Yield();
    EXPECT_EQ(Boxes(), std::vector<std::string>{"23441: A communication error has occurred:\nNo port"});
    EXPECT_EQ(window->GetWatchedSocket(), -1);
    EXPECT_FALSE(Watched(fd));
    EXPECT_TRUE(Comm().IsConnected());

    ASSERT_TRUE(sv::headless::ChooseMenuItem(MainWindow::MenuDisconnect));
    EXPECT_EQ(Line()->IsOpen(), 0);
    ASSERT_TRUE(Until([&] { return window->GetMode() == MainWindow::ModeNoTree; }));
    ConnectAgain();
}

// The far end of the line goes while the operator browses: the session ends as
// a lost network connection's does, in one box: the tree is reset, the logon
// gone with Logoff and Generator Command, and nothing waits for a reply. What
// the operator sends on the dead port is refused at once with "No port";
// Disconnect closes the port and Connect works again.
TEST_F(SerialEndToEnd, TheLineGoingAwayEndsTheSessionInOneBox) {
    using Ids = std::vector<uint16_t>;
    ConnectToALineThatGoes();
    Grid().UserDoubleClickRow(RowOut);
    ASSERT_EQ(Rows(), (std::vector<std::string>{"Lv=5", "Std=PAL"}));
    EXPECT_EQ(EnabledCommunicationItems(), (Ids{MainWindow::MenuDisconnect, MainWindow::MenuLogon,
                                                MainWindow::MenuLogoff, MainWindow::MenuCommand}));
    // The client has settled before the box is shown: nothing outstanding, not ready.
    int16_t readyInBox = -1;
    sv::headless::OnMessage([&](const sv::headless::MessageRecord&) {
        if (Comm().GetConnection() && Comm().GetConnection()->GetClient())
            readyInBox = Comm().GetConnection()->GetClient()->IsReady();
        return sv::RET_OK;
    });
    gone.reset();
    ASSERT_TRUE(Until([&] { return window->GetMode() == MainWindow::ModeNoTree; }));
    for (int i = 0; i < 50; ++i) sv::GetpApp()->Yield();
    EXPECT_EQ(Boxes(), std::vector<std::string>{"23441: A communication error has occurred:\nNo port"});
    EXPECT_EQ(readyInBox, 0);
    EXPECT_FALSE(Comm().IsLoggedOn());
    EXPECT_FALSE(Comm().IsReading());
    EXPECT_FALSE(window->GetTimer().IsActive());
    EXPECT_EQ(Root().ChildCount(), 0);
    EXPECT_EQ(Str(Panel().GetCurrentGroup() ? Panel().GetCurrentGroup()->GetName() : nullptr), "Main");
    EXPECT_TRUE(Rows().empty());
    // The port stays open until the operator disconnects.
    EXPECT_TRUE(Comm().IsConnected());
    EXPECT_EQ(EnabledCommunicationItems(), (Ids{MainWindow::MenuDisconnect, MainWindow::MenuLogon}));

    // Refresh has nothing to read; a logon is refused at once.
    ASSERT_TRUE(sv::headless::ChooseMenuItem(MainWindow::MenuRefresh));
    EXPECT_EQ(Boxes().size(), 1u);
    sv::headless::ClearMessages();
    ScriptLogon();
    ASSERT_TRUE(sv::headless::ChooseMenuItem(MainWindow::MenuLogon));
    EXPECT_EQ(Boxes(), std::vector<std::string>{"23444: Could not logon: No port"});
    EXPECT_FALSE(Comm().IsLoggedOn());

    ASSERT_TRUE(sv::headless::ChooseMenuItem(MainWindow::MenuDisconnect));
    EXPECT_EQ(Line()->IsOpen(), 0);
    EXPECT_FALSE(Comm().IsConnected());
    ConnectAgain();
}

// The far end of the line goes while the operator is logged on and idle, and
// the operator's next action meets it before the program's own check does:
// Logoff, a change, a refresh, a line from Generator Command. Whichever it is,
// the loss is told in one box, "No port", at once rather than 8 s later, and
// the session ends as a lost network connection's does; Disconnect closes the
// port, and Connect works again.
TEST_F(SerialEndToEnd, TheFirstActionOnALineThatHasGoneGetsTheOnlyBox) {
    const std::string lost = "23441: A communication error has occurred:\nNo port";
    struct Case {
        const char* what;
        std::function<void()> act;
    } cases[] = {
        {"Logoff", [] { ASSERT_TRUE(sv::headless::ChooseMenuItem(MainWindow::MenuLogoff)); }},
        {"a change", [&] {
             ChangeLevel("6");
             EXPECT_EQ(Level()->value, "5");
         }},
        {"a refresh", [] { ASSERT_TRUE(sv::headless::ChooseMenuItem(MainWindow::MenuRefresh)); }},
        {"Generator Command", [&] {
             sv::headless::OnDialog(CommandDialog::kResource, [&](sv::ModalDialog& d) {
                 static_cast<CommandDialog&>(d).Line().UserSetText("GET Main.Out.Lv");
                 FindControl<sv::PushButton>(d, sv::WindowType::PushButton, 58)->UserClick();
                 // The box comes from the window's tick while the dialog is open.
                 EXPECT_TRUE(Until([&] { return !Boxes().empty(); }));
                 d.EndDialog(0);
             });
             ASSERT_TRUE(sv::headless::ChooseMenuItem(MainWindow::MenuCommand));
         }},
    };
    for (const Case& c : cases) {
        ConnectToALineThatGoes();
        Grid().UserDoubleClickRow(RowOut);
        Grid().UserClickRow(RowLv);
        plat::TestClock clock(5000);
        sv::headless::SetRescheduleHook([&] { clock.Advance(100); });
        gone.reset();
        c.act();
        ASSERT_TRUE(Until([&] { return !Boxes().empty(); })) << c.what;
        EXPECT_LT(clock.Tick() - 5000, 1000u) << c.what;
        ASSERT_TRUE(Until([&] { return window->GetMode() == MainWindow::ModeNoTree; })) << c.what;
        for (int i = 0; i < 50; ++i) sv::GetpApp()->Yield();
        EXPECT_EQ(Boxes(), std::vector<std::string>{lost}) << c.what;
        EXPECT_FALSE(Comm().IsLoggedOn()) << c.what;
        EXPECT_FALSE(Comm().AwaitsSessionReply()) << c.what;
        EXPECT_EQ(Root().ChildCount(), 0) << c.what;
        EXPECT_TRUE(Comm().IsConnected()) << c.what;
        ASSERT_TRUE(sv::headless::ChooseMenuItem(MainWindow::MenuDisconnect));
        EXPECT_EQ(Line()->IsOpen(), 0) << c.what;
        sv::headless::SetRescheduleHook(nullptr);
        sv::headless::ClearMessages();
    }
    ConnectAgain();
}

// The line goes while a dialog is open over the main window, and the window's
// tick in the dialog's loop tells the loss: one box, "No port". Logon, chosen
// after a Logoff, sends nothing when confirmed after that box and shows no box
// of its own; Generator Command closes with the session, as the description
// box does, so no line of it meets the dead port.
TEST_F(SerialEndToEnd, TheLossToldUnderAnOpenDialogIsItsOnlyBox) {
    const std::string lost = "23441: A communication error has occurred:\nNo port";
    struct Case {
        const char* what;
        bool logoffFirst;
        uint16_t item;
        uint32_t dialog;
        std::function<void(sv::ModalDialog&)> fill;
        std::function<void(sv::ModalDialog&)> confirm;
        bool openAfterBox;
    } cases[] = {
        {"Logon", true, MainWindow::MenuLogon, 23449,
         [](sv::ModalDialog& d) {
             FindControl<sv::Edit>(d, sv::WindowType::Edit, 32)->UserSetText("operator");
             FindControl<sv::Edit>(d, sv::WindowType::Edit, 36)->UserSetText("secret");
         },
         [](sv::ModalDialog& d) { FindControl<sv::OKButton>(d, sv::WindowType::OKButton, 1)->UserClick(); }, true},
        {"Generator Command", false, MainWindow::MenuCommand, CommandDialog::kResource,
         [](sv::ModalDialog& d) { static_cast<CommandDialog&>(d).Line().UserSetText("GET Main.Out.Lv"); },
         [](sv::ModalDialog& d) { FindControl<sv::PushButton>(d, sv::WindowType::PushButton, 58)->UserClick(); },
         false},
    };
    for (const Case& c : cases) {
        ConnectToALineThatGoes();
        if (c.logoffFirst) {
            ASSERT_TRUE(sv::headless::ChooseMenuItem(MainWindow::MenuLogoff));
            ASSERT_TRUE(Until([&] { return !Comm().AwaitsSessionReply(); })) << c.what;
            ASSERT_EQ(window->GetMode(), MainWindow::ModeNoTree) << c.what;
        }
        ASSERT_TRUE(Boxes().empty()) << c.what;
        bool openAfterBox = false;
        sv::headless::OnDialog(c.dialog, [&](sv::ModalDialog& d) {
            c.fill(d);
            EXPECT_TRUE(Until([&] { return !Boxes().empty(); })) << c.what;
            openAfterBox = d.IsInExecute();
            if (d.IsInExecute()) c.confirm(d);
            d.EndDialog(0);
        });
        gone.reset();
        ASSERT_TRUE(sv::headless::ChooseMenuItem(c.item)) << c.what;
        ASSERT_TRUE(Until([&] { return window->GetMode() == MainWindow::ModeNoTree; })) << c.what;
        for (int i = 0; i < 50; ++i) sv::GetpApp()->Yield();
        EXPECT_EQ(openAfterBox, c.openAfterBox) << c.what;
        EXPECT_EQ(Boxes(), std::vector<std::string>{lost}) << c.what;
        EXPECT_FALSE(Comm().IsLoggedOn()) << c.what;
        EXPECT_FALSE(Comm().AwaitsSessionReply()) << c.what;
        EXPECT_EQ(Comm().GetConnection()->state, BrivelConnection::StateIdle) << c.what;
        EXPECT_EQ(Root().ChildCount(), 0) << c.what;
        EXPECT_TRUE(Comm().IsConnected()) << c.what;
        ASSERT_TRUE(sv::headless::ChooseMenuItem(MainWindow::MenuDisconnect));
        sv::headless::ClearMessages();
    }
    ConnectAgain();
}

}  // namespace
