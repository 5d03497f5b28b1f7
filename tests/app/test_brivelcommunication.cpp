// Connect, logon and the reactions to the client's notifications, with a
// connection whose client is a recording double; dialogs and boxes run headless.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/brivelcommunication.h"
#include "app/brivelconnection.h"
#include "app/brivellist.h"
#include "dialogdriver.h"
#include "tests/common/pagelessclient.h"
#include "toolkit/button.h"
#include "toolkit/edit.h"
#include "toolkit/lstbox.h"
#include "toolkit/msgbox.h"
#include "toolkit/status.h"

namespace {

// Shared between the fixture and every client it makes: `log` collects each client call in order,
// and `logonResult` is what the next Logon returns, so a test can make a logon fail (4 in
// RefusedLogonShowsTheCodeText).
struct Calls {
    std::vector<std::string> log;
    TTXCommErrorCode logonResult = 0;
};

// A client double that records Logon with its user and password, Logoff, Poll and its own deletion
// in the fixture's Calls, and refuses Generic with TTXCommNotSupported.
class RecordingClient : public PagelessClient {
public:
    RecordingClient(TTXCommNotify& n, Calls& calls) : PagelessClient(n), calls(calls) {}
    // The "deleted" entry lets a test see that a Disconnect really got rid of the client
    // (ConnectAndLogOn checks it as the last log entry).
    ~RecordingClient() override { calls.log.push_back("deleted"); }
    TTXCommErrorCode Logon(const char* u, const char* p) override {
        calls.log.push_back(std::string("Logon ") + u + "/" + p);
        return calls.logonResult;
    }
    TTXCommErrorCode Logoff() override {
        calls.log.push_back("Logoff");
        return 0;
    }
    TTXCommErrorCode Generic(const char*) override { return TTXCommNotSupported; }
    void Poll() override { calls.log.push_back("Poll"); }

private:
    // A reference: the fixture's Calls must outlive every client, which holds because TearDown
    // deletes the list and its connections first.
    Calls& calls;
};

// A connection kind whose Open succeeds or fails as told, with a recording client.
class FakeConnection : public BrivelConnection {
public:
    // With `opens` false, Open fails after the base class's Open has succeeded, so no client is
    // ever made; the "Broken" entry uses this.
    FakeConnection(const char* n, Calls& calls, bool opens = true) : calls(calls), opens(opens) {
        name = VTEXT(n);
        kindLabel = VTEXT("test");
    }
    ~FakeConnection() override {
        if (client) Close();
    }
    // The base Open runs first and its failure is returned before anything else is done; the
    // client is told to notify the BrivelCommunication passed in.
    int16_t Open(sv::Window* parent, BrivelCommunication* n) override {
        if (!BrivelConnection::Open(parent, n)) return 0;
        if (!opens) return 0;
        client = new RecordingClient(*n, calls);
        return 1;
    }
    // Cancel only sets a flag, and the close happens here, on the next poll, outside the
    // notification that asked for it. The flag is cleared first, so later polls do not close
    // again.
    void Poll() override {
        if (client && cancelled) {
            cancelled = false;
            Close();
        }
        BrivelConnection::Poll();
    }
    int16_t Setup(sv::Window*, const BrivelList*) override { return 0; }
    // The connection counts as open exactly while a client exists.
    int16_t IsOpen() override { return client != nullptr; }
    void Cancel() override { cancelled = true; }

    Calls& calls;
    bool opens;
    bool cancelled = false;
};

// Copies `Length()` bytes, so bytes after an embedded NUL are kept.
std::string Str(const VTEXT& t) { return std::string(t.Text(), t.Length()); }

class Communication : public ::testing::Test {
protected:
    // Headless mode and resources go in before any window is made. Conn(0..2) are First, Second
    // and Broken, where Broken cannot open.
    void SetUp() override {
        UseHeadless();
        window = new sv::WorkWindow();
        window->Show();
        status = new sv::StatusBar(window);
        comm = new BrivelCommunication(window, status);
        list.Append(new FakeConnection("First", calls));
        list.Append(new FakeConnection("Second", calls));
        list.Append(new FakeConnection("Broken", calls, false));
    }
    // comm goes first, while the window, status bar and connections it was given still exist; the
    // status bar goes before its parent window.
    void TearDown() override {
        delete comm;
        list.DeleteAll();
        delete status;
        delete window;
    }
    // The operator picks `name` in the Connect dialog and logs on as given.
    void ScriptConnect(const char* name, const char* user, const char* password, bool remember) {
        // The handler runs when dialog 23445 is executed: it selects `name` in list box 34 and
        // presses OK (id 1).
        sv::headless::OnDialog(23445, [name](sv::ModalDialog& d) {
            auto* box = FindControl<sv::ListBox>(d, sv::WindowType::ListBox, 34);
            box->UserSelect(box->GetEntryPos(name));
            FindControl<sv::OKButton>(d, sv::WindowType::OKButton, 1)->UserClick();
        });
        ScriptLogon(user, password, remember);
    }
    // Fills edit 32 with the user and edit 36 with the password. Check box 40 is clicked only when
    // its state differs from `remember`, so it ends as asked whatever it showed first.
    void ScriptLogon(const char* user, const char* password, bool remember) {
        sv::headless::OnDialog(23449, [=](sv::ModalDialog& d) {
            FindControl<sv::Edit>(d, sv::WindowType::Edit, 32)->UserSetText(user);
            FindControl<sv::Edit>(d, sv::WindowType::Edit, 36)->UserSetText(password);
            auto* check = FindControl<sv::CheckBox>(d, sv::WindowType::CheckBox, 40);
            if (check->IsChecked() != remember) check->UserClick();
            FindControl<sv::OKButton>(d, sv::WindowType::OKButton, 1)->UserClick();
        });
    }
    // Unlike the driver's Boxes, prefixes each box with its kind; every kind other than Error is
    // shown as "warning".
    std::vector<std::string> Boxes() {
        std::vector<std::string> out;
        for (const auto& m : sv::headless::Messages())
            out.push_back(std::string(m.kind == sv::res::MessKind::Error ? "error " : "warning ") +
                          std::to_string(m.resId) + ": " + m.text);
        return out;
    }
    // The cast holds because SetUp fills the list with FakeConnection only.
    FakeConnection* Conn(uint16_t i) { return static_cast<FakeConnection*>(list[i]); }

    Calls calls;
    BrivelList list;
    sv::WorkWindow* window = nullptr;
    sv::StatusBar* status = nullptr;
    BrivelCommunication* comm = nullptr;
};

}  // namespace

// The default is First but Second is picked, so the default follows the pick. The logon stays
// pending until OnDone.
TEST_F(Communication, ConnectAndLogOn) {
    list.SetDefault("First");
    ScriptConnect("Second", "op", "pw", true);
    EXPECT_EQ(comm->Connect(&list), 1);
    EXPECT_EQ(sv::headless::ExecutedDialogs(), (std::vector<uint32_t>{23445, 23449}));
    EXPECT_EQ(comm->GetConnection(), Conn(1));
    EXPECT_STREQ(list.GetDefault(), "Second");
    EXPECT_TRUE(comm->IsConnected());
    EXPECT_EQ(calls.log, (std::vector<std::string>{"Logon op/pw"}));
    EXPECT_EQ(Conn(1)->state, BrivelConnection::StateLogonPending);
    EXPECT_EQ(Str(Conn(1)->userName), "op");
    EXPECT_FALSE(comm->IsLoggedOn());

    // Completing the pending logon marks the connection logged on and returns its state to idle.
    comm->OnDone();
    EXPECT_TRUE(comm->IsLoggedOn());
    EXPECT_EQ(Conn(1)->state, BrivelConnection::StateIdle);
    EXPECT_TRUE(Boxes().empty());

    // Connect while connected: nothing runs.
    EXPECT_EQ(comm->Connect(&list), 0);
    // Still two: the second Connect ran no dialog.
    EXPECT_EQ(sv::headless::ExecutedDialogs().size(), 2u);

    EXPECT_EQ(comm->Disconnect(), 1);
    EXPECT_FALSE(comm->IsConnected());
    EXPECT_FALSE(comm->IsLoggedOn());
    EXPECT_EQ(calls.log.back(), "deleted");
}

// No handler, so the headless dialog ends as cancelled: Connect returns 1 but makes no connection
// and keeps the default. Picking Broken updates the default even though its Open fails.
TEST_F(Communication, CancelledOrFailedConnect) {
    list.SetDefault("First");
    EXPECT_EQ(comm->Connect(&list), 1);  // no script: the dialog is cancelled
    EXPECT_EQ(comm->GetConnection(), nullptr);
    EXPECT_STREQ(list.GetDefault(), "First");

    ScriptConnect("Broken", "op", "pw", false);
    EXPECT_EQ(comm->Connect(&list), 0);
    EXPECT_EQ(comm->GetConnection(), nullptr);
    EXPECT_STREQ(list.GetDefault(), "Broken");
    EXPECT_TRUE(calls.log.empty());
}

// The remembered user and password fill the dialog. Unticking clears `remember` but keeps the
// stored values, and the logon uses the typed user with the prefilled password.
TEST_F(Communication, RememberedLogonIsOfferedAndUntickingKeepsIt) {
    Conn(0)->remember = 1;
    Conn(0)->userName = VTEXT("stored");
    Conn(0)->password = VTEXT("old");
    std::string shownUser, shownPassword;
    sv::headless::OnDialog(23445, [](sv::ModalDialog& d) {
        FindControl<sv::OKButton>(d, sv::WindowType::OKButton, 1)->UserClick();  // "First" preselected
    });
    sv::headless::OnDialog(23449, [&](sv::ModalDialog& d) {
        shownUser = FindControl<sv::Edit>(d, sv::WindowType::Edit, 32)->GetText();
        shownPassword = FindControl<sv::Edit>(d, sv::WindowType::Edit, 36)->GetText();
        FindControl<sv::Edit>(d, sv::WindowType::Edit, 32)->UserSetText("other");
        FindControl<sv::CheckBox>(d, sv::WindowType::CheckBox, 40)->UserClick();  // untick
        FindControl<sv::OKButton>(d, sv::WindowType::OKButton, 1)->UserClick();
    });
    ASSERT_EQ(comm->Connect(&list), 1);
    EXPECT_EQ(shownUser, "stored");
    EXPECT_EQ(shownPassword, "old");
    EXPECT_EQ(calls.log, (std::vector<std::string>{"Logon other/old"}));
    EXPECT_EQ(Conn(0)->remember, 0);
    EXPECT_EQ(Str(Conn(0)->userName), "stored");
    EXPECT_EQ(Str(Conn(0)->password), "old");
}

// A nonzero Logon result shows box 23444 with the code's text. The connection stays opened, so
// Logon can run again without reconnecting.
TEST_F(Communication, RefusedLogonShowsTheCodeText) {
    calls.logonResult = 4;
    ScriptConnect("First", "op", "pw", false);
    EXPECT_EQ(comm->Connect(&list), 1);
    EXPECT_EQ(Boxes(), (std::vector<std::string>{"error 23444: Could not logon: Could not log on"}));
    EXPECT_TRUE(comm->IsConnected());
    EXPECT_EQ(Conn(0)->state, BrivelConnection::StateOpened);

    // The operator can log on again.
    calls.logonResult = 0;
    ScriptLogon("op", "right", false);
    EXPECT_EQ(comm->Logon(), 1);
    EXPECT_EQ(calls.log.back(), "Logon op/right");
}

// An error while the logon is pending shows box 23441 and returns the state to idle. The later
// Logoff's OnDone must not count as a logon.
TEST_F(Communication, FailedLogonLeavesNoLogonStateBehind) {
    ScriptConnect("First", "op", "wrong", false);
    ASSERT_EQ(comm->Connect(&list), 1);
    comm->OnError(4);
    EXPECT_EQ(Boxes(), (std::vector<std::string>{"error 23441: A communication error has occurred:\nCould not log on"}));
    EXPECT_EQ(Conn(0)->state, BrivelConnection::StateIdle);
    // A logoff's completion is not a logon.
    EXPECT_EQ(comm->Logoff(), 1);
    comm->OnDone();
    EXPECT_FALSE(comm->IsLoggedOn());
}

// A loss with code 0 shows no box. Only the poll closes the connection, and it also clears the
// status text.
TEST_F(Communication, ClosedConnectionForgetsTheLogon) {
    ScriptConnect("First", "op", "pw", false);
    ASSERT_EQ(comm->Connect(&list), 1);
    comm->OnDone();
    ASSERT_TRUE(comm->IsLoggedOn());

    status->SetText("Command: x");
    comm->OnConnectionLost(0);
    EXPECT_TRUE(Boxes().empty());
    EXPECT_TRUE(comm->IsConnected());  // closes at the next poll, not inside the notification
    comm->Poll();
    EXPECT_EQ(comm->GetConnection(), nullptr);
    EXPECT_FALSE(comm->IsLoggedOn());
    EXPECT_EQ(status->GetText(), "");

    // The next connection is not logged on before its own logon completes.
    ScriptConnect("Second", "op", "pw", false);
    ASSERT_EQ(comm->Connect(&list), 1);
    EXPECT_FALSE(comm->IsLoggedOn());
}

// The warning shows as its own box. A nonzero loss code adds an error box with TTXCommErrorText
// and cancels the connection; no poll follows, so the flag stays set.
TEST_F(Communication, LostWithACodeAndWarnings) {
    ScriptConnect("First", "op", "pw", false);
    ASSERT_EQ(comm->Connect(&list), 1);
    comm->OnWarning(4);
    comm->OnConnectionLost(3004);
    EXPECT_EQ(Boxes(), (std::vector<std::string>{"warning 23441: Could not log on",
                                                 "error 23441: A communication error has occurred:\n" +
                                                     std::string(TTXCommErrorText(3004))}));
    EXPECT_TRUE(Conn(0)->cancelled);
}

// Kinds 1, 2, 4, 8 and 16 each get a prefix. A combination (3), 0 and -1 show the bare text.
TEST_F(Communication, StatusBarPrefixesOfTheLogKinds) {
    struct Case {
        int16_t kind;
        const char* shown;
    } cases[] = {{1, "Command: t"},        {2, "Reply: t"},   {4, "Progress: t"}, {8, "Communication: t"},
                 {16, "Warning: t"},        {3, "t"},          {0, "t"},           {-1, "t"}};
    for (const Case& c : cases) {
        comm->OnMessage(c.kind, "t");
        EXPECT_EQ(status->GetText(), c.shown) << c.kind;
    }
    comm->OnReply("Complete");
    EXPECT_EQ(status->GetText(), "Reply: Complete");

}
