// Socket client over real loopback sockets: connect, time-out, transfer, the
// ways a connection ends, pending sends, and re-entrant handlers.
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "foundation/vtext.h"
#include "objio/streamsocketclient.h"
#include "platform/socket.h"
#include "platform/tick.h"
#include "tests/objio/test_netclient_loop.h"

using nettest::Listener;
using nettest::Peer;
using nettest::PollUntil;

namespace {

std::string Str(NetError e) {
    return "{" + std::to_string(e.cls) + "," + std::to_string(e.code) + "}";
}

// Records every notification as text; optional actions run inside them.
struct Recorder : NetClientNotify {
    std::vector<std::string> trace;
    std::string data;
    std::vector<int> blocks;
    std::function<void()> onReceived;
    std::function<void()> onConnected;
    std::function<void()> onError;
    // Notifications running now, and the most that ever ran at once.
    int depth = 0;
    int deepest = 0;

    struct In {
        Recorder& r;
        explicit In(Recorder& rec) : r(rec) { r.deepest = std::max(r.deepest, ++r.depth); }
        ~In() { --r.depth; }
    };

    void Connected() override {
        In in(*this);
        trace.push_back("Connected");
        if (onConnected) onConnected();
    }
    void Received(const char* p, int16_t n) override {
        In in(*this);
        blocks.push_back(n);
        // The action runs first, so the bytes are read after it, as a handler
        // that closes the client and then goes on parsing would do.
        if (onReceived) onReceived();
        data.append(p, static_cast<size_t>(n));
    }
    void Error(NetError e) override {
        In in(*this);
        trace.push_back("Error" + Str(e));
        if (onError) onError();
    }
};

class NetClientTest : public ::testing::Test {
protected:
    plat::TestClock clock{1000};
    plat::TestResolver resolver;
    Recorder notify;
    StreamSocketClient* client = nullptr;  // owned by notify

    void SetUp() override {
        resolver.Add("127.0.0.1", plat::LoopbackAddress());
        client = new StreamSocketClient(notify, 1);
    }

    // Connects to listener and accepts the far end.
    void ConnectTo(Listener& l, Peer& peer, const NetClientOptions* options = nullptr) {
        ASSERT_EQ(Str(client->Connect("127.0.0.1", l.port, 10000, options)), "{0,0}");
        ASSERT_EQ(client->State(), 1);
        EXPECT_TRUE(client->WantsWrite());
        ASSERT_TRUE(PollUntil([&] { return client->State() == 2; }, [&] { client->Poll(); }));
        peer.fd = l.AcceptOne();
        ASSERT_NE(peer.fd, plat::kNoSocket);
    }

    // Makes more than one receive buffer's worth wait at the client's socket.
    void FillBeyondOneBuffer(Peer& peer) {
        const std::string stream = nettest::Pattern(1 << 20);
        size_t sent = 0;
        ASSERT_TRUE(PollUntil(
            [&] { return nettest::Unread(client->Handle()) > client->ReceiveSize(); },
            [&] { sent += peer.SendSome(stream.substr(sent, 8192)); }));
    }

    // Polls the client until the notify's trace has n entries.
    bool PollForTrace(size_t n) {
        return PollUntil([&] { return notify.trace.size() >= n; }, [&] { client->Poll(); });
    }
};

TEST_F(NetClientTest, ConnectTransferAndOrderlyClose) {
    Listener l;
    Peer peer;
    ConnectTo(l, peer);
    EXPECT_EQ(notify.trace, std::vector<std::string>{"Connected"});
    EXPECT_TRUE(client->IsReady());
    EXPECT_TRUE(client->IsConnected());
    EXPECT_EQ(std::string(client->PeerName()), "127.0.0.1/" + std::to_string(l.port));
    EXPECT_GE(client->ReceiveSize(), 4096);
    EXPECT_LE(client->ReceiveSize(), 32767);

    // A second connect leaves the connection alone.
    EXPECT_EQ(Str(client->Connect("127.0.0.1", l.port, 10000)), "{1000,1}");
    EXPECT_EQ(client->State(), 2);

    EXPECT_EQ(Str(client->Send("hello", 5)), "{0,0}");
    std::string got;
    PollUntil([&] { return got.size() >= 5; }, [&] { peer.ReadSome(got); });
    EXPECT_EQ(got, "hello");

    // More than one receive buffer's worth arrives whole and in order, in
    // blocks no larger than the buffer.
    const std::string big = nettest::Pattern(100000);
    ASSERT_TRUE(peer.SendAll(big, [&] { client->Poll(); }));
    PollUntil([&] { return notify.data.size() >= big.size(); }, [&] { client->Poll(); });
    EXPECT_TRUE(notify.data == big);
    for (int n : notify.blocks) EXPECT_LE(n, client->ReceiveSize());

    peer.Close();
    ASSERT_TRUE(PollForTrace(2));
    EXPECT_EQ(notify.trace.back(), "Error{0,0}");
    EXPECT_EQ(client->State(), 0);
    EXPECT_EQ(client->Handle(), -1);
    EXPECT_EQ(Str(client->Poll()), "{0,0}");
    EXPECT_EQ(notify.trace.size(), 2u);  // closed: nothing more is reported

    // A closed client connects again on a new socket.
    ASSERT_EQ(Str(client->Connect("127.0.0.1", l.port, 10000)), "{0,0}");
    ASSERT_TRUE(PollForTrace(3));
    EXPECT_EQ(notify.trace.back(), "Connected");
    EXPECT_GE(client->ReceiveSize(), 4096);
    Peer second(l.AcceptOne());
    EXPECT_EQ(Str(client->Send("again", 5)), "{0,0}");
    got.clear();
    PollUntil([&] { return got.size() >= 5; }, [&] { second.ReadSome(got); });
    EXPECT_EQ(got, "again");
}

TEST_F(NetClientTest, PeerResetIsReportedAsHardClose) {
    Listener l;
    Peer peer;
    ConnectTo(l, peer);
    peer.Reset();
    ASSERT_TRUE(PollForTrace(2));
    EXPECT_EQ(notify.trace, (std::vector<std::string>{"Connected", "Error{1000,8}"}));
    EXPECT_EQ(client->State(), 0);
    EXPECT_EQ(std::string(NetClient::ErrorText(NetError{1000, 8})),
              "Net: Net reset or remote client hard close");
}

TEST_F(NetClientTest, LingerModeChoosesResetOrOrderlyClose) {
    struct Case {
        int16_t linger;
        int32_t peerSees;  // 0 = end of stream
    };
    for (Case c : {Case{1, plat::kSockConnReset}, Case{0, 0}, Case{2, 0}}) {
        Listener l;
        Peer peer;
        NetClientOptions options{c.linger, 0, 0};
        ConnectTo(l, peer, &options);
        EXPECT_EQ(Str(client->Close()), "{0,0}");
        EXPECT_EQ(Str(client->Close()), "{1000,10}");
        std::string got;
        int32_t error = -1;
        PollUntil([&] { return error != -1; }, [&] { peer.ReadSome(got, &error); });
        EXPECT_EQ(error, c.peerSees) << "linger " << c.linger;
    }
}

TEST_F(NetClientTest, RefusedPortIsAConnectError) {
    uint16_t port;
    {
        Listener l;
        port = l.port;
    }
    NetError e = client->Connect("127.0.0.1", port, 10000);
    if (e.code == 0) {
        PollUntil([&] { return e.code != 0; }, [&] { e = client->Poll(); });
    }
    EXPECT_EQ(Str(e), "{1000,3}");
    EXPECT_EQ(client->State(), 0);
    EXPECT_TRUE(notify.trace.empty());  // a failed connect is returned, never notified
    EXPECT_EQ(std::string(NetClient::ErrorText(e)), "Net: Connect error");
}

TEST_F(NetClientTest, HostThatDoesNotResolve) {
    EXPECT_EQ(Str(client->Connect("no-such-host.invalid", 7000, 10000)), "{1000,5}");
    EXPECT_EQ(client->State(), 0);
    EXPECT_EQ(client->Handle(), -1);
    EXPECT_EQ(std::string(NetClient::ErrorText(NetError{1000, 5})), "Net: Invalid host adress");

    VTEXT text("unchanged");
    EXPECT_EQ(ResolveHost("no-such-host.invalid", text, 0), -1);
    resolver.Add("gen1", 0x0403020Au);  // 10.2.3.4 in network order
    EXPECT_EQ(ResolveHost("gen1", text, 0), 0);
    EXPECT_STREQ(text.Text(), "10.2.3.4");
}

TEST_F(NetClientTest, ConnectTimesOutAfter10001Milliseconds) {
    // A full accept queue makes the system drop further connection requests,
    // so this connect neither completes nor fails.
    Listener l(0);
    Peer filler(plat::OpenStreamSocket());
    plat::SetNonBlocking(filler.fd);
    plat::Connect(filler.fd, plat::LoopbackAddress(), l.port);
    PollUntil([&] {
        plat::Readiness r;
        plat::TestSocket(filler.fd, false, true, r);
        return r.writable;
    }, [] {});

    ASSERT_EQ(Str(client->Connect("127.0.0.1", l.port, 10000)), "{0,0}");
    for (int i = 0; i < 100; ++i) ASSERT_EQ(Str(client->Poll()), "{0,0}");
    clock.Advance(10000);
    EXPECT_EQ(Str(client->Poll()), "{0,0}");
    EXPECT_EQ(client->State(), 1);
    clock.Advance(1);
    EXPECT_EQ(Str(client->Poll()), "{1000,4}");
    EXPECT_EQ(client->State(), 0);
    EXPECT_EQ(client->Handle(), -1);
    EXPECT_TRUE(notify.trace.empty());
}

TEST_F(NetClientTest, SendBeyondSocketSpaceGoesPendingAndDrains) {
    Listener l;
    plat::SetReceiveBufferSize(l.fd, 4096);  // inherited by the accepted socket
    Peer peer;
    ConnectTo(l, peer);
    plat::SetSendBufferSize(client->Handle(), 4096);

    const std::string block = nettest::Pattern(65535);
    EXPECT_EQ(Str(client->Send(block.data(), static_cast<uint16_t>(block.size()))), "{0,0}");
    ASSERT_EQ(client->State(), 3);
    EXPECT_TRUE(client->WantsWrite());
    EXPECT_FALSE(client->IsReady());
    EXPECT_TRUE(client->IsConnected());
    EXPECT_EQ(Str(client->Send("x", 1)), "{1000,11}");

    // The peer talks while our rest is pending: that is read meanwhile.
    ASSERT_TRUE(peer.SendAll("ping"));
    std::string got;
    ASSERT_TRUE(PollUntil([&] { return client->State() == 2 && notify.data == "ping"; }, [&] {
        EXPECT_EQ(Str(client->Poll()), "{0,0}");
        peer.ReadSome(got);
    }));
    PollUntil([&] { return got.size() >= block.size(); }, [&] { peer.ReadSome(got); });
    EXPECT_TRUE(got == block);
    EXPECT_FALSE(client->WantsWrite());
    EXPECT_EQ(Str(client->Send("x", 1)), "{0,0}");
}

TEST_F(NetClientTest, SendWhenNotConnected) {
    EXPECT_EQ(Str(client->Send("x", 1)), "{1000,11}");
    EXPECT_EQ(Str(client->Close()), "{1000,10}");
}

TEST_F(NetClientTest, LongHostTextMakesAWholePeerName) {
    const std::string host(300, 'h');
    resolver.Add(host.c_str(), plat::LoopbackAddress());
    Listener l;
    ASSERT_EQ(Str(client->Connect(host.c_str(), l.port, 10000)), "{0,0}");
    EXPECT_EQ(std::string(client->PeerName()), host + "/" + std::to_string(l.port));
    client->Close();
    EXPECT_EQ(std::string(client->PeerName()), host + "/" + std::to_string(l.port));
}

TEST_F(NetClientTest, StoredStartupFailureRefusesConnect) {
    SocketSystem::StartupError = NetError{1000, 6};
    NetError e = client->Connect("127.0.0.1", 7000, 10000);
    SocketSystem::StartupError = NetError{0, 0};
    EXPECT_EQ(Str(e), "{1000,6}");
    EXPECT_EQ(client->State(), 0);
}

TEST_F(NetClientTest, CloseInsideReceivedStopsReading) {
    Listener l;
    Peer peer;
    ConnectTo(l, peer);
    // More than one buffer waits: without the stop the loop would read on.
    FillBeyondOneBuffer(peer);
    notify.onReceived = [&] { client->Close(); };
    ASSERT_TRUE(PollUntil([&] { return !notify.blocks.empty(); }, [&] { client->Poll(); }));
    EXPECT_EQ(notify.blocks.size(), 1u);
    EXPECT_TRUE(notify.data == nettest::Pattern(notify.data.size()));
    EXPECT_EQ(client->State(), 0);
    EXPECT_EQ(notify.trace, std::vector<std::string>{"Connected"});
}

TEST_F(NetClientTest, DeleteInsideNotificationsIsSafe) {
    Listener l;
    Peer peer;
    ConnectTo(l, peer);
    FillBeyondOneBuffer(peer);
    notify.onReceived = [&] {
        delete client;  // owned by notify: it detaches itself
        client = nullptr;
    };
    ASSERT_TRUE(PollUntil([&] { return client == nullptr; }, [&] { client->Poll(); }));
    EXPECT_EQ(notify.AttachedClient(), nullptr);
    EXPECT_EQ(notify.blocks.size(), 1u);

    // Deleting from inside Connected as well.
    Recorder second;
    auto* c2 = new StreamSocketClient(second, 1);
    second.onConnected = [&] {
        delete c2;
        c2 = nullptr;
    };
    ASSERT_EQ(Str(c2->Connect("127.0.0.1", l.port, 10000)), "{0,0}");
    ASSERT_TRUE(PollUntil([&] { return c2 == nullptr; }, [&] { c2->Poll(); }));
    EXPECT_EQ(second.trace, std::vector<std::string>{"Connected"});
}

// A handler that polls the client from inside every notification: the inner
// poll does nothing, so the bytes still arrive whole and in order and no
// notification ever runs inside another.
TEST_F(NetClientTest, PollFromInsideANotificationDoesNothing) {
    std::vector<std::string> inner;
    auto pollInside = [&] { inner.push_back(Str(client->Poll())); };
    notify.onConnected = pollInside;
    notify.onReceived = pollInside;
    notify.onError = pollInside;
    Listener l;
    Peer peer;
    ConnectTo(l, peer);
    FillBeyondOneBuffer(peer);
    const size_t waiting = static_cast<size_t>(nettest::Unread(client->Handle()));
    ASSERT_TRUE(PollUntil([&] { return notify.data.size() >= waiting; }, [&] { client->Poll(); }));
    peer.Close();
    ASSERT_TRUE(PollForTrace(2));
    EXPECT_EQ(notify.trace, (std::vector<std::string>{"Connected", "Error{0,0}"}));
    EXPECT_EQ(notify.deepest, 1);
    EXPECT_GE(notify.blocks.size(), 2u);
    EXPECT_TRUE(notify.data == nettest::Pattern(notify.data.size()));
    EXPECT_EQ(inner, std::vector<std::string>(inner.size(), "{0,0}"));
    EXPECT_EQ(inner.size(), notify.blocks.size() + 2);
}

// A peer that floods the connection: one poll takes at most 64 KiB and leaves
// the rest in the socket for the next one; nothing is lost or reordered.
TEST_F(NetClientTest, OnePollReadsABoundedAmount) {
    Listener l;
    Peer peer;
    ConnectTo(l, peer);
    const std::string stream = nettest::Pattern(1 << 21);
    size_t sent = 0;
    const int bound = 65536 + client->ReceiveSize();
    ASSERT_TRUE(PollUntil([&] { return nettest::Unread(client->Handle()) > bound || sent == stream.size(); },
                          [&] { sent += peer.SendSome(stream.substr(sent, 65536)); }));
    ASSERT_GT(nettest::Unread(client->Handle()), bound);
    client->Poll();
    EXPECT_GE(notify.data.size(), 65536u);
    EXPECT_LT(notify.data.size(), static_cast<size_t>(bound));
    EXPECT_GT(nettest::Unread(client->Handle()), 0);
    // The rest follows at the next polls.
    ASSERT_TRUE(PollUntil([&] { return notify.data.size() == stream.size(); }, [&] {
        if (sent < stream.size()) sent += peer.SendSome(stream.substr(sent, 65536));
        client->Poll();
    }));
    EXPECT_TRUE(notify.data == stream);
}

TEST_F(NetClientTest, AttachTakesOverAConnectedSocket) {
    Listener l;
    Peer peer;
    ConnectTo(l, peer);

    Recorder serverNotify;
    StreamSocketClient server(serverNotify, 0);
    NetClientAcceptRecord none;
    EXPECT_EQ(Str(server.Attach(none)), "{1000,10}");
    NetClientAcceptRecord record{peer.fd, "far end", NetClientOptions{}};
    EXPECT_EQ(Str(server.Attach(record)), "{0,0}");
    peer.fd = plat::kNoSocket;  // the server client closes it now
    EXPECT_EQ(serverNotify.trace, std::vector<std::string>{"Connected"});
    EXPECT_EQ(server.State(), 2);
    EXPECT_STREQ(server.PeerName(), "far end");
    EXPECT_EQ(Str(server.Attach(record)), "{1000,1}");

    EXPECT_EQ(Str(server.Send("abc", 3)), "{0,0}");
    ASSERT_TRUE(PollUntil([&] { return notify.data == "abc"; }, [&] { client->Poll(); }));
}

TEST(NetClientLink, NotifyAndClientLinkEachOther) {
    Recorder n;
    {
        StreamSocketClient a(n, 0);
        EXPECT_EQ(n.AttachedClient(), &a);
        EXPECT_EQ(n.OwnsClient(), 0);
        StreamSocketClient b(n, 0);  // replaces a
        EXPECT_EQ(n.AttachedClient(), &b);
    }
    EXPECT_EQ(n.AttachedClient(), nullptr);

    // A client that outlives its notify stops reporting to it.
    auto* orphan = new StreamSocketClient(*new Recorder, 0);
    delete orphan->Notify();
    EXPECT_EQ(orphan->Notify(), nullptr);
    delete orphan;
}

// A client that only says when it is destroyed.
struct Probe : NetClient {
    bool* gone;
    Probe(NetClientNotify& n, int16_t owns, bool* g) : NetClient(n, owns), gone(g) {}
    ~Probe() override { *gone = true; }
    NetError Poll() override { return NetError{0, 0}; }
    NetError Send(const char*, uint16_t) override { return NetError{0, 0}; }
    NetError Close() override { return NetError{0, 0}; }
    bool IsReady() const override { return false; }
    bool IsConnected() const override { return false; }
    const char* PeerName() const override { return ""; }
};

TEST(NetClientLink, AReplacedClientLetsGoOfItsNotify) {
    bool goneA = false, goneB = false;
    auto* n = new Recorder;
    auto* a = new Probe(*n, 0, &goneA);
    Probe b(*n, 0, &goneB);
    EXPECT_EQ(a->Notify(), nullptr);  // reports nowhere any more
    EXPECT_EQ(n->AttachedClient(), &b);
    delete n;
    delete a;  // must not reach the notify that is gone
    EXPECT_TRUE(goneA);
    EXPECT_FALSE(goneB);

    // One the notify owned is deleted when replaced, not left open to nobody.
    Recorder m;
    bool goneOwned = false, goneNew = false;
    new Probe(m, 1, &goneOwned);
    auto* next = new Probe(m, 1, &goneNew);
    EXPECT_TRUE(goneOwned);
    EXPECT_EQ(m.AttachedClient(), next);
    EXPECT_EQ(m.OwnsClient(), 1);
}

TEST(NetClientText, ErrorTexts) {
    struct Case {
        NetError e;
        const char* text;
    } cases[] = {
        {{0, 0}, "Net: Ok"},
        {{2, 0}, "Net: Non-network error"},
        {{1000, 1}, "Net: Already connected"},
        {{1000, 2}, "Net: Buffer deadlock"},
        {{1000, 3}, "Net: Connect error"},
        {{1000, 4}, "Net: Connect timeout"},
        {{1000, 5}, "Net: Invalid host adress"},
        {{1000, 6}, "Net: Invalid network subsystem"},
        {{1000, 7}, "Net: Input/Output interface error"},
        {{1000, 8}, "Net: Net reset or remote client hard close"},
        {{1000, 9}, "Net: No more resources available"},
        {{1000, 10}, "Net: Not connected"},
        {{1000, 11}, "Net: Not ready"},
        {{1000, 12}, "Net: Send error"},
        {{1000, 13}, "Net: Listen error"},
        {{1000, 14}, "Net: Resource error"},
        {{1000, 15}, "Net: Notify instance already has client"},
        {{1000, 16}, "Net: Unknown error code"},
        {{1000, 100}, "Net: Unexpected network error"},
        {{1000, -1}, "Net: Unknown error code"},
        {{0, 100}, "Net: Unexpected network error"},
    };
    for (const Case& c : cases) EXPECT_STREQ(NetClient::ErrorText(c.e), c.text) << Str(c.e);
}

TEST(NetClientErrno, MapsToSocketCodes) {
    struct Case {
        int err;
        int32_t code;
    } cases[] = {
        {EWOULDBLOCK, 10035}, {EINPROGRESS, 10036}, {ENETDOWN, 10050}, {ENETRESET, 10052},
        {ECONNABORTED, 10053}, {ECONNRESET, 10054}, {EPIPE, 10054}, {ENOBUFS, 10055},
        {EMFILE, 10024}, {ECONNREFUSED, 10061}, {ETIMEDOUT, 10053}, {EIO, 10099},
    };
    for (const Case& c : cases) EXPECT_EQ(plat::MapErrno(c.err), c.code) << c.err;
}

}  // namespace
