// The remote-control conversation against a scripted client: the order of command
// lines, what replies do to the tree, the waits of changes and re-reads on the test
// clock, and how reading recovers from refusals, silence and a lost link.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "app/brivelconnection.h"
#include "app/controlcommunication.h"
#include "platform/tick.h"
#include "tests/app/dialogdriver.h"
#include "tests/common/pagelessclient.h"
#include "toolkit/status.h"
#include "toolkit/sv.h"

namespace {

// Aborts of every script client: the client is gone once its connection closes.
int gAborts = 0;

// A time-out box: its own text, then the line saying the connection was closed.
std::string TimeOutText(const char* own) {
    return std::string(own) + "\n" + ControlCommunication::kClosedLine;
}

// A client that answers generic commands from a table, one reply per poll, after
// `delay` ms on the test clock; a line not in the table is never answered.
class ScriptClient : public PagelessClient {
public:
    explicit ScriptClient(TTXCommNotify& n) : PagelessClient(n) {}

    int16_t IsReady() override { return outstanding ? 0 : 1; }
    void Abort() override {
        ++gAborts;
        outstanding = false;
    }

    TTXCommErrorCode Generic(const char* command) override {
        if (refuse) return refuse;
        if (outstanding) overlapped = true;
        lines.push_back(command);
        if (onSend) onSend(command);
        if (answer) {
            outstanding = true;
            pendingError = 0;
            pending = answer(command);
            due = plat::GetTickCount() + delay;
            return 0;
        }
        auto e = errors.find(command);
        auto it = answers.find(command);
        if (e == errors.end() && it == answers.end()) return 0;
        outstanding = true;
        pendingError = e == errors.end() ? 0 : e->second;
        if (it != answers.end()) pending = it->second;
        due = plat::GetTickCount() + delay;
        return 0;
    }

    void Poll() override {
        ++polls;
        if (outstanding && int32_t(plat::GetTickCount() - due) >= 0) {
            outstanding = false;
            if (pendingError) {
                notify_->OnError(pendingError);
                return;
            }
            std::string text = pending;
            notifying = true;
            notify_->OnReply(text.c_str());
            notifying = false;
        }
    }

    std::map<std::string, std::string> answers;
    std::map<std::string, int16_t> errors;  // lines that end with OnError
    std::function<std::string(const std::string&)> answer;  // answers every line
    std::vector<std::string> lines;
    std::function<void(const std::string&)> onSend;
    TTXCommErrorCode refuse = 0;
    uint32_t delay = 0;
    bool outstanding = false;
    bool overlapped = false;  // a command went out while another was unanswered
    bool notifying = false;   // a reply's notification is running
    int polls = 0;

private:
    std::string pending;
    int16_t pendingError = 0;
    uint32_t due = 0;
};

class ScriptConnection : public BrivelConnection {
public:
    int16_t Open(sv::Window* parent, BrivelCommunication* n) override {
        if (!BrivelConnection::Open(parent, n)) return 0;
        client = new ScriptClient(*n);
        return 1;
    }
    int16_t Setup(sv::Window*, const BrivelList*) override { return 0; }
    int16_t IsOpen() override { return client != nullptr; }
    ScriptClient* Client() const { return static_cast<ScriptClient*>(client); }
};

class TestComm : public ControlCommunication {
public:
    using ControlCommunication::ControlCommunication;
    // Opens the connection and counts it as logged on, as after a logon.
    void Attach(ScriptConnection* c) {
        c->Open(window, this);
        connection = c;
        loggedOn = 1;
    }
    void DropLogon() { loggedOn = 0; }
};

// Children A (a group holding X) and B (an item with choices).
const std::map<std::string, std::string> kTree = {
    {"GROUP Main", "g\r\nThe root\r\n\r\n\r\n\r\nA,B"},
    {"GROUP Main.A", "ga\nGroup A\n\n\n\nX"},
    {"GROUP Main.B", "m\nB\\nsecond line\nred,green\ngreen\nred\n"},
    {"GROUP Main.A.X", "r\nRead only\n\n42\n0\n"},
};

class ControlCommTest : public ::testing::Test {
protected:
    void SetUp() override {
        gAborts = 0;
        Reopen();
    }
    // Opens the connection (again) with the tree's answers.
    void Reopen() {
        comm.Attach(&conn);
        client = conn.Client();
        client->answers = kTree;
    }
    void TearDown() override { sv::headless::Reset(); }

    // Polls as the main window's tick would until reading ends (bounded).
    void ReadToEnd() {
        for (int i = 0; i < 200 && comm.IsReading(); ++i) {
            clock.Advance(500);
            comm.Poll();
        }
    }
    std::string Status() const { return status.GetText(); }
    std::vector<std::string> BoxTexts() const {
        std::vector<std::string> out;
        for (const auto& m : sv::headless::Messages()) out.push_back(m.text);
        return out;
    }

    struct Toolkit {
        Toolkit() { UseHeadless(); }
    };

    plat::TestClock clock{1000};
    Toolkit toolkit;
    sv::WorkWindow window;
    sv::StatusBar status{&window};
    ScriptConnection conn;  // outlives the communication, which closes it
    TestComm comm{&window, &status};
    ScriptClient* client = nullptr;
    RemoteCtrlItem root{"Main", nullptr};
};

TEST_F(ControlCommTest, ReadsTheTreeBreadthFirstOneCommandAtATime) {
    // Replies take a while, so that the read outlasts the wait for the root.
    client->delay = 100;
    std::string reading;
    sv::headless::SetRescheduleHook([&] {
        if (reading.empty()) reading = Status();
        clock.Advance(50);
    });
    ASSERT_EQ(comm.ReceiveGroup(&root), 1);
    EXPECT_EQ(reading, "Receiving group Main ...");
    // The root is complete once B, its last child, is known; X is still on its way.
    EXPECT_EQ(root.complete, 1);
    EXPECT_EQ(Status(), "Background reception ...");
    RemoteCtrlItem* a = root.Child(0);
    RemoteCtrlItem* b = root.Child(1);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(a->complete, 0);
    EXPECT_EQ(b->complete, 1);

    ReadToEnd();
    EXPECT_FALSE(comm.IsReading());
    EXPECT_EQ(Status(), "");
    EXPECT_EQ(client->lines,
              (std::vector<std::string>{"GROUP Main", "GROUP Main.A", "GROUP Main.B", "GROUP Main.A.X"}));
    EXPECT_FALSE(client->overlapped);

    EXPECT_EQ(std::string(root.GetValue()), "...");
    EXPECT_EQ(std::string(root.GetDescription()), "The root");
    EXPECT_EQ(a->complete, 1);
    EXPECT_EQ(a->GetType(), ControlTypeGroup | ControlTypeAddable);
    EXPECT_EQ(std::string(b->GetDescription()), "B\nsecond line");
    EXPECT_EQ(std::string(b->GetChoice(0)), "red");
    EXPECT_EQ(std::string(b->GetChoice(1)), "green");
    EXPECT_EQ(b->GetChoice(2), nullptr);
    EXPECT_EQ(std::string(b->GetValue()), "green");
    EXPECT_EQ(std::string(b->GetDefault()), "red");
    RemoteCtrlItem* x = a->Child(0);
    ASSERT_NE(x, nullptr);
    EXPECT_EQ(x->complete, 1);
    EXPECT_EQ(std::string(x->GetValue()), "42");
    EXPECT_EQ(x->parent, a);
    EXPECT_TRUE(sv::headless::Messages().empty());
}

TEST_F(ControlCommTest, GroupsWithoutChildrenAreCompleteAtOnce) {
    struct Case {
        const char* reply;
    } cases[] = {{"\nplain item\n\n5\n5\n"}, {"g\nempty group\n\n\n\n"}, {"g"}};
    for (const Case& c : cases) {
        client->answers = {{"GROUP Main", c.reply}};
        RemoteCtrlItem item("Main", nullptr);
        ASSERT_EQ(comm.ReceiveGroup(&item), 1) << c.reply;
        EXPECT_EQ(item.complete, 1);
        EXPECT_EQ(item.ChildCount(), 0);
        EXPECT_FALSE(comm.IsReading());
        EXPECT_EQ(Status(), "");
    }
}

// A poll polls the connection once: the reply it brings sends the next command
// from its notification, and nothing is polled again for an answer that cannot
// have come yet. One command is outstanding at a time.
TEST_F(ControlCommTest, APollTakesOneReplyAndSendsTheNextCommandAtOnce) {
    std::string names;
    for (int i = 0; i < 40; ++i) {
        std::string n = "I" + std::to_string(i);
        names += (i ? "," : "") + n;
        client->answers["GROUP Main." + n] = "\n\n\n1\n1\n";
    }
    client->answers["GROUP Main"] = "g\n\n\n\n\n" + names;
    // Each pass of ReceiveGroup's wait: connection polls and lines sent so far.
    std::vector<std::pair<int, size_t>> passes;
    sv::headless::SetRescheduleHook([&] {
        passes.emplace_back(client->polls, client->lines.size());
        if (passes.size() == 3) comm.ResetReading();
    });
    EXPECT_EQ(comm.ReceiveGroup(&root), 0);
    sv::headless::SetRescheduleHook(nullptr);
    // The first poll sends the root's GROUP and takes its reply, which sends
    // the first child's; every further poll takes one reply and sends one line.
    EXPECT_EQ(passes, (std::vector<std::pair<int, size_t>>{{1, 2}, {2, 3}, {3, 4}}));
    EXPECT_EQ(client->lines[0], "GROUP Main");
    EXPECT_EQ(client->lines[3], "GROUP Main.I2");
    EXPECT_FALSE(client->overlapped);

    // With no read going on, a call polls the connection once and sends nothing.
    client->polls = 0;
    const size_t sent = client->lines.size();
    comm.Poll();
    EXPECT_EQ(client->polls, 1);
    EXPECT_EQ(client->lines.size(), sent);
}

TEST_F(ControlCommTest, ReadingAGroupAgainReplacesItsChildrenAndChoices) {
    ASSERT_EQ(comm.ReceiveGroup(&root), 1);
    ReadToEnd();
    RemoteCtrlItem* b = root.Child(1);
    ASSERT_EQ(comm.ReceiveGroup(b), 1);
    EXPECT_EQ(b->choices.Count(), 2);
    client->answers["GROUP Main"] = "g\n\n\n\n\nC";
    client->answers["GROUP Main.C"] = "\n\n\nv\n\n";
    ASSERT_EQ(comm.ReceiveGroup(&root), 1);
    ASSERT_EQ(root.ChildCount(), 1);
    EXPECT_EQ(std::string(root.Child(0)->GetName()), "C");
}

TEST_F(ControlCommTest, ReceiveGroupIsRefusedWhileReadingOrWithoutLogon) {
    client->delay = 100;
    int inner = -1;
    sv::headless::SetRescheduleHook([&] {
        clock.Advance(50);
        if (inner < 0) inner = comm.ReceiveGroup(&root);
    });
    ASSERT_EQ(comm.ReceiveGroup(&root), 1);
    EXPECT_EQ(inner, 0);
    sv::headless::SetRescheduleHook(nullptr);
    while (comm.IsReading()) {
        clock.Advance(100);
        comm.Poll();
    }
    // A finished read accepts the next one.
    client->delay = 0;
    EXPECT_EQ(comm.ReceiveGroup(root.Child(0)), 1);

    comm.DropLogon();
    size_t sent = client->lines.size();
    EXPECT_EQ(comm.ReceiveGroup(&root), 0);
    EXPECT_EQ(client->lines.size(), sent);
    EXPECT_EQ(root.ChildCount(), 2);  // the tree shown stays as it was
}

TEST_F(ControlCommTest, SetValueSendsTheLineAndKeepsTheValueOnlyOnComplete) {
    ASSERT_EQ(comm.ReceiveGroup(&root), 1);
    ReadToEnd();
    RemoteCtrlItem* x = root.Child(0)->Child(0);
    struct Case {
        const char* value;
        const char* reply;
        int16_t result;
        const char* kept;
        const char* box;  // null: none
    } cases[] = {
        {"7", "Complete", 1, "7", nullptr},
        {"8", "complete", 0, "7", "complete"},
        {"9", "Complete ", 0, "7", "Complete "},
        {"10", "Value out of range", 0, "7", "Value out of range"},
        {"", "Complete", 1, "", nullptr},
    };
    for (const Case& c : cases) {
        sv::headless::ClearMessages();
        std::string line = std::string("SET Main.A.X=") + c.value;
        client->answers[line] = c.reply;
        client->lines.clear();
        EXPECT_EQ(comm.SetValue(x, c.value), c.result) << c.value;
        EXPECT_EQ(client->lines, std::vector<std::string>{line});
        EXPECT_EQ(std::string(x->GetValue()), c.kept);
        EXPECT_EQ(comm.GetLastReply().Text(), std::string(c.reply));
        if (c.box) {
            ASSERT_EQ(sv::headless::Messages().size(), 1u);
            const auto& m = sv::headless::Messages()[0];
            EXPECT_EQ(m.kind, sv::res::MessKind::Error);
            EXPECT_EQ(m.resId, 0u);
            EXPECT_EQ(m.text, c.box);
        } else {
            EXPECT_TRUE(sv::headless::Messages().empty());
        }
    }
    // The same text again sends nothing.
    client->lines.clear();
    EXPECT_EQ(comm.SetValue(x, ""), 1);
    EXPECT_TRUE(client->lines.empty());
}

TEST_F(ControlCommTest, AddAndRemoveSendTheirLinesAndLeaveTheTree) {
    ASSERT_EQ(comm.ReceiveGroup(&root), 1);
    ReadToEnd();
    RemoteCtrlItem* a = root.Child(0);
    client->answers["ADD Main.A.New"] = "Complete";
    client->answers["REMOVE Main.B"] = "Item may not be removed";
    client->lines.clear();
    EXPECT_EQ(comm.AddItem(a, "New", "0"), 1);
    EXPECT_EQ(comm.RemoveItem(root.Child(1)), 0);
    EXPECT_EQ(client->lines, (std::vector<std::string>{"ADD Main.A.New", "REMOVE Main.B"}));
    EXPECT_EQ(BoxTexts(), std::vector<std::string>{"Item may not be removed"});
    EXPECT_EQ(a->ChildCount(), 1);
    EXPECT_EQ(root.ChildCount(), 2);
}

TEST_F(ControlCommTest, ChangeTimesOutAfter10001MsOnTheTestClock) {
    ASSERT_EQ(comm.ReceiveGroup(&root), 1);
    ReadToEnd();
    RemoteCtrlItem* x = root.Child(0)->Child(0);
    uint32_t start = plat::GetTickCount();
    uint32_t shownAt = 0;
    sv::headless::SetRescheduleHook([&] { clock.Advance(1); });
    bool connectedInBox = true;
    sv::headless::OnMessage([&](const sv::headless::MessageRecord&) {
        shownAt = plat::GetTickCount();
        connectedInBox = comm.IsConnected();
        return sv::RET_OK;
    });
    EXPECT_EQ(comm.SetValue(x, "silent"), 0);
    ASSERT_EQ(sv::headless::Messages().size(), 1u);
    EXPECT_EQ(sv::headless::Messages()[0].resId, ControlCommunication::kUpdateTimeoutBox);
    EXPECT_EQ(sv::headless::Messages()[0].text, TimeOutText("Time-out while updating value"));
    EXPECT_EQ(shownAt - start, 10001u);
    EXPECT_EQ(std::string(x->GetValue()), "42");
    // A late reply could be taken for the next command's: the command was
    // aborted and the connection closed before the box said so.
    EXPECT_EQ(gAborts, 1);
    EXPECT_FALSE(connectedInBox);
    EXPECT_FALSE(comm.IsConnected());
    EXPECT_FALSE(comm.IsLoggedOn());
    EXPECT_EQ(conn.GetClient(), nullptr);
    EXPECT_EQ(comm.GetConnection(), nullptr);

    // The busy flag is down again and the connection opens at once: the next
    // change goes out.
    Reopen();
    client->answers["SET Main.A.X=1"] = "Complete";
    EXPECT_EQ(comm.SetValue(x, "1"), 1);
}

TEST_F(ControlCommTest, ChangeDuringReadWaitsForThePendingReplyThenReadsOnAgain) {
    client->delay = 100;
    client->answers["SET Main.B=red"] = "Complete";
    // Start reading: the root's GROUP goes out and is awaited.
    bool once = false;
    sv::headless::SetRescheduleHook([&] {
        clock.Advance(10);
        if (once) return;
        once = true;
        RemoteCtrlItem b("B", &root);
        EXPECT_EQ(comm.SetValue(&b, "red"), 1);
        EXPECT_EQ(std::string(b.GetValue()), "red");
        EXPECT_TRUE(comm.IsReading());
    });
    ASSERT_EQ(comm.ReceiveGroup(&root), 1);
    sv::headless::SetRescheduleHook(nullptr);
    ReadToEnd();
    // The GROUP reply that arrived during the change went to the change; the
    // root was then asked again.
    ASSERT_GE(client->lines.size(), 3u);
    EXPECT_EQ(client->lines[0], "GROUP Main");
    EXPECT_EQ(client->lines[1], "SET Main.B=red");
    EXPECT_EQ(client->lines[2], "GROUP Main");
    EXPECT_FALSE(client->overlapped);
    EXPECT_EQ(root.ChildCount(), 2);
}

// A slow but steady generator, 6 s a reply: a change made while the read waits
// for an answer waits for that answer first, then for its own. Each wait has
// its own bound, so nothing times out although the two take 12 s together.
TEST_F(ControlCommTest, ChangeBehindAPendingReadAnswerHasABoundOfItsOwn) {
    client->delay = 6000;
    client->answers["SET Main.B=red"] = "Complete";
    sv::headless::SetRescheduleHook([&] { clock.Advance(50); });
    ASSERT_EQ(comm.ReceiveGroup(&root), 1);
    // The top group shows; the read waits for X's answer.
    ASSERT_TRUE(comm.IsReading());
    ASSERT_TRUE(comm.IsAwaitingReply());
    RemoteCtrlItem* b = root.Child(1);
    ASSERT_NE(b, nullptr);
    const uint32_t start = plat::GetTickCount();
    EXPECT_EQ(comm.SetValue(b, "red"), 1);
    EXPECT_GT(plat::GetTickCount() - start, 10001u) << "the change did not outlast one bound";
    EXPECT_TRUE(sv::headless::Messages().empty());
    EXPECT_TRUE(comm.IsConnected());
    EXPECT_EQ(std::string(b->GetValue()), "red");
    ReadToEnd();
    EXPECT_TRUE(sv::headless::Messages().empty());
    EXPECT_EQ(client->lines, (std::vector<std::string>{"GROUP Main", "GROUP Main.A", "GROUP Main.B", "GROUP Main.A.X",
                                                       "SET Main.B=red", "GROUP Main.A.X"}));
    EXPECT_EQ(root.Child(0)->Child(0)->complete, 1);
}

// An operator's command line (the command dialog's) would come between the
// read's commands or into a change's wait: it is refused as busy there, with
// nothing sent, and goes out unchanged once neither runs.
TEST_F(ControlCommTest, OperatorLinesAreRefusedWhileTheTreeIsReadOrAChangeWaits) {
    client->delay = 100;
    client->answers["SET Main.B=red"] = "Complete";
    std::vector<TTXCommErrorCode> codes;
    sv::headless::SetRescheduleHook([&] {
        clock.Advance(30);
        codes.push_back(comm.SendCommandLine("STATUS"));
    });
    ASSERT_EQ(comm.ReceiveGroup(&root), 1);
    // A reply that comes in the last pass of a poll leaves the read between two
    // commands until the next poll: a line must not slip in there either.
    while (comm.IsReading()) {
        codes.push_back(comm.SendCommandLine("STATUS"));
        clock.Advance(500);
        comm.Poll();
    }
    const size_t duringRead = codes.size();
    ASSERT_GT(duringRead, 2u);
    RemoteCtrlItem* b = root.Child(1);
    ASSERT_NE(b, nullptr);
    ASSERT_EQ(comm.SetValue(b, "red"), 1);
    EXPECT_GT(codes.size(), duringRead);
    EXPECT_EQ(codes, std::vector<TTXCommErrorCode>(codes.size(), TTXCommBusy));
    EXPECT_EQ(std::count(client->lines.begin(), client->lines.end(), "STATUS"), 0);
    EXPECT_FALSE(client->overlapped);
    sv::headless::SetRescheduleHook(nullptr);

    const size_t sent = client->lines.size();
    EXPECT_EQ(comm.SendCommandLine(" STATUS x"), TTXCommOk);
    ASSERT_EQ(client->lines.size(), sent + 1);
    EXPECT_EQ(client->lines.back(), " STATUS x");
}

// The operator's command line still awaits its answer when a read begins: the
// read's first command waits for that answer instead of being refused as busy.
TEST_F(ControlCommTest, ReadWaitsForTheAnswerToAnOperatorLine) {
    client->delay = 300;
    client->answers["STATUS"] = "All well";
    ASSERT_EQ(comm.SendCommandLine("STATUS"), TTXCommOk);
    sv::headless::SetRescheduleHook([&] { clock.Advance(50); });
    EXPECT_EQ(comm.ReceiveGroup(&root), 1);
    sv::headless::SetRescheduleHook(nullptr);
    ReadToEnd();
    EXPECT_TRUE(BoxTexts().empty());
    EXPECT_FALSE(client->overlapped);
    ASSERT_GE(client->lines.size(), 2u);
    EXPECT_EQ(client->lines[0], "STATUS");
    EXPECT_EQ(client->lines[1], "GROUP Main");
    ASSERT_NE(root.Child(0), nullptr);
    EXPECT_EQ(root.Child(0)->complete, 1);
}

// An operator line the generator never answers holds the read no longer than a
// reply may take: then the connection is given up as for a silent read.
TEST_F(ControlCommTest, ReadBehindAnUnansweredOperatorLineTimesOut) {
    client->delay = 60000;
    client->answers["STATUS"] = "late";
    std::vector<std::string> sent;  // the client goes with the connection
    client->onSend = [&](const std::string& line) { sent.push_back(line); };
    ASSERT_EQ(comm.SendCommandLine("STATUS"), TTXCommOk);
    const uint32_t start = plat::GetTickCount();
    sv::headless::SetRescheduleHook([&] { clock.Advance(100); });
    EXPECT_EQ(comm.ReceiveGroup(&root), 0);
    sv::headless::SetRescheduleHook(nullptr);
    EXPECT_GE(plat::GetTickCount() - start, 10001u);
    EXPECT_EQ(gAborts, 1);
    EXPECT_EQ(sent, std::vector<std::string>{"STATUS"});
    EXPECT_FALSE(comm.IsConnected());
    ASSERT_EQ(sv::headless::Messages().size(), 1u);
    EXPECT_EQ(sv::headless::Messages()[0].resId, ControlCommunication::kReadTimeoutBox);
    EXPECT_FALSE(comm.IsReading());
}

// The read command that a change waits out fails instead of being answered: the
// change still goes out, and the read then asks for the same item again.
TEST_F(ControlCommTest, ChangeGoesOutWhenThePendingReadCommandFails) {
    client->delay = 100;
    client->errors["GROUP Main"] = TTXCommTimeout;  // only the first one
    int asked = 0;
    client->onSend = [&](const std::string& line) {
        if (line == "GROUP Main" && ++asked == 2) client->errors.clear();
    };
    client->answers["SET Main.B=red"] = "Complete";
    int16_t changed = -1;
    sv::headless::SetRescheduleHook([&] {
        clock.Advance(10);
        if (changed >= 0) return;
        RemoteCtrlItem b("B", &root);
        changed = comm.SetValue(&b, "red");
    });
    ASSERT_EQ(comm.ReceiveGroup(&root), 1);
    sv::headless::SetRescheduleHook(nullptr);
    ReadToEnd();
    EXPECT_EQ(changed, 1);
    ASSERT_GE(client->lines.size(), 3u);
    EXPECT_EQ(client->lines[0], "GROUP Main");
    EXPECT_EQ(client->lines[1], "SET Main.B=red");
    EXPECT_EQ(client->lines[2], "GROUP Main");
    EXPECT_EQ(root.ChildCount(), 2);
    EXPECT_EQ(root.Child(1)->complete, 1);
    // Only the refusal of the read command was shown.
    ASSERT_EQ(sv::headless::Messages().size(), 1u);
    EXPECT_EQ(sv::headless::Messages()[0].resId, BrivelCommunication::kCommErrorBox);
}

TEST_F(ControlCommTest, NestedRequestsWhileAChangeWaitsAreRefusedQuietly) {
    ASSERT_EQ(comm.ReceiveGroup(&root), 1);
    ReadToEnd();
    RemoteCtrlItem* a = root.Child(0);
    RemoteCtrlItem* x = a->Child(0);
    client->delay = 100;
    client->answers["SET Main.A.X=5"] = "Complete";
    std::vector<int16_t> inner;
    sv::headless::SetRescheduleHook([&] {
        clock.Advance(10);
        if (!inner.empty()) return;
        inner.push_back(comm.SetValue(root.Child(1), "red"));
        inner.push_back(comm.AddItem(a, "Y", nullptr));
        inner.push_back(comm.RemoveItem(x));
        // A re-read would delete X while the change still holds it.
        inner.push_back(comm.ReceiveGroup(a));
    });
    client->lines.clear();
    EXPECT_EQ(comm.SetValue(x, "5"), 1);
    EXPECT_EQ(inner, (std::vector<int16_t>{0, 0, 0, 0}));
    // The outer change sent its own line, untouched by the refused ones.
    EXPECT_EQ(client->lines, std::vector<std::string>{"SET Main.A.X=5"});
    EXPECT_EQ(a->ChildCount(), 1);
    EXPECT_TRUE(sv::headless::Messages().empty());
}

TEST_F(ControlCommTest, UnexpectedReplyOnlyShowsItsFirstLineInTheStatusBar) {
    comm.OnReply("stray");
    EXPECT_EQ(Status(), "Unexpected reply received: stray");
    // A late GROUP reply of a masked item: its value stays off the screen.
    comm.OnReply("p\r\nKey\r\n\r\nsecret\r\n\r\n");
    EXPECT_EQ(Status(), "Unexpected reply received: p");
    EXPECT_FALSE(comm.IsAwaitingReply());
    EXPECT_EQ(comm.GetLastReply().Length(), 0);
}

// A refused command used to leave a reply awaited for ever: reading stopped and
// every later read was refused.
TEST_F(ControlCommTest, RefusedReadCommandEndsTheReadAndALaterReadWorks) {
    client->refuse = TTXCommBusy;
    // A tick inside the box would read the root again and refuse again, box
    // upon box: it is turned away while the first read is still on the stack.
    int16_t inner = -1;
    sv::headless::OnMessage([&](const sv::headless::MessageRecord&) {
        if (inner < 0) inner = comm.ReceiveGroup(&root);
        return sv::RET_OK;
    });
    EXPECT_EQ(comm.ReceiveGroup(&root), 0);
    EXPECT_EQ(inner, 0);
    EXPECT_FALSE(comm.IsReading());
    EXPECT_FALSE(comm.IsAwaitingReply());
    ASSERT_EQ(sv::headless::Messages().size(), 1u);
    EXPECT_EQ(sv::headless::Messages()[0].resId, ControlCommunication::kCommandErrorBox);
    EXPECT_EQ(sv::headless::Messages()[0].text,
              std::string("Could not execute command: ") + TTXCommErrorText(TTXCommBusy));
    EXPECT_EQ(Status(), "Could not send command");

    client->refuse = 0;
    EXPECT_EQ(comm.ReceiveGroup(&root), 1);
    ReadToEnd();
    EXPECT_EQ(root.Child(0)->complete, 1);
}

// The next read command goes out from the reply's notification; refused there,
// its box waits until the connection's poll has returned, so that the box's loop
// does not run inside the client's notification.
TEST_F(ControlCommTest, ReadCommandRefusedInsideAReplyShowsItsBoxAfterThePoll) {
    client->onSend = [&](const std::string& line) {
        if (line == "GROUP Main") client->refuse = TTXCommBusy;
    };
    bool insideNotification = true;
    sv::headless::OnMessage([&](const sv::headless::MessageRecord&) {
        insideNotification = client->notifying;
        return sv::RET_OK;
    });
    EXPECT_EQ(comm.ReceiveGroup(&root), 0);
    ASSERT_EQ(BoxTexts(), std::vector<std::string>{std::string("Could not execute command: ") +
                                                   TTXCommErrorText(TTXCommBusy)});
    EXPECT_FALSE(insideNotification);
    EXPECT_EQ(client->lines, std::vector<std::string>{"GROUP Main"});
    EXPECT_FALSE(comm.IsReading());
    EXPECT_FALSE(comm.IsAwaitingReply());
    EXPECT_EQ(Status(), "Could not send command");
    EXPECT_EQ(root.ChildCount(), 2);  // the reply that came was applied

    client->refuse = 0;
    client->onSend = nullptr;
    EXPECT_EQ(comm.ReceiveGroup(&root), 1);
    ReadToEnd();
    EXPECT_EQ(root.Child(0)->complete, 1);
}

TEST_F(ControlCommTest, RefusedChangeFailsAtOnceWithoutTheTimeOut) {
    ASSERT_EQ(comm.ReceiveGroup(&root), 1);
    ReadToEnd();
    uint32_t start = plat::GetTickCount();
    sv::headless::SetRescheduleHook([&] { clock.Advance(1); });
    client->refuse = TTXCommNotLoggedOn;
    EXPECT_EQ(comm.SetValue(root.Child(1), "red"), 0);
    EXPECT_EQ(plat::GetTickCount(), start);
    ASSERT_EQ(sv::headless::Messages().size(), 1u);
    EXPECT_EQ(sv::headless::Messages()[0].resId, ControlCommunication::kCommandErrorBox);
    EXPECT_FALSE(comm.IsAwaitingReply());
    client->refuse = 0;
    EXPECT_EQ(comm.ReceiveGroup(&root), 1);
}

// A lost connection used to leave the reader busy with its queue, refusing every
// later read; and ReceiveGroup waited for ever.
TEST_F(ControlCommTest, LostConnectionEndsTheReadAndANewSessionReadsAgain) {
    bool lost = false;
    client->answers.erase("GROUP Main.A");
    client->onSend = [&](const std::string& line) {
        if (line == "GROUP Main.A") lost = true;
    };
    // The link drops; the connection closes itself at a later poll.
    bool closed = false;
    sv::headless::SetRescheduleHook([&] {
        if (lost && !closed) {
            closed = true;
            comm.OnConnectionLost(0);
            conn.Close();
        }
    });
    EXPECT_EQ(comm.ReceiveGroup(&root), 0);
    sv::headless::SetRescheduleHook(nullptr);
    EXPECT_TRUE(closed);
    EXPECT_FALSE(comm.IsConnected());
    EXPECT_FALSE(comm.IsReading());
    EXPECT_FALSE(comm.IsAwaitingReply());
    EXPECT_EQ(comm.GetCurrent(), nullptr);
    EXPECT_FALSE(comm.IsInWait());

    // The tree can be dropped now, and a new session reads a fresh one.
    RemoteCtrlItem fresh("Main", nullptr);
    comm.Attach(&conn);
    client = conn.Client();
    client->answers = kTree;
    EXPECT_EQ(comm.ReceiveGroup(&fresh), 1);
    ReadToEnd();
    EXPECT_EQ(fresh.Child(0)->complete, 1);
}

TEST_F(ControlCommTest, LogoffDuringBackgroundReadingLetsGoOfTheTree) {
    client->delay = 100;
    sv::headless::SetRescheduleHook([&] { clock.Advance(10); });
    ASSERT_EQ(comm.ReceiveGroup(&root), 1);
    ASSERT_TRUE(comm.IsReading());
    ASSERT_EQ(Status(), "Background reception ...");
    comm.Logoff();
    comm.Poll();
    EXPECT_FALSE(comm.IsReading());
    EXPECT_EQ(Status(), "");
    EXPECT_EQ(comm.GetCurrent(), nullptr);
    EXPECT_EQ(comm.ReceiveGroup(&root), 0);  // not logged on
}

TEST_F(ControlCommTest, ReadTimesOutOnlyAfter10001MsWithoutAReply) {
    // A slow but steady generator: 6 s a reply, longer than the bound in total.
    client->delay = 6000;
    sv::headless::SetRescheduleHook([&] { clock.Advance(500); });
    ASSERT_EQ(comm.ReceiveGroup(&root), 1);
    ReadToEnd();
    EXPECT_TRUE(sv::headless::Messages().empty());

    // Then silence on a group: box 2001 once the bound has passed, and the read
    // lets go.
    RemoteCtrlItem* a = root.Child(0);
    client->answers.erase("GROUP Main.A");
    client->delay = 0;
    EXPECT_EQ(comm.ReceiveGroup(a), 0);
    ASSERT_EQ(sv::headless::Messages().size(), 1u);
    EXPECT_EQ(sv::headless::Messages()[0].resId, ControlCommunication::kReadTimeoutBox);
    EXPECT_EQ(sv::headless::Messages()[0].text, TimeOutText("Time-out while reading items"));
    EXPECT_FALSE(comm.IsReading());
    EXPECT_FALSE(comm.IsAwaitingReply());
    EXPECT_EQ(gAborts, 1);
    EXPECT_FALSE(comm.IsConnected());

    Reopen();
    EXPECT_EQ(comm.ReceiveGroup(a), 1);
}

TEST_F(ControlCommTest, BackgroundReadingAloneAlsoTimesOut) {
    client->answers.erase("GROUP Main.A.X");
    ASSERT_EQ(comm.ReceiveGroup(&root), 1);
    for (int i = 0; i < 20 && comm.IsReading(); ++i) {
        clock.Advance(1000);
        comm.Poll();
    }
    EXPECT_FALSE(comm.IsReading());
    EXPECT_EQ(BoxTexts(), std::vector<std::string>{TimeOutText("Time-out while reading items")});
    EXPECT_EQ(root.Child(0)->complete, 0);
    EXPECT_EQ(gAborts, 1);
    EXPECT_FALSE(comm.IsConnected());
}

// The owner of the tree lets go and deletes it while a wait runs: the wait ends
// without touching the deleted items (the address sanitizer watches this).
TEST_F(ControlCommTest, TreeDeletedDuringAWaitIsNotTouched) {
    RemoteCtrlItem* tree = new RemoteCtrlItem("Main", nullptr);
    client->delay = 100;
    sv::headless::SetRescheduleHook([&] {
        clock.Advance(10);
        if (tree && comm.IsInWait()) {
            comm.ResetReading();
            delete tree;
            tree = nullptr;
        }
    });
    EXPECT_EQ(comm.ReceiveGroup(tree), 0);
    EXPECT_EQ(tree, nullptr);

    tree = new RemoteCtrlItem("Main", nullptr);
    RemoteCtrlItem* item = new RemoteCtrlItem("B", tree);
    tree->AddChild(item);
    client->answers["SET Main.B=1"] = "Complete";
    EXPECT_EQ(comm.SetValue(item, "1"), 0);
    EXPECT_EQ(tree, nullptr);
    EXPECT_FALSE(comm.IsInWait());
    EXPECT_TRUE(sv::headless::Messages().empty());
}

TEST_F(ControlCommTest, FailedReadCommandEndsTheReadAndClearsTheProgressLine) {
    client->errors["GROUP Main.A.X"] = TTXCommTimeout;
    client->delay = 100;
    sv::headless::SetRescheduleHook([&] { clock.Advance(50); });
    ASSERT_EQ(comm.ReceiveGroup(&root), 1);
    ASSERT_EQ(Status(), "Background reception ...");
    ReadToEnd();
    EXPECT_FALSE(comm.IsReading());
    EXPECT_FALSE(comm.IsAwaitingReply());
    EXPECT_EQ(comm.GetCurrent(), nullptr);
    EXPECT_EQ(Status(), "");
    ASSERT_EQ(sv::headless::Messages().size(), 1u);
    EXPECT_EQ(sv::headless::Messages()[0].resId, BrivelCommunication::kCommErrorBox);
    EXPECT_EQ(root.Child(0)->complete, 0);

    client->errors.clear();
    EXPECT_EQ(comm.ReceiveGroup(root.Child(0)), 1);
    EXPECT_EQ(root.Child(0)->complete, 1);
}

TEST_F(ControlCommTest, FailedCommandEndsTheChangeWithoutTheTimeOut) {
    ASSERT_EQ(comm.ReceiveGroup(&root), 1);
    ReadToEnd();
    client->errors["SET Main.B=red"] = TTXCommTimeout;
    uint32_t start = plat::GetTickCount();
    sv::headless::SetRescheduleHook([&] { clock.Advance(1); });
    EXPECT_EQ(comm.SetValue(root.Child(1), "red"), 0);
    EXPECT_LT(plat::GetTickCount() - start, 100u);
    ASSERT_EQ(sv::headless::Messages().size(), 1u);
    EXPECT_EQ(sv::headless::Messages()[0].resId, BrivelCommunication::kCommErrorBox);
    EXPECT_EQ(std::string(root.Child(1)->GetValue()), "green");
}

// A box shown from a notification runs a loop whose ticks poll again: inside
// it the communication polls nothing, and no wait starts that would need the
// connection to move on, so nothing reaches the client until the box is gone.
TEST_F(ControlCommTest, PollInsideABoxOfANotificationDoesNothing) {
    ASSERT_EQ(comm.ReceiveGroup(&root), 1);
    ReadToEnd();
    RemoteCtrlItem* b = root.Child(1);
    client->errors["SET Main.B=red"] = TTXCommTimeout;
    client->answers["SET Main.B=green"] = "Complete";
    sv::headless::SetRescheduleHook([&] { clock.Advance(1); });
    struct Inside {
        bool polling;
        int pollsBefore, pollsAfter;
        int16_t set, read;
        size_t linesBefore, linesAfter;
    };
    std::vector<Inside> inside;
    sv::headless::OnMessage([&](const sv::headless::MessageRecord&) {
        Inside in{comm.IsPolling(), client->polls, 0, 0, 0, client->lines.size(), 0};
        for (int i = 0; i < 5; ++i) comm.Poll();
        in.pollsAfter = client->polls;
        in.read = comm.ReceiveGroup(&root);
        b->value = VTEXT("blue");  // so that a change would have to go out
        in.set = comm.SetValue(b, "green");
        b->value = VTEXT("green");
        in.linesAfter = client->lines.size();
        inside.push_back(in);
        return sv::RET_OK;
    });
    EXPECT_EQ(comm.SetValue(b, "red"), 0);
    ASSERT_EQ(inside.size(), 1u);
    EXPECT_TRUE(inside[0].polling);
    EXPECT_EQ(inside[0].pollsAfter, inside[0].pollsBefore);
    EXPECT_EQ(inside[0].read, 0);
    EXPECT_EQ(inside[0].set, 0);
    EXPECT_EQ(inside[0].linesAfter, inside[0].linesBefore);
    EXPECT_FALSE(comm.IsPolling());
    // Outside the box the connection goes on as before.
    b->value = VTEXT("blue");
    EXPECT_EQ(comm.SetValue(b, "green"), 1);
    EXPECT_EQ(comm.ReceiveGroup(&root), 1);
}

// Whatever a generator answers, a read ends, and the tree holds what arrived.
TEST_F(ControlCommTest, HostileGroupRepliesAlwaysLetTheReadEnd) {
    std::mt19937 rng(20261212);
    auto pick = [&](uint32_t n) { return uint32_t(rng() % n); };
    const std::string bytes = std::string("gmrpad ,,,\r\n\\n") + char(0x80) + char(0xFF) + char(0x01);
    auto noise = [&](size_t n) {
        std::string t;
        for (size_t i = 0; i < n; ++i) t += bytes[pick(uint32_t(bytes.size()))];
        return t;
    };
    auto group = [&](uint32_t children) {
        std::string names;
        for (uint32_t i = 0; i < children; ++i) names += noise(pick(3)) + "A,";
        return (pick(4) ? "g" : "") + std::string("\n") + noise(8) + "\n" + noise(6) + "\n\n\n" + names;
    };
    client->answer = [&](const std::string& line) -> std::string {
        if (line == "GROUP Main") return group(3 + pick(4));
        // Long names make paths that soon no line can carry.
        if (line.size() > 20000) return "g\n\n\n\n\n" + std::string(30000, 'N');
        switch (pick(8)) {
        case 0: return noise(pick(40));
        case 1: return std::string(70000, 'x');                   // longer than a line
        case 2: return "g\n\n\n\n\n" + std::string(9000, ',');  // more names than a list
        case 3: return "g\n\n\n\n\n" + std::string(30000, 'N');
        default: return group(pick(4));
        }
    };
    sv::headless::SetRescheduleHook([&] { clock.Advance(1); });
    for (int round = 0; round < 30; ++round) {
        RemoteCtrlItem tree("Main", nullptr);
        int16_t result = comm.ReceiveGroup(&tree);
        for (int i = 0; i < 100000 && comm.IsReading(); ++i) comm.Poll();
        ASSERT_FALSE(comm.IsReading()) << round;
        EXPECT_EQ(result, tree.complete) << round;
        // Every item whose reply arrived and that names no children is complete.
        std::vector<RemoteCtrlItem*> all{&tree};
        for (size_t i = 0; i < all.size(); ++i) {
            RemoteCtrlItem* it = all[i];
            ASSERT_LE(all.size(), size_t(ControlCommunication::kMaxReadItems) + 1);
            if (it->known == RemoteCtrlItem::KnownAll && it->ChildCount() == 0) {
                EXPECT_EQ(it->complete, 1);
            }
            for (uint16_t c = 0; c < it->ChildCount(); ++c) {
                EXPECT_EQ(it->Child(c)->parent, it);
                all.push_back(it->Child(c));
            }
        }
    }
    EXPECT_TRUE(sv::headless::Messages().empty());
}

// Items that no command line can address: one too deep for a path, and a value too
// long for a line. Nothing goes out; a read takes the item as empty, and a change
// is refused with the box of a command that cannot be written.
TEST_F(ControlCommTest, CommandsNoLineCanCarryAreNotSent) {
    RemoteCtrlItem* deep = &root;
    for (uint32_t depth = 1; depth <= VEC<VTEXT>::MaxCapacity; ++depth) {
        auto* child = new RemoteCtrlItem("", deep);
        deep->AddChild(child);
        deep = child;
    }
    client->answer = [](const std::string&) { return std::string("Complete"); };
    EXPECT_EQ(comm.ReceiveGroup(deep), 1);
    EXPECT_EQ(deep->complete, 1);
    EXPECT_TRUE(client->lines.empty());

    RemoteCtrlItem x("X", &root);
    const std::string tooLong(kControlMaxLine, '7');
    struct Case {
        RemoteCtrlItem* item;
        const char* value;
    } cases[] = {{deep, "1"}, {&x, tooLong.c_str()}};
    for (const Case& c : cases) {
        sv::headless::ClearMessages();
        EXPECT_EQ(comm.SetValue(c.item, c.value), 0);
        EXPECT_EQ(std::string(c.item->GetValue()), "");
        ASSERT_EQ(sv::headless::Messages().size(), 1u);
        EXPECT_EQ(sv::headless::Messages()[0].resId, ControlCommunication::kCommandErrorBox);
        EXPECT_EQ(sv::headless::Messages()[0].text, "Could not execute command: IO/Net: Invalid object");
    }
    sv::headless::ClearMessages();
    EXPECT_EQ(comm.AddItem(deep, "Y", nullptr), 0);
    EXPECT_EQ(comm.RemoveItem(deep), 0);
    EXPECT_EQ(sv::headless::Messages().size(), 2u);
    EXPECT_TRUE(client->lines.empty());
}

TEST_F(ControlCommTest, OneReadCreatesABoundedNumberOfItems) {
    std::string names;
    for (int i = 0; i < 8000; ++i) names += "I" + std::to_string(i) + ",";
    // Eight groups of 8000 items: more than one read takes.
    client->answer = [&](const std::string& line) -> std::string {
        if (line == "GROUP Main") return "g\n\n\n\n\nG0,G1,G2,G3,G4,G5,G6,G7";
        return std::count(line.begin(), line.end(), '.') == 1 ? "g\n\n\n\n\n" + names : "";
    };
    ASSERT_EQ(comm.ReceiveGroup(&root), 1);
    for (int i = 0; i < 100000 && comm.IsReading(); ++i) comm.Poll();
    ASSERT_FALSE(comm.IsReading());
    uint32_t items = 0;
    for (uint16_t i = 0; i < root.ChildCount(); ++i) items += 1 + root.Child(i)->ChildCount();
    EXPECT_EQ(items, ControlCommunication::kMaxReadItems);
    // The last group gets what is left, and its read still ends.
    EXPECT_EQ(root.Child(6)->ChildCount(), 8000);
    EXPECT_EQ(root.Child(7)->ChildCount(), 60000 - 8 - 7 * 8000);
    EXPECT_EQ(root.Child(7)->complete, 1);
    EXPECT_EQ(root.complete, 1);
}

}  // namespace
