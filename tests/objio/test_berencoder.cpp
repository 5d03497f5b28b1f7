// BER encoder: exact bytes of objects, INTEGER widths by kind, length forms at
// their boundaries, SLIP escaping and chunk crossing, the call order into parts,
// and frames taken back when the parts answer differently in the two passes.
#include <gtest/gtest.h>

#include "berbuilder.h"
#include "objio/io_netclientnotify.h"
#include "objio_fixtures.h"

using namespace objio_test;

namespace {

constexpr uint16_t K(IO_PartKind k) { return static_cast<uint16_t>(k); }

// Object type 5 with one part: the unsigned 192 and the octets "Hi".
struct WorkedExample {
    WorkedExample() {
        part.values = {192};
        part.octets = {"Hi"};
        obj.AddPart(&part);
    }
    IO_Layout layout = MakeLayout({{K(IO_PartKind::UInt), 1}, {K(IO_PartKind::Octets), 2}});
    ScriptPart part{&layout};
    IO_OutputObject obj{5};
};

TEST(BerEncoder, WorkedExampleObjectAndFrame) {
    WorkedExample example;
    IO_OutputObject& obj = example.obj;

    IO_Lengths lengths;
    EXPECT_EQ(IO_ObjectLength(obj, lengths), 20u);
    ASSERT_EQ(lengths.Count(), 3);
    EXPECT_EQ(lengths[0], 18u);
    EXPECT_EQ(lengths[1], 10u);
    EXPECT_EQ(lengths[2], 8u);

    IO_Buffer b;
    ASSERT_TRUE(IO_AppendFrame(b, obj));
    EXPECT_EQ(Hex(Contents(b)), "C0 30 12 02 01 05 02 01 01 30 0A 30 08 02 02 00 DB DC 04 02 48 69 C0");

    // Without frame marks, appended behind what is there.
    ASSERT_TRUE(IO_AppendObject(b, obj));
    EXPECT_EQ(Hex(Contents(b)).substr(69), "30 12 02 01 05 02 01 01 30 0A 30 08 02 02 00 DB DC 04 02 48 69");
}

// The pieces of the write pass on their own: an unsigned INTEGER after its 02,
// and the part SEQUENCEs of a body with the cursor at the first part's entry.
TEST(BerEncoder, UnsignedAndPartsWrittenOnTheirOwn) {
    const std::pair<uint16_t, const char*> unsignedCases[] = {
        {0, "01 00"}, {0x7F, "01 7F"}, {0x80, "02 00 80"}, {0xC0, "02 00 DB DC"}, {0xFFFF, "03 00 FF FF"},
    };
    for (auto [value, bytes] : unsignedCases) {
        IO_Buffer b;
        BER_WriteUnsigned(b.End(), value);
        EXPECT_EQ(Hex(Contents(b)), bytes) << value;
    }

    WorkedExample example;
    IO_OutputObject& obj = example.obj;
    IO_Lengths lengths;
    ASSERT_EQ(IO_ObjectLength(obj, lengths), 20u);
    IO_LengthCursor cursor(&lengths);
    cursor.next = 2;  // past the object's and the body's entries
    IO_Buffer b;
    uint32_t written = 0;
    IO_WriteParts(obj, &cursor, b.End(), &written);
    EXPECT_EQ(Hex(Contents(b)), "30 08 02 02 00 DB DC 04 02 48 69");
    EXPECT_EQ(written, 10u);
    EXPECT_EQ(cursor.next, 3);
    EXPECT_FALSE(cursor.bad);
}

// The reference encoding of an object with one part, built apart from the encoder.
Bytes OnePartObject(uint16_t type, const Bytes& partContents) {
    return Tlv(0x30, Cat({Int(type), Int(1), Tlv(0x30, Tlv(0x30, partContents))}));
}

// The element bytes of a one-element object (after 30 L 02 01 t 02 01 01 30 L 30 L).
Bytes Element(uint16_t kind, int64_t value, const std::string& octets = "") {
    IO_Layout layout = MakeLayout({{kind, 1}});
    ScriptPart part(&layout);
    part.values = {value};
    part.octets = {octets};
    IO_OutputObject obj(1);
    obj.AddPart(&part);
    Bytes all = Encode(obj);
    // Steps over an identifier and its length octets.
    auto over = [&](size_t i) { return i + 2 + (all[i + 1] < 0x80 ? 0 : (all[i + 1] & 0x7F)); };
    size_t skip = over(0);                   // object
    skip = over(skip) + all[skip + 1];       // type number
    skip = over(skip) + all[skip + 1];       // flag
    skip = over(over(skip));                 // body, part
    return Bytes(all.begin() + static_cast<long>(skip), all.end());
}

TEST(BerEncoder, IntegerWidthsByKind) {
    struct Case {
        IO_PartKind kind;
        int64_t value;
        const char* bytes;
    };
    const Case cases[] = {
        {IO_PartKind::UInt, 0xFFFF, "02 03 00 FF FF"},
        {IO_PartKind::UShort, 0, "02 01 00"},
        {IO_PartKind::Int, -1, "02 01 FF"},
        {IO_PartKind::Short, -129, "02 02 FF 7F"},
        {IO_PartKind::Short, -128, "02 01 80"},
        {IO_PartKind::Short, 127, "02 01 7F"},
        {IO_PartKind::Short, 128, "02 02 00 80"},
        {IO_PartKind::UChar, 0x80, "02 02 00 80"},
        {IO_PartKind::UChar, 0xFF, "02 02 00 FF"},
        {IO_PartKind::Char, -1, "02 01 FF"},
        {IO_PartKind::Char, 0x7F, "02 01 7F"},
        {IO_PartKind::SChar, -128, "02 01 80"},
        {IO_PartKind::Long, 0x12345678, "02 04 12 34 56 78"},
        {IO_PartKind::Long, INT32_MIN, "02 04 80 00 00 00"},
        {IO_PartKind::Long, -32769, "02 03 FF 7F FF"},
        {IO_PartKind::ULong, 0x80000000u, "02 05 00 80 00 00 00"},
        {IO_PartKind::ULong, 0xFFFFFFFFu, "02 05 00 FF FF FF FF"},
        {IO_PartKind::ULong, 0x8000, "02 03 00 80 00"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Hex(Element(K(c.kind), c.value)), c.bytes) << K(c.kind) << " " << c.value;
}

TEST(BerEncoder, TypeNumberAndEmptyContainer) {
    IO_OutputObject a(0x8000);
    EXPECT_EQ(Hex(Encode(a)), "30 0A 02 03 00 80 00 02 01 01 30 00");
    IO_OutputObject b(0);
    EXPECT_EQ(Hex(Encode(b)), "30 08 02 01 00 02 01 01 30 00");
    IO_OutputObject c(0x7F);
    EXPECT_EQ(Hex(Encode(c)), "30 08 02 01 7F 02 01 01 30 00");
}

TEST(BerEncoder, LengthFormsAtBoundaries) {
    struct Case {
        uint32_t length;
        const char* bytes;
        uint32_t size;
    };
    const Case cases[] = {
        {0, "00", 1},
        {127, "7F", 1},
        {128, "81 80", 2},
        {255, "81 FF", 2},
        {256, "82 01 00", 3},
        {65535, "82 FF FF", 3},
        {65536, "83 01 00 00", 4},
        {0x01000000, "84 01 00 00 00", 5},
        {0xC0, "81 DB DC", 2},  // a length byte C0 travels escaped
    };
    for (const Case& c : cases) {
        IO_Buffer b;
        BER_WriteLength(b.End(), c.length);
        EXPECT_EQ(Hex(Contents(b)), c.bytes) << c.length;
        EXPECT_EQ(BerLengthSize(c.length), c.size) << c.length;
    }
    EXPECT_EQ(BerTagSize(30), 1u);
    EXPECT_EQ(BerTagSize(31), 2u);
    EXPECT_EQ(BerTagSize(200), 3u);

    // Octets of 0, 200 and 300 bytes, and an object whose body needs the long form.
    EXPECT_EQ(Hex(Element(K(IO_PartKind::Octets), 0, "")), "04 00");
    Bytes o200 = Element(K(IO_PartKind::Octets), 0, std::string(200, 'x'));
    EXPECT_EQ(Hex(Bytes(o200.begin(), o200.begin() + 3)), "04 81 C8");
    EXPECT_EQ(o200.size(), 203u);
    Bytes o300 = Element(K(IO_PartKind::Octets), 0, std::string(300, 'x'));
    EXPECT_EQ(Hex(Bytes(o300.begin(), o300.begin() + 4)), "04 82 01 2C");
    EXPECT_EQ(o300.size(), 304u);

    IO_Layout layout = MakeLayout({{K(IO_PartKind::Octets), 1}});
    ScriptPart part(&layout);
    part.octets = {std::string(124, 'x')};  // part 126, body 128: long form from there up
    IO_OutputObject obj(1);
    obj.AddPart(&part);
    Bytes all = Encode(obj);
    EXPECT_EQ(Hex(Bytes(all.begin(), all.begin() + 14)), "30 81 89 02 01 01 02 01 01 30 81 80 30 7E");
}

TEST(BerEncoder, FrameAcrossChunkBoundaryWithEscapes) {
    std::string data(5000, 'a');
    for (size_t i = 0; i < data.size(); i += 7)
        data[i] = static_cast<char>(i % 2 ? 0xC0 : 0xDB);
    IO_Layout layout = MakeLayout({{K(IO_PartKind::Octets), 1}});
    ScriptPart part(&layout);
    part.octets = {data};
    IO_OutputObject obj(3);
    obj.AddPart(&part);

    IO_Buffer b;
    ASSERT_TRUE(IO_AppendFrame(b, obj));
    EXPECT_GE(b.ChunkCount(), 2u);
    Bytes expect = FromHex("30 82 13 9A 02 01 03 02 01 01 30 82 13 90 30 82 13 8C 04 82 13 88");
    expect.insert(expect.end(), data.begin(), data.end());
    Bytes framed = Frame(expect);
    EXPECT_EQ(Contents(b), framed);

    // Back through the deframer in blocks that split escapes and chunks, then
    // decoded in place from the chunked receive buffer.
    struct Receive : SLIP_DecoderNotify {
        IO_Buffer buf;
        SLIP_Decoder dec{this, buf.Begin()};
        IO_ObjectGenerator* gen = nullptr;
        int objects = 0;
        uint32_t chunks = 0;
        void FrameStart() override { dec.output = buf.Clear(); }
        void FrameEnd() override {
            chunks = buf.ChunkCount();
            gen->Reset();
            BER_Decoder d;
            d.Start(gen, buf.Begin(), dec.output);
            if (d.DecodeObject() && gen->CurrentCollector() != nullptr) {
                delete gen->CurrentCollector()->TakeObject();
                ++objects;
            }
        }
    } rx;
    std::string log;
    struct Keep : LogPart {
        using LogPart::LogPart;
        std::string got;
        void SetOctets(const IO_PartId&, const char* d, uint16_t n) override { got.assign(d, n); }
    } in(&layout, &log, "P");
    LogCollector c(3, &log);
    c.AddPart(&in);
    Generator g;
    g.Register(c);
    rx.gen = &g;
    for (size_t at = 0; at < framed.size(); at += 999) {
        size_t n = std::min<size_t>(999, framed.size() - at);
        rx.dec.Put(reinterpret_cast<const char*>(framed.data() + at), reinterpret_cast<const char*>(framed.data() + at + n));
    }
    EXPECT_EQ(rx.objects, 1);
    EXPECT_GE(rx.chunks, 2u);
    EXPECT_EQ(in.got, data);
}

TEST(BerEncoder, LargeObjectsMatchTheReferenceEncoding) {
    // The bytes go out through a block of a few hundred bytes: octets just
    // below, at and above what the block has room for, and many small
    // elements, whose headers fall on every place of the block. Values and
    // octets hold C0 and DB, so that escapes fall on the block's edges too.
    IO_Layout single = MakeLayout({{K(IO_PartKind::Octets), 1}});
    for (size_t n = 480; n <= 1060; n += (n < 540 || n > 1000) ? 1 : 29) {
        std::string data;
        for (size_t i = 0; i < n; ++i)
            data.push_back(static_cast<char>(i % 5 == 0 ? 0xC0 : i % 5 == 1 ? 0xDB : 'a' + i % 26));
        ScriptPart part(&single);
        part.octets = {data};
        IO_OutputObject obj(4);
        obj.AddPart(&part);
        IO_Buffer b;
        ASSERT_TRUE(IO_AppendFrame(b, obj)) << n;
        EXPECT_EQ(Contents(b), Frame(OnePartObject(4, Tlv(0x04, Bytes(data.begin(), data.end()))))) << n;
    }

    // A repeat of groups: more length entries than are held in place, too.
    IO_Layout groups = MakeLayout({{K(IO_PartKind::Repeat), 1},
                                   {K(IO_PartKind::GroupBegin), 2},
                                   {K(IO_PartKind::UInt), 3},
                                   {K(IO_PartKind::Octets), 4},
                                   {K(IO_PartKind::GroupEnd), 2}});
    for (uint16_t count : {27, 28, 29, 40, 61, 62, 63, 200}) {
        ScriptPart part(&groups);
        part.repeats[1] = count;
        Bytes repeated;
        for (uint16_t i = 0; i < count; ++i) {
            const uint16_t value = static_cast<uint16_t>(0xC0DB + i);
            part.values.push_back(value);
            part.octets.push_back(std::string(1 + i % 3, static_cast<char>(0xDB)));
            Bytes octets(1 + i % 3, 0xDB);
            repeated = Cat({repeated, Tlv(0x30, Cat({Int(value), Tlv(0x04, octets)}))});
        }
        IO_OutputObject obj(9);
        obj.AddPart(&part);
        const Bytes ber = OnePartObject(9, Tlv(0x30, repeated));

        IO_Lengths lengths;
        EXPECT_EQ(IO_ObjectLength(obj, lengths), ber.size()) << count;
        ASSERT_EQ(lengths.Count(), 4 + count);
        const uint16_t last = static_cast<uint16_t>(3 + count);
        EXPECT_EQ(lengths[last], 5u + 2u + (count - 1) % 3 + 1) << count;  // 02 03 00 vv vv 04 n ...
        IO_Buffer b;
        ASSERT_TRUE(IO_AppendFrame(b, obj)) << count;
        EXPECT_EQ(Contents(b), Frame(ber)) << count;
    }
}

TEST(BerEncoder, RepeatsSubObjectsAndCallOrder) {
    {  // a repeat that has no repetitions
        IO_Layout layout = MakeLayout({{K(IO_PartKind::Repeat), 4}, {K(IO_PartKind::ULong), 5}});
        ScriptPart part(&layout);
        IO_OutputObject obj(1);
        obj.AddPart(&part);
        EXPECT_EQ(Hex(Encode(obj)), "30 0C 02 01 01 02 01 01 30 04 30 02 30 00");
        EXPECT_EQ(part.trace,
                  "Begin BeginRepeat0(Tag=4) HasNext0.0(Tag=4) End Begin BeginRepeat0(Tag=4) HasNext0.0(Tag=4) End");
    }
    {  // [12, 8] with the repetitions 1 and 2^31
        IO_Layout layout = MakeLayout({{K(IO_PartKind::Repeat), 4}, {K(IO_PartKind::ULong), 5}});
        ScriptPart part(&layout);
        part.repeats[4] = 2;
        part.values = {1, 0x80000000u};
        IO_OutputObject obj(1);
        obj.AddPart(&part);
        Bytes all = Encode(obj);
        EXPECT_EQ(Hex(Bytes(all.end() - 12, all.end())), "30 0A 02 01 01 02 05 00 80 00 00 00");
        part.trace.clear();
        IO_Lengths l;
        IO_ObjectLength(obj, l);
        EXPECT_EQ(part.trace,
                  "Begin BeginRepeat0(Tag=4) HasNext0.0(Tag=4) ULong0.0(Tag=5) NextRepeat0.0(Tag=4) "
                  "HasNext0.1(Tag=4) ULong0.1(Tag=5) NextRepeat0.1(Tag=4) HasNext0.2(Tag=4) End");
    }
    {  // [12, 10, 6, 9, 11, 8]: repetitions are groups; the final element has index 1
        IO_Layout layout = MakeLayout({{K(IO_PartKind::Repeat), 1},
                                       {K(IO_PartKind::GroupBegin), 2},
                                       {K(IO_PartKind::UInt), 3},
                                       {K(IO_PartKind::Octets), 4},
                                       {K(IO_PartKind::GroupEnd), 2},
                                       {K(IO_PartKind::ULong), 5}});
        ScriptPart part(&layout);
        part.repeats[1] = 2;
        part.values = {7, 8, 9};
        part.octets = {"a", "b"};
        IO_OutputObject obj(1);
        obj.AddPart(&part);
        Bytes all = Encode(obj);
        EXPECT_EQ(Hex(all),
                  "30 1F 02 01 01 02 01 01 30 17 30 15 30 10 30 06 02 01 07 04 01 61 30 06 02 01 08 04 01 62 "
                  "02 01 09");
        std::string once = part.trace.substr(0, part.trace.size() / 2);
        EXPECT_EQ(once,
                  "Begin BeginRepeat0(Tag=1) HasNext0.0(Tag=1) UInt0.0.0(Tag=3) Octets0.0.1(Tag=4) "
                  "NextRepeat0.0(Tag=1) HasNext0.1(Tag=1) UInt0.1.0(Tag=3) Octets0.1.1(Tag=4) "
                  "NextRepeat0.1(Tag=1) HasNext0.2(Tag=1) ULong1(Tag=5) End");
        EXPECT_EQ(part.trace, once + " " + once);  // the write pass repeats the calls
    }
    {  // sub-objects: none gives 30 00; one restarts ids at 0 with an empty path
        IO_Layout inner = MakeLayout({{K(IO_PartKind::UInt), 9}});
        ScriptPart sub(&inner);
        sub.values = {3};
        IO_PartContainer<IO_OutputPart> subc;
        subc.AddPart(&sub);
        IO_Layout layout = MakeLayout({{K(IO_PartKind::GroupBegin), 1},
                                       {K(IO_PartKind::UInt), 2},
                                       {K(IO_PartKind::SubObject), 3},
                                       {K(IO_PartKind::SubObject), 4},
                                       {K(IO_PartKind::UInt), 5},
                                       {K(IO_PartKind::GroupEnd), 1}});
        ScriptPart part(&layout);
        part.values = {1, 2};
        part.subs[4] = &subc;
        IO_OutputObject obj(1);
        obj.AddPart(&part);
        Bytes all = Encode(obj);
        EXPECT_EQ(Hex(Bytes(all.begin() + 12, all.end())), "30 0F 02 01 01 30 00 30 05 30 03 02 01 03 02 01 02");
        EXPECT_EQ(part.trace.substr(0, part.trace.size() / 2),
                  "Begin UInt0.0(Tag=2) Sub0.1(Tag=3) Sub0.2(Tag=4) UInt0.3(Tag=5) End");
        EXPECT_EQ(sub.trace.substr(0, sub.trace.size() / 2), "Begin UInt0(Tag=9) End");
    }
}

TEST(BerEncoder, PartAnsweringDifferentlyIsTakenBackOut) {
    IO_Layout good = MakeLayout({{K(IO_PartKind::UInt), 1}});
    ScriptPart first(&good);
    first.values = {1};
    IO_OutputObject queued(2);
    queued.AddPart(&first);
    IO_Buffer b;
    ASSERT_TRUE(IO_AppendFrame(b, queued));
    Bytes before = Contents(b);

    // One more repetition in the write pass than measured.
    IO_Layout layout = MakeLayout({{K(IO_PartKind::Repeat), 1}, {K(IO_PartKind::Octets), 2}});
    ScriptPart part(&layout);
    part.repeats[1] = 3;
    part.unstable = true;
    part.octets = {std::string(3000, 'x'), std::string(3000, 'y'), std::string(3000, 'z'), "w"};
    IO_OutputObject obj(7);
    obj.AddPart(&part);
    EXPECT_FALSE(IO_AppendFrame(b, obj));
    EXPECT_EQ(Contents(b), before);
    EXPECT_EQ(b.ChunkCount(), 1u);

    // Octets shorter in the write pass than measured.
    struct Shrinking : ScriptPart {
        using ScriptPart::ScriptPart;
        IO_Octets GetOctets(const IO_PartId& id) override {
            IO_Octets o = ScriptPart::GetOctets(id);
            if (pass > 1)
                o.length = static_cast<uint16_t>(o.length - 1);
            return o;
        }
    } shrink(&layout);
    shrink.repeats[1] = 1;
    shrink.octets = {"abc"};
    IO_OutputObject obj2(7);
    obj2.AddPart(&shrink);
    EXPECT_FALSE(IO_AppendObject(b, obj2));
    EXPECT_EQ(Contents(b), before);

    // No memory for the rest of the frame: taken back as well.
    b.SetChunkLimit(1);
    IO_Layout one = MakeLayout({{K(IO_PartKind::Octets), 1}});
    ScriptPart big(&one);
    big.octets = {std::string(5000, 'q')};
    IO_OutputObject obj3(8);
    obj3.AddPart(&big);
    EXPECT_FALSE(IO_AppendFrame(b, obj3));
    EXPECT_EQ(Contents(b), before);
    EXPECT_FALSE(b.Failed());

    // A cursor that runs out is reported, not read past.
    IO_Lengths none;
    IO_LengthCursor cursor(&none);
    IO_Buffer scratch;
    IO_WriteObject(queued, &cursor, scratch.End());
    EXPECT_TRUE(cursor.bad);
}

TEST(BerEncoder, UnmeasurableObjectsAreRefused) {
    // A part whose sub-object is the container that holds it would recurse
    // without end; more constructed elements than the length vector can
    // count cannot be written either. Both measure 0 and append nothing.
    IO_Layout selfLayout = MakeLayout({{K(IO_PartKind::UInt), 1}, {K(IO_PartKind::SubObject), 2}});
    ScriptPart self(&selfLayout);
    IO_OutputObject loop(1);
    loop.AddPart(&self);
    self.subs[2] = &loop;

    IO_Layout manyLayout = MakeLayout(
        {{K(IO_PartKind::Repeat), 1}, {K(IO_PartKind::GroupBegin), 2}, {K(IO_PartKind::GroupEnd), 2}});
    ScriptPart many(&manyLayout);
    many.repeats[1] = 0xFFFF;  // one SEQUENCE each, besides object, body, part and repeat
    IO_OutputObject wide(2);
    wide.AddPart(&many);

    for (IO_OutputObject* obj : {&loop, &wide}) {
        IO_Lengths lengths;
        EXPECT_EQ(IO_ObjectLength(*obj, lengths), 0u) << obj->type;
        IO_Buffer b;
        EXPECT_FALSE(IO_AppendFrame(b, *obj)) << obj->type;
        EXPECT_EQ(b.Size(), 0u) << obj->type;
    }
}

TEST(BerEncoder, MalformedLayoutsStopAtTheirEnd) {
    // A group without its end, a repeat as the last entry, a stray end, an
    // unknown kind: the walks stop at the layout's end and measure and write agree.
    const std::vector<std::pair<IO_Layout, const char*>> cases = [] {
        std::vector<std::pair<IO_Layout, const char*>> v;
        v.emplace_back(MakeLayout({{K(IO_PartKind::GroupBegin), 1}, {K(IO_PartKind::UInt), 2}}), "30 03 02 01 05");
        v.emplace_back(MakeLayout({{K(IO_PartKind::UInt), 1}, {K(IO_PartKind::Repeat), 2}}), "02 01 05 30 00");
        v.emplace_back(MakeLayout({{K(IO_PartKind::GroupEnd), 1}, {K(IO_PartKind::UInt), 2}}), "02 01 05");
        v.emplace_back(MakeLayout({{99, 1}, {K(IO_PartKind::UInt), 2}}), "02 01 05");
        return v;
    }();
    for (const auto& [layout, bytes] : cases) {
        ScriptPart part(&layout);
        part.values = {5};
        part.repeats[2] = 2;
        IO_OutputObject obj(1);
        obj.AddPart(&part);
        Bytes all = Encode(obj);
        ASSERT_GE(all.size(), 12u);
        EXPECT_EQ(Hex(Bytes(all.begin() + 12, all.end())), bytes);
    }
}

TEST(BerEncoder, IdsInsideAGroup) {
    // The third element inside a group that is the part's second element.
    IO_Layout layout = MakeLayout({{K(IO_PartKind::UInt), 1},
                                   {K(IO_PartKind::GroupBegin), 2},
                                   {K(IO_PartKind::Char), 3},
                                   {K(IO_PartKind::SChar), 4},
                                   {K(IO_PartKind::UShort), 5},
                                   {K(IO_PartKind::GroupEnd), 2},
                                   {K(IO_PartKind::Long), 6}});
    ScriptPart part(&layout);
    IO_Lengths l;
    IO_PartLength(part, l);
    EXPECT_EQ(part.trace, "Begin UInt0(Tag=1) Char1.0(Tag=3) SChar1.1(Tag=4) UShort1.2(Tag=5) Long2(Tag=6) End");
    EXPECT_EQ(l.Count(), 1);
}

TEST(Layout, DefaultObjectReceivedDeletesTheObject) {
    int live = 0;
    IO_NetClientNotify n;
    n.ObjectReceived(new TestObject(&live));
    EXPECT_EQ(live, 0);
}

TEST(Layout, SkipCheckAndIdText) {
    IO_Layout l = MakeLayout({{12, 1}, {10, 2}, {6, 3}, {10, 4}, {9, 5}, {11, 4}, {11, 2}, {8, 6}});
    EXPECT_EQ(IO_SkipElement(l, 0, false), 6);
    EXPECT_EQ(IO_SkipElement(l, 0, true), 7);
    EXPECT_EQ(IO_SkipElement(l, 2, false), 2);
    EXPECT_EQ(IO_SkipElement(l, 7, true), 8);
    IO_Layout open = MakeLayout({{12, 1}, {10, 2}, {6, 3}});
    EXPECT_EQ(IO_SkipElement(open, 0, false), 3);  // runs off: the end either way
    EXPECT_EQ(IO_SkipElement(open, 0, true), 3);

    EXPECT_FALSE(IO_CheckLayout(MakeLayout({{10, 1}, {6, 2}})));
    EXPECT_FALSE(IO_CheckLayout(MakeLayout({{11, 1}})));
    EXPECT_FALSE(IO_CheckLayout(MakeLayout({{6, 1}, {12, 2}})));
    EXPECT_FALSE(IO_CheckLayout(MakeLayout({{10, 1}, {12, 2}, {11, 1}})));
    EXPECT_TRUE(IO_CheckLayout(MakeLayout({{12, 1}, {10, 2}, {6, 3}, {11, 2}})));
    EXPECT_TRUE(IO_CheckLayout(IO_Layout()));
    EXPECT_TRUE(IO_CheckLayout(l));

    IO_Path path;
    EXPECT_EQ(IdText(IO_PartId{0, 1, &path}), "0(Tag=1)");
    path.Append(2);
    path.Append(0);
    EXPECT_EQ(IdText(IO_PartId{3, 7, &path}), "2.0.3(Tag=7)");
}

}  // namespace
