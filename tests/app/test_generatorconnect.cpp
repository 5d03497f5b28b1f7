// Connect and logon of the communication against the test generator on loopback:
// the settings file, the Connect and Logon dialogs, the TTX/Net client's outcome.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "app/brivelcommunication.h"
#include "app/brivellist.h"
#include "app/netbrivel.h"
#include "platform/tick.h"
#include "dialogdriver.h"
#include "toolkit/button.h"
#include "toolkit/edit.h"
#include "toolkit/lstbox.h"
#include "toolkit/status.h"
#include "tools/testgen/controltree.h"
#include "tools/testgen/ttxnetserver.h"

namespace {

class WithGenerator : public ::testing::Test {
protected:
    void SetUp() override {
        UseHeadless();
        window.Show();
        std::string error;
        ASSERT_TRUE(tree.Parse("Main | g | | | Root |\nMain.A |  | 1 | 0 | An item |\n", &error)) << error;
        // Listen(0) leaves the choice of port to the server, and the settings file below takes it
        // from Port(), so the port the client dials is always the one Listen got.
        ASSERT_TRUE(server.Listen(0));
        // Nested waits let the generator answer.
        sv::headless::SetRescheduleHook([this] { server.Poll(); });

        // mkdtemp rewrites the XXXXXX in place and creates the directory, so the template must be
        // a writable array, not a string literal.
        char tmpl[] = "/tmp/pelura-gen-XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir = tmpl;
        path = dir + "/pelura.ini";
        // Binary mode keeps the CRLF line ends as written; Studio, the default, points at the
        // server, while Spare points at port 1, where nothing listens, for the refused-connect
        // case.
        std::ofstream(path, std::ios::binary)
            << "[Teletext Generators]\r\nStudio=ORVIK Brivel (NET)\r\nSpare=ORVIK Brivel (NET)\r\n"
            << "[Studio]\r\nIPAddress=127.0.0.1\r\nPort=" << server.Port() << "\r\n"
            << "[Spare]\r\nIPAddress=127.0.0.1\r\nPort=1\r\n"
            << "[System]\r\nDefault Teletext Generator=Studio\r\n";
        ASSERT_EQ(list.Load(path.c_str()), 1);
    }
    // comm goes first, while the server, window and status bar it was built with still exist; the
    // file must be unlinked before rmdir, which only removes an empty directory.
    void TearDown() override {
        delete comm;
        sv::headless::SetRescheduleHook(nullptr);
        unlink(path.c_str());
        rmdir(dir.c_str());
    }
    // Registers answers by dialog id before any dialog opens: the dialog Connect opens is
    // confirmed with OK, and the dialog asking for user and password is filled in and confirmed.
    void Script(const char* user, const char* password, bool remember) {
        sv::headless::OnDialog(23445, [](sv::ModalDialog& d) {
            FindControl<sv::OKButton>(d, sv::WindowType::OKButton, 1)->UserClick();
        });
        // Captures by value because the handler runs later, when Connect opens the dialog, after
        // Script has returned.
        sv::headless::OnDialog(23449, [=](sv::ModalDialog& d) {
            FindControl<sv::Edit>(d, sv::WindowType::Edit, 32)->UserSetText(user);
            FindControl<sv::Edit>(d, sv::WindowType::Edit, 36)->UserSetText(password);
            auto* box = FindControl<sv::CheckBox>(d, sv::WindowType::CheckBox, 40);
            // Clicks only when the box differs from the wanted state, so the result holds whether
            // the box started checked or not.
            if (box->IsChecked() != remember) box->UserClick();
            FindControl<sv::OKButton>(d, sv::WindowType::OKButton, 1)->UserClick();
        });
    }
    // Polls both ends until the condition holds (bounded).
    template <class F>
    bool Until(F done) {
        // Each round lets the server answer first, then the client read; after 20000 rounds it
        // gives up, and the final done() tells the caller whether the condition was met.
        for (int i = 0; i < 20000 && !done(); ++i) {
            server.Poll();
            comm->Poll();
        }
        return done();
    }

    // Declared before server, which is built from it; members are initialised in declaration
    // order.
    testgen::ControlTree tree;
    testgen::TTXNetServer server{tree};
    sv::WorkWindow window;
    sv::StatusBar status{&window};
    BrivelList list;
    // Owned through a raw pointer and deleted in TearDown; it is built after window and status,
    // which it is given.
    BrivelCommunication* comm = new BrivelCommunication(&window, &status);
    std::string dir, path;
};

}  // namespace

TEST_F(WithGenerator, RememberedLogonReachesTheFileAndTheNextLogon) {
    Script("operator", "secret", true);
    ASSERT_EQ(comm->Connect(&list), 1);
    ASSERT_TRUE(comm->IsConnected());
    // The connection used is the list's default from the [System] section.
    EXPECT_EQ(comm->GetConnection(), list.Find("Studio"));
    // Read straight after Connect, before any polling: the logon has been sent but its reply not
    // yet handled.
    EXPECT_EQ(status.GetText(), "Command: Logon( operator ) sent");
    ASSERT_TRUE(Until([&] { return comm->IsLoggedOn(); }));
    EXPECT_TRUE(Boxes().empty());
    // Exactly one line reached the server, so Connect did not send the logon twice.
    EXPECT_EQ(server.Received(), (std::vector<std::string>{"Logon operator"}));
    // rfind with position 0 is a starts-with check: the status now shows the generator's reply.
    EXPECT_EQ(status.GetText().rfind("Reply: ", 0), 0u);

    EXPECT_EQ(comm->Disconnect(), 1);
    // The save happens after Disconnect, so what the logon dialog remembered must stay in the list
    // beyond the connection's end.
    ASSERT_EQ(list.Save(path.c_str()), 1);
    BrivelList again;
    ASSERT_EQ(again.Load(path.c_str()), 1);
    BrivelConnection* studio = again.Find("Studio");
    ASSERT_NE(studio, nullptr);
    EXPECT_EQ(studio->remember, 1);
    EXPECT_EQ(std::string(studio->userName.Text()), "operator");
    EXPECT_EQ(std::string(studio->password.Text()), "secret");
}

TEST_F(WithGenerator, RefusedLogonAndALaterLogoff) {
    // The password differs, so the server refuses and the box checkbox is left unchecked.
    Script("operator", "wrong", false);
    ASSERT_EQ(comm->Connect(&list), 1);
    ASSERT_TRUE(Until([&] { return !Boxes().empty(); }));
    EXPECT_EQ(Boxes(), (std::vector<std::string>{"23441: A communication error has occurred:\nCould not log on"}));
    EXPECT_FALSE(comm->IsLoggedOn());
    // The connection stays (GetConnection is not null) but goes back to idle after the refusal.
    EXPECT_EQ(comm->GetConnection()->state, BrivelConnection::StateIdle);

    // Logoff is still sent although no logon succeeded; it is the server's second line.
    EXPECT_EQ(comm->Logoff(), 1);
    ASSERT_TRUE(Until([&] { return server.Received().size() == 2; }));
    // Extra rounds let any late reply arrive before checking that it did not leave the client
    // logged on.
    for (int i = 0; i < 200; ++i) {
        server.Poll();
        comm->Poll();
    }
    EXPECT_FALSE(comm->IsLoggedOn());
}

TEST_F(WithGenerator, GeneratorGoneClosesTheConnectionAndTheLogon) {
    Script("operator", "secret", false);
    ASSERT_EQ(comm->Connect(&list), 1);
    ASSERT_TRUE(Until([&] { return comm->IsLoggedOn(); }));
    server.DropConnections();
    ASSERT_TRUE(Until([&] { return comm->GetConnection() == nullptr; }));
    EXPECT_FALSE(comm->IsLoggedOn());
    // The client's dropped connection also closes the Studio entry in the list.
    EXPECT_FALSE(list.Find("Studio")->IsOpen());
    EXPECT_EQ(status.GetText(), "");

    // Connecting again works and needs its own logon.
    Script("operator", "secret", false);
    ASSERT_EQ(comm->Connect(&list), 1);
    // Straight after the new Connect no logon state carries over from the dropped connection.
    EXPECT_FALSE(comm->IsLoggedOn());
    ASSERT_TRUE(Until([&] { return comm->IsLoggedOn(); }));
}

TEST_F(WithGenerator, RefusedConnectLeavesNoConnection) {
    list.SetDefault("Spare");  // port 1: nobody listens
    Script("operator", "secret", false);
    // Connect returns 0 and keeps no connection when the dial is refused.
    EXPECT_EQ(comm->Connect(&list), 0);
    EXPECT_EQ(comm->GetConnection(), nullptr);
    ASSERT_EQ(Boxes().size(), 1u);
    // Refused while the client waits: reported as the link lost, with the transport's text.
    const std::string prefix = "23441: A communication error has occurred:\n";
    EXPECT_EQ(Boxes()[0].rfind(prefix, 0), 0u);
    // The transport's own text follows the prefix; only its presence is checked, not its wording.
    EXPECT_GT(Boxes()[0].size(), prefix.size());
    EXPECT_FALSE(list.Find("Spare")->IsOpen());
    // A failed connect leaves the list's default unchanged.
    EXPECT_STREQ(list.GetDefault(), "Spare");
}

// A logon or a logoff that the generator leaves unanswered used to leave the
// client awaiting for good, so that every later logon was refused as busy.
// It is bounded like a change: 10000 ms pass without a word, one more and the
// connection is closed, with one box saying that the generator did not answer.
// Connect works again at once.
TEST_F(WithGenerator, AnUnansweredLogonOrLogoffClosesTheConnectionAfterItsTimeOut) {
    // Time moves here only by the Advance calls below, so the bound is hit exactly.
    plat::TestClock clock(1000);
    const std::string box = std::string("23441: A communication error has occurred:\nTime-out while waiting for reply\n") +
                            BrivelCommunication::kClosedLine;
    // The same sequence runs for the logon, then for the logoff; streaming logoff into each check
    // names the pass that failed.
    for (bool logoff : {false, true}) {
        // Messages from the previous pass are dropped so Boxes() holds only this pass's.
        sv::headless::ClearMessages();
        Script("operator", "secret", false);
        // The fault applies to the next request: in the logon pass that is the logon; in the
        // logoff pass it is queued only after the logon has succeeded, so only the logoff goes
        // unanswered.
        if (!logoff) server.Next({testgen::Fault::Silent, 0, {}});
        ASSERT_EQ(comm->Connect(&list), 1) << logoff;
        if (logoff) {
            ASSERT_TRUE(Until([&] { return comm->IsLoggedOn(); }));
            server.Next({testgen::Fault::Silent, 0, {}});
            EXPECT_EQ(comm->Logoff(), 1);
        }
        EXPECT_TRUE(comm->AwaitsSessionReply()) << logoff;
        const std::string last = logoff ? "Logoff" : "Logon operator";
        // Waiting until the server holds the request shows that the silence is the server's, not a
        // request still in flight.
        ASSERT_TRUE(Until([&] { return !server.Received().empty() && server.Received().back() == last; })) << logoff;
        // More rounds give a reply the chance to arrive; the fault means none does.
        for (int i = 0; i < 50; ++i) {
            server.Poll();
            comm->Poll();
        }
        clock.Advance(10000);
        comm->Poll();
        EXPECT_TRUE(Boxes().empty()) << logoff;
        EXPECT_TRUE(comm->IsConnected()) << logoff;
        clock.Advance(1);
        comm->Poll();
        EXPECT_EQ(Boxes(), std::vector<std::string>{box}) << logoff;
        EXPECT_EQ(comm->GetConnection(), nullptr) << logoff;
        EXPECT_FALSE(comm->IsLoggedOn()) << logoff;
        EXPECT_FALSE(comm->AwaitsSessionReply()) << logoff;
        EXPECT_FALSE(list.Find("Studio")->IsOpen()) << logoff;
        // The server also sees its side closed, so no connection is left behind on either end.
        ASSERT_TRUE(Until([&] { return server.Connections() == 0; })) << logoff;

        sv::headless::ClearMessages();
        Script("operator", "secret", false);
        ASSERT_EQ(comm->Connect(&list), 1) << logoff;
        ASSERT_TRUE(Until([&] { return comm->IsLoggedOn(); })) << logoff;
        EXPECT_FALSE(comm->AwaitsSessionReply()) << logoff;
        EXPECT_TRUE(Boxes().empty()) << logoff;
        // Disconnect so the next pass starts from no connection.
        EXPECT_EQ(comm->Disconnect(), 1);
    }
}

// Answers in time end the wait: nothing is closed later.
TEST_F(WithGenerator, AnsweredLogonAndLogoffAreNotTimedOut) {
    plat::TestClock clock(1000);
    Script("operator", "secret", false);
    ASSERT_EQ(comm->Connect(&list), 1);
    ASSERT_TRUE(Until([&] { return comm->IsLoggedOn(); }));
    EXPECT_FALSE(comm->AwaitsSessionReply());
    EXPECT_EQ(comm->Logoff(), 1);
    ASSERT_TRUE(Until([&] { return !comm->AwaitsSessionReply(); }));
    // Twice the bound passes with no close, because no wait is pending after the answered logoff.
    clock.Advance(20000);
    comm->Poll();
    EXPECT_TRUE(comm->IsConnected());
    EXPECT_TRUE(Boxes().empty());
}
