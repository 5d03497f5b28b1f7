// Second opinion from a public BER implementation (Debian's python3-pyasn1):
// it decodes what our encoder writes, and encodes what our decoder and object
// generator must read, so that encoder and decoder are not only checked
// against each other.
#include <gtest/gtest.h>

#include <cstdio>
#include <sys/stat.h>

#include "objio/dbcprivate.h"
#include "objio_fixtures.h"

using namespace objio_test;

namespace {

// Turns a part kind into the plain number that MakeLayout takes in its (kind, tag) pairs.
constexpr uint16_t K(IO_PartKind k) { return static_cast<uint16_t>(k); }

const char* const kPython = "/usr/bin/python3";

// Decodes hex argv[1] and prints the value tree; or, with argv[2] "encode",
// builds a tree from the Python literal in argv[1] and prints its BER in hex
// (argv[3] "indef" for indefinite lengths).
const char* const kScript = R"PY(
import ast, sys
from pyasn1.codec.ber import decoder, encoder
from pyasn1.type import univ
def show(v):
    if isinstance(v, univ.Integer): return str(int(v))
    if isinstance(v, univ.OctetString): return "'" + bytes(v).hex() + "'"
    return "{" + ",".join(show(v[i]) for i in range(len(v))) + "}"
def build(x):
    if isinstance(x, int): return univ.Integer(x)
    if isinstance(x, bytes): return univ.OctetString(x)
    s = univ.Sequence()
    for i, e in enumerate(x): s.setComponentByPosition(i, build(e))
    return s
if len(sys.argv) > 2:
    print(encoder.encode(build(ast.literal_eval(sys.argv[1])), defMode=len(sys.argv) < 4).hex())
else:
    v, rest = decoder.decode(bytes.fromhex(sys.argv[1]))
    print(show(v) + " rest=" + str(len(rest)))
)PY";

// Skips only when needed: first checks that the interpreter exists, then that the pyasn1 BER
// decoder imports, with the import error hidden and exit status 0 meaning success.
bool HavePyasn1() {
    struct stat st;
    if (stat(kPython, &st) != 0)
        return false;
    return std::system("/usr/bin/python3 -c 'import pyasn1.codec.ber.decoder' 2>/dev/null") == 0;
}

// Runs kScript with the given arguments and returns what it printed, or an empty string if the
// pipe cannot be opened.
std::string RunPython(const std::vector<std::string>& args) {
    // The shell started by popen expands "$PELURA_PY", so the multi-line script is passed without
    // escaping its quotes; each argument goes in single quotes.
    std::string cmd = std::string(kPython) + " -c \"$PELURA_PY\"";
    for (const std::string& a : args)
        cmd += " '" + a + "'";
    // Must be set before popen so that the child shell inherits the script.
    setenv("PELURA_PY", kScript, 1);
    std::string out;
    FILE* f = popen(cmd.c_str(), "r");
    if (f == nullptr)
        return out;
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, f)) > 0)
        out.append(buf, n);
    pclose(f);
    // Drops the newline that print adds, so results compare directly with literals.
    while (!out.empty() && (out.back() == '\n' || out.back() == '\r'))
        out.pop_back();
    return out;
}

// Removes every space from Hex's output, so the whole encoding reaches the script as one hex
// argument.
std::string HexCompact(const Bytes& b) {
    std::string h = Hex(b);
    std::string out;
    for (char c : h)
        if (c != ' ')
            out += c;
    return out;
}

TEST(Pyasn1, DecodesWhatWeEncode) {
    if (!HavePyasn1())
        GTEST_SKIP() << "python3-pyasn1 not installed";
    IO_Layout layout = MakeLayout({{K(IO_PartKind::ULong), 1},
                                   {K(IO_PartKind::Long), 2},
                                   {K(IO_PartKind::Short), 3},
                                   {K(IO_PartKind::UChar), 4},
                                   {K(IO_PartKind::Repeat), 5},
                                   {K(IO_PartKind::GroupBegin), 6},
                                   {K(IO_PartKind::UInt), 7},
                                   {K(IO_PartKind::Octets), 8},
                                   {K(IO_PartKind::GroupEnd), 6}});
    ScriptPart part(&layout);
    // Filled in layout order: ULong, Long, Short and UChar, then the UInt of each of the two
    // repeat rounds. For example, 0xC0DB is 12·4096 + 219 = 49371, and the expected tree shows
    // 49371.
    part.values = {0xFFFFFFFFu, INT32_MIN, -129, 0x80, 0xC0DB, 1};
    // At 300 bytes the octets need a long-form length, which pyasn1 must read.
    std::string big(300, '\xC0');
    part.octets = {big, ""};
    part.repeats[5] = 2;
    // The object number 0x8000 shows up as 32768, the first integer of the decoded tree.
    IO_OutputObject obj(0x8000);
    obj.AddPart(&part);
    std::string got = RunPython({HexCompact(Encode(obj))});
    // Builds a quoted run of 300 "c0" pairs. Indices 1 to 600 start as 'c', and every even index
    // from 2 to 600 becomes '0'.
    std::string expectBig = "'" + std::string(600, 'c') + "'";
    for (size_t i = 2; i < expectBig.size() - 1; i += 2)
        expectBig[i] = '0';
    // rest=0 means pyasn1 consumed every byte that Encode wrote.
    EXPECT_EQ(got, "{32768,1,{{4294967295,-2147483648,-129,128,{{49371," + expectBig + "},{1,''}}}}} rest=0");
}

TEST(Pyasn1, EncodesWhatWeRead) {
    if (!HavePyasn1())
        GTEST_SKIP() << "python3-pyasn1 not installed";
    std::string log;
    IO_Layout layout = MakeLayout({{K(IO_PartKind::ULong), 1},
                                   {K(IO_PartKind::Long), 2},
                                   {K(IO_PartKind::Repeat), 3},
                                   {K(IO_PartKind::Octets), 4}});
    // The log records each call the generator makes on the collector and the part, in order. The
    // tree below starts with 300, the collector's number, and the test expects this collector to
    // be chosen.
    LogPart part(&layout, &log, "P");
    LogCollector c(300, &log);
    c.AddPart(&part);
    Generator g;
    g.Register(c);

    // The 200-byte octet string needs a long-form length on the read side too.
    const std::string tree = "[300, 1, [[4294967295, -70000, [b\"ab\", b\"" + std::string(200, 'z') + "\"]]]]";
    // pyasn1 prints compact hex, and this re-spaces it into pairs for FromHex. A trailing odd
    // digit would be dropped.
    Bytes der = FromHex([&] {
        std::string h = RunPython({tree, "encode"});
        std::string spaced;
        for (size_t i = 0; i + 1 < h.size(); i += 2)
            spaced += h.substr(i, 2) + " ";
        return spaced;
    }());
    // An empty result means the script failed or printed nothing.
    ASSERT_FALSE(der.empty());
    DecodeResult d = DecodeWith(g, der);
    ASSERT_TRUE(d.ok);
    EXPECT_EQ(d.collector, &c);
    EXPECT_EQ(log, "Create P.Begin P.ULong0(Tag=1)=4294967295 P.Long1(Tag=2)=-70000 P.BeginRepeat2(Tag=3) "
                   "P.Octets2.0(Tag=4)=ab P.Octets2.1(Tag=4)=" + std::string(200, 'z') +
                       " P.EndRepeat2(Tag=3) P.End");
    // TakeObject hands the built object to the caller, so the test deletes it.
    delete c.TakeObject();

    // Indefinite lengths: the decoder reads them; the generator skips such
    // SEQUENCEs, so the object has no body.
    Bytes indef = FromHex([&] {
        // A third argument makes the script call encode with defMode false.
        std::string h = RunPython({"[5, [7, b\"x\"], -1]", "encode", "indef"});
        std::string spaced;
        for (size_t i = 0; i + 1 < h.size(); i += 2)
            spaced += h.substr(i, 2) + " ";
        return spaced;
    }());
    ASSERT_GE(indef.size(), 2u);
    // In BER, a length byte of 0x80 marks an indefinite length.
    EXPECT_EQ(indef[1], 0x80);
    // Descends into indefinite SEQUENCEs and octet strings and asks for integer and octet values.
    // It records what it sees, so the order of values and end-of-contents markers can be compared.
    struct Count : BER_DecoderNotify {
        std::string t;
        uint16_t SequenceIndefinite() override { t += "SI "; return BER_DESCEND; }
        uint16_t Integer() override { return BER_VALUE; }
        uint16_t PrimitiveOctets() override { return BER_OCTETS; }
        uint16_t ConstructedOctetsIndefinite() override { return BER_DESCEND; }
        uint16_t Octets(const char* d, uint16_t n) override { t += std::string(d, n) + " "; return 1; }
        uint16_t IntegerValue(int32_t v) override { t += std::to_string(v) + " "; return 1; }
        uint16_t NegativeIntegerValue(int32_t v) override { t += std::to_string(v) + " "; return 1; }
        uint16_t EndOfContents() override { t += "EOC "; return 1; }
    } n;
    IO_Buffer b;
    Fill(b, indef);
    BER_Decoder dec;
    dec.Start(&n, b.Begin(), b.End());
    ASSERT_TRUE(dec.DecodeObject());
    // Two nested SEQUENCEs give two SI entries and two EOC entries. The -1 arrives after the inner
    // EOC, as the outer sequence's last member.
    EXPECT_EQ(n.t, "SI 5 SI 7 x EOC -1 EOC ");
    // count covers every byte, the end-of-contents octets included.
    EXPECT_EQ(dec.count, indef.size());
}

// The stream layer's objects: the fixtures its tests compare frames with are
// what a public decoder reads, and what a public encoder writes is read back
// or refused as the layer must.
TEST(Pyasn1, StreamObjects) {
    if (!HavePyasn1())
        GTEST_SKIP() << "python3-pyasn1 not installed";
    struct Fixture {
        const char* bytes;
        const char* tree;
    };
    // Each hex literal is split in two and joined by the compiler. 012C is 300, 00C0DB keeps 49371
    // positive, and 010000 is 65536.
    const Fixture fixtures[] = {
        {"300D020101020101300530030201" "01", "{1,1,{{1}}} rest=0"},          // header, handle 1
        {"300D020102020101300530030201" "05", "{2,1,{{5}}} rest=0"},          // open request
        {"300F0201030201013007300502" "0300C0DB", "{3,1,{{49371}}} rest=0"},  // close
        {"300E02010102010130063004" "0202012C", "{1,1,{{300}}} rest=0"},      // header, handle 300
        {"300F0201090201013007300502" "03010000", "{9,1,{{65536}}} rest=0"},  // the reply refused as too wide
    };
    for (const Fixture& f : fixtures)
        EXPECT_EQ(RunPython({f.bytes}), f.tree) << f.bytes;

    struct Read {
        const char* tree;
        long value;  // -1: refused
    };
    // 65535 is the widest value accepted. 65536, a negative number and an empty inner sequence are
    // expected back as no object, which the test writes as -1.
    const Read reads[] = {{"[9, 1, [[65535]]]", 65535}, {"[8, 1, [[0]]]", 0}, {"[9, 1, [[65536]]]", -1},
                          {"[9, 1, [[-1]]]", -1}, {"[9, 1, [[]]]", -1}};
    DBC_CC_Private::IOG g;
    for (const Read& r : reads) {
        std::string h = RunPython({r.tree, "encode"});
        std::string spaced;
        for (size_t i = 0; i + 1 < h.size(); i += 2)
            spaced += h.substr(i, 2) + " ";
        DecodeResult d = DecodeWith(g, FromHex(spaced));
        // Decoding succeeds even for refused values. A refusal shows only as TakeObject returning
        // null.
        ASSERT_TRUE(d.ok && d.collector) << r.tree;
        std::unique_ptr<IO_InputObject> o(d.collector->TakeObject());
        // The reference dynamic_cast throws if the object is not a DBC_Unsigned, which fails the
        // test.
        EXPECT_EQ(o ? static_cast<long>(dynamic_cast<DBC_Unsigned&>(*o).value) : -1, r.value) << r.tree;
    }
}

}  // namespace
