// Fuzz target for the object transport's receive path: arbitrary bytes from a
// peer, cut into arbitrary blocks, go through IO_NetClient into a generator
// with two registered collectors. The notification trace must not depend on
// where the blocks were cut, objects come only inside frames, every stop
// closes the client, and handlers that send, disconnect or destroy the
// transport from inside a notification must be safe.
//
// Input: byte 0 mode, byte 1 the object at which a handler acts, bytes 2-5 the
// seed of the cuts, then the received stream.
#include <cstddef>
#include <cstdint>
#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "objio/berencoder.h"
#include "objio/io_netclient.h"
#include "objio/objectgenerator.h"
#include "tests/common/heldcollector.h"

namespace {

// Type 5: a number, bytes, then repeated groups of a long and bytes.
const IO_Layout* LayoutA() {
    static IO_Layout layout;
    if (layout.Count() == 0) {
        IO_AddSpec(layout, IO_PartKind::UInt, 1);
        IO_AddSpec(layout, IO_PartKind::Octets, 2);
        IO_AddSpec(layout, IO_PartKind::Repeat, 3);
        IO_AddSpec(layout, IO_PartKind::GroupBegin, 4);
        IO_AddSpec(layout, IO_PartKind::Long, 5);
        IO_AddSpec(layout, IO_PartKind::Octets, 6);
        IO_AddSpec(layout, IO_PartKind::GroupEnd, 7);
    }
    return &layout;
}

// Type 6: a short, an unsigned long and an embedded object of layout C.
const IO_Layout* LayoutB() {
    static IO_Layout layout;
    if (layout.Count() == 0) {
        IO_AddSpec(layout, IO_PartKind::Short, 1);
        IO_AddSpec(layout, IO_PartKind::ULong, 2);
        IO_AddSpec(layout, IO_PartKind::SubObject, 3);
    }
    return &layout;
}

const IO_Layout* LayoutC() {
    static IO_Layout layout;
    if (layout.Count() == 0) {
        IO_AddSpec(layout, IO_PartKind::UChar, 1);
        IO_AddSpec(layout, IO_PartKind::Octets, 2);
    }
    return &layout;
}

// A received object: what its collectors were told, in order.
struct Received : IO_InputObject {
    uint16_t type = 0;
    std::string calls;
};

// Writes every call it gets into the object under construction.
struct LogPart : IO_PartCollector {
    Received** target;
    LogPart(const IO_Layout* l, Received** t) : IO_PartCollector(l), target(t) {}
    void Log(const char* what, const IO_PartId& id, long long v) {
        if (*target)
            (*target)->calls += std::string(what) + std::to_string(id.tag) + "=" + std::to_string(v) + ";";
    }
    void SetUChar(const IO_PartId& id, uint8_t v) override { Log("uc", id, v); }
    void SetShort(const IO_PartId& id, int16_t v) override { Log("s", id, v); }
    void SetUInt(const IO_PartId& id, uint16_t v) override { Log("u", id, v); }
    void SetLong(const IO_PartId& id, int32_t v) override { Log("l", id, v); }
    void SetULong(const IO_PartId& id, uint32_t v) override { Log("ul", id, v); }
    void SetOctets(const IO_PartId& id, const char* d, uint16_t n) override {
        if (*target)
            (*target)->calls += "o" + std::to_string(id.tag) + "=" + std::string(d, n) + ";";
    }
    void BeginGroup(const IO_PartId& id) override { Log("g", id, 1); }
    void EndGroup(const IO_PartId& id) override { Log("g", id, 0); }
    void BeginRepeat(const IO_PartId& id) override { Log("r", id, 1); }
    void EndRepeat(const IO_PartId& id) override { Log("r", id, 0); }
    IO_PartContainer<IO_PartCollector>* CreateSubCollector(const IO_PartId& id) override;

    IO_PartContainer<IO_PartCollector> sub;
    LogPart* subPart = nullptr;
};

struct Collector : DroppingCollector<Received> {
    LogPart part;
    LogPart inner{LayoutC(), &held};

    Collector(uint16_t type, const IO_Layout* layout) : DroppingCollector(type), part(layout, &held) {
        AddPart(&part);
        part.sub.AddPart(&inner);
    }
};

IO_PartContainer<IO_PartCollector>* LogPart::CreateSubCollector(const IO_PartId& id) {
    Log("sub", id, 1);
    return &sub;
}

struct Generator : IO_ObjectGenerator {
    Collector a{5, LayoutA()};
    Collector b{6, LayoutB()};
    Generator() {
        Register(a);
        Register(b);
    }
};

using Transport = IO_NetClientTemplate<Generator>;

// Stands for the socket client: takes every block it is handed.
struct FakeClient : NetClient {
    bool open = true;
    int closes = 0;
    std::string sent;
    explicit FakeClient(NetClientNotify& n) : NetClient(n, 1) {}
    NetError Poll() override { return NetError{0, 0}; }
    NetError Send(const char* d, uint16_t n) override {
        sent.append(d, n);
        return NetError{0, 0};
    }
    NetError Close() override {
        ++closes;
        open = false;
        return NetError{0, 0};
    }
    bool IsReady() const override { return open; }
    bool IsConnected() const override { return open; }
    const char* PeerName() const override { return "fuzz"; }
};

// A small object to answer with.
struct Answer : IO_OutputPart, IO_OutputObject {
    Answer() : IO_OutputPart(LayoutC()), IO_OutputObject(9) { AddPart(this); }
    uint8_t GetUChar(const IO_PartId&) override { return 0xC0; }
    IO_Octets GetOctets(const IO_PartId&) override { return IO_Octets{"\xDB\xC0", 2}; }
};

enum Mode : uint8_t {
    kSplit = 0x01,       // cut the stream into blocks
    kAnswer = 0x02,      // send an object from inside each ObjectReceived
    kDisconnect = 0x04,  // Disconnect inside the n-th ObjectReceived
    kDestroy = 0x08,     // destroy the transport inside the n-th ObjectReceived
    kFrameBound = 0x30,  // a small frame bound (two bits: none, 16, 64, 300)
};

struct Recorder : IO_NetClientNotify {
    std::vector<std::string> trace;
    Transport* transport = nullptr;
    FakeClient* client = nullptr;
    uint8_t mode = 0;
    unsigned actAt = 0;
    unsigned objects = 0;
    bool inFrame = false;
    bool stopped = false;
    bool destroyed = false;
    unsigned answers = 0;

    void Connected() override { trace.push_back("C"); }
    void FrameBegin() override {
        if (inFrame)
            abort();  // a frame began inside another
        inFrame = true;
        trace.push_back("[");
    }
    void ObjectReceived(IO_InputObject* o) override {
        auto* r = dynamic_cast<Received*>(o);
        if (!inFrame || !r || (r->type != 5 && r->type != 6))
            abort();
        trace.push_back(std::to_string(r->type) + ":" + r->calls);
        delete o;
        ++objects;
        if (mode & kAnswer) {
            if (transport->Send(answer) == 0)
                abort();  // connected: an answer is always taken
            ++answers;
        }
        if (objects == actAt && (mode & kDisconnect)) {
            transport->Disconnect();
            stopped = true;
            inFrame = false;
        }
        if (objects == actAt && (mode & kDestroy)) {
            delete transport;
            transport = nullptr;
            client = nullptr;
            destroyed = true;
        }
    }
    void FrameEnd() override {
        if (!inFrame)
            abort();
        inFrame = false;
        trace.push_back("]");
    }
    void Error(uint16_t code) override {
        if (code != kIONetInvalidObject)
            abort();  // nothing else can stop a transport fed only received bytes
        if (client && client->open)
            abort();  // a stop closes the client first
        inFrame = false;
        stopped = true;
        trace.push_back("E" + std::to_string(code));
    }

    Answer answer;
};

uint32_t MaxFrame(uint8_t mode) {
    static const uint32_t bounds[4] = {0, 16, 64, 300};
    return bounds[(mode & kFrameBound) >> 4];
}

// Feeds the stream in blocks (or in one) until the transport stops, as a
// closed socket delivers nothing more. Returns the trace.
std::vector<std::string> Run(uint8_t mode, unsigned actAt, uint32_t seed, const uint8_t* data, size_t size) {
    Recorder rec;
    rec.mode = mode;
    rec.actAt = actAt;
    rec.transport = new Transport(rec);
    if (uint32_t bound = MaxFrame(mode))
        rec.transport->SetMaxFrame(bound);
    rec.client = new FakeClient(*rec.transport->GetNetClientNotify());
    rec.transport->GetNetClientNotify()->Connected();

    size_t at = 0;
    while (at < size && !rec.stopped && !rec.destroyed) {
        size_t n = size - at;
        if (mode & kSplit) {
            seed = seed * 1103515245u + 12345u;
            n = std::min<size_t>(n, 1 + (seed >> 16) % 97);
        }
        n = std::min<size_t>(n, 32767);
        rec.transport->GetNetClientNotify()->Received(reinterpret_cast<const char*>(data + at),
                                                      static_cast<int16_t>(n));
        at += n;
        if (!rec.destroyed && !rec.stopped)
            rec.transport->Poll();
    }
    if (!rec.destroyed) {
        if (!rec.stopped) {
            rec.transport->Poll();
            // Every answer went out whole, one frame each.
            IO_Buffer one;
            if (!IO_AppendFrame(one, rec.answer))
                abort();
            std::string frame;
            for (IO_Buffer::Position p = one.Begin(); p != one.End(); IO_Buffer::Advance(p))
                frame += *p.ptr;
            std::string expected;
            for (unsigned i = 0; i < rec.answers; ++i)
                expected += frame;
            if (rec.client->sent != expected || rec.transport->IsIdle() != 1)
                abort();
        }
        delete rec.transport;
    }
    return rec.trace;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 6)
        return 0;
    const uint8_t mode = data[0];
    const unsigned actAt = data[1] % 8 + 1;
    const uint32_t seed = uint32_t(data[2]) | uint32_t(data[3]) << 8 | uint32_t(data[4]) << 16 |
                          uint32_t(data[5]) << 24;
    data += 6;
    size -= 6;

    std::vector<std::string> trace = Run(mode, actAt, seed, data, size);
    // Where the blocks were cut must not show, as long as no handler acted on
    // the transport (a stop from a handler drops the rest of its block).
    if ((mode & kSplit) && !(mode & (kDisconnect | kDestroy))) {
        std::vector<std::string> whole = Run(static_cast<uint8_t>(mode & ~kSplit), actAt, seed, data, size);
        if (trace != whole)
            abort();
    }
    return 0;
}
