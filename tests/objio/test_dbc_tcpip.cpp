// The stream connection over TCP/IP: when it connects, how often it tries
// again, time-outs, and conversations with the test generator's stream peer
// across several reconnects.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/objio/dbc_fixtures.h"

using dbctest::DbcTest;
using dbctest::TestStream;
using dbctest::Trace;
using testgen::Bytes;
using testgen::DbcFault;
using testgen::DbcPeer;

namespace {

class DbcTcpipTest : public DbcTest {
protected:
    DbcPeer peer;

    void SetUp() override { ASSERT_TRUE(peer.Listen()); }

    // Runs connection and peer until done() holds.
    bool Converse(const std::function<bool()>& done) { return RunUntil(done, [&] { peer.Poll(); }); }
};

TEST_F(DbcTcpipTest, NothingBeforeAnAddressFirstAttemptAtTheFirstRun) {
    for (int i = 0; i < 5; ++i) conn->Run();
    EXPECT_EQ(P().Client(), nullptr);
    EXPECT_EQ(P().ConnectWanted(), 0);

    conn->SetAddress("127.0.0.1", peer.Port());
    EXPECT_EQ(P().ConnectWanted(), 1);
    conn->Run();
    ASSERT_NE(P().Client(), nullptr);
    EXPECT_EQ(P().ConnectWanted(), 0);
    ASSERT_TRUE(Converse([&] { return !trace.empty(); }));
    EXPECT_EQ(trace, Trace{"conn Connected"});
    EXPECT_EQ(peer.Connections(), 1u);
}

TEST_F(DbcTcpipTest, HostThatDoesNotResolveFailsEveryThreeSeconds) {
    conn->SetAddress("generator.invalid", 7000);
    const Trace once{"conn ConnectFailed 215"};
    conn->Run();
    EXPECT_EQ(trace, once);
    for (int i = 0; i < 10; ++i) conn->Run();
    clock.AdvanceCalendar(2);
    conn->Run();
    EXPECT_EQ(trace, once);
    clock.AdvanceCalendar(1);
    conn->Run();
    conn->Run();
    EXPECT_EQ(trace.size(), 2u);
    EXPECT_EQ(P().ConnectWanted(), 1);

    // The calendar set back an hour: the next run tries at once, and then
    // every 3 s on the clock as it now stands.
    clock.AdvanceCalendar(-3600);
    conn->Run();
    EXPECT_EQ(trace.size(), 3u);
    clock.AdvanceCalendar(2);
    conn->Run();
    EXPECT_EQ(trace.size(), 3u);
    clock.AdvanceCalendar(1);
    conn->Run();
    EXPECT_EQ(trace.size(), 4u);
    // Set back within the interval: the delay runs on.
    clock.AdvanceCalendar(2);
    conn->Run();
    clock.AdvanceCalendar(-1);
    conn->Run();
    clock.AdvanceCalendar(1);
    conn->Run();
    EXPECT_EQ(trace.size(), 4u);
    clock.AdvanceCalendar(1);
    conn->Run();
    EXPECT_EQ(trace, Trace(5, "conn ConnectFailed 215"));
}

// A listener whose accept queue is taken by one pending connection leaves any further connect in
// progress. The wait below ends once the filler's connect has completed (its socket is writable),
// so the queue is full before the connection under test tries.
TEST_F(DbcTcpipTest, HostThatDoesNotAnswerFailsAfter10001Milliseconds) {
    // A full accept queue makes the system drop further connection requests,
    // so a connect neither completes nor fails.
    nettest::Listener full(0);
    nettest::Peer filler(plat::OpenStreamSocket());
    plat::SetNonBlocking(filler.fd);
    plat::Connect(filler.fd, plat::LoopbackAddress(), full.port);
    ASSERT_TRUE(nettest::PollUntil([&] {
        plat::Readiness r;
        plat::TestSocket(filler.fd, false, true, r);
        return r.writable;
    }, [] {}));

    TestStream& s1 = NewStream("s1", 5);
    ASSERT_EQ(conn->OpenStream(s1), 0);
    conn->SetAddress("127.0.0.1", full.port);
    for (int round = 1; round <= 2; ++round) {
        SCOPED_TRACE(round);
        for (int i = 0; i < 100; ++i) conn->Run();
        StreamSocketClient* attempt = P().Client();
        ASSERT_NE(attempt, nullptr);
        EXPECT_EQ(attempt->State(), StreamSocketClient::kConnecting);
        clock.Advance(10000);
        clock.AdvanceCalendar(10);
        conn->Run();
        EXPECT_EQ(trace.size(), 2u * (round - 1));
        clock.Advance(1);
        conn->Run();
        EXPECT_EQ(trace.size(), 2u * round);
        // Reset, and a new attempt in the same run: the reconnect delay was
        // over long ago.
        EXPECT_EQ(P().ReceiveState(), DBC_CC_Private::kReset);
        EXPECT_EQ(P().ConnectWanted(), 0);
        EXPECT_EQ(P().Client()->State(), StreamSocketClient::kConnecting);
        EXPECT_EQ(P().Transport().Client(), P().Client());
        EXPECT_EQ(s1.State(), kDBCStreamToSend);
    }
    EXPECT_EQ(trace, (Trace{"conn Failure 214", "s1 Failure 15", "conn Failure 214", "s1 Failure 15"}));
}

TEST_F(DbcTcpipTest, SeveralReconnectsInARowStartAfresh) {
    TestStream& s1 = NewStream("s1", 5);
    TestStream& s2 = NewStream("s2", 6);
    ASSERT_EQ(conn->OpenStream(s1), 0);
    ASSERT_EQ(conn->OpenStream(s2), 0);
    peer.SetOpenOffset(100);
    conn->SetAddress("127.0.0.1", peer.Port());

    Trace expected;
    for (int round = 1; round <= 4; ++round) {
        SCOPED_TRACE(round);
        ASSERT_TRUE(Converse([&] { return s1.State() == kDBCStreamOpen && s2.State() == kDBCStreamOpen; }));
        EXPECT_EQ(peer.OpenHandles(), (std::vector<uint16_t>{1, 2}));
        EXPECT_EQ(P().Transport().Client(), P().Client());
        expected.insert(expected.end(), {"conn Connected", "s1 SetOpenValue 105", "s1 Opened", "s2 SetOpenValue 106",
                                         "s2 Opened"});
        // Round 2 loses the connection to an object the transport refuses,
        // the others to an orderly close.
        if (round == 2) {
            peer.SendRaw(Bytes{0xC0, 0x30, 0x06, 0x02, 0x01, 0x09, 0x02, 0x01, 0x01, 0xC0});
            expected.insert(expected.end(), {"conn Failure 201", "s1 Failure 15", "s2 Failure 15"});
        } else {
            peer.DropConnections();
            expected.insert(expected.end(), {"conn Failure 200", "s1 Failure 15", "s2 Failure 15"});
        }
        ASSERT_TRUE(Converse([&] { return trace.size() == expected.size(); }));
        EXPECT_EQ(trace, expected);
        EXPECT_EQ(s1.State(), kDBCStreamToSend);
        clock.AdvanceCalendar(3);
    }
    EXPECT_EQ(peer.Accepted(), 4u);
    std::vector<std::string> opens;
    for (int i = 0; i < 4; ++i) opens.insert(opens.end(), {"open 1 5", "open 2 6"});
    EXPECT_EQ(peer.Received(), opens);
}

TEST_F(DbcTcpipTest, ObjectHalfBuiltOnOneConnectionNeverReachesTheNext) {
    TestStream& s1 = NewStream("s1", 5);
    ASSERT_EQ(conn->OpenStream(s1), 0);
    // The reply's value arrives, then its body breaks.
    peer.Next({DbcFault::Raw, 0,
               Bytes{0xC0, 0x30, 0x0D, 0x02, 0x01, 0x01, 0x02, 0x01, 0x01, 0x30, 0x05, 0x30, 0x03, 0x02, 0x01, 0x01,
                     0x30, 0x0F, 0x02, 0x01, 0x09, 0x02, 0x01, 0x01, 0x30, 0x07, 0x30, 0x05, 0x02, 0x01, 0x05, 0x02,
                     0x09, 0xC0}});
    // On the next connection, a reply without a body.
    peer.Next({DbcFault::Raw, 0,
               Bytes{0xC0, 0x30, 0x0D, 0x02, 0x01, 0x01, 0x02, 0x01, 0x01, 0x30, 0x05, 0x30, 0x03, 0x02, 0x01, 0x01,
                     0x30, 0x06, 0x02, 0x01, 0x09, 0x02, 0x01, 0x01, 0xC0}});
    conn->SetAddress("127.0.0.1", peer.Port());
    ASSERT_TRUE(Converse([&] { return trace.size() == 3; }));
    clock.AdvanceCalendar(3);
    ASSERT_TRUE(Converse([&] { return trace.size() == 6; }));
    clock.AdvanceCalendar(3);
    ASSERT_TRUE(Converse([&] { return s1.State() == kDBCStreamOpen; }));
    EXPECT_EQ(trace, (Trace{"conn Connected", "conn Failure 201", "s1 Failure 15", "conn Connected",
                            "conn Failure 201", "s1 Failure 15", "conn Connected", "s1 SetOpenValue 5", "s1 Opened"}));
}

TEST_F(DbcTcpipTest, RefusedOpenThenRepliesAndCloses) {
    TestStream& s1 = NewStream("s1", 5, 50);
    TestStream& s2 = NewStream("s2", 6, 60);
    ASSERT_EQ(conn->OpenStream(s1), 0);
    ASSERT_EQ(conn->OpenStream(s2), 0);
    peer.Next({DbcFault::Refuse, 7, {}});
    conn->SetAddress("127.0.0.1", peer.Port());
    ASSERT_TRUE(Converse([&] { return s1.State() == kDBCStreamOpen && s2.State() == kDBCStreamOpen; }));

    s1.AwaitReply();
    peer.SendReply(1, 0);
    ASSERT_TRUE(Converse([&] { return s1.State() == kDBCStreamOpen; }));
    s1.AwaitReply();
    peer.SendReply(1, 40000);
    ASSERT_TRUE(Converse([&] { return s1.State() == kDBCStreamOpen; }));
    peer.SendReply(2, 1);  // s2 expects none
    ASSERT_TRUE(Converse([&] { return trace.size() == 9; }));
    ASSERT_EQ(conn->CloseStream(s2), 0);
    ASSERT_EQ(conn->CloseStream(s1), 0);
    ASSERT_TRUE(Converse([&] { return peer.OpenHandles().empty(); }));
    for (int i = 0; i < 20; ++i) {
        conn->Run();
        peer.Poll();
    }

    EXPECT_EQ(trace, (Trace{"conn Connected", "s1 Failure 7", "s2 SetOpenValue 6", "s2 Opened", "s1 SetOpenValue 5",
                            "s1 Opened", "s1 ReplyZero", "s1 ReplyValue -25536", "s2 Failure 16"}));
    EXPECT_EQ(peer.Received(), (std::vector<std::string>{"open 1 5", "open 2 6", "open 1 5", "close 2 60", "close 1 50"}));
}

TEST_F(DbcTcpipTest, NewAddressWhileConnectedMovesTheStreams) {
    DbcPeer second;
    ASSERT_TRUE(second.Listen());
    TestStream& s1 = NewStream("s1", 5);
    ASSERT_EQ(conn->OpenStream(s1), 0);
    conn->SetAddress("127.0.0.1", peer.Port());
    ASSERT_TRUE(Converse([&] { return s1.State() == kDBCStreamOpen; }));

    conn->SetAddress("127.0.0.1", second.Port());
    conn->Run();  // the reconnect delay is not over yet
    EXPECT_EQ(s1.State(), kDBCStreamOpen);
    clock.AdvanceCalendar(3);
    ASSERT_TRUE(RunUntil([&] { return s1.State() == kDBCStreamOpen && second.Accepted() == 1; }, [&] {
        peer.Poll();
        second.Poll();
    }));
    EXPECT_EQ(trace, (Trace{"conn Connected", "s1 SetOpenValue 5", "s1 Opened", "s1 Failure 15", "conn Connected",
                            "s1 SetOpenValue 5", "s1 Opened"}));
    EXPECT_EQ(second.Received(), std::vector<std::string>{"open 1 5"});
    ASSERT_TRUE(nettest::PollUntil([&] { return peer.Connections() == 0; }, [&] { peer.Poll(); }));
}

}  // namespace
