// BER decoder: events and answers for literal element bytes, and the bounds on
// hostile input (lengths, nesting, truncation).
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "objio/berdecoder.h"

namespace {

using Bytes = std::vector<unsigned char>;

void Fill(IO_Buffer& b, const Bytes& bytes) {
    IO_Buffer::Position p = b.Clear();
    for (unsigned char c : bytes) {
        *p.ptr = static_cast<char>(c);
        IO_Buffer::Advance(p);
    }
}

// Writes a compact trace of every event and answers as configured.
struct Trace : BER_DecoderNotify {
    std::string t;
    uint16_t seq = BER_DESCEND, octets = BER_OCTETS, integer = BER_VALUE, other = BER_DESCEND;
    uint16_t consIndef = BER_DESCEND, cons = BER_DESCEND, seqIndef = BER_DESCEND;

    void Add(const std::string& s) { t += t.empty() ? s : " " + s; }
    uint16_t ConstructedOctetsIndefinite() override { Add("COI"); return consIndef; }
    uint16_t ConstructedOctets() override { Add("CO"); return cons; }
    uint16_t PrimitiveOctets() override { Add("PO"); return octets; }
    uint16_t Octets(const char* d, uint16_t n) override {
        std::string s = "O[";
        for (uint16_t i = 0; i < n; ++i) {
            char h[4];
            std::snprintf(h, sizeof h, "%02X", static_cast<unsigned char>(d[i]));
            s += h;
        }
        Add(s + "]");
        return 1;
    }
    uint16_t SequenceIndefinite() override { Add("SI"); return seqIndef; }
    uint16_t BeginConstructed() override { Add("B"); return seq; }
    uint16_t EndConstructed() override { Add("E"); return 1; }
    uint16_t OtherTag(const BER_Header* h) override {
        Add("T" + std::to_string(h->tag));
        return other;
    }
    uint16_t EndOfContents() override { Add("EOC"); return 1; }
    uint16_t Integer() override { Add("I"); return integer; }
    uint16_t NegativeIntegerValue(int32_t v) override { Add("N" + std::to_string(v)); return 1; }
    uint16_t IntegerValue(int32_t v) override { Add("V" + std::to_string(v)); return 1; }
};

struct Result {
    bool ok;
    uint32_t used;
};

Result Decode(const Bytes& bytes, BER_DecoderNotify* n) {
    IO_Buffer b;
    Fill(b, bytes);
    BER_Decoder d;
    d.Start(n, b.Begin(), b.End());
    bool ok = d.DecodeObject();
    return {ok, d.count};
}

TEST(BerDecoder, EventTable) {
    struct Case {
        Bytes in;
        bool ok;
        const char* trace;
    };
    const Case cases[] = {
        {{0x02, 0x01, 0xFF}, true, "I N-1"},
        {{0x02, 0x02, 0x00, 0x80}, true, "I V128"},
        {{0x02, 0x00}, false, ""},
        {{0x30, 0x81, 0x03, 0x02, 0x01, 0x05}, true, "B I V5 E"},
        {{0x30, 0x81, 0x00}, false, ""},
        {{0x30, 0x80, 0x02, 0x01, 0x05, 0x00, 0x00}, true, "SI I V5 EOC"},
        {{0x30, 0x03, 0x02, 0x02, 0x00, 0x01}, false, "B"},
        {{0x04, 0x80, 0x41, 0x00, 0x00}, false, ""},
        {{0x24, 0x80, 0x04, 0x01, 0x41, 0x00, 0x00}, true, "COI PO O[41] EOC"},
        {{0x24, 0x03, 0x04, 0x01, 0x41}, true, "CO PO O[41]"},
        {{0xA1, 0x03, 0x02, 0x01, 0x07}, true, "T1 I V7 E"},
        {{0x1F, 0x81, 0x48, 0x01, 0x00}, false, "T200"},  // descend on a primitive fails
        {{0x04, 0x00}, true, "PO O[]"},
        {{0x04, 0x02, 0x48, 0x69}, true, "PO O[4869]"},
        {{0x00, 0x00}, false, ""},                      // universal tag 0
        {{0x30, 0x02, 0x00, 0x00}, false, "B"},          // end-of-contents inside definite
        {{0x30, 0x80, 0x00, 0x01, 0x00}, false, "SI"},   // end-of-contents with a length
        {{0x10, 0x00}, false, ""},                      // primitive SEQUENCE
        {{0x22, 0x00}, false, ""},                      // constructed INTEGER
        {{0x02, 0xFF}, false, ""},                      // length byte FF
        {{0x02, 0x05, 0x00, 0x80, 0x00, 0x00, 0x00}, true, "I V-2147483648"},  // 2^31, low 32 bits
        {{0x02, 0x03, 0x01, 0x00, 0x05}, true, "I V65541"},
        {{0x02, 0x05, 0x00, 0xFF, 0xFF, 0xFF, 0xFF}, true, "I V-1"},           // 2^32 - 1 unsigned
        {{0x02, 0x05, 0xFF, 0x80, 0x00, 0x00, 0x00}, true, "I N-2147483648"},  // -2^31
        {{0x02, 0x06, 0x00, 0x00, 0x00, 0x00, 0x00, 0x07}, true, "I V7"},      // sign bytes only
        {{0x02, 0x05, 0x01, 0x00, 0x00, 0x00, 0x00}, false, "I"},              // 2^32 is not 0
        {{0x02, 0x05, 0xFF, 0x7F, 0xFF, 0xFF, 0xFF}, false, "I"},              // -2^31 - 1
        {{0x02, 0x05, 0xFE, 0xFF, 0xFF, 0xFF, 0xFF}, false, "I"},
    };
    for (const Case& c : cases) {
        Trace n;
        Result r = Decode(c.in, &n);
        std::string hex;
        for (unsigned char b : c.in)
            hex += std::to_string(b) + ",";
        EXPECT_EQ(r.ok, c.ok) << hex;
        EXPECT_EQ(n.t, c.trace) << hex;
    }
}

TEST(BerDecoder, AnswersSkipAndRefuse) {
    {  // skipping a context element reads over its contents without events
        Trace n;
        n.other = BER_SKIP;
        Result r = Decode({0xA1, 0x03, 0x02, 0x01, 0x07}, &n);
        EXPECT_TRUE(r.ok);
        EXPECT_EQ(r.used, 5u);
        EXPECT_EQ(n.t, "T1");
        // A tag number beyond 32 bits keeps its low 32 bits (2^32 + 1 reads
        // as 1): the element is still announced and can be skipped.
        Trace w;
        w.other = BER_SKIP;
        r = Decode({0x9F, 0x90, 0x80, 0x80, 0x80, 0x01, 0x01, 0xAA}, &w);
        EXPECT_TRUE(r.ok);
        EXPECT_EQ(r.used, 8u);
        EXPECT_EQ(w.t, "T1");
    }
    {  // a skipped indefinite sequence still has to be well formed
        Trace n;
        n.seqIndef = BER_SKIP;
        EXPECT_TRUE(Decode({0x30, 0x80, 0x30, 0x80, 0x02, 0x01, 0x01, 0x00, 0x00, 0x00, 0x00}, &n).ok);
        EXPECT_EQ(n.t, "SI");
        Trace m;
        m.seqIndef = BER_SKIP;
        EXPECT_FALSE(Decode({0x30, 0x80, 0x10, 0x00, 0x00, 0x00}, &m).ok);
        EXPECT_EQ(m.t, "SI");
    }
    {  // answers outside the accepted set fail the element
        Trace a;
        a.seq = BER_VALUE;
        EXPECT_FALSE(Decode({0x30, 0x00}, &a).ok);
        Trace b;
        b.integer = BER_OCTETS;
        EXPECT_FALSE(Decode({0x02, 0x01, 0x01}, &b).ok);
        Trace c;
        c.octets = BER_DESCEND;
        EXPECT_FALSE(Decode({0x04, 0x00}, &c).ok);
        Trace d;
        d.seq = BER_FAIL;
        EXPECT_FALSE(Decode({0x30, 0x00}, &d).ok);
    }
    {  // other tags read as INTEGER or OCTET STRING on request
        Trace n;
        n.other = BER_VALUE;
        EXPECT_TRUE(Decode({0x81, 0x01, 0x09}, &n).ok);
        EXPECT_EQ(n.t, "T1 V9");
        Trace m;
        m.other = BER_OCTETS;
        EXPECT_TRUE(Decode({0x81, 0x01, 0x09}, &m).ok);
        EXPECT_EQ(m.t, "T1 O[09]");
    }
    // Without a notify everything is skipped.
    EXPECT_TRUE(Decode({0x30, 0x80, 0x02, 0x01, 0x05, 0x00, 0x00}, nullptr).ok);
}

TEST(BerDecoder, EndOfDataAndTrailingBytes) {
    Bytes whole = {0x30, 0x06, 0x02, 0x01, 0x05, 0x04, 0x01, 0x41};
    Trace a;
    Result r = Decode(whole, &a);
    EXPECT_TRUE(r.ok);
    EXPECT_EQ(r.used, whole.size());
    for (size_t cut = 0; cut < whole.size(); ++cut) {
        Trace n;
        EXPECT_FALSE(Decode(Bytes(whole.begin(), whole.begin() + cut), &n).ok) << cut;
    }
    Bytes more = whole;
    more.push_back(0xFF);
    Trace m;
    r = Decode(more, &m);
    EXPECT_TRUE(r.ok);
    EXPECT_EQ(r.used, whole.size());
}

TEST(BerDecoder, HostileLengths) {
    struct Case {
        const char* name;
        Bytes in;
    };
    const Case cases[] = {
        // A dropped length byte that is not zero used to leave the low 32 bits (5).
        {"five-byte length", {0x04, 0x85, 0x01, 0x00, 0x00, 0x00, 0x05, 'a', 'b', 'c', 'd', 'e'}},
        {"length beyond data", {0x04, 0x82, 0xFF, 0xF0, 'a'}},
        {"length beyond parent", {0x30, 0x03, 0x04, 0x05, 'a', 'b', 'c', 'd', 'e'}},
        {"127 length bytes", {0x04, 0xFF}},
        {"long form zero", {0x04, 0x81, 0x00}},
        {"octets of 65536", {0x04, 0x83, 0x01, 0x00, 0x00}},
    };
    for (const Case& c : cases) {
        Trace n;
        EXPECT_FALSE(Decode(c.in, &n).ok) << c.name;
        EXPECT_EQ(n.t.find("O["), std::string::npos) << c.name;  // nothing delivered
    }
    // Leading zero length bytes are harmless.
    Trace n;
    EXPECT_TRUE(Decode({0x04, 0x85, 0x00, 0x00, 0x00, 0x00, 0x01, 'a'}, &n).ok);
    EXPECT_EQ(n.t, "PO O[61]");
}

TEST(BerDecoder, NestingIsBounded) {
    // Repeated 30 80 used to recurse once per pair until the stack ran out,
    // described or skipped alike.
    Bytes deep;
    for (int i = 0; i < 200000; ++i) {
        deep.push_back(0x30);
        deep.push_back(0x80);
    }
    Trace n;
    EXPECT_FALSE(Decode(deep, &n).ok);
    Trace s;
    s.seqIndef = BER_SKIP;
    EXPECT_FALSE(Decode(deep, &s).ok);

    // Nesting within the bound decodes, definite and indefinite alike.
    auto nest = [](int levels, bool indefinite) {
        Bytes b = {0x02, 0x01, 0x01};
        for (int i = 0; i < levels; ++i) {
            if (indefinite) {
                b.insert(b.begin(), {0x30, 0x80});
                b.insert(b.end(), {0x00, 0x00});
            } else {
                b.insert(b.begin(), {0x30, static_cast<unsigned char>(b.size())});
            }
        }
        return b;
    };
    Trace ok;
    EXPECT_TRUE(Decode(nest(BER_MAX_DEPTH, true), &ok).ok);
    Trace deep2;
    EXPECT_FALSE(Decode(nest(BER_MAX_DEPTH + 1, true), &deep2).ok);
    Trace def;
    EXPECT_TRUE(Decode(nest(40, false), &def).ok);
}

TEST(BerDecoder, HeadersAndValuesAcrossChunkBoundary) {
    // A padding element moves an INTEGER, a nested SEQUENCE and a high tag
    // number byte by byte across the first chunk's end: every placement
    // decodes the same.
    for (uint32_t pad = 4070; pad <= 4096; ++pad) {
        Bytes in = {0x30, 0x82, 0, 0, 0x04, 0x82, static_cast<unsigned char>(pad >> 8),
                    static_cast<unsigned char>(pad & 0xFF)};
        in.resize(in.size() + pad, 0x55);
        Bytes tail = {0x02, 0x04, 0x12, 0x34, 0x56, 0x78, 0x30, 0x03, 0x02, 0x01, 0xFF, 0x1F, 0x81, 0x00, 0x01, 0x2A};
        in.insert(in.end(), tail.begin(), tail.end());
        in[2] = static_cast<unsigned char>((in.size() - 4) >> 8);
        in[3] = static_cast<unsigned char>((in.size() - 4) & 0xFF);
        Trace t;
        t.octets = BER_SKIP;
        t.other = BER_VALUE;
        Result r = Decode(in, &t);
        EXPECT_TRUE(r.ok) << pad;
        EXPECT_EQ(r.used, in.size()) << pad;
        EXPECT_EQ(t.t, "B PO I V305419896 B I N-1 E T128 V42 E") << pad;
    }
}

TEST(BerDecoder, OctetsAcrossChunkBoundary) {
    // 04 82 01 2C, then 300 bytes that straddle the first chunk's end.
    Bytes in(4000, 0x00);
    in[0] = 0x30;
    in[1] = 0x82;
    in[2] = static_cast<unsigned char>((3996 + 304) >> 8);
    in[3] = static_cast<unsigned char>((3996 + 304) & 0xFF);
    // a padding OCTET STRING of 3992 content bytes puts the next one near 4000
    in[4] = 0x04;
    in[5] = 0x82;
    in[6] = 3992 >> 8;
    in[7] = 3992 & 0xFF;
    Bytes tail = {0x04, 0x82, 0x01, 0x2C};
    in.insert(in.end(), tail.begin(), tail.end());
    for (int i = 0; i < 300; ++i)
        in.push_back(static_cast<unsigned char>(i));
    struct Check : BER_DecoderNotify {
        std::vector<uint16_t> lengths;
        bool good = true;
        uint16_t BeginConstructed() override { return BER_DESCEND; }
        uint16_t PrimitiveOctets() override { return BER_OCTETS; }
        uint16_t Octets(const char* d, uint16_t n) override {
            lengths.push_back(n);
            if (n == 300)
                for (int i = 0; i < 300; ++i)
                    good = good && static_cast<unsigned char>(d[i]) == static_cast<unsigned char>(i);
            return 1;
        }
    } c;
    Result r = Decode(in, &c);
    EXPECT_TRUE(r.ok);
    EXPECT_EQ(c.lengths, (std::vector<uint16_t>{3992, 300}));
    EXPECT_TRUE(c.good);
}

}  // namespace
