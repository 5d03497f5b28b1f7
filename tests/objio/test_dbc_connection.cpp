// Stream connection against a far end driven byte by byte: frames on the
// wire, every receive state and its transitions, resets, the codes of
// OpenStream and CloseStream, and handlers that act from inside events.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "objio_fixtures.h"
#include "tests/objio/dbc_fixtures.h"

using dbctest::DbcTest;
using dbctest::TestStream;
using dbctest::Trace;
using nettest::Listener;
using nettest::Peer;

namespace {

// One DBC object of the given type carrying a value below 128, written by
// hand: SEQUENCE { type, flag 1, SEQUENCE { SEQUENCE { value } } }.
std::string Obj(int type, int value) {
    char b[64];
    std::snprintf(b, sizeof b, "30 0D 02 01 %02X 02 01 01 30 05 30 03 02 01 %02X", type, value);
    return b;
}

// A frame of header and payload.
std::string Frame(int handle, const std::string& payload) { return "C0 " + Obj(1, handle) + " " + payload + " C0"; }

// Hex of several pieces in a row.
std::string Cat(std::initializer_list<std::string> pieces) {
    std::string out;
    for (const std::string& p : pieces) out += (out.empty() ? "" : " ") + p;
    return out;
}

std::string HexOf(const std::string& bytes) {
    return objio_test::Hex(objio_test::Bytes(bytes.begin(), bytes.end()));
}

std::string BytesOf(const std::string& hex) {
    objio_test::Bytes b = objio_test::FromHex(hex);
    return std::string(b.begin(), b.end());
}

class DbcConnectionTest : public DbcTest {
protected:
    Listener listener;
    Peer peer;

    // Connects to the listener and accepts the far end.
    void ConnectRaw() {
        conn->SetAddress("127.0.0.1", listener.port);
        ASSERT_TRUE(RunUntil([&] { return P().ReceiveState() == DBC_CC_Private::kConnected; }));
        peer.fd = listener.AcceptOne();
        ASSERT_NE(peer.fd, plat::kNoSocket);
    }

    // Reads until n bytes have come, and gives all that came, in hex.
    std::string Read(size_t n) {
        std::string got;
        nettest::PollUntil([&] { return got.size() >= n; }, [&] { peer.ReadSome(got); });
        peer.ReadSome(got);
        return HexOf(got);
    }

    // What the far end has received by now (nothing waits for it).
    std::string Arrived() {
        std::string got;
        peer.ReadSome(got);
        return HexOf(got);
    }

    void Send(const std::string& hex) { ASSERT_TRUE(peer.SendAll(BytesOf(hex))); }
};

const char* const kOpen1 = "C0 30 0D 02 01 01 02 01 01 30 05 30 03 02 01 01 30 0D 02 01 02 02 01 01 30 05 30 03 02 01 05 C0";
const char* const kOpen2 = "C0 30 0D 02 01 01 02 01 01 30 05 30 03 02 01 02 30 0D 02 01 02 02 01 01 30 05 30 03 02 01 06 C0";
const char* const kOpen3 = "C0 30 0D 02 01 01 02 01 01 30 05 30 03 02 01 03 30 0D 02 01 02 02 01 01 30 05 30 03 02 01 07 C0";
// Close value C0 DB travels escaped as DB DC DB DD.
const char* const kClose1 =
    "C0 30 0D 02 01 01 02 01 01 30 05 30 03 02 01 01 30 0F 02 01 03 02 01 01 30 07 30 05 02 03 00 DB DC DB DD C0";
const char* const kClose2 = "C0 30 0D 02 01 01 02 01 01 30 05 30 03 02 01 02 30 0D 02 01 03 02 01 01 30 05 30 03 02 01 22 C0";

TEST_F(DbcConnectionTest, OneFramePerRunClosesBeforeOpensLowestHandleFirst) {
    TestStream& s1 = NewStream("s1", 5, 0xC0DB);
    TestStream& s2 = NewStream("s2", 6, 0x22);
    TestStream& s3 = NewStream("s3", 7);
    ASSERT_EQ(conn->OpenStream(s1), 0);
    ASSERT_EQ(conn->OpenStream(s2), 0);
    EXPECT_EQ(s1.Handle(), 1);
    EXPECT_EQ(s2.Handle(), 2);
    EXPECT_EQ(s1.State(), kDBCStreamToSend);
    EXPECT_EQ(s1.Connection(), conn->Private());

    ConnectRaw();
    EXPECT_EQ(trace, Trace{"conn Connected"});
    // The run that found the connection queued the lower handle's open.
    EXPECT_EQ(s1.State(), kDBCStreamWaiting);
    EXPECT_EQ(s2.State(), kDBCStreamToSend);
    conn->Run();
    EXPECT_EQ(Read(32), kOpen1);
    EXPECT_EQ(s2.State(), kDBCStreamWaiting);
    conn->Run();
    EXPECT_EQ(Read(32), kOpen2);
    conn->Run();
    EXPECT_EQ(Arrived(), "");

    // Both closes go before the open of a stream waiting to be sent.
    ASSERT_EQ(conn->OpenStream(s3), 0);
    ASSERT_EQ(conn->CloseStream(s1), 0);
    ASSERT_EQ(conn->CloseStream(s2), 0);
    EXPECT_EQ(s1.State(), kDBCStreamClosed);
    conn->Run();
    EXPECT_EQ(Arrived(), "");  // queued in this run, handed over in the next
    conn->Run();
    EXPECT_EQ(Read(36), kClose1);
    conn->Run();
    EXPECT_EQ(Read(32), kClose2);
    EXPECT_EQ(s3.State(), kDBCStreamWaiting);
    conn->Run();
    EXPECT_EQ(Read(32), kOpen3);
    EXPECT_EQ(trace, Trace{"conn Connected"});
}

// How the stream stands when the far end's bytes arrive.
enum class Before { Waiting, Open, AwaitingReply };

TEST_F(DbcConnectionTest, EveryReceiveTransition) {
    struct Case {
        const char* what;
        Before before;
        std::string bytes;
        Trace trace;
        int16_t streamState;
        int16_t receiveState;
    };
    const Trace failed16{"conn Failure 16", "s1 Failure 15"};
    const std::string wide = "30 0F 02 01 09 02 01 01 30 07 30 05 02 03 01 00 00";
    const std::string noValue = "30 0A 02 01 09 02 01 01 30 02 30 00";
    const Case cases[] = {
        {"open reply", Before::Waiting, Frame(1, Obj(8, 7)), {"s1 SetOpenValue 7", "s1 Opened"}, 3, 2},
        {"reply 0", Before::AwaitingReply, Frame(1, Obj(9, 0)), {"s1 ReplyZero"}, 3, 2},
        {"reply 9", Before::AwaitingReply, Frame(1, Obj(9, 9)), {"s1 ReplyValue 9"}, 3, 2},
        // Refused: reported, and the request goes out again in the same run.
        {"reply while waiting", Before::Waiting, Frame(1, Obj(9, 33)), {"s1 Failure 33"}, 2, 2},
        {"open reply when open", Before::Open, Frame(1, Obj(8, 1)), {"s1 Failure 16"}, 3, 2},
        {"reply when open", Before::Open, Frame(1, Obj(9, 1)), {"s1 Failure 16"}, 3, 2},
        {"open reply awaiting a reply", Before::AwaitingReply, Frame(1, Obj(8, 1)), {"s1 Failure 16"}, 4, 2},
        {"header as payload", Before::Waiting, Frame(1, Obj(1, 1)), {"s1 Failure 16"}, 2, 2},
        {"handle not registered", Before::Waiting, Cat({Frame(9, Obj(9, 1)), Frame(1, Obj(8, 7))}),
         {"s1 SetOpenValue 7", "s1 Opened"}, 3, 2},
        {"no header first", Before::Waiting, Cat({"C0", Obj(9, 1), "C0"}), failed16, 1, 1},
        {"header alone", Before::Waiting, Cat({"C0", Obj(1, 1), "C0"}), failed16, 1, 1},
        {"two payloads", Before::Waiting, Cat({"C0", Obj(1, 1), Obj(8, 7), Obj(9, 0), "C0"}),
         {"s1 SetOpenValue 7", "s1 Opened", "conn Failure 16", "s1 Failure 15"}, 1, 1},
        {"nothing read after a failure", Before::Waiting, Cat({"C0", Obj(9, 1), Frame(1, Obj(8, 7))}),
         failed16, 1, 1},
        // Refused by the collectors: the transport ends the connection.
        {"reply of 65536", Before::AwaitingReply, Frame(1, wide), {"conn Failure 201", "s1 ReplyValue 15"}, 1, 1},
        {"reply without value", Before::AwaitingReply, Frame(1, noValue), {"conn Failure 201", "s1 ReplyValue 15"}, 1, 1},
        {"negative value", Before::Waiting, Frame(1, "30 0D 02 01 08 02 01 01 30 05 30 03 02 01 FF"),
         {"conn Failure 201", "s1 Failure 15"}, 1, 1},
        {"unknown type", Before::Waiting, Frame(1, Obj(4, 1)), {"conn Failure 201", "s1 Failure 15"}, 1, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        trace.clear();
        conn = std::make_unique<DBC_TCPIP_ClientConnection>(&notify);
        peer.Close();
        TestStream& s1 = NewStream("s1", 5);
        ASSERT_EQ(conn->OpenStream(s1), 0);
        ASSERT_NO_FATAL_FAILURE(ConnectRaw());
        conn->Run();
        ASSERT_EQ(Read(32), kOpen1);
        if (c.before != Before::Waiting) {
            Send(Frame(1, Obj(8, 0)));
            ASSERT_TRUE(RunUntil([&] { return s1.State() == kDBCStreamOpen; }));
        }
        if (c.before == Before::AwaitingReply) s1.AwaitReply();
        trace.clear();

        Send(c.bytes);
        ASSERT_TRUE(RunForTrace(c.trace.size()));
        for (int i = 0; i < 20; ++i) conn->Run();
        EXPECT_EQ(trace, c.trace);
        EXPECT_EQ(s1.State(), c.streamState);
        EXPECT_EQ(P().ReceiveState(), c.receiveState);
        // After a failure the streams wait for a new connection, wanted
        // once the reconnect delay is over.
        EXPECT_EQ(P().ConnectWanted(), c.receiveState == 1 ? 1 : 0);
    }
}

TEST_F(DbcConnectionTest, RefusedOpenIsSentAgain) {
    TestStream& s1 = NewStream("s1", 5);
    ASSERT_EQ(conn->OpenStream(s1), 0);
    ConnectRaw();
    conn->Run();
    ASSERT_EQ(Read(32), kOpen1);
    Send(Frame(1, Obj(9, 40)));
    ASSERT_TRUE(RunForTrace(2));
    conn->Run();
    EXPECT_EQ(Read(32), kOpen1);
    Send(Frame(1, Obj(8, 3)));
    ASSERT_TRUE(RunForTrace(4));
    EXPECT_EQ(trace, (Trace{"conn Connected", "s1 Failure 40", "s1 SetOpenValue 3", "s1 Opened"}));
}

TEST_F(DbcConnectionTest, TransportFailuresAre200PlusItsCode) {
    struct Case {
        const char* what;
        bool reset;
        const char* failure;
    };
    for (const Case& c : {Case{"orderly close", false, "conn Failure 200"}, Case{"reset", true, "conn Failure 218"}}) {
        SCOPED_TRACE(c.what);
        trace.clear();
        conn = std::make_unique<DBC_TCPIP_ClientConnection>(&notify);
        ConnectRaw();
        c.reset ? peer.Reset() : peer.Close();
        ASSERT_TRUE(RunForTrace(2));
        EXPECT_EQ(trace, (Trace{"conn Connected", c.failure}));
        EXPECT_EQ(P().ReceiveState(), DBC_CC_Private::kReset);
    }
}

TEST_F(DbcConnectionTest, ResetSetsEveryStateFirstAndSurvivesHandlersThatOpenAndClose) {
    TestStream& a = NewStream("a", 1);
    TestStream& b = NewStream("b", 2);
    TestStream& c = NewStream("c", 3);
    TestStream& d = NewStream("d", 4);
    TestStream& e = NewStream("e", 5);
    for (TestStream* s : {&a, &b, &c, &d}) ASSERT_EQ(conn->OpenStream(*s), 0);
    ConnectRaw();
    for (int i = 0; i < 4; ++i) conn->Run();
    ASSERT_EQ(Read(4 * 32), Cat({Frame(1, Obj(2, 1)), Frame(2, Obj(2, 2)), Frame(3, Obj(2, 3)), Frame(4, Obj(2, 4))}));
    Send(Frame(2, Obj(8, 0)));
    ASSERT_TRUE(RunUntil([&] { return b.State() == kDBCStreamOpen; }));
    c.AwaitReply();
    ASSERT_EQ(conn->CloseStream(a), 0);
    ASSERT_EQ(conn->OpenStream(a), 0);  // a again, handle 5, not sent yet
    trace.clear();
    a.statesSeen.clear();
    b.statesSeen.clear();

    // a opens e; b closes d, which then owes nothing; c closes itself.
    a.action = [&](const std::string&) { EXPECT_EQ(conn->OpenStream(e), 0); };
    b.action = [&](const std::string&) { EXPECT_EQ(conn->CloseStream(d), 0); };
    c.action = [&](const std::string&) { EXPECT_EQ(conn->CloseStream(c), 0); };
    peer.Close();
    ASSERT_TRUE(RunForTrace(4));
    conn->Run();
    EXPECT_EQ(trace, (Trace{"conn Failure 200", "b Failure 15", "c ReplyValue 15", "a Failure 15"}));
    EXPECT_EQ(b.statesSeen, std::vector<int16_t>{kDBCStreamToSend});
    EXPECT_EQ(c.statesSeen, std::vector<int16_t>{kDBCStreamToSend});
    EXPECT_EQ(a.State(), kDBCStreamToSend);
    EXPECT_EQ(b.State(), kDBCStreamToSend);
    EXPECT_EQ(c.State(), kDBCStreamClosed);
    EXPECT_EQ(d.State(), kDBCStreamClosed);
    EXPECT_EQ(e.State(), kDBCStreamToSend);
    EXPECT_EQ(P().QueuedCloses(), 0);

    // On the new connection: the open streams again, in handle order, and
    // no close of the old one.
    clock.AdvanceCalendar(3);
    peer.fd = listener.AcceptOne([&] { conn->Run(); });
    ASSERT_NE(peer.fd, plat::kNoSocket);
    ASSERT_TRUE(RunUntil([&] { return e.State() == kDBCStreamWaiting; }));
    conn->Run();
    // b, then a under its new handle 5, then e under 6.
    EXPECT_EQ(Read(3 * 32), Cat({Frame(2, Obj(2, 2)), Frame(5, Obj(2, 1)), Frame(6, Obj(2, 5))}));
}

TEST_F(DbcConnectionTest, OpenAndCloseCodes) {
    TestStream& x = NewStream("x", 1);
    TestStream& y = NewStream("y", 2);
    TestStream& z = NewStream("z", 3);
    DBC_TCPIP_ClientConnection other(nullptr);
    ASSERT_EQ(conn->OpenStream(x), 0);
    ASSERT_EQ(other.OpenStream(y), 0);
    ASSERT_EQ(x.Handle(), y.Handle());

    // Handle 1 here belongs to x: closing y through this connection changes nothing.
    EXPECT_EQ(conn->CloseStream(y), kDBCNotRegistered);
    EXPECT_EQ(y.State(), kDBCStreamToSend);
    EXPECT_EQ(P().Streams().Count(), 1);
    EXPECT_EQ(P().QueuedCloses(), 0);
    EXPECT_EQ(conn->CloseStream(z), kDBCNotRegistered);  // never opened
    EXPECT_EQ(conn->CloseStream(x), 0);
    EXPECT_EQ(P().QueuedCloses(), 1);
    EXPECT_EQ(conn->CloseStream(x), kDBCNotRegistered);
    EXPECT_EQ(P().QueuedCloses(), 1);
    EXPECT_EQ(other.CloseStream(y), 0);
    EXPECT_TRUE(trace.empty());
}

TEST_F(DbcConnectionTest, OpenStreamFailsWith122WhenEveryHandleIsTaken) {
    for (int i = 0; i < 16367; ++i) ASSERT_EQ(conn->OpenStream(NewStream("s")), 0);
    EXPECT_EQ(streams.back()->Handle(), 16367);
    TestStream& late = NewStream("late");
    EXPECT_EQ(conn->OpenStream(late), kDBCNoHandle);
    EXPECT_EQ(late.State(), kDBCStreamClosed);
    EXPECT_EQ(late.Handle(), 0);
    EXPECT_EQ(late.Connection(), nullptr);
    ASSERT_EQ(conn->CloseStream(*streams[10]), 0);
    EXPECT_EQ(conn->OpenStream(late), 0);
    EXPECT_EQ(late.Handle(), 16368);
}

TEST_F(DbcConnectionTest, DestroyingClosesEveryStreamAndLeavesThemAlone) {
    TestStream& s1 = NewStream("s1", 5);
    TestStream& s2 = NewStream("s2", 6);
    TestStream& s3 = NewStream("s3", 7);
    for (TestStream* s : {&s1, &s2, &s3}) ASSERT_EQ(conn->OpenStream(*s), 0);
    ConnectRaw();
    conn->Run();
    Send(Frame(1, Obj(8, 0)));
    ASSERT_TRUE(RunUntil([&] { return s1.State() == kDBCStreamOpen; }));
    trace.clear();
    conn.reset();
    EXPECT_TRUE(trace.empty());
    for (TestStream* s : {&s1, &s2, &s3}) EXPECT_EQ(s->State(), kDBCStreamClosed);
    // The far end sees the connection go.
    std::string rest;
    EXPECT_TRUE(nettest::PollUntil([&] { return !peer.ReadSome(rest); }, [] {}));
    // The streams can be opened again elsewhere.
    DBC_TCPIP_ClientConnection again(nullptr);
    EXPECT_EQ(again.OpenStream(s2), 0);
    EXPECT_EQ(s2.Handle(), 1);
}

TEST_F(DbcConnectionTest, HandlerMayDestroyTheConnection) {
    struct Case {
        const char* what;
        std::string bytes;
        bool fromStream;
        Trace trace;
    };
    const Case cases[] = {
        {"in the connection's Failure", Cat({"C0", Obj(9, 1), "C0"}), false, {"conn Failure 16"}},
        {"in a stream's Opened", Cat({Frame(1, Obj(8, 2)), Frame(2, Obj(8, 3))}), true, {"s1 SetOpenValue 2", "s1 Opened"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        trace.clear();
        conn = std::make_unique<DBC_TCPIP_ClientConnection>(&notify);
        TestStream& s1 = NewStream("s1", 5);
        TestStream& s2 = NewStream("s2", 6);
        ASSERT_EQ(conn->OpenStream(s1), 0);
        ASSERT_EQ(conn->OpenStream(s2), 0);
        ConnectRaw();
        conn->Run();
        conn->Run();
        ASSERT_EQ(Read(64), std::string(kOpen1) + " " + kOpen2);
        trace.clear();
        auto destroy = [&](const std::string& line) {
            if (line == "conn Failure 16" || line == "Opened") conn.reset();
        };
        (c.fromStream ? s1.action : notify.action) = destroy;
        Send(c.bytes);
        DBC_TCPIP_ClientConnection* raw = conn.get();
        ASSERT_TRUE(nettest::PollUntil([&] { return !conn; }, [&] { raw->Run(); }));
        EXPECT_EQ(trace, c.trace);
        EXPECT_EQ(s1.State(), kDBCStreamClosed);
        EXPECT_EQ(s2.State(), kDBCStreamClosed);
        notify.action = nullptr;
    }
}

TEST_F(DbcConnectionTest, RunFromInsideAnEventReturnsAtOnce) {
    TestStream& s1 = NewStream("s1", 5);
    TestStream& s2 = NewStream("s2", 6);
    ASSERT_EQ(conn->OpenStream(s1), 0);
    ConnectRaw();
    conn->Run();
    ASSERT_EQ(Read(32), kOpen1);
    ASSERT_EQ(conn->OpenStream(s2), 0);
    conn->Run();
    conn->Run();
    ASSERT_EQ(Read(32), kOpen2);
    ASSERT_EQ(conn->CloseStream(s2), 0);
    ASSERT_EQ(conn->OpenStream(s2), 0);  // waits to be sent, behind a close

    // A nested run would send the close, and read the second frame.
    s1.action = [&](const std::string& event) {
        conn->Run();
        conn->Run();
        EXPECT_EQ(P().QueuedCloses(), 1) << event;
        EXPECT_EQ(s2.State(), kDBCStreamToSend) << event;
    };
    Send(Frame(1, Obj(8, 4)));
    ASSERT_TRUE(RunForTrace(3));
    EXPECT_EQ(trace, (Trace{"conn Connected", "s1 SetOpenValue 4", "s1 Opened"}));
    EXPECT_EQ(P().QueuedCloses(), 0);
}

TEST_F(DbcConnectionTest, SecondOpenOfARegisteredStreamIsRefused) {
    TestStream& s1 = NewStream("s1", 5, 0x22);
    TestStream& s2 = NewStream("s2", 6);
    DBC_TCPIP_ClientConnection other(nullptr);
    ASSERT_EQ(conn->OpenStream(s1), 0);
    ConnectRaw();
    conn->Run();
    ASSERT_EQ(Read(32), kOpen1);

    // Here and elsewhere: refused, the stream and its one record untouched.
    EXPECT_EQ(conn->OpenStream(s1), kDBCRegistered);
    EXPECT_EQ(other.OpenStream(s1), kDBCRegistered);
    EXPECT_EQ(P().Streams().Count(), 1);
    EXPECT_EQ(other.Private()->Streams().Count(), 0);
    EXPECT_EQ(s1.Handle(), 1);
    EXPECT_EQ(s1.State(), kDBCStreamWaiting);
    EXPECT_EQ(s1.Connection(), conn->Private());
    EXPECT_EQ(conn->OpenStream(s2), 0);
    EXPECT_EQ(s2.Handle(), 2);

    // Closed, it may be opened again, on either connection.
    ASSERT_EQ(conn->CloseStream(s1), 0);
    EXPECT_EQ(s1.Connection(), nullptr);
    EXPECT_EQ(other.OpenStream(s1), 0);
    EXPECT_EQ(other.CloseStream(s1), 0);

    // Closed, deleted, and the connection goes: nothing of s1 is left to touch.
    DeleteStream(s1);
    conn->Run();
    conn->Run();
    EXPECT_EQ(Read(32), Cat({"C0", Obj(1, 1), Obj(3, 0x22), "C0"}));
    conn.reset();
    EXPECT_EQ(s2.State(), kDBCStreamClosed);
    EXPECT_EQ(trace, Trace{"conn Connected"});
}

TEST_F(DbcConnectionTest, DeletingARegisteredStreamClosesIt) {
    TestStream& s1 = NewStream("s1", 5, 0x21);
    TestStream& s2 = NewStream("s2", 6);
    TestStream& s3 = NewStream("s3", 7, 0x23);
    for (TestStream* s : {&s1, &s2, &s3}) ASSERT_EQ(conn->OpenStream(*s), 0);
    ConnectRaw();
    conn->Run();
    ASSERT_EQ(Read(32), kOpen1);

    // s1 waits for its reply, s3 has not been sent yet: both are closed.
    ASSERT_EQ(s1.State(), kDBCStreamWaiting);
    ASSERT_EQ(s3.State(), kDBCStreamToSend);
    DeleteStream(s1);
    DeleteStream(s3);
    EXPECT_EQ(P().Streams().Count(), 1);
    EXPECT_EQ(P().QueuedCloses(), 2);
    for (int i = 0; i < 4; ++i) conn->Run();
    EXPECT_EQ(Read(3 * 32), Cat({kOpen2, "C0", Obj(1, 1), Obj(3, 0x21), "C0", "C0", Obj(1, 3), Obj(3, 0x23), "C0"}));

    // The late reply to s1 is dropped; the reset reaches s2 alone.
    Send(Cat({Frame(1, Obj(8, 7)), Frame(2, Obj(8, 8))}));
    ASSERT_TRUE(RunForTrace(3));
    peer.Close();
    ASSERT_TRUE(RunForTrace(5));
    EXPECT_EQ(trace, (Trace{"conn Connected", "s2 SetOpenValue 8", "s2 Opened", "conn Failure 200", "s2 Failure 15"}));

    // Deleted while registered, then the connection goes.
    DeleteStream(s2);
    EXPECT_EQ(P().Streams().Count(), 0);
    conn.reset();
}

TEST_F(DbcConnectionTest, StreamDeletedByAHandlerIsOwedNothing) {
    TestStream& a = NewStream("a", 1);
    TestStream& b = NewStream("b", 2);
    TestStream& c = NewStream("c", 3);
    for (TestStream* s : {&a, &b, &c}) ASSERT_EQ(conn->OpenStream(*s), 0);
    ConnectRaw();
    for (int i = 0; i < 3; ++i) conn->Run();
    ASSERT_EQ(Read(3 * 32), Cat({Frame(1, Obj(2, 1)), Frame(2, Obj(2, 2)), Frame(3, Obj(2, 3))}));

    // a's reset deletes b, which is still owed its own; the connection's
    // failure deletes c before any stream is told.
    a.action = [&](const std::string&) { DeleteStream(b); };
    notify.action = [&](const std::string&) { DeleteStream(c); };
    peer.Close();
    ASSERT_TRUE(RunForTrace(3));
    for (int i = 0; i < 5; ++i) conn->Run();
    EXPECT_EQ(trace, (Trace{"conn Connected", "conn Failure 200", "a Failure 15"}));
    EXPECT_EQ(P().Streams().Count(), 1);
    notify.action = nullptr;
}

TEST_F(DbcConnectionTest, StreamsDeletedAfterTheirConnectionLeaveItAlone) {
    struct Case {
        const char* what;
        bool fromHandler;  // the connection is destroyed inside its own Run
    };
    for (const Case& c : {Case{"between runs", false}, Case{"inside a notification", true}}) {
        SCOPED_TRACE(c.what);
        conn = std::make_unique<DBC_TCPIP_ClientConnection>(&notify);
        TestStream& s1 = NewStream("s1", 5);
        TestStream& s2 = NewStream("s2", 6);
        ASSERT_EQ(conn->OpenStream(s1), 0);
        ASSERT_EQ(conn->OpenStream(s2), 0);
        if (c.fromHandler) {
            // The private object outlives the handler: the streams are
            // closed at once, and may go before the run returns.
            notify.action = [&](const std::string&) {
                conn.reset();
                EXPECT_EQ(s1.Connection(), nullptr);
                DeleteStream(s1);
            };
            conn->SetAddress("127.0.0.1", listener.port);
            DBC_TCPIP_ClientConnection* raw = conn.get();
            ASSERT_TRUE(nettest::PollUntil([&] { return !conn; }, [&] { raw->Run(); }));
            notify.action = nullptr;
        } else {
            conn.reset();
            EXPECT_EQ(s1.Connection(), nullptr);
            DeleteStream(s1);
        }
        EXPECT_EQ(s2.Connection(), nullptr);
        EXPECT_EQ(s2.State(), kDBCStreamClosed);
        DeleteStream(s2);
    }
}

}  // namespace
