// Object transport: frames on the wire, draining in blocks, receiving frames
// split and merged anyhow, invalid input, re-entrant handlers, and objects both
// ways between two transports over loopback.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "objio/berencoder.h"
#include "objio/io_netclient.h"
#include "objio/objectgenerator.h"
#include "objio/slip.h"
#include "objio/streamsocketclient.h"
#include "platform/socket.h"
#include "platform/tick.h"
#include "tests/common/heldcollector.h"
#include "tests/objio/test_netclient_loop.h"

using nettest::PollUntil;

namespace {

// One part: UInt tag 1, Octets tag 2.
const IO_Layout* TextLayout() {
    static IO_Layout layout;
    if (layout.Count() == 0) {
        IO_AddSpec(layout, IO_PartKind::UInt, 1);
        IO_AddSpec(layout, IO_PartKind::Octets, 2);
    }
    return &layout;
}

struct OutText : IO_OutputPart, IO_OutputObject {
    uint16_t number;
    std::string bytes;
    OutText(uint16_t type, uint16_t n, std::string b)
        : IO_OutputPart(TextLayout()), IO_OutputObject(type), number(n), bytes(std::move(b)) {
        AddPart(this);
    }
    uint16_t GetUInt(const IO_PartId&) override { return number; }
    IO_Octets GetOctets(const IO_PartId&) override {
        return IO_Octets{bytes.data(), static_cast<uint16_t>(bytes.size())};
    }
};

struct InText : IO_InputObject {
    uint16_t type = 0;
    uint16_t number = 0;
    std::string bytes;
};

struct TextPart : IO_PartCollector {
    InText** target;
    explicit TextPart(InText** t) : IO_PartCollector(TextLayout()), target(t) {}
    void SetUInt(const IO_PartId&, uint16_t v) override { (*target)->number = v; }
    void SetOctets(const IO_PartId&, const char* d, uint16_t n) override { (*target)->bytes.assign(d, n); }
};

struct TextCollector : DroppingCollector<InText> {
    TextPart part{&held};
    explicit TextCollector(uint16_t type) : DroppingCollector(type) { AddPart(&part); }
};

// Knows types 5 and 6.
struct TextGenerator : IO_ObjectGenerator {
    TextCollector five{5};
    TextCollector six{6};
    TextGenerator() {
        Register(five);
        Register(six);
    }
};

using Transport = IO_NetClientTemplate<TextGenerator>;

// Records the transport's notifications; actions may run inside them.
struct Recorder : IO_NetClientNotify {
    std::vector<std::string> trace;
    std::function<void()> onObject;
    std::function<void()> onError;
    std::function<void()> onConnected;
    // Runs at the end of every notification.
    std::function<void()> onEvent;
    // Notifications running now, and the most that ever ran at once.
    int depth = 0;
    int deepest = 0;

    struct In {
        Recorder& r;
        explicit In(Recorder& rec) : r(rec) { r.deepest = std::max(r.deepest, ++r.depth); }
        ~In() {
            if (r.onEvent) r.onEvent();
            --r.depth;
        }
    };

    void Connected() override {
        In in(*this);
        trace.push_back("Connected");
        if (onConnected) onConnected();
    }
    void FrameBegin() override {
        In in(*this);
        trace.push_back("FrameBegin");
    }
    void ObjectReceived(IO_InputObject* o) override {
        In in(*this);
        auto* t = dynamic_cast<InText*>(o);
        trace.push_back(t ? "Object " + std::to_string(t->type) + " " + std::to_string(t->number) +
                                " " + t->bytes
                          : "Object ?");
        delete o;
        if (onObject) onObject();
    }
    void FrameEnd() override {
        In in(*this);
        trace.push_back("FrameEnd");
    }
    void Error(uint16_t code) override {
        In in(*this);
        trace.push_back("Error " + std::to_string(code));
        if (onError) onError();
    }
};

using Trace = std::vector<std::string>;

// A network client driven by the test: records what it is handed.
struct FakeClient : NetClient {
    bool ready = true;
    std::vector<size_t> blocks;
    std::string sent;
    NetError pollResult{0, 0};
    NetError sendResult{0, 0};
    int polls = 0;
    int closes = 0;
    std::function<void()> onPoll;

    FakeClient(NetClientNotify& n) : NetClient(n, 1) {}
    NetError Poll() override {
        ++polls;
        if (onPoll) onPoll();
        return pollResult;
    }
    NetError Send(const char* d, uint16_t n) override {
        blocks.push_back(n);
        sent.append(d, n);
        return sendResult;
    }
    NetError Close() override {
        ++closes;
        ready = false;
        return NetError{0, 0};
    }
    bool IsReady() const override { return ready; }
    bool IsConnected() const override { return ready; }
    const char* PeerName() const override { return "fake"; }
};

std::string Bytes(std::initializer_list<int> list) {
    std::string s;
    for (int b : list) s += static_cast<char>(b);
    return s;
}

// What the encoder makes of an object as one frame.
std::string FrameOf(IO_OutputObject& o) {
    IO_Buffer b;
    EXPECT_TRUE(IO_AppendFrame(b, o));
    std::string s;
    for (IO_Buffer::Position p = b.Begin(); p != b.End(); IO_Buffer::Advance(p)) s += *p.ptr;
    return s;
}

class TransportTest : public ::testing::Test {
protected:
    Recorder notify;
    std::unique_ptr<Transport> transport = std::make_unique<Transport>(notify);
    FakeClient* client = nullptr;  // owned by the transport

    void Attach() {
        client = new FakeClient(*transport->GetNetClientNotify());
        transport->GetNetClientNotify()->Connected();
    }
    // Bytes as the network client would deliver them, in one block.
    void Feed(const std::string& s) {
        transport->GetNetClientNotify()->Received(s.data(), static_cast<int16_t>(s.size()));
    }
};

// Type 5, UInt 192, octets "Hi": the data byte C0 travels escaped.
const std::string kWorkedFrame = Bytes({0xC0, 0x30, 0x12, 0x02, 0x01, 0x05, 0x02, 0x01, 0x01, 0x30,
                                        0x0A, 0x30, 0x08, 0x02, 0x02, 0x00, 0xDB, 0xDC, 0x04, 0x02,
                                        0x48, 0x69, 0xC0});

TEST_F(TransportTest, PollWithoutClientDoesNothing) {
    transport->Poll();
    EXPECT_TRUE(notify.trace.empty());
    EXPECT_EQ(transport->IsIdle(), 0);
    OutText o(5, 1, "x");
    EXPECT_EQ(transport->Send(o), 0);  // not connected: refused, nothing queued
}

TEST_F(TransportTest, OneObjectIsOneFrameOnTheWire) {
    Attach();
    EXPECT_EQ(notify.trace, Trace{"Connected"});
    EXPECT_EQ(transport->IsIdle(), 1);
    OutText o(5, 192, "Hi");
    EXPECT_EQ(transport->Send(o), 1);
    EXPECT_EQ(transport->IsIdle(), 0);
    EXPECT_TRUE(client->sent.empty());  // nothing goes out before the poll
    transport->Poll();
    EXPECT_EQ(client->sent, kWorkedFrame);
    EXPECT_EQ(transport->IsIdle(), 1);

    Feed(kWorkedFrame);
    EXPECT_EQ(notify.trace, (Trace{"Connected", "FrameBegin", "Object 5 192 Hi", "FrameEnd"}));
}

TEST_F(TransportTest, LargeFrameGoesOutInBlocksAtChunkBoundaries) {
    Attach();
    // 4973 octets make a frame of exactly 5000 bytes.
    OutText o(5, 1, std::string(4973, 'a'));
    ASSERT_EQ(FrameOf(o).size(), 5000u);
    transport->Send(o);
    client->ready = false;
    transport->Poll();
    EXPECT_TRUE(client->blocks.empty());  // not ready: nothing sent, still queued
    EXPECT_EQ(transport->IsIdle(), 0);

    client->ready = true;
    client->polls = 0;
    transport->Poll();
    EXPECT_EQ(client->blocks, (std::vector<size_t>{4096, 904}));
    EXPECT_EQ(client->polls, 2);  // the client is polled between the blocks
    EXPECT_TRUE(client->sent == FrameOf(o));
    EXPECT_EQ(transport->IsIdle(), 1);
}

TEST_F(TransportTest, SendWhileQueuedAppendsBehindWhatDrains) {
    Attach();
    OutText a(5, 1, std::string(6000, 'a'));
    OutText b(6, 2, std::string(3000, 'b'));
    OutText c(5, 3, "c");
    transport->Send(a);
    // The client takes one block per poll here.
    client->onPoll = [&] { client->ready = client->blocks.size() < 1; };
    transport->Poll();
    ASSERT_EQ(client->blocks.size(), 1u);
    transport->Send(b);
    transport->Send(c);
    client->onPoll = nullptr;
    client->ready = true;
    transport->Poll();
    // Every byte exactly once, in order.
    EXPECT_TRUE(client->sent == FrameOf(a) + FrameOf(b) + FrameOf(c));
    for (size_t n : client->blocks) EXPECT_LE(n, 4096u);
    EXPECT_EQ(transport->IsIdle(), 1);
}

TEST_F(TransportTest, SendsThroughTheClientAttachedNow) {
    Attach();
    delete client;  // the owner replaces the network client
    EXPECT_EQ(transport->Client(), nullptr);
    client = new FakeClient(*transport->GetNetClientNotify());
    OutText o(5, 192, "Hi");
    transport->Send(o);
    transport->Poll();
    EXPECT_EQ(client->sent, kWorkedFrame);
}

TEST_F(TransportTest, SeveralObjectsInOneFrame) {
    Attach();
    OutText a(5, 1, "one");
    OutText b(6, 2, "two");
    EXPECT_EQ(transport->BeginFrame(), 1);
    EXPECT_EQ(transport->AddObject(a), 1);
    transport->Poll();
    EXPECT_TRUE(client->sent.empty());  // not before the frame is complete
    EXPECT_EQ(transport->AddObject(b), 1);
    EXPECT_EQ(transport->EndFrame(), 1);
    transport->Poll();
    const std::string fa = FrameOf(a), fb = FrameOf(b);
    // C0, both objects, C0.
    EXPECT_TRUE(client->sent == fa.substr(0, fa.size() - 1) + fb.substr(1));

    Feed(client->sent);
    EXPECT_EQ(notify.trace, (Trace{"Connected", "FrameBegin", "Object 5 1 one", "Object 6 2 two",
                                   "FrameEnd"}));
}

TEST_F(TransportTest, ReceivedFramesSplitAndMergedAnyhow) {
    Attach();
    OutText a(5, 0xC0DB, std::string("\xC0\xDB\xDC\xDD", 4));
    OutText b(6, 7, "b");
    const std::string fa = FrameOf(a), fb = FrameOf(b);
    const Trace objA{"FrameBegin", "Object 5 49371 \xC0\xDB\xDC\xDD", "FrameEnd"};
    const Trace objB{"FrameBegin", "Object 6 7 b", "FrameEnd"};

    struct Case {
        const char* name;
        std::vector<std::string> blocks;
        Trace expected;
    };
    std::vector<std::string> oneByte;
    for (char ch : fa) oneByte.emplace_back(1, ch);
    std::vector<Case> cases = {
        {"one byte at a time", oneByte, objA},
        {"two frames in one block", {fa + fb}, {}},
        {"bytes before the first C0", {"junk\x41" + fa}, objA},
        {"split inside an escape", {fa.substr(0, 17), fa.substr(17)}, objA},
        {"extra C0s between frames", {fa + "\xC0\xC0" + fb}, {}},
    };
    cases[1].expected = objA;
    cases[1].expected.insert(cases[1].expected.end(), objB.begin(), objB.end());
    cases[4].expected = cases[1].expected;
    ASSERT_EQ(static_cast<unsigned char>(fa[16]), 0xDB);  // the escape of the number's C0

    for (const Case& c : cases) {
        notify.trace.clear();
        for (const std::string& s : c.blocks) Feed(s);
        EXPECT_EQ(notify.trace, c.expected) << c.name;
        transport->Disconnect();
        client->ready = true;
        transport->GetNetClientNotify()->Connected();
    }
}

// Each poll of the network client delivers the next piece of a stream of
// frames; a handler polls the transport from inside every notification. The
// inner poll must not reach the network client: it would deliver the next
// piece into the middle of the frame the outer call is decoding.
TEST_F(TransportTest, PollFromInsideANotificationDoesNothing) {
    Attach();
    std::string stream;
    Trace expected;
    for (uint16_t i = 0; i < 12; ++i) {
        OutText o(i % 2 ? 6 : 5, i, std::string(5 + i, 'x'));
        stream += FrameOf(o);
        expected.insert(expected.end(), {"FrameBegin",
                                         "Object " + std::to_string(i % 2 ? 6 : 5) + " " + std::to_string(i) +
                                             " " + o.bytes,
                                         "FrameEnd"});
    }
    size_t at = 0;
    client->onPoll = [&] {
        if (at >= stream.size()) return;
        // Pieces of 23 bytes: each ends inside a frame.
        std::string piece = stream.substr(at, 23);
        at += piece.size();
        Feed(piece);
    };
    notify.onEvent = [&] { transport->Poll(); };
    notify.trace.clear();
    const int before = client->polls;
    for (int i = 0; i < 1000 && at < stream.size(); ++i) transport->Poll();
    EXPECT_TRUE(notify.trace == expected);
    EXPECT_EQ(notify.deepest, 1);
    // One piece per outer poll: the inner ones never reached the client.
    EXPECT_EQ(client->polls - before, static_cast<int>((stream.size() + 22) / 23));
}

TEST_F(TransportTest, InvalidObjectEndsTheConnectionAndDropsTheRest) {
    Attach();
    OutText a(5, 1, "a");
    OutText unknown(9, 2, "x");  // type 9 is not registered
    OutText b(6, 3, "b");
    const std::string fa = FrameOf(a), fu = FrameOf(unknown), fb = FrameOf(b);
    // One frame of a and the unknown object, then a valid frame in the same block.
    Feed(fa.substr(0, fa.size() - 1) + fu.substr(1) + fb);
    EXPECT_EQ(notify.trace, (Trace{"Connected", "FrameBegin", "Object 5 1 a", "Error 1"}));
    EXPECT_EQ(client->closes, 1);
    EXPECT_EQ(transport->IsIdle(), 0);
    // Garbage inside a frame is invalid too.
    notify.trace.clear();
    transport->GetNetClientNotify()->Connected();
    Feed(Bytes({0xC0, 0x02, 0x01, 0x05, 0xC0}));
    EXPECT_EQ(notify.trace, (Trace{"Connected", "FrameBegin", "Error 1"}));
}

TEST_F(TransportTest, ANewConnectionStartsWithoutTheOldHalfFrame) {
    Attach();
    OutText a(5, 1, "a");
    const std::string fa = FrameOf(a);
    Feed(fa.substr(0, 8));  // half a frame, then the owner closes the client itself
    client->Close();
    client->ready = true;
    notify.trace.clear();
    transport->GetNetClientNotify()->Connected();
    Feed(fa);
    EXPECT_EQ(notify.trace, (Trace{"Connected", "FrameBegin", "Object 5 1 a", "FrameEnd"}));
}

TEST_F(TransportTest, FrameWithoutEndIsBounded) {
    Attach();
    transport->SetMaxFrame(1000);
    std::string endless(1, '\xC0');
    endless += std::string(600, 'z');
    Feed(endless);
    EXPECT_EQ(notify.trace, Trace{"Connected"});
    Feed(std::string(600, 'z') + kWorkedFrame);  // the frame after it is dropped with the block
    EXPECT_EQ(notify.trace, (Trace{"Connected", "Error 1"}));
    EXPECT_EQ(client->closes, 1);

    // A frame right at the bound still passes.
    notify.trace.clear();
    transport->GetNetClientNotify()->Connected();
    transport->SetMaxFrame(static_cast<uint32_t>(kWorkedFrame.size() - 3));  // 20 bytes of BER
    Feed(kWorkedFrame);
    EXPECT_EQ(notify.trace, (Trace{"Connected", "FrameBegin", "Object 5 192 Hi", "FrameEnd"}));
}

TEST_F(TransportTest, NetworkErrorsBecomeTransportCodes) {
    struct Case {
        NetError e;
        bool notified;  // through the notify rather than returned by Poll
        uint16_t code;
    } cases[] = {
        {{0, 0}, true, 0},
        {{1000, 8}, true, 18},
        {{1000, 2}, true, 12},
        {{1000, 4}, false, 14},
        {{1000, 100}, false, 110},
    };
    for (const Case& c : cases) {
        notify.trace.clear();
        Attach();
        OutText o(5, 1, "queued");
        transport->Send(o);
        client->ready = false;
        if (c.notified) {
            client->onPoll = [&, c] { transport->GetNetClientNotify()->Error(c.e); };
        } else {
            client->pollResult = c.e;
        }
        transport->Poll();
        EXPECT_EQ(notify.trace, (Trace{"Connected", "Error " + std::to_string(c.code)}));
        EXPECT_EQ(transport->IsIdle(), 0);
        EXPECT_GE(client->closes, 1);
        delete client;
    }

    // A failed send ends it too.
    notify.trace.clear();
    Attach();
    client->sendResult = NetError{1000, 12};
    OutText o(5, 1, "x");
    transport->Send(o);
    transport->Poll();
    EXPECT_EQ(notify.trace, (Trace{"Connected", "Error 22"}));
    EXPECT_STREQ(IO_NetClient::ErrorText(22), "Net: Send error");
}

TEST_F(TransportTest, HandlersMayDisconnectOrDeleteTheTransport) {
    Attach();
    OutText a(5, 1, "a"), b(6, 2, "b");
    const std::string two = FrameOf(a) + FrameOf(b);

    // Disconnect inside the first object: nothing more from this block.
    notify.onObject = [&] { transport->Disconnect(); };
    Feed(two);
    EXPECT_EQ(notify.trace, (Trace{"Connected", "FrameBegin", "Object 5 1 a"}));
    EXPECT_EQ(client->closes, 1);

    // Delete inside an object, while the client is polled by the transport.
    notify.trace.clear();
    transport->GetNetClientNotify()->Connected();
    client->ready = true;
    client->onPoll = [&] { Feed(two); };
    notify.onObject = [&] { transport.reset(); };
    transport->Poll();
    EXPECT_EQ(notify.trace, (Trace{"Connected", "FrameBegin", "Object 5 1 a"}));
    EXPECT_EQ(transport, nullptr);

    // Delete inside the error notification.
    Recorder n2;
    auto t2 = std::make_unique<Transport>(n2);
    auto* c2 = new FakeClient(*t2->GetNetClientNotify());
    t2->GetNetClientNotify()->Connected();
    c2->pollResult = NetError{1000, 3};
    n2.onError = [&] { t2.reset(); };
    t2->Poll();
    EXPECT_EQ(n2.trace, (Trace{"Connected", "Error 13"}));
    EXPECT_EQ(t2, nullptr);
}

TEST(TransportText, ErrorTexts) {
    struct Case {
        int16_t code;
        const char* text;
    } cases[] = {
        {0, "IO/Net: Ok"},
        {1, "IO/Net: Invalid object"},
        {2, "IO/Net: Unexpected object"},
        {3, "IO/Net: Network terminated"},
        {4, "IO/Net: Unknown error"},
        {9, "IO/Net: Unknown error"},
        {10, "Net: Ok"},
        {11, "Net: Already connected"},
        {18, "Net: Net reset or remote client hard close"},
        {110, "Net: Unexpected network error"},
        {209, "Net: Unknown error code"},
        {210, "IO/Net: Unknown error"},
        {-1, "IO/Net: Unknown error"},
    };
    for (const Case& c : cases) EXPECT_STREQ(IO_NetClient::ErrorText(c.code), c.text) << c.code;
}

// Two transports over a real loopback connection: one connects, the other
// takes over the accepted socket.
class TransportLoopbackTest : public ::testing::Test {
protected:
    plat::TestClock clock{5000};
    plat::TestResolver resolver;
    Recorder clientNotify, serverNotify;
    Transport clientSide{clientNotify};
    Transport serverSide{serverNotify};
    nettest::Listener listener;
    int16_t serverLinger = 0;

    void SetUp() override {
        resolver.Add("127.0.0.1", plat::LoopbackAddress());
        auto* c = new StreamSocketClient(*clientSide.GetNetClientNotify(), 1);
        ASSERT_EQ(c->Connect("127.0.0.1", listener.port, 10000).code, 0);
        plat::SocketHandle s = listener.AcceptOne([&] { clientSide.Poll(); });
        ASSERT_NE(s, plat::kNoSocket);
        auto* server = new StreamSocketClient(*serverSide.GetNetClientNotify(), 1);
        ASSERT_EQ(server->Attach(NetClientAcceptRecord{s, "client", NetClientOptions{serverLinger, 1, 0}}).code, 0);
        ASSERT_TRUE(PollBoth([&] { return clientSide.IsIdle() && serverSide.IsIdle(); }));
    }

    bool PollBoth(const std::function<bool()>& done) {
        return PollUntil(done, [&] {
            clientSide.Poll();
            serverSide.Poll();
        });
    }
};

TEST_F(TransportLoopbackTest, ObjectsTravelBothWays) {
    EXPECT_EQ(clientNotify.trace, Trace{"Connected"});
    EXPECT_EQ(serverNotify.trace, Trace{"Connected"});

    // Large enough to need several chunks and several receive blocks.
    OutText big(5, 0xC0, std::string(60000, '\xC0'));
    OutText small(6, 2, "reply");
    ASSERT_EQ(clientSide.Send(big), 1);
    ASSERT_TRUE(PollBoth([&] { return serverNotify.trace.size() >= 4; }));
    EXPECT_EQ(serverNotify.trace[1], "FrameBegin");
    EXPECT_TRUE(serverNotify.trace[2] == "Object 5 192 " + big.bytes);
    EXPECT_EQ(serverNotify.trace[3], "FrameEnd");
    EXPECT_EQ(clientSide.IsIdle(), 1);

    ASSERT_EQ(serverSide.Send(small), 1);
    ASSERT_TRUE(PollBoth([&] { return clientNotify.trace.size() >= 4; }));
    EXPECT_EQ(clientNotify.trace, (Trace{"Connected", "FrameBegin", "Object 6 2 reply", "FrameEnd"}));
}

TEST_F(TransportLoopbackTest, PeerEndingTheConnection) {
    // Orderly close by the server side's owner: the client hears code 0.
    serverSide.Disconnect();
    ASSERT_TRUE(PollBoth([&] { return clientNotify.trace.size() >= 2; }));
    EXPECT_EQ(clientNotify.trace.back(), "Error 0");
    EXPECT_EQ(serverNotify.trace, Trace{"Connected"});  // a disconnect says nothing
}

// The client side polls its transport from inside every notification while
// frames of one and of several objects arrive in blocks that cut them anywhere:
// the inner polls do nothing, every object arrives once and in order, and no
// notification runs inside another.
TEST_F(TransportLoopbackTest, PollFromInsideANotificationDoesNothing) {
    clientNotify.onEvent = [&] { clientSide.Poll(); };
    Trace expected{"Connected"};
    for (uint16_t i = 0; i < 40; ++i) {
        OutText o(5, i, std::string(3000 + i, static_cast<char>('a' + i % 26)));
        if (i % 4 == 3) {
            OutText second(6, i, "second");
            ASSERT_EQ(serverSide.BeginFrame(), 1);
            ASSERT_EQ(serverSide.AddObject(o), 1);
            ASSERT_EQ(serverSide.AddObject(second), 1);
            ASSERT_EQ(serverSide.EndFrame(), 1);
            expected.insert(expected.end(), {"FrameBegin", "Object 5 " + std::to_string(i) + " " + o.bytes,
                                             "Object 6 " + std::to_string(i) + " second", "FrameEnd"});
        } else {
            ASSERT_EQ(serverSide.Send(o), 1);
            expected.insert(expected.end(),
                            {"FrameBegin", "Object 5 " + std::to_string(i) + " " + o.bytes, "FrameEnd"});
        }
    }
    ASSERT_TRUE(PollBoth([&] { return clientNotify.trace.size() >= expected.size(); }));
    // Then an orderly close between frames: code 0.
    serverSide.Disconnect();
    expected.push_back("Error 0");
    ASSERT_TRUE(PollBoth([&] { return clientNotify.trace.size() >= expected.size(); }));
    EXPECT_TRUE(clientNotify.trace == expected);
    EXPECT_EQ(clientNotify.deepest, 1);
}

// A close in the middle of a frame has cut it off: code 3, not a clean close.
TEST_F(TransportLoopbackTest, CloseInTheMiddleOfAFrameIsAnError) {
    OutText o(5, 1, "cut off");
    std::string frame = FrameOf(o);
    plat::SocketHandle fd = static_cast<StreamSocketClient*>(serverSide.Client())->Handle();
    ASSERT_EQ(plat::Send(fd, frame.data(), static_cast<int32_t>(frame.size() - 3)),
              static_cast<int32_t>(frame.size() - 3));
    serverSide.Disconnect();
    ASSERT_TRUE(PollBoth([&] { return clientNotify.trace.size() >= 2; }));
    EXPECT_EQ(clientNotify.trace, (Trace{"Connected", "Error 3"}));
}

// The server side closes with linger mode 1: a reset.
class TransportLoopbackResetTest : public TransportLoopbackTest {
protected:
    TransportLoopbackResetTest() { serverLinger = 1; }
};

TEST_F(TransportLoopbackResetTest, PeerResetIsCode18) {
    serverSide.Disconnect();
    ASSERT_TRUE(PollBoth([&] { return clientNotify.trace.size() >= 2; }));
    EXPECT_EQ(clientNotify.trace, (Trace{"Connected", "Error 18"}));
}

// A transport over a real socket against a raw peer that writes bytes by hand.
TEST(TransportRawPeer, InvalidObjectFromThePeerEndsItOnce) {
    plat::TestClock clock{0};
    plat::TestResolver resolver;
    resolver.Add("127.0.0.1", plat::LoopbackAddress());
    nettest::Listener listener;
    Recorder n;
    Transport t(n);
    auto* c = new StreamSocketClient(*t.GetNetClientNotify(), 1);
    ASSERT_EQ(c->Connect("127.0.0.1", listener.port, 10000).code, 0);
    nettest::Peer peer(listener.AcceptOne([&] { t.Poll(); }));
    ASSERT_TRUE(PollUntil([&] { return !n.trace.empty(); }, [&] { t.Poll(); }));

    // Junk, a valid frame, a frame with an unknown type, then a valid frame
    // and more: all in one block, then more blocks after it.
    OutText a(5, 1, "a"), unknown(9, 2, "x"), b(6, 3, "b");
    ASSERT_TRUE(peer.SendAll("junk" + FrameOf(a) + FrameOf(unknown) + FrameOf(b) +
                             std::string(20000, '\xC0')));
    ASSERT_TRUE(PollUntil([&] { return n.trace.size() >= 5; }, [&] { t.Poll(); }));
    peer.SendSome(FrameOf(b));
    for (int i = 0; i < 100; ++i) t.Poll();
    EXPECT_EQ(n.trace, (Trace{"Connected", "FrameBegin", "Object 5 1 a", "FrameEnd", "FrameBegin",
                              "Error 1"}));
    EXPECT_FALSE(c->IsConnected());
    std::string rest;
    int32_t error = -1;
    PollUntil([&] { return error != -1; }, [&] { peer.ReadSome(rest, &error); });
    EXPECT_EQ(error, 0);  // the peer sees the connection end
}

TEST(TransportConnect, TimeoutIsCode14) {
    plat::TestClock clock{0};
    plat::TestResolver resolver;
    resolver.Add("127.0.0.1", plat::LoopbackAddress());
    nettest::Listener full(0);
    nettest::Peer filler(plat::OpenStreamSocket());
    plat::SetNonBlocking(filler.fd);
    plat::Connect(filler.fd, plat::LoopbackAddress(), full.port);

    Recorder n;
    Transport t(n);
    auto* c = new StreamSocketClient(*t.GetNetClientNotify(), 1);
    ASSERT_EQ(c->Connect("127.0.0.1", full.port, 10000).code, 0);
    t.Poll();
    clock.Advance(10001);
    t.Poll();
    EXPECT_EQ(n.trace, Trace{"Error 14"});
    EXPECT_STREQ(IO_NetClient::ErrorText(14), "Net: Connect timeout");
}

}  // namespace
