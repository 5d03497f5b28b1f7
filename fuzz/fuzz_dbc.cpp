// Fuzz target for the stream layer's receive path: arbitrary bytes from a
// peer, cut into arbitrary blocks, reach a connection with four streams
// through its transport, inside Run. After every failure the connection is
// reset and the rest of the bytes arrive on a new connection. Handlers close,
// open and delete streams, run the connection again and destroy it from
// inside their events. Checked: every event finds its stream's state already
// set, a connection fails at most once, registered streams are never closed
// and closed ones are never registered, a registered stream is not opened a
// second time, and nothing leaks or is used after free.
//
// Input: byte 0 the handlers' mode, byte 1 the event at which one destroys
// the connection, bytes 2-3 the seed of the cuts, then the received stream.
#include <cstddef>
#include <cstdint>
#include <algorithm>
#include <memory>
#include <string>

#include "fuzz/fuzzcheck.h"
#include "objio/dbcprivate.h"

namespace {

enum Mode : uint8_t {
    kSplit = 0x01,       // cut the stream into blocks
    kCloseOnFail = 0x02, // a stream closes itself on Failure
    kReopen = 0x04,      // ... and opens again at once
    kNested = 0x08,      // every event runs the connection again
    kAwait = 0x10,       // an opened stream awaits a reply of its own
    kDestroy = 0x20,     // the n-th event destroys the connection
    kDelete = 0x40,      // a failing stream, and one at every connection failure,
                         // is deleted while registered and replaced by a new one
};

struct Connection;

// Stands for the socket: delivers the stream in blocks from inside Poll;
// after a stop it delivers nothing until the connection wants a new one.
struct FeedClient : NetClient {
    const uint8_t* data;
    size_t size;
    size_t at = 0;
    uint32_t seed;
    bool split;
    bool open = true;
    bool announce = true;

    FeedClient(NetClientNotify& n, const uint8_t* d, size_t s, uint32_t seed, bool split)
        : NetClient(n, 1), data(d), size(s), seed(seed), split(split) {}

    NetError Poll() override {
        if (!open || !Notify())
            return NetError{0, 0};
        if (announce) {
            announce = false;
            Notify()->Connected();
            return NetError{0, 0};
        }
        if (at >= size)
            return NetError{0, 0};
        size_t n = size - at;
        if (split) {
            seed = seed * 1103515245u + 12345u;
            n = std::min<size_t>(n, 1 + (seed >> 16) % 61);
        }
        n = std::min<size_t>(n, 32767);
        const char* p = reinterpret_cast<const char*>(data + at);
        at += n;
        Notify()->Received(p, static_cast<int16_t>(n));
        return NetError{0, 0};
    }
    NetError Send(const char*, uint16_t) override { return NetError{0, 0}; }
    NetError Close() override {
        open = false;
        return NetError{0, 0};
    }
    bool IsReady() const override { return open && !announce; }
    bool IsConnected() const override { return open && !announce; }
    const char* PeerName() const override { return "fuzz"; }
};

struct Connection : DBC_CC_Private {
    FeedClient* client = nullptr;
    explicit Connection(DBC_ConnectionNotify* n) : DBC_CC_Private(n) {}
    void Reconnect() override {
        client->open = true;
        client->announce = true;
    }
};

struct Harness;

// Built before the stream's layer part takes it.
struct RequestHolder {
    IO_DBC_Unsigned_NS_<DBC_IO_Header>::OObj openRequest;
};

struct Stream : RequestHolder, DBC_SCB_Private, DBC_StreamNotify {
    Harness* h;
    explicit Stream(Harness* harness) : DBC_SCB_Private(this, openRequest, 7), h(harness) {}
    void SetOpenValue(int16_t) override;
    void Opened() override;
    void ReplyZero() override;
    void ReplyValue(int16_t v) override;
    void Failure(int16_t code) override;
    void Await() { SetState(kDBCStreamQueued); }
};

struct Harness : DBC_ConnectionNotify {
    uint8_t mode = 0;
    unsigned destroyAt = 0;
    unsigned events = 0;
    Connection* conn = nullptr;
    std::unique_ptr<Stream> streams[4];
    int failures = 0;  // on the current connection

    Harness() {
        for (auto& s : streams)
            s = std::make_unique<Stream>(this);
    }
    // Deletes the stream in slot i, whatever its state, and opens a new one there.
    void Replace(unsigned i) {
        streams[i] = std::make_unique<Stream>(this);
        if (conn)
            Check(conn->OpenStream(*streams[i]) == 0);
    }

    void Event() {
        ++events;
        Check(conn != nullptr);  // nothing after the connection is gone
        if (mode & kNested)
            conn->Run();
        if ((mode & kDestroy) && events == destroyAt) {
            conn->Release();
            conn = nullptr;
        }
    }
    // Registered streams are open on this connection, and only those.
    void CheckStreams() {
        for (auto& p : streams) {
            Stream& s = *p;
            DBC_SCB_Private* found = nullptr;
            const bool registered = s.Connection() == conn &&
                                    conn->Streams().Find(s.Handle(), found) == 0 && found == &s;
            Check(registered == (s.State() != kDBCStreamClosed));
            if (registered)
                Check(conn->OpenStream(s) == kDBCRegistered);
        }
    }

    void Connected() override {
        failures = 0;
        Check(conn->ReceiveState() == DBC_CC_Private::kConnected);
        Event();
    }
    void ConnectFailed(int16_t) override { Check(false); }  // no socket is ever made here
    void Failure(int16_t code) override {
        Check(++failures == 1);
        Check(code == kDBCUnexpected || code == static_cast<int>(kDBCTransportBase) + kIONetInvalidObject);
        Check(conn->ReceiveState() == DBC_CC_Private::kFailed);
        if (mode & kDelete)
            Replace(events % 4);
        Event();
    }
};

void Stream::SetOpenValue(int16_t) { Check(State() == kDBCStreamOpen); }
void Stream::Opened() {
    Check(State() == kDBCStreamOpen);
    if (h->mode & kAwait)
        Await();
    h->Event();
}
void Stream::ReplyZero() {
    Check(State() == kDBCStreamOpen);
    h->Event();
}
void Stream::ReplyValue(int16_t v) {
    // A reset reports 15 to a stream that awaited a reply; it is to be sent again.
    Check(State() == (v == kDBCReset && h->conn->ReceiveState() == DBC_CC_Private::kReset ? kDBCStreamToSend
                                                                                         : kDBCStreamOpen));
    h->Event();
}
void Stream::Failure(int16_t code) {
    Check(State() != kDBCStreamClosed);
    if (h->mode & kCloseOnFail) {
        Check(h->conn->CloseStream(*this) == 0);
        Check(State() == kDBCStreamClosed);
        if (h->mode & kReopen)
            Check(h->conn->OpenStream(*this) == 0);
    }
    Harness* harness = h;
    if (harness->mode & kDelete) {
        unsigned i = 0;
        while (harness->streams[i].get() != this)
            ++i;
        harness->Replace(i);  // this stream is gone
    }
    harness->Event();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 4)
        return 0;
    Harness h;
    h.mode = data[0];
    h.destroyAt = data[1] % 16 + 1;
    const uint32_t seed = uint32_t(data[2]) | uint32_t(data[3]) << 8;
    data += 4;
    size -= 4;

    Connection* conn = new Connection(&h);
    h.conn = conn;
    conn->client = new FeedClient(*conn->Transport().GetNetClientNotify(), data, size, seed, h.mode & kSplit);
    for (auto& s : h.streams)
        Check(conn->OpenStream(*s) == 0);

    // Until every byte has arrived and one more run found nothing new.
    for (int guard = 0; h.conn && guard < 100000; ++guard) {
        FeedClient* feed = conn->client;
        const bool done = feed->at >= feed->size && !feed->announce;
        conn->Run();
        if (!h.conn)
            break;
        Check(conn->ReceiveState() == DBC_CC_Private::kReset || conn->ReceiveState() == DBC_CC_Private::kConnected);
        h.CheckStreams();
        if (done)
            break;
    }
    if (h.conn) {
        if (h.mode & kDelete)
            h.Replace(0);
        conn->Release();
    }
    for (auto& s : h.streams)
        Check(s->State() == kDBCStreamClosed);
    // The streams go after their connection.
    return 0;
}
