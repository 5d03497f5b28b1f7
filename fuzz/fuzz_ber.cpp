// Fuzz target for BER decoding through the object generator: arbitrary frame
// bytes decoded object by object as the transport does, into collectors of
// several layouts (groups, repeats, sub-objects; structured and flat bodies).
// A plain decoding pass that descends into everything runs over the same bytes.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "objio/berdecoder.h"
#include "objio/objectgenerator.h"
#include "tests/common/heldcollector.h"

namespace {

// Number of Obj instances alive. The first pass aborts if any remain after its final Reset.
int g_live = 0;

// The object each collector builds. Every decoded value is added into sum, so each setter that
// finds an object writes into it.
struct Obj : IO_InputObject {
    Obj() { ++g_live; }
    ~Obj() override { --g_live; }
    uint32_t sum = 0;
};

// Keeps what a body left behind after Abort, as the real collectors do.
using Collector = HeldCollector<Obj>;

// Adds each decoded value into the object its owning collector currently holds, and drops the
// value when none is held.
struct Part : IO_PartCollector {
    Part(const IO_Layout* l, Collector* owner) : IO_PartCollector(l), owner(owner) {}
    Collector* owner;
    IO_PartContainer<IO_PartCollector>* sub = nullptr;
    void Touch(uint32_t v) {
        if (owner->held != nullptr)
            owner->held->sum += v;
    }
    // The part index is added so that equal values under different ids still change the sum.
    void SetUInt(const IO_PartId& id, uint16_t v) override { Touch(v + id.index); }
    void SetLong(const IO_PartId& id, int32_t v) override { Touch(static_cast<uint32_t>(v)); }
    void SetChar(const IO_PartId& id, char v) override { Touch(static_cast<uint8_t>(v)); }
    void SetOctets(const IO_PartId& id, const char* d, uint16_t n) override {
        for (uint16_t i = 0; i < n; ++i)
            Touch(static_cast<uint8_t>(d[i]));
        // When the part carries a path, its count is folded in as well.
        if (id.path != nullptr)
            Touch(id.path->Count());
    }
    // Null for every part except p2a, whose SubObject field is decoded into subContainer.
    IO_PartContainer<IO_PartCollector>* CreateSubCollector(const IO_PartId& id) override { return sub; }
};

// Builds a layout from (kind, tag) pairs, in the order given.
IO_Layout Make(std::initializer_list<std::pair<IO_PartKind, uint16_t>> e) {
    IO_Layout l;
    for (auto [k, t] : e)
        l.Append(IO_PartSpec(k, t));
    return l;
}

struct World : IO_ObjectGenerator {
    using K = IO_PartKind;
    IO_Layout rows = Make({{K::UInt, 1}, {K::Repeat, 2}, {K::GroupBegin, 3}, {K::UInt, 4}, {K::Octets, 5},
                           {K::GroupEnd, 3}, {K::Long, 6}});
    IO_Layout nested = Make({{K::GroupBegin, 1}, {K::Char, 2}, {K::Repeat, 3}, {K::SubObject, 4}, {K::GroupEnd, 1},
                             {K::Octets, 5}});
    IO_Layout inner = Make({{K::Repeat, 1}, {K::Long, 2}});
    IO_Layout empty;
    Collector c1{1}, c2{2}, c3{0xFFFF};
    // c2 owns three parts, one with an empty layout, so a single collector switches layouts. p3
    // sits both in c3 and in subContainer, so the same part is reached directly and as a
    // sub-object.
    Part p1{&rows, &c1}, p2a{&nested, &c2}, p2b{&empty, &c2}, p2c{&rows, &c2}, p3{&inner, &c3};
    Part subPart{&inner, &c2};
    IO_PartContainer<IO_PartCollector> subContainer;

    World() {
        c1.AddPart(&p1);
        c2.AddPart(&p2a);
        c2.AddPart(&p2b);
        c2.AddPart(&p2c);
        c3.AddPart(&p3);
        subContainer.AddPart(&subPart);
        subContainer.AddPart(&p3);
        p2a.sub = &subContainer;
        Register(c1);
        Register(c2);
        Register(c3);
    }
};

struct Everything : BER_DecoderNotify {
    uint16_t ConstructedOctetsIndefinite() override { return BER_DESCEND; }
    uint16_t ConstructedOctets() override { return BER_DESCEND; }
    uint16_t PrimitiveOctets() override { return BER_OCTETS; }
    uint16_t SequenceIndefinite() override { return BER_DESCEND; }
    uint16_t BeginConstructed() override { return BER_DESCEND; }
    // The answer follows the tag (1 to 4), so unknown tags drive the decoder down several branches
    // without any other input control.
    uint16_t OtherTag(const BER_Header* h) override { return static_cast<uint16_t>(1 + h->tag % 4); }
    uint16_t Integer() override { return BER_VALUE; }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    IO_Buffer buf;
    IO_Buffer::Position w = buf.End();
    for (size_t i = 0; i < size; ++i) {
        *w.ptr = static_cast<char>(data[i]);
        IO_Buffer::Advance(w);
    }

    {
        World gen;
        IO_Buffer::Position at = buf.Begin();
        const IO_Buffer::Position end = buf.End();
        uint32_t left = static_cast<uint32_t>(size);
        while (at != end) {
            // Reset before each object so that nothing from the previous object, finished or
            // failed, carries into the next decode.
            gen.Reset();
            BER_Decoder dec;
            dec.Start(&gen, at, end);
            bool ok = dec.DecodeObject();
            // A consumed count above the bytes still unread means the decoder claims input it was
            // never given.
            if (dec.count > left)
                std::abort();
            if (!ok)
                break;
            // left holds the unread remainder, so each object's count is checked against what is
            // left, not the whole input.
            left -= dec.count;
            at = dec.current;
            IO_ObjectCollector* c = gen.CurrentCollector();
            // No current collector means the frame completed no body, so the loop stops.
            if (c == nullptr)
                break;
            IO_InputObject* o = c->TakeObject();
            if (o == nullptr)
                std::abort();  // a completed body always has its object
            delete o;
        }
        // Nothing half-built survives a reset: every created object was either
        // handed over or dropped.
        gen.Reset();
        if (g_live != 0)
            std::abort();
    }

    // Second pass over the same bytes with a notify that descends everywhere. The decode result is
    // ignored, and only the count bound is checked.
    Everything all;
    BER_Decoder dec;
    dec.Start(&all, buf.Begin(), buf.End());
    dec.DecodeObject();
    if (dec.count > size)
        std::abort();
    return 0;
}
