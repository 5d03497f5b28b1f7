// Object generator: objects built through registered collectors in both body
// forms, with the whole trace of calls into the collectors; header rules,
// skipping of extra elements, failures, and no stale object after a failure.
#include <gtest/gtest.h>

#include "objio_fixtures.h"

using namespace objio_test;

namespace {

constexpr uint16_t K(IO_PartKind k) { return static_cast<uint16_t>(k); }

Bytes Cat(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const Bytes& p : parts)
        out.insert(out.end(), p.begin(), p.end());
    return out;
}
Bytes Seq(const Bytes& content) {
    return Cat({{0x30, static_cast<unsigned char>(content.size())}, content});
}
Bytes Int(int v) {
    return {0x02, 0x01, static_cast<unsigned char>(v)};
}
Bytes Oct(const std::string& s) {
    return Cat({{0x04, static_cast<unsigned char>(s.size())}, Bytes(s.begin(), s.end())});
}
// An object with a type number, an encoding flag and a body.
Bytes Obj(int type, int flag, const Bytes& body) {
    return Seq(Cat({Int(type), Int(flag), Seq(body)}));
}

// [UInt 1, repeat 2 { group 3 { UInt 4, Octets 5 } }, Long 6]
IO_Layout RowsLayout() {
    return MakeLayout({{K(IO_PartKind::UInt), 1},
                       {K(IO_PartKind::Repeat), 2},
                       {K(IO_PartKind::GroupBegin), 3},
                       {K(IO_PartKind::UInt), 4},
                       {K(IO_PartKind::Octets), 5},
                       {K(IO_PartKind::GroupEnd), 3},
                       {K(IO_PartKind::Long), 6}});
}

const char* const kRowsTrace =
    "Create P.Begin P.UInt0(Tag=1)=7 P.BeginRepeat1(Tag=2) "
    "P.BeginGroup1.0(Tag=3) P.UInt1.0.0(Tag=4)=10 P.Octets1.0.1(Tag=5)=a P.EndGroup1.0(Tag=3) "
    "P.BeginGroup1.1(Tag=3) P.UInt1.1.0(Tag=4)=11 P.Octets1.1.1(Tag=5)=b P.EndGroup1.1(Tag=3) "
    "P.BeginGroup1.2(Tag=3) P.UInt1.2.0(Tag=4)=12 P.Octets1.2.1(Tag=5)=c P.EndGroup1.2(Tag=3) "
    "P.EndRepeat1(Tag=2) P.Long2(Tag=6)=-5 P.End";

// One collector over named parts, registered with its own generator; every
// call lands in `log`. The layouts must outlive it.
struct Logged {
    std::string log;
    std::vector<std::unique_ptr<LogPart>> parts;
    LogCollector collector;
    Generator gen;
    Logged(uint16_t type, std::initializer_list<std::pair<const char*, const IO_Layout*>> named)
        : collector(type, &log) {
        for (auto [name, layout] : named) {
            parts.push_back(std::make_unique<LogPart>(layout, &log, name));
            collector.AddPart(parts.back().get());
        }
        gen.Register(collector);
    }
    LogPart& Part(size_t i) { return *parts[i]; }
};

// The rows layout under type 17.
struct Rows : Logged {
    Rows() : Logged(17, {{"P", &Layout()}}) {}
    static const IO_Layout& Layout() {
        static const IO_Layout rows = RowsLayout();
        return rows;
    }
};

Bytes RowsBody() {
    Bytes rows;
    for (int i = 0; i < 3; ++i)
        rows = Cat({rows, Seq(Cat({Int(10 + i), Oct(std::string(1, static_cast<char>('a' + i)))}))});
    return Cat({Int(7), Seq(rows), Int(-5)});
}

TEST(ObjectGenerator, EncodedObjectComesBackThroughCollector) {
    IO_Layout layout = RowsLayout();
    ScriptPart out(&layout);
    out.values = {7, 10, 11, 12, -5};
    out.octets = {"a", "b", "c"};
    out.repeats[2] = 3;
    IO_OutputObject obj(17);
    obj.AddPart(&out);
    Bytes bytes = Encode(obj);
    EXPECT_EQ(bytes, Obj(17, 1, Seq(RowsBody())));

    Rows r;
    DecodeResult d = DecodeWith(r.gen, bytes);
    ASSERT_TRUE(d.ok);
    ASSERT_EQ(d.collector, &r.collector);
    EXPECT_EQ(d.used, bytes.size());
    EXPECT_EQ(r.log, kRowsTrace);
    IO_InputObject* o = d.collector->TakeObject();
    ASSERT_NE(o, nullptr);
    delete o;
    EXPECT_EQ(r.collector.live, 0);
}

TEST(ObjectGenerator, FlatBodyGivesTheSameCalls) {
    Rows r;
    DecodeResult d = DecodeWith(r.gen, Obj(17, 0, RowsBody()));
    ASSERT_TRUE(d.ok);
    EXPECT_EQ(d.collector, &r.collector);
    EXPECT_EQ(r.log, kRowsTrace);

    // No flag INTEGER at all reads flat as well.
    Rows n;
    d = DecodeWith(n.gen, Seq(Cat({Int(17), Seq(RowsBody())})));
    ASSERT_TRUE(d.ok);
    EXPECT_EQ(n.log, kRowsTrace);
}

TEST(ObjectGenerator, HeaderRules) {
    struct Case {
        const char* name;
        Bytes in;
        bool ok;
        bool built;
    };
    const Bytes structured = Seq(RowsBody());
    const Case cases[] = {
        {"unregistered type", Obj(18, 1, structured), false, false},
        {"second flag counts (structured)", Seq(Cat({Int(17), Int(0), Int(1), Seq(structured)})), true, true},
        {"second flag counts (flat)", Seq(Cat({Int(17), Int(1), Int(0), Seq(RowsBody())})), true, true},
        {"ignored before the type", Seq(Cat({Int(-3), Oct("zz"), Seq(Int(18)), Int(17), Int(1), Seq(structured)})),
         true, true},
        {"type cut to 16 bits", Seq(Cat({{0x02, 0x03, 0x01, 0x00, 0x11}, Int(1), Seq(structured)})), true, true},
        {"not a SEQUENCE", Int(17), true, false},
        {"no body", Seq(Cat({Int(17), Int(1)})), true, false},
        {"skipped after the body", Seq(Cat({Int(17), Int(1), Seq(structured), Seq(Int(1)), Int(4)})), true, true},
    };
    for (const Case& c : cases) {
        Rows r;
        DecodeResult d = DecodeWith(r.gen, c.in);
        EXPECT_EQ(d.ok, c.ok) << c.name;
        EXPECT_EQ(d.collector != nullptr, c.built) << c.name;
        if (c.built) {
            EXPECT_EQ(r.log, kRowsTrace) << c.name;
        }
        if (!c.ok) {
            EXPECT_EQ(r.log, "") << c.name;  // a header failure calls no collector
        }
    }
}

TEST(ObjectGenerator, RegistryKeepsFirstAndSearchesSorted) {
    std::string log;
    Generator g;
    std::vector<std::unique_ptr<LogCollector>> cs;
    for (int t : {40, 3, 0x7FFF, 17, 0x8000, 9, 100})
        cs.push_back(std::make_unique<LogCollector>(static_cast<uint16_t>(t), &log));
    for (auto& c : cs)
        EXPECT_TRUE(g.Register(*c));
    LogCollector dup(17, &log);
    EXPECT_FALSE(g.Register(dup));
    for (auto& c : cs) {
        DecodeResult d = DecodeWith(g, Cat({{0x30, 0x0A}, {0x02, 0x03, 0x00, static_cast<unsigned char>(c->type >> 8),
                                                          static_cast<unsigned char>(c->type & 0xFF)},
                                            Int(1), {0x30, 0x00}}));
        EXPECT_TRUE(d.ok) << c->type;
        EXPECT_EQ(d.collector, c.get()) << c->type;
    }
    EXPECT_EQ(dup.made, 0);
}

TEST(ObjectGenerator, StructuredToleratesShortAndExtra) {
    IO_Layout la = MakeLayout({{K(IO_PartKind::GroupBegin), 1},
                               {K(IO_PartKind::UInt), 2},
                               {K(IO_PartKind::GroupEnd), 1},
                               {K(IO_PartKind::UInt), 3}});
    IO_Layout lb = MakeLayout({{K(IO_PartKind::UInt), 4}});
    IO_Layout empty;
    Logged t(5, {{"A", &la}, {"E", &empty}, {"B", &lb}});

    // Extra primitive and nested constructed elements inside the group are
    // skipped up to the group's own end; extra elements after the layout and
    // part SEQUENCEs beyond the collectors are ignored.
    Bytes group = Seq(Cat({Int(1), Int(2), Seq(Cat({Seq(Int(3)), Oct("x")})), Oct("y")}));
    Bytes partA = Seq(Cat({group, Int(4), Int(5), Seq(Int(6))}));
    DecodeResult d = DecodeWith(t.gen, Obj(5, 1, Cat({partA, Seq({}), Seq(Int(7)), Seq(Int(8))})));
    ASSERT_TRUE(d.ok);
    EXPECT_EQ(d.collector, &t.collector);
    EXPECT_EQ(t.log,
              "Create A.Begin A.BeginGroup0(Tag=1) A.UInt0.0(Tag=2)=1 A.EndGroup0(Tag=1) A.UInt1(Tag=3)=4 A.End "
              "E.Begin E.End B.Begin B.UInt0(Tag=4)=7 B.End");
    delete t.collector.TakeObject();

    // Fewer part SEQUENCEs, and a short group: still complete.
    t.log.clear();
    d = DecodeWith(t.gen, Obj(5, 1, Seq(Seq({}))));
    ASSERT_TRUE(d.ok);
    EXPECT_EQ(d.collector, &t.collector);
    EXPECT_EQ(t.log, "Create A.Begin A.BeginGroup0(Tag=1) A.EndGroup0(Tag=1) A.End");
}

TEST(ObjectGenerator, FlatIsStrict) {
    IO_Layout la = MakeLayout({{K(IO_PartKind::GroupBegin), 1},
                               {K(IO_PartKind::UInt), 2},
                               {K(IO_PartKind::UInt), 3},
                               {K(IO_PartKind::GroupEnd), 1}});
    IO_Layout empty;
    IO_Layout lb = MakeLayout({{K(IO_PartKind::Octets), 4}});
    Logged t(5, {{"A", &la}, {"E", &empty}, {"B", &lb}});

    DecodeResult d = DecodeWith(t.gen, Obj(5, 0, Cat({Seq(Cat({Int(1), Int(2)})), Oct("z"), Int(9)})));
    ASSERT_TRUE(d.ok);
    EXPECT_EQ(d.collector, &t.collector);
    EXPECT_EQ(t.log,
              "Create A.Begin A.BeginGroup0(Tag=1) A.UInt0.0(Tag=2)=1 A.UInt0.1(Tag=3)=2 A.EndGroup0(Tag=1) "
              "A.End B.Begin B.Octets0(Tag=4)=z B.End");
    delete t.collector.TakeObject();

    struct Case {
        const char* name;
        Bytes body;
    };
    const Case cases[] = {
        {"group short by one", Cat({Seq(Int(1)), Oct("z")})},
        {"extra element in the group", Cat({Seq(Cat({Int(1), Int(2), Int(3)})), Oct("z")})},
        {"object incomplete", Seq(Cat({Int(1), Int(2)}))},
        {"kind mismatch", Cat({Seq(Cat({Int(1), Oct("q")})), Oct("z")})},
    };
    for (const Case& k : cases) {
        t.log.clear();
        d = DecodeWith(t.gen, Obj(5, 0, k.body));
        EXPECT_FALSE(d.ok) << k.name;
        EXPECT_EQ(d.collector, nullptr) << k.name;
        EXPECT_NE(t.log.find("Abort"), std::string::npos) << k.name;
        EXPECT_EQ(t.collector.live, 0) << k.name;  // the half-built object is gone
    }
}

TEST(ObjectGenerator, SubObjectsInBothForms) {
    IO_Layout inner = MakeLayout({{K(IO_PartKind::Short), 1}});
    IO_Layout outer = MakeLayout({{K(IO_PartKind::SubObject), 7}, {K(IO_PartKind::UInt), 8}});
    Logged t(5, {{"P", &outer}});
    LogPart s(&inner, &t.log, "S");
    IO_PartContainer<IO_PartCollector> sub;
    sub.AddPart(&s);
    t.Part(0).subs[7] = &sub;

    DecodeResult d = DecodeWith(t.gen, Obj(5, 1, Seq(Cat({Seq(Seq(Int(-2))), {0x02, 0x03, 0x01, 0x00, 0x05}}))));
    ASSERT_TRUE(d.ok);
    EXPECT_EQ(t.log, "Create P.Begin P.Sub0(Tag=7) S.Begin S.Short0(Tag=1)=-2 S.End P.UInt1(Tag=8)=5 P.End");
    delete t.collector.TakeObject();

    // Flat: the element after a sub-object keeps the sub-object's index.
    t.log.clear();
    d = DecodeWith(t.gen, Obj(5, 0, Cat({Seq(Int(-2)), Int(6)})));
    ASSERT_TRUE(d.ok);
    EXPECT_EQ(t.log, "Create P.Begin P.Sub0(Tag=7) S.Begin S.Short0(Tag=1)=-2 S.End P.UInt0(Tag=8)=6 P.End");
    delete t.collector.TakeObject();

    // No sub-collector fails the object in both forms.
    t.Part(0).subs.clear();
    for (int flag : {1, 0}) {
        t.log.clear();
        Bytes body = flag ? Seq(Cat({Seq(Seq(Int(-2))), Int(1)})) : Cat({Seq(Int(-2)), Int(1)});
        d = DecodeWith(t.gen, Obj(5, flag, body));
        EXPECT_FALSE(d.ok);
        EXPECT_EQ(t.log, "Create P.Begin P.Sub0(Tag=7) Abort");
        EXPECT_EQ(t.collector.live, 0);
    }
}

TEST(ObjectGenerator, NoStaleObjectAfterAFailedBody) {
    Rows r;
    // A body that fails on a mismatched element: Abort, and the half-built
    // object is dropped, although the collector keeps it after Abort.
    Bytes bad = Obj(17, 1, Seq(Cat({Oct("not a number")})));
    DecodeResult d = DecodeWith(r.gen, bad);
    EXPECT_FALSE(d.ok);
    EXPECT_EQ(r.log, "Create P.Begin Abort");
    EXPECT_EQ(r.collector.live, 0);

    // A later header without a body used to hand that object over.
    d = DecodeWith(r.gen, Seq(Cat({Int(17), Int(1)})));
    EXPECT_TRUE(d.ok);
    EXPECT_EQ(d.collector, nullptr);

    // A body the decoder stopped inside (a constructed INTEGER as its last
    // element) is dropped at the next reset.
    r.log.clear();
    Bytes body = RowsBody();
    body[body.size() - 3] = 0x22;
    d = DecodeWith(r.gen, Obj(17, 1, Seq(body)));
    EXPECT_FALSE(d.ok);
    EXPECT_EQ(r.collector.live, 1);
    r.gen.Reset();
    EXPECT_EQ(r.collector.live, 0);
    EXPECT_EQ(r.log.substr(r.log.size() - 5), "Abort");
    d = DecodeWith(r.gen, Seq(Cat({Int(17), Int(1)})));
    EXPECT_EQ(d.collector, nullptr);

    // A body that completed inside an object that then failed: not handed
    // over, and gone at the next reset without an Abort.
    r.log.clear();
    d = DecodeWith(r.gen, Seq(Cat({Int(17), Int(1), Seq(Seq(RowsBody())), {0x00, 0x00}})));
    EXPECT_FALSE(d.ok);
    EXPECT_EQ(r.log, kRowsTrace);
    r.gen.Reset();
    EXPECT_EQ(r.collector.live, 0);
}

TEST(ObjectGenerator, CollectorReadsAgainAfterEveryEnding) {
    // One collector reads a run of objects: whatever way the last body ended
    // (completed, failed on an element, stopped inside a part or inside a
    // sub-object, or in the other form), the next one reads cleanly.
    IO_Layout inner = MakeLayout({{K(IO_PartKind::Short), 1}});
    IO_Layout outer = MakeLayout({{K(IO_PartKind::SubObject), 7}, {K(IO_PartKind::UInt), 8}});
    Logged t(17, {{"P", &Rows::Layout()}, {"Q", &outer}});
    LogPart s(&inner, &t.log, "S");
    IO_PartContainer<IO_PartCollector> sub;
    sub.AddPart(&s);
    t.Part(1).subs[7] = &sub;
    const std::string throughSub = std::string(kRowsTrace) + " Q.Begin Q.Sub0(Tag=7) S.Begin S.Short0(Tag=1)=-2 S.End";
    const std::string good = throughSub + " Q.UInt1(Tag=8)=5 Q.End";
    // In the flat form the element after a sub-object keeps its index.
    const std::string goodFlat = throughSub + " Q.UInt0(Tag=8)=5 Q.End";
    const Bytes q = Seq(Cat({Seq(Seq(Int(-2))), Int(5)}));
    Bytes stopped = RowsBody();
    stopped[stopped.size() - 3] = 0x22;  // a constructed INTEGER: the decoder stops inside part P
    const Bytes insideSub = Seq(Cat({Seq(Seq({0x22, 0x00})), Int(5)}));

    struct Step {
        const char* name;
        Bytes bytes;
        bool ok;
        std::string trace;  // of a body that reads
    };
    const Step steps[] = {
        {"structured", Obj(17, 1, Cat({Seq(RowsBody()), q})), true, good},
        {"again", Obj(17, 1, Cat({Seq(RowsBody()), q})), true, good},
        {"failed element", Obj(17, 1, Seq(Oct("x"))), false, ""},
        {"after the failure", Obj(17, 1, Cat({Seq(RowsBody()), q})), true, good},
        {"stopped inside a part", Obj(17, 1, Seq(stopped)), false, ""},
        {"after the stop", Obj(17, 1, Cat({Seq(RowsBody()), q})), true, good},
        {"stopped inside a sub-object", Obj(17, 1, Cat({Seq(RowsBody()), insideSub})), false, ""},
        {"after the sub-object", Obj(17, 1, Cat({Seq(RowsBody()), q})), true, good},
        {"flat", Obj(17, 0, Cat({RowsBody(), Seq(Int(-2)), Int(5)})), true, goodFlat},
        {"structured after flat", Obj(17, 1, Cat({Seq(RowsBody()), q})), true, good},
    };
    for (const Step& step : steps) {
        t.log.clear();
        DecodeResult d = DecodeWith(t.gen, step.bytes);
        EXPECT_EQ(d.ok, step.ok) << step.name;
        if (!step.ok) {
            t.gen.Reset();  // as the transport does before the next object
            EXPECT_EQ(t.collector.live, 0) << step.name;
            continue;
        }
        ASSERT_EQ(d.collector, &t.collector) << step.name;
        EXPECT_EQ(t.log, step.trace) << step.name;
        delete t.collector.TakeObject();
    }
}

TEST(ObjectGenerator, PartsCollectorRestartsAsNew) {
    // Stopped anywhere, inside a sub-object too, a parts collector reads the
    // next body as a new one would; each form refuses the other's flag.
    IO_Layout inner = MakeLayout({{K(IO_PartKind::Short), 1}});
    IO_Layout outer = MakeLayout({{K(IO_PartKind::SubObject), 7}, {K(IO_PartKind::UInt), 8}});
    std::string log;
    LogPart q(&outer, &log, "Q");
    LogPart s(&inner, &log, "S");
    IO_PartContainer<IO_PartCollector> sub, whole;
    sub.AddPart(&s);
    whole.AddPart(&q);
    q.subs[7] = &sub;

    IO_StructuredPartsCollector structured(whole);
    // Part Q, its sub-object and the sub-object's part open; the body ends there.
    for (int i = 0; i < 3; ++i)
        EXPECT_TRUE(structured.BeginConstructed());
    log.clear();
    EXPECT_FALSE(structured.Restart(0));
    EXPECT_TRUE(structured.Restart(1));
    bool ok = structured.BeginConstructed() && structured.BeginConstructed() && structured.BeginConstructed() &&
              structured.IntegerValue(-2) && structured.EndConstructed() && structured.EndConstructed() &&
              structured.IntegerValue(5) && structured.EndConstructed();
    EXPECT_TRUE(ok);
    EXPECT_TRUE(structured.IsDone());
    EXPECT_EQ(log, "Q.Begin Q.Sub0(Tag=7) S.Begin S.Short0(Tag=1)=-2 S.End Q.UInt1(Tag=8)=5 Q.End");

    IO_FlatPartsCollector flat(whole);
    EXPECT_TRUE(flat.BeginConstructed());  // inside the sub-object
    log.clear();
    EXPECT_FALSE(flat.Restart(1));
    EXPECT_TRUE(flat.Restart(0));
    ok = flat.BeginConstructed() && flat.IntegerValue(-2) && flat.EndConstructed() && flat.IntegerValue(5);
    EXPECT_TRUE(ok);
    EXPECT_TRUE(flat.IsDone());
    EXPECT_EQ(log, "Q.Begin Q.Sub0(Tag=7) S.Begin S.Short0(Tag=1)=-2 S.End Q.UInt0(Tag=8)=5 Q.End");
}

TEST(ObjectGenerator, ValuesCutToTheKindsWidth) {
    IO_Layout l = MakeLayout({{K(IO_PartKind::UInt), 1},
                              {K(IO_PartKind::Char), 2},
                              {K(IO_PartKind::UChar), 3},
                              {K(IO_PartKind::ULong), 4},
                              {K(IO_PartKind::Long), 5}});
    Logged t(5, {{"P", &l}});
    Bytes body = Cat({{0x02, 0x03, 0x01, 0x00, 0x05},
                      {0x02, 0x02, 0x01, 0xFF},
                      {0x02, 0x02, 0x00, 0x80},
                      {0x02, 0x05, 0x00, 0x80, 0x00, 0x00, 0x00},
                      {0x02, 0x04, 0x80, 0x00, 0x00, 0x00}});
    DecodeResult d = DecodeWith(t.gen, Obj(5, 1, Seq(body)));
    ASSERT_TRUE(d.ok);
    EXPECT_EQ(t.log,
              "Create P.Begin P.UInt0(Tag=1)=5 P.Char1(Tag=2)=-1 P.UChar2(Tag=3)=128 P.ULong3(Tag=4)=2147483648 "
              "P.Long4(Tag=5)=-2147483648 P.End");
    delete t.collector.TakeObject();
}

TEST(ObjectGenerator, MalformedLayoutsStopAtTheirEnd) {
    // A group without its end and a repeat as the last entry: the walkers look
    // no further than the layout (the sanitizer build checks the reads).
    for (int flag : {1, 0}) {
        IO_Layout l = MakeLayout({{K(IO_PartKind::UInt), 1}, {K(IO_PartKind::Repeat), 2}});
        IO_Layout g2 = MakeLayout({{K(IO_PartKind::GroupBegin), 1}, {K(IO_PartKind::UInt), 2}});
        Logged t(5, {{"A", &l}, {"B", &g2}});
        Bytes body = flag ? Cat({Seq(Cat({Int(1), Seq(Cat({Int(2), Int(3)}))})), Seq(Seq(Cat({Int(4), Int(5)})))})
                          : Cat({Int(1), Seq(Cat({Int(2), Int(3)})), Seq(Cat({Int(4), Int(5)}))});
        DecodeResult d = DecodeWith(t.gen, Obj(5, flag, body));
        EXPECT_FALSE(d.ok) << flag;
        EXPECT_EQ(t.collector.live, 0);
    }
}

}  // namespace

namespace {

TEST(ObjectGenerator, RandomRoundTrip) {
    // Every kind inside a repeated group, random values and repetition counts:
    // what the encoder asked for is what the collector receives, cut to width.
    IO_Layout layout = MakeLayout({{K(IO_PartKind::Repeat), 1},
                                   {K(IO_PartKind::GroupBegin), 2},
                                   {K(IO_PartKind::Char), 3},
                                   {K(IO_PartKind::UChar), 4},
                                   {K(IO_PartKind::SChar), 5},
                                   {K(IO_PartKind::Short), 6},
                                   {K(IO_PartKind::UShort), 7},
                                   {K(IO_PartKind::Int), 8},
                                   {K(IO_PartKind::UInt), 9},
                                   {K(IO_PartKind::Long), 10},
                                   {K(IO_PartKind::ULong), 11},
                                   {K(IO_PartKind::Octets), 12},
                                   {K(IO_PartKind::GroupEnd), 2}});
    const char* names[] = {"Char", "UChar", "SChar", "Short", "UShort", "Int", "UInt", "Long", "ULong"};
    uint64_t seed = 0x9E3779B97F4A7C15u;
    auto rnd = [&] {
        seed ^= seed << 13;
        seed ^= seed >> 7;
        seed ^= seed << 17;
        return seed;
    };
    for (int round = 0; round < 200; ++round) {
        ScriptPart out(&layout);
        uint16_t reps = static_cast<uint16_t>(rnd() % 6);
        out.repeats[1] = reps;
        std::string expect = "Create P.Begin P.BeginRepeat0(Tag=1)";
        for (uint16_t i = 0; i < reps; ++i) {
            std::string at = "0." + std::to_string(i);
            expect += " P.BeginGroup" + at + "(Tag=2)";
            for (int k = 0; k < 9; ++k) {
                int64_t v = static_cast<int64_t>(rnd() >> (rnd() % 64));
                out.values.push_back(v);
                std::string shown;
                switch (k) {
                case 0: shown = std::to_string(static_cast<char>(v)); break;
                case 1: shown = std::to_string(static_cast<uint8_t>(v)); break;
                case 2: shown = std::to_string(static_cast<int8_t>(v)); break;
                case 3: case 5: shown = std::to_string(static_cast<int16_t>(v)); break;
                case 4: case 6: shown = std::to_string(static_cast<uint16_t>(v)); break;
                case 7: shown = std::to_string(static_cast<int32_t>(v)); break;
                default: shown = std::to_string(static_cast<uint32_t>(v)); break;
                }
                expect += " P." + std::string(names[k]) + at + "." + std::to_string(k) + "(Tag=" +
                          std::to_string(k + 3) + ")=" + shown;
            }
            std::string text(rnd() % 300, 'a');
            for (char& c : text)
                c = static_cast<char>('a' + rnd() % 26);
            out.octets.push_back(text);
            expect += " P.Octets" + at + ".9(Tag=12)=" + text + " P.EndGroup" + at + "(Tag=2)";
        }
        expect += " P.EndRepeat0(Tag=1) P.End";
        IO_OutputObject obj(static_cast<uint16_t>(rnd()));
        obj.AddPart(&out);
        Bytes bytes = Encode(obj);

        Logged t(obj.type, {{"P", &layout}});
        DecodeResult d = DecodeWith(t.gen, bytes);
        ASSERT_TRUE(d.ok) << round;
        ASSERT_EQ(d.collector, &t.collector) << round;
        EXPECT_EQ(t.log, expect) << round;
        delete t.collector.TakeObject();
    }
}

}  // namespace
