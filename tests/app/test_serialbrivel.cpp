// Opening a serial generator on a pseudo-terminal: the port as the connection
// configures it, the error box of a port that cannot be opened or configured
// (and nothing left holding it), closing, the polls per call, and a line whose
// other end goes away, found first by the poll or by any of the operator's
// commands.
#include <dirent.h>
#include <gtest/gtest.h>
#include <stdlib.h>

#include <string>
#include <vector>

#include "app/brivelcommunication.h"
#include "app/commanddialog.h"
#include "app/controlcommunication.h"
#include "app/extpageselectdialog.h"
#include "app/logondialog.h"
#include "app/serialbrivel.h"
#include "dialogdriver.h"
#include "objio/serial.h"
#include "platform/serialline.h"
#include "platform/tick.h"
#include "tests/common/pagedoubles.h"
#include "tests/common/pagelessclient.h"
#include "tests/ttxnet/conversation.h"
#include "toolkit/button.h"
#include "toolkit/edit.h"
#include "toolkit/timer.h"
#include "ttx/quorvanezorvatprotocol.h"

namespace {

// Descriptors this process holds.
size_t OpenDescriptors() {
    size_t n = 0;
    if (DIR* d = opendir("/proc/self/fd")) {
        while (readdir(d)) ++n;
        closedir(d);
    }
    return n;
}

class CountingClient : public PagelessClient {
public:
    CountingClient(TTXCommNotify& n, int& polls) : PagelessClient(n), polls(polls) {}
    void Poll() override { ++polls; }

private:
    int& polls;
};

// Lets a test put a counting client in place of the serial client.
class CountedSerial : public SerialBrivel {
public:
    void CountPolls(int& polls) {
        delete client;
        client = new CountingClient(*notify, polls);
    }
};

class SerialOpen : public ::testing::Test {
protected:
    void SetUp() override {
        UseHeadless();
        window.Show();
        ASSERT_TRUE(plat::OpenPseudoTerminal(pty));
        setenv("PELURA_COM3", pty.slavePath.c_str(), 1);
        line.name = VTEXT("Line");
        line.port = 3;
    }
    void TearDown() override {
        line.Close();
        unsetenv("PELURA_COM3");
        plat::ClosePseudoTerminal(pty);
    }

    plat::PseudoTerminal pty;
    sv::WorkWindow window;
    BrivelCommunication comm{&window, nullptr};
    CountedSerial line;
};

}  // namespace

TEST_F(SerialOpen, OpensTheComPortConfiguredUnderTheSerialClient) {
    line.baudRate = 19200;
    ASSERT_EQ(line.Open(&window, &comm), 1);
    EXPECT_EQ(line.IsOpen(), 1);
    EXPECT_EQ(line.state, BrivelConnection::StateOpened);
    ASSERT_NE(line.GetPort(), nullptr);
    EXPECT_NE(dynamic_cast<QuorvaneZorvatProtocol*>(line.GetClient()), nullptr);
    int32_t baud = 0;
    char parity = 0;
    int16_t dataBits = 0, stopBits = 0;
    line.GetPort()->GetConfig(baud, parity, dataBits, stopBits);
    EXPECT_EQ(baud, 19200);
    EXPECT_EQ(parity, 'N');
    EXPECT_EQ(dataBits, 8);
    EXPECT_EQ(stopBits, 1);
    EXPECT_EQ(line.GetPort()->TransmitQueueSize(), 2048);
    bool outputWaits = true;
    EXPECT_EQ(line.WatchHandle(outputWaits), line.GetPort()->Handle());
    EXPECT_GE(line.GetPort()->Handle(), 0);
    EXPECT_FALSE(outputWaits);
    EXPECT_TRUE(Boxes().empty());

    // Open again while open: refused, the port kept.
    SerialWindows* port = line.GetPort();
    EXPECT_EQ(line.Open(&window, &comm), 0);
    EXPECT_EQ(line.GetPort(), port);

    // Close: client and port go, and the descriptor with them.
    EXPECT_EQ(line.Close(), 1);
    EXPECT_EQ(line.IsOpen(), 0);
    EXPECT_EQ(line.GetPort(), nullptr);
    EXPECT_EQ(line.GetClient(), nullptr);
    EXPECT_EQ(line.state, BrivelConnection::StateIdle);
    EXPECT_EQ(line.WatchHandle(outputWaits), -1);
    // The port is free for the next opening.
    ASSERT_EQ(line.Open(&window, &comm), 1);
}

TEST_F(SerialOpen, APortThatCannotBeOpenedOrConfiguredShowsItsErrorAndHoldsNothing) {
    struct Case {
        const char* device;  // null: the pseudo-terminal
        int32_t baud;
        int16_t code;
    } cases[] = {
        {"/nonexistent/tty", 9600, kSerialOpenFailed},
        {nullptr, 1234, kSerialBadBaudRate},
    };
    for (const Case& c : cases) {
        sv::headless::ClearMessages();
        if (c.device) setenv("PELURA_COM3", c.device, 1);
        else setenv("PELURA_COM3", pty.slavePath.c_str(), 1);
        line.baudRate = c.baud;
        const size_t descriptors = OpenDescriptors();
        EXPECT_EQ(line.Open(&window, &comm), 0) << c.code;
        EXPECT_EQ(OpenDescriptors(), descriptors) << c.code;
        EXPECT_EQ(line.IsOpen(), 0);
        EXPECT_EQ(line.GetPort(), nullptr);
        EXPECT_EQ(line.GetClient(), nullptr);
        EXPECT_EQ(line.state, BrivelConnection::StateIdle);
        EXPECT_EQ(Boxes(), std::vector<std::string>{"23442: COM3:" + std::string(Serial::ErrorText(c.code))});
        EXPECT_NE(std::string(Serial::ErrorText(c.code)), "");
    }
    // Nothing holds the device: the same port opens at once with a rate it takes.
    line.baudRate = 9600;
    EXPECT_EQ(line.Open(&window, &comm), 1);
}

TEST_F(SerialOpen, PollsTheClientTenTimesWhileAPageReadIsPending) {
    ASSERT_EQ(line.Open(&window, &comm), 1);
    int polls = 0;
    line.CountPolls(polls);
    const struct {
        uint16_t state;
        int polls;
    } cases[] = {
        {BrivelConnection::StateOpened, 1},       {BrivelConnection::StateLogonPending, 1},
        {BrivelConnection::StateDeletePending, 1}, {BrivelConnection::StatePageReadPending, 10},
        {BrivelConnection::StateIdle, 1},
    };
    for (const auto& c : cases) {
        polls = 0;
        line.state = c.state;
        line.Poll();
        EXPECT_EQ(polls, c.polls) << c.state;
    }
}

TEST_F(SerialOpen, TheOtherEndGoingIsReportedOnceAndTheLoopStopsWatching) {
    ASSERT_EQ(line.Open(&window, &comm), 1);
    bool outputWaits = false;
    ASSERT_GE(line.WatchHandle(outputWaits), 0);
    for (int i = 0; i < 5; ++i) line.Poll();
    EXPECT_TRUE(Boxes().empty());

    plat::ClosePseudoTerminal(pty);
    for (int i = 0; i < 20; ++i) line.Poll();
    EXPECT_EQ(Boxes(), std::vector<std::string>{"23441: A communication error has occurred:\nNo port"});
    EXPECT_EQ(line.WatchHandle(outputWaits), -1);
    // The port stays open until the operator disconnects.
    EXPECT_EQ(line.IsOpen(), 1);
    EXPECT_EQ(line.Close(), 1);
    EXPECT_EQ(line.IsOpen(), 0);
}

namespace {

// The remote-control communication, recording each notification as one line
// before it handles it.
class TracedCommunication : public ControlCommunication {
public:
    using ControlCommunication::ControlCommunication;
    // Takes the open connection as logged on, as after the logon's OnDone, or
    // as logged off.
    void Attach(BrivelConnection* c, bool on = true) {
        connection = c;
        loggedOn = on ? 1 : 0;
    }

    void OnPage(MultiTTXTransmitPage& pages) override {
        trace.OnPage(pages);
        ControlCommunication::OnPage(pages);
    }
    void OnDone() override {
        trace.OnDone();
        ControlCommunication::OnDone();
    }
    void OnReply(const char* text) override {
        trace.OnReply(text);
        ControlCommunication::OnReply(text);
    }
    void OnMessage(int16_t kind, const char* text) override {
        trace.OnMessage(kind, text);
        ControlCommunication::OnMessage(kind, text);
    }
    void OnError(int16_t code) override {
        trace.OnError(code);
        ControlCommunication::OnError(code);
    }
    void OnWarning(int16_t code) override {
        trace.OnWarning(code);
        ControlCommunication::OnWarning(code);
    }
    void OnConnectionLost(int16_t code) override {
        trace.OnConnectionLost(code);
        ControlCommunication::OnConnectionLost(code);
    }

    conversation::Trace trace;
};

class DeadLine : public SerialOpen {
protected:
    // The generator's end of a fresh line, and the connection on it open and
    // logged on (or off).
    void OpenLine(bool loggedOn = true) {
        line.Close();
        ASSERT_TRUE(plat::OpenPseudoTerminal(pty));
        setenv("PELURA_COM3", pty.slavePath.c_str(), 1);
        ASSERT_EQ(line.Open(&window, &traced), 1);
        traced.Attach(&line, loggedOn);
        traced.Poll();
    }

    // The loss alone was told, in one box, "No port", and the session is over
    // as after a lost network link: logged off, nothing pending, the port open
    // until Disconnect.
    void ExpectTheLossToldAlone(const char* what) {
        EXPECT_EQ(traced.trace.Take(), conversation::Lines{"lost 1000"}) << what;
        EXPECT_EQ(Boxes(), std::vector<std::string>{"23441: A communication error has occurred:\nNo port"}) << what;
        EXPECT_FALSE(traced.IsLoggedOn()) << what;
        EXPECT_FALSE(traced.AwaitsSessionReply()) << what;
        EXPECT_EQ(line.state, BrivelConnection::StateIdle) << what;
        EXPECT_EQ(traced.GetReceiveTarget(), nullptr) << what;
        EXPECT_TRUE(traced.IsConnected()) << what;
    }

    TracedCommunication traced{&window, nullptr};
    RemoteCtrlItem root{"Main", nullptr};
};

// The next run of `dialog` gets `page`, when given, in its page field, and OK.
void Confirm(uint32_t dialog, const char* page = nullptr) {
    sv::headless::OnDialog(dialog, [page](sv::ModalDialog& d) {
        if (page) FindControl<sv::Edit>(d, sv::WindowType::Edit, 42)->UserType(page);
        FindControl<sv::OKButton>(d, sv::WindowType::OKButton, 1)->UserClick();
    });
}

}  // namespace

// The line goes while the session is idle, and the operator's next command
// meets it before any poll does. Whatever that command is, and whatever its
// caller does with its result, the client reports the loss itself, once, at
// the next poll: one box saying "No port", the session over as after a lost
// network link (logged off, nothing pending, the port open until Disconnect),
// and what is sent after that is refused at once.
TEST_F(DeadLine, TheFirstCommandOnIt) {
    RecordingPageTarget target;
    struct Case {
        const char* what;
        std::function<void()> run;
    } cases[] = {
        {"Logon", [&] {
             Confirm(LogonDialog::kResource);
             EXPECT_EQ(traced.Logon(), 1);
         }},
        {"Logoff", [&] { EXPECT_EQ(traced.Logoff(), 1); }},
        {"a change", [&] {
             RemoteCtrlItem level("Level", &root);
             EXPECT_EQ(traced.SetValue(&level, "6"), 0);
             EXPECT_STREQ(level.value.Text(), "");
         }},
        {"a refresh", [&] { EXPECT_EQ(traced.ReceiveGroup(&root), 0); }},
        {"the command dialog", [&] {
             sv::headless::OnDialog(CommandDialog::kResource, [&](sv::ModalDialog& d) {
                 static_cast<CommandDialog&>(d).Line().UserSetText("GET Main.Level");
                 FindControl<sv::PushButton>(d, sv::WindowType::PushButton, 58)->UserClick();
                 // The main window's tick, while the dialog is open.
                 traced.Poll();
                 d.EndDialog(0);
             });
             EXPECT_EQ(traced.ExecuteCommand(), 1);
         }},
        {"a page read", [&] {
             Confirm(ExtPageSelectDialog::kResource, "100");
             EXPECT_EQ(traced.ReceivePage(&target), 1);
         }},
        {"a page deleted", [&] {
             Confirm(ExtPageSelectDialog::kResource, "100");
             EXPECT_EQ(traced.DeletePage(), 1);
         }},
    };
    for (const Case& c : cases) {
        OpenLine();
        ASSERT_TRUE(traced.trace.lines.empty()) << c.what;
        sv::headless::ClearMessages();
        plat::ClosePseudoTerminal(pty);
        c.run();
        for (int i = 0; i < 5; ++i) traced.Poll();
        ExpectTheLossToldAlone(c.what);
        // Refused at once now, and nothing more follows.
        EXPECT_EQ(line.GetClient()->Generic("GET Main"), TTXCommNoPort) << c.what;
        traced.Poll();
        EXPECT_TRUE(traced.trace.lines.empty()) << c.what;
        EXPECT_EQ(Boxes().size(), 1u) << c.what;
    }
}

// The line goes while a dialog of the session is open, and a tick of the
// dialog's own loop (the main window polls on a timer there) tells the loss:
// one box, "No port". The Logon dialog confirmed after that box sends nothing
// and shows no box of its own; the Generator Command dialog has closed with
// the session, so no line of it can go to the dead port.
TEST_F(DeadLine, TheLossToldUnderAnOpenDialogIsItsOnlyBox) {
    plat::TestClock clock(1000);
    sv::headless::AttachClock(&clock);
    sv::AutoTimer tick;
    tick.SetTimeout(50);
    tick.SetTimeoutHdl(sv::Link([this] { traced.Poll(); }));
    struct Case {
        const char* what;
        bool loggedOn;
        uint32_t dialog;
        std::function<void(sv::ModalDialog&)> fill;
        std::function<void(sv::ModalDialog&)> confirm;
        bool openAfterBox;  // the dialog is still there to be confirmed
        std::function<int16_t()> run;
        int16_t result;
    } cases[] = {
        {"Logon", false, LogonDialog::kResource,
         [](sv::ModalDialog& d) {
             FindControl<sv::Edit>(d, sv::WindowType::Edit, 32)->UserSetText("operator");
             FindControl<sv::Edit>(d, sv::WindowType::Edit, 36)->UserSetText("secret");
         },
         [](sv::ModalDialog& d) { FindControl<sv::OKButton>(d, sv::WindowType::OKButton, 1)->UserClick(); },
         true, [&] { return traced.Logon(); }, 0},
        {"Generator Command", true, CommandDialog::kResource,
         [](sv::ModalDialog& d) { static_cast<CommandDialog&>(d).Line().UserSetText("GET Main.Level"); },
         [](sv::ModalDialog& d) { FindControl<sv::PushButton>(d, sv::WindowType::PushButton, 58)->UserClick(); },
         false, [&] { return traced.ExecuteCommand(); }, 1},
    };
    for (const Case& c : cases) {
        OpenLine(c.loggedOn);
        sv::headless::ClearMessages();
        bool openAfterBox = false;
        sv::headless::OnDialog(c.dialog, [&](sv::ModalDialog& d) {
            c.fill(d);
            for (int i = 0; i < 100 && Boxes().empty(); ++i) sv::GetpApp()->Yield();
            openAfterBox = d.IsInExecute();
            if (d.IsInExecute()) c.confirm(d);
            d.EndDialog(0);
        });
        plat::ClosePseudoTerminal(pty);
        tick.Start();
        EXPECT_EQ(c.run(), c.result) << c.what;
        tick.Stop();
        for (int i = 0; i < 5; ++i) traced.Poll();
        EXPECT_EQ(openAfterBox, c.openAfterBox) << c.what;
        ExpectTheLossToldAlone(c.what);
    }
    sv::headless::AttachClock(nullptr);
}
