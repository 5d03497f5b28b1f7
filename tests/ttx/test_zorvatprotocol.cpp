// The serial packet layer over a port in memory: packets byte for byte as
// literal fixtures, the link and packet byte rules, every state change, both
// time-outs on the test clock, the NAK limits and notifications that find
// the layer's state already up to date.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "platform/tick.h"
#include "tests/common/scriptedserial.h"
#include "tests/common/zorvattrace.h"
#include "ttx/ttxcoding.h"
#include "ttx/zorvatprotocol.h"

namespace {

using Bytes = std::vector<uint8_t>;
using Lines = std::vector<std::string>;

// n copies of a byte.
Bytes Fill(size_t n, uint8_t b) { return Bytes(n, b); }

Bytes Cat(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}

// Literal packets, worked out by hand from the packet rules.
// "LOGOFF": odd parity everywhere, blanks stay 0x20, checksum 0x24 -> 0xA4.
const Bytes kLogoff = Cat({{0x8F, 0x98, 0x4C, 0x4F, 0xC7, 0x4F, 0x46, 0x46}, Fill(34, 0x20), {0xA4}});
// An empty text: 40 blanks, checksum 0x27 -> 0xA7.
const Bytes kEmptyText = Cat({{0x8F, 0x98}, Fill(40, 0x20), {0xA7}});
// "Complete" from the generator.
const Bytes kComplete = Cat({{0x8F, 0x98, 0x43, 0xEF, 0x6D, 0x70, 0xEC, 0xE5, 0xF4, 0xE5}, Fill(32, 0x20), {0xE0}});

// Forty bytes 'A' as a page stores them (no parity).
const Bytes kA40 = Fill(40, 0x41);

class ZorvatLayerTest : public ::testing::Test {
protected:
    void SetUp() override {
        layer.Attach(port);
        port.Take();
    }

    // Polls until every waiting byte was handled (a poll takes only part of them).
    void Deliver(const Bytes& bytes) {
        port.Feed(bytes);
        for (int i = 0; i < 100 && !port.input.empty(); ++i) layer.Poll();
    }
    void Ack() { Deliver({0x86}); }
    // Nothing happens for ms; one millisecond later the reply time-out.
    void ExpectReplyTimeoutAfter(uint32_t ms) {
        clock.Advance(ms);
        layer.Poll();
        EXPECT_TRUE(trace.lines.empty());
        clock.Advance(1);
        layer.Poll();
        EXPECT_EQ(trace.Take(), Lines{"failed 12"});
        EXPECT_EQ(layer.State(), ZorvatProtocol::kIdle);
    }
    void Nak() { Deliver({0x15}); }

    static TTXPacketPage PageWithRows(std::initializer_list<uint16_t> rows) {
        TTXPacketPage page;
        for (uint16_t r : rows) {
            Bytes data = kA40;
            data[0] = static_cast<uint8_t>(r);  // tells the rows apart
            page.SetPacket(data.data(), r);
        }
        return page;
    }

    plat::TestClock clock{5000};
    ScriptedSerial port;
    ZorvatTrace trace;
    ZorvatProtocol layer{trace};
};

TEST(ZorvatPacketTest, TextPacketsByteForByte) {
    ZorvatPacket p;
    p.BuildText("LOGOFF");
    EXPECT_EQ(Bytes(p.bytes, p.bytes + 43), kLogoff);
    p.BuildText("");
    EXPECT_EQ(Bytes(p.bytes, p.bytes + 43), kEmptyText);
    p.BuildText(nullptr);
    EXPECT_EQ(Bytes(p.bytes, p.bytes + 43), kEmptyText);
    p.BuildText("Complete");
    EXPECT_EQ(Bytes(p.bytes, p.bytes + 43), kComplete);
}

TEST(ZorvatPacketTest, RowPacketsByteForByte) {
    struct Case {
        const char* what;
        uint8_t start, rowByte;
        Bytes data, expected;
    };
    Bytes code0 = Cat({{0x15}, Fill(39, 0x41)});  // designation code 0, then 'A's
    const Case cases[] = {
        // Protected: row byte 3 -> 0x83, data and checksum 0xB9 with parity.
        {"row 3", 0x0E, 3, kA40, Cat({{0x0E, 0x83}, Fill(40, 0xC1), {0xB9}})},
        // Row 0 keeps row byte 0, parity-coded.
        {"row 0", 0x0E, 0, kA40, Cat({{0x0E, 0x80}, Fill(40, 0xC1), {0xB6}})},
        // Rows 25-28 are sent unchanged, the checksum on all eight bits.
        {"row 25", 0x1F, 25, kA40, Cat({{0x1F, 0x19}, kA40, {0x60}})},
        {"row 26", 0x0E, 26, code0, Cat({{0x0E, 0x1A}, code0, {0x24}})},
        {"row 27", 0x0E, 27, code0, Cat({{0x0E, 0x9B}, code0, {0xA5}})},
        {"row 28", 0x1F, 28, code0, Cat({{0x1F, 0x1C}, code0, {0x37}})},
        // 8-bit rows carry 0x20 in the row byte and travel unprotected.
        {"row 5 of 8-bit rows", 0x0E, 0x25, Fill(40, 0xC1), Cat({{0x0E, 0x25}, Fill(40, 0xC1), {0x5B}})},
    };
    for (const Case& c : cases) {
        ZorvatPacket p;
        p.BuildRow(c.start, c.rowByte, c.data.data());
        EXPECT_EQ(Bytes(p.bytes, p.bytes + 43), c.expected) << c.what;
    }
}

// Feeds a whole packet to a receiving packet buffer, byte by byte or with the
// data bytes taken in runs where they pass; the last result.
ZorvatPacket::Added Receive(ZorvatPacket& p, const Bytes& bytes, bool inRuns = false) {
    p.Start(bytes[0]);
    ZorvatPacket::Added r = ZorvatPacket::Added::More;
    for (size_t i = 1; i < bytes.size() && r == ZorvatPacket::Added::More;) {
        if (inRuns) {
            i += p.AddData(bytes.data() + i, static_cast<uint16_t>(bytes.size() - i));
            if (i == bytes.size()) break;
        }
        r = p.AddByte(bytes[i++]);
    }
    return r;
}

TEST(ZorvatPacketTest, ChecksumsCompareSevenBitsWhenProtectedAndEightOtherwise) {
    using A = ZorvatPacket::Added;
    Bytes protectedRow = Cat({{0x0E, 0x83}, Fill(40, 0xC1), {0xB9}});
    Bytes unprotectedRow = Cat({{0x0E, 0x9B}, Cat({{0x15}, Fill(39, 0x41)}), {0xA5}});
    struct Case {
        const char* what;
        Bytes bytes;
        A result;
    };
    auto with = [](Bytes b, size_t at, uint8_t v) {
        b[at] = v;
        return b;
    };
    const Case cases[] = {
        {"protected as sent", protectedRow, A::Complete},
        {"protected, checksum bit 7 flipped", with(protectedRow, 42, 0x39), A::Complete},
        {"protected, checksum off by one", with(protectedRow, 42, 0xBA), A::Error},
        {"protected, data byte with even parity", with(protectedRow, 10, 0x41), A::Error},
        {"protected, row byte with even parity", with(protectedRow, 1, 0x03), A::Error},
        {"unprotected as sent", unprotectedRow, A::Complete},
        {"unprotected, checksum bit 7 flipped", with(unprotectedRow, 42, 0x25), A::Error},
        {"unprotected, even data passes", with(with(unprotectedRow, 10, 0x40), 42, 0xA4), A::Complete},
        {"text as sent", kLogoff, A::Complete},
        {"text, checksum bit 7 flipped", with(kLogoff, 42, 0x24), A::Complete},
        {"text, even byte", with(kLogoff, 2, 0x4D), A::Error},
    };
    for (const Case& c : cases) {
        ZorvatPacket p, inRuns;
        EXPECT_EQ(Receive(p, c.bytes), c.result) << c.what;
        // Runs of data bytes are taken as single bytes are.
        EXPECT_EQ(Receive(inRuns, c.bytes, true), c.result) << c.what;
        EXPECT_EQ(inRuns.count, p.count) << c.what;
        EXPECT_EQ(Bytes(inRuns.bytes, inRuns.bytes + inRuns.count), Bytes(p.bytes, p.bytes + p.count)) << c.what;
    }
    // A text is stored without its parity bits.
    ZorvatPacket p;
    ASSERT_EQ(Receive(p, kLogoff), A::Complete);
    EXPECT_EQ(p.bytes[4], 'G');
}

TEST_F(ZorvatLayerTest, WithoutAPortNothingHappens) {
    ZorvatTrace t;
    ZorvatProtocol bare(t);
    TTXPacketPage page = PageWithRows({0});
    EXPECT_EQ(bare.State(), ZorvatProtocol::kNoPort);
    EXPECT_EQ(bare.SendCommand("X"), 1000);
    EXPECT_EQ(bare.SendPage(page), 1000);
    EXPECT_EQ(bare.StartReceive(), 1000);
    EXPECT_EQ(bare.Reset(), 1);
    bare.SendAck();
    bare.Poll();
    EXPECT_EQ(bare.State(), ZorvatProtocol::kNoPort);
    EXPECT_TRUE(t.lines.empty());
}

// A port that takes nothing, or not a whole packet, of a command line: the
// send fails at once with 1000 rather than awaiting a reply for 8 s, and the
// port counts as lost until a port is attached again.
TEST_F(ZorvatLayerTest, ACommandThePortDoesNotTakeWholeIsRefusedAndThePortLost) {
    for (int32_t taken : {0, 20, 42}) {
        ScriptedSerial line;
        ZorvatProtocol l(trace);
        l.Attach(line);
        line.writable = taken;
        TTXPacketPage page = PageWithRows({0});
        EXPECT_EQ(l.SendCommand("LOGOFF"), 1000) << taken;
        EXPECT_TRUE(l.PortLost()) << taken;
        EXPECT_EQ(l.State(), ZorvatProtocol::kIdle) << taken;
        EXPECT_EQ(l.Awaiting(), ZorvatProtocol::kNothing) << taken;
        // Every later send is refused before it touches the port, which would
        // take these again.
        line.writable = -1;
        line.Take();
        EXPECT_EQ(l.SendCommand("LOGOFF"), 1000) << taken;
        EXPECT_EQ(l.SendPage(page), 1000) << taken;
        EXPECT_EQ(l.StartReceive(), 1000) << taken;
        l.SendAck();
        EXPECT_TRUE(line.output.empty()) << taken;
        // Nothing is read or timed out any more.
        line.Feed({0x86});
        clock.Advance(8001);
        l.Poll();
        EXPECT_EQ(line.input.size(), 1u) << taken;
        EXPECT_TRUE(trace.Take().empty()) << taken;
        // A port attached afresh is used again.
        l.Attach(line);
        EXPECT_FALSE(l.PortLost());
        EXPECT_EQ(l.SendCommand("LOGOFF"), 0);
        EXPECT_EQ(line.Take(), kLogoff);
    }
}

// The port fails a write that the layer makes from inside its poll: the next
// row after an ACK, a resend after a NAK, the ACK of a received row, the NAK
// of a garbled byte. The layer drops what was under way without a
// notification (its owner asks PortLost and reports the loss) and handles
// nothing more of what the poll took.
TEST_F(ZorvatLayerTest, AWriteFailingInsideThePollLosesThePortWithoutANotification) {
    ZorvatPacket row;
    row.BuildRow(0x0E, 0, kA40.data());
    const Bytes row0(row.bytes, row.bytes + 43);
    struct Case {
        const char* what;
        std::function<void(ZorvatProtocol&)> start;
        Bytes input;
    };
    TTXPacketPage page = PageWithRows({0, 1});
    const Case cases[] = {
        {"next row after an ACK", [&](ZorvatProtocol& l) { EXPECT_EQ(l.SendPage(page), 0); }, {0x86, 0x86}},
        {"resend after a NAK", [&](ZorvatProtocol& l) { EXPECT_EQ(l.SendCommand("X"), 0); }, {0x15, 0x86}},
        {"ACK of a received row", [&](ZorvatProtocol& l) { EXPECT_EQ(l.StartReceive(), 0); },
         Cat({row0, {0x86}})},
        {"NAK of a byte with even parity", [&](ZorvatProtocol& l) { EXPECT_EQ(l.SendCommand("X"), 0); },
         {0x06, 0x86}},
    };
    for (const Case& c : cases) {
        ScriptedSerial line;
        ZorvatProtocol l(trace);
        l.Attach(line);
        c.start(l);
        line.Take();
        line.writable = 0;
        line.Feed(c.input);
        l.Poll();
        EXPECT_TRUE(l.PortLost()) << c.what;
        EXPECT_EQ(l.State(), ZorvatProtocol::kIdle) << c.what;
        EXPECT_FALSE(l.Sending()) << c.what;
        EXPECT_FALSE(l.Receiving()) << c.what;
        EXPECT_TRUE(trace.Take().empty()) << c.what;
        clock.Advance(8001);
        l.Poll();
        EXPECT_TRUE(trace.Take().empty()) << c.what;
        EXPECT_EQ(l.SendCommand("X"), 1000) << c.what;
    }
}

// The owner finds the line gone while the layer awaits a reply: the wait
// ends without a notification and nothing is sent any more.
TEST_F(ZorvatLayerTest, TheOwnerSaysTheLineIsGone) {
    EXPECT_EQ(layer.SendCommand("X"), 0);
    port.Take();
    layer.LineGone();
    EXPECT_TRUE(layer.PortLost());
    EXPECT_EQ(layer.State(), ZorvatProtocol::kIdle);
    clock.Advance(8001);
    layer.Poll();
    EXPECT_TRUE(trace.lines.empty());
    EXPECT_EQ(layer.SendCommand("X"), 1000);
    EXPECT_TRUE(port.output.empty());
}

TEST_F(ZorvatLayerTest, AttachFlushesBothQueues) {
    ScriptedSerial other;
    other.Feed({1, 2, 3});
    ZorvatProtocol l(trace);
    l.Attach(other);
    EXPECT_EQ(l.State(), ZorvatProtocol::kIdle);
    EXPECT_TRUE(other.input.empty());
    EXPECT_EQ(other.inputFlushes, 1);
    EXPECT_EQ(other.outputFlushes, 1);
}

TEST_F(ZorvatLayerTest, CommandGoesOutAsATextPacketAndItsAckMakesTheLayerReady) {
    port.Feed({0x41});  // a send flushes what was waiting
    EXPECT_EQ(layer.SendCommand("LOGOFF"), 0);
    EXPECT_TRUE(port.input.empty());
    EXPECT_EQ(port.Take(), kLogoff);
    EXPECT_EQ(layer.State(), ZorvatProtocol::kAwaiting);
    EXPECT_EQ(layer.Awaiting(), ZorvatProtocol::kText);
    EXPECT_EQ(layer.SendCommand("X"), 1);  // busy
    Ack();
    EXPECT_EQ(trace.Take(), Lines{"ready"});
    EXPECT_EQ(layer.State(), ZorvatProtocol::kIdle);
    EXPECT_EQ(layer.SendCommand(""), 0);
    EXPECT_EQ(port.Take(), kEmptyText);
}

TEST_F(ZorvatLayerTest, TextsThatAPacketCannotCarryUnchangedAreRefused) {
    EXPECT_EQ(layer.SendCommand(std::string(40, 'x').c_str()), 0);
    EXPECT_EQ(port.Take().size(), 43u);
    Ack();
    trace.Take();
    const std::string refused[] = {std::string(41, 'x'), std::string(50, 'x'), "SET Main.Name=caf\xE9"};
    for (const std::string& t : refused) {
        EXPECT_EQ(layer.SendCommand(t.c_str()), 3) << t;
        EXPECT_TRUE(port.output.empty());
        EXPECT_EQ(layer.State(), ZorvatProtocol::kIdle);
    }
}

TEST_F(ZorvatLayerTest, PageGoesOutRowByRowEachUnderAFreshReplyTimeout) {
    TTXPacketPage page = PageWithRows({0, 1, 24});
    EXPECT_EQ(layer.SendPage(page), 0);
    EXPECT_TRUE(layer.Sending());
    std::vector<uint8_t> starts;
    Bytes first = port.Take();
    ASSERT_EQ(first.size(), 43u);
    starts.push_back(first[0]);
    EXPECT_EQ(first[1], 0x80);  // row 0
    for (int i = 0; i < 2; ++i) {
        clock.Advance(8000);
        layer.Poll();
        EXPECT_EQ(layer.State(), ZorvatProtocol::kAwaiting);
        Ack();
        Bytes next = port.Take();
        ASSERT_EQ(next.size(), 43u);
        starts.push_back(next[0]);
    }
    EXPECT_EQ(starts, (std::vector<uint8_t>{0x0E, 0x0E, 0x1F}));
    EXPECT_EQ(trace.Take(), (Lines{"row sent 0", "row sent 1"}));
    clock.Advance(8000);
    layer.Poll();
    Ack();
    EXPECT_EQ(trace.Take(), (Lines{"row sent 24", "ready"}));
    EXPECT_EQ(layer.State(), ZorvatProtocol::kIdle);
    EXPECT_FALSE(layer.Sending());
}

TEST_F(ZorvatLayerTest, PageRefusals) {
    TTXPacketPage noRow0 = PageWithRows({1, 2});
    EXPECT_EQ(layer.SendPage(noRow0), 2);
    TTXPacketPage page = PageWithRows({0});
    EXPECT_EQ(layer.SendCommand("X"), 0);
    EXPECT_EQ(layer.SendPage(page), 1);
    Ack();
    EXPECT_EQ(layer.StartReceive(), 0);  // receiving makes the layer busy
    EXPECT_EQ(layer.SendPage(page), 1);
    EXPECT_EQ(layer.SendCommand("X"), 1);
    port.Take();
    EXPECT_TRUE(trace.Take() == Lines{"ready"});
}

TEST_F(ZorvatLayerTest, ReceivingDuringAPageSendLeavesThePageBeingSentAlone) {
    // StartReceive tests no busy condition; the page it clears is its own.
    TTXPacketPage page = PageWithRows({0, 1});
    EXPECT_EQ(layer.SendPage(page), 0);
    port.Take();
    EXPECT_EQ(layer.StartReceive(), 0);
    Ack();
    Bytes row1 = port.Take();
    ASSERT_EQ(row1.size(), 43u);
    EXPECT_EQ(row1[0], 0x1F);
    EXPECT_EQ(row1[1], 0x01);
    EXPECT_EQ(row1[2], 0x01);
    EXPECT_EQ(trace.Take(), Lines{"row sent 0"});
}

TEST_F(ZorvatLayerTest, PageWithOnlyRow0IsOneLastRowPacket) {
    TTXPacketPage page = PageWithRows({0});
    EXPECT_EQ(layer.SendPage(page), 0);
    Bytes sent = port.Take();
    ASSERT_EQ(sent.size(), 43u);
    EXPECT_EQ(sent[0], 0x1F);
    EXPECT_EQ(layer.Awaiting(), ZorvatProtocol::kLastRow);
    Ack();
    EXPECT_EQ(trace.Take(), (Lines{"row sent 0", "ready"}));
}

TEST_F(ZorvatLayerTest, EightBitRowsCarryTheFlagExceptRow0) {
    TTXPacketPage page;
    page.SetPacket(Fill(40, 0xC1).data(), 0);
    page.SetPacket(Fill(40, 0xC1).data(), 5);
    page.SetRowCodingMode(TTXRow8Bit);
    EXPECT_EQ(layer.SendPage(page), 0);
    EXPECT_EQ(port.Take()[1], 0x80);  // row 0: row byte 0, protected
    Ack();
    EXPECT_EQ(port.Take(), Cat({{0x1F, 0x25}, Fill(40, 0xC1), {0x6C}}));
    Ack();
    EXPECT_EQ(trace.Take(), (Lines{"row sent 0", "row sent 5", "ready"}));
}

TEST_F(ZorvatLayerTest, TextInsteadOfARowAckEndsTheTransfer) {
    TTXPacketPage page = PageWithRows({0, 3, 7});
    EXPECT_EQ(layer.SendPage(page), 0);
    Ack();
    port.Take();
    Deliver(kComplete);
    EXPECT_EQ(trace.Take(), (Lines{"row sent 0", "row sent 3", "text Complete"}));
    EXPECT_FALSE(layer.Sending());
    EXPECT_EQ(layer.State(), ZorvatProtocol::kIdle);
    EXPECT_TRUE(port.output.empty());  // the owner acknowledges texts
    layer.SendAck();
    EXPECT_EQ(port.Take(), Bytes{0x86});
}

TEST_F(ZorvatLayerTest, ReceivesAPageAcknowledgingAllButItsLastRow) {
    EXPECT_EQ(layer.StartReceive(), 0);
    EXPECT_TRUE(layer.Receiving());
    EXPECT_EQ(layer.State(), ZorvatProtocol::kIdle);  // no state change
    ZorvatPacket p;
    Bytes row1 = Fill(40, 0x41);
    row1[0] = 0x0C;  // goes out as 0x8C and is stored so
    p.BuildRow(0x0E, 0, kA40.data());
    Deliver(Bytes(p.bytes, p.bytes + 43));
    EXPECT_EQ(port.Take(), Bytes{0x86});
    p.BuildRow(0x0E, 1, row1.data());
    Deliver(Bytes(p.bytes, p.bytes + 43));
    EXPECT_EQ(port.Take(), Bytes{0x86});
    p.BuildRow(0x1F, 24, kA40.data());
    Deliver(Bytes(p.bytes, p.bytes + 43));
    EXPECT_TRUE(port.output.empty());
    EXPECT_EQ(trace.Take(), (Lines{"row received 0", "row received 1", "row received 24", "page"}));
    EXPECT_EQ(trace.pageRows, (std::vector<int>{0, 1, 24}));
    EXPECT_FALSE(layer.Receiving());
    EXPECT_EQ(layer.State(), ZorvatProtocol::kIdle);
    // Row 1 keeps its parity bits like every other row.
    EXPECT_EQ(trace.lastPage.PacketData(1)[0], 0x8C);
    EXPECT_EQ(trace.lastPage.PacketData(1)[1], 0xC1);
    EXPECT_EQ(trace.lastPage.RowCodingMode(), TTXRowOddParity);
}

TEST_F(ZorvatLayerTest, ReceivedEightBitRowsAndExtensionPackets) {
    layer.StartReceive();
    ZorvatPacket p;
    p.BuildRow(0x0E, 0, kA40.data());
    Deliver(Bytes(p.bytes, p.bytes + 43));
    Bytes ext = Cat({{0x15}, Fill(39, 0x41)});  // packet 28, designation code 0
    p.BuildRow(0x0E, 28, ext.data());
    Deliver(Bytes(p.bytes, p.bytes + 43));
    Bytes undecodable = Cat({{kHamming84Invalid}, Fill(39, 0x41)});  // dropped silently, still acknowledged
    p.BuildRow(0x0E, 26, undecodable.data());
    Deliver(Bytes(p.bytes, p.bytes + 43));
    p.BuildRow(0x1F, 0x25, Fill(40, 0xFF).data());
    Deliver(Bytes(p.bytes, p.bytes + 43));
    EXPECT_EQ(port.Take(), (Bytes{0x86, 0x86, 0x86}));
    EXPECT_EQ(trace.Take(), (Lines{"row received 0", "row received 28", "row received 26",
                                   "row received 5", "page"}));
    EXPECT_EQ(trace.pageRows, (std::vector<int>{0, 5, 28}));
    EXPECT_EQ(trace.lastPage.RowCodingMode(), TTXRow8Bit);
    EXPECT_EQ(trace.lastPage.PacketData(5)[7], 0xFF);
}

TEST_F(ZorvatLayerTest, TextStartEndsAPageRequest) {
    layer.StartReceive();
    Deliver(kComplete);
    EXPECT_FALSE(layer.Receiving());
    EXPECT_EQ(trace.Take(), Lines{"text Complete"});
}

TEST_F(ZorvatLayerTest, RowAboveTheLastIsRefusedAndItsResendHandledAfresh) {
    layer.StartReceive();
    ZorvatPacket p;
    p.BuildRow(0x0E, 29, kA40.data());
    Deliver(Bytes(p.bytes, p.bytes + 43));
    EXPECT_EQ(port.Take(), Bytes{0x15});
    EXPECT_EQ(trace.Take(), Lines{"warning 2004"});
    EXPECT_EQ(layer.State(), ZorvatProtocol::kAwaiting);
    EXPECT_TRUE(layer.Receiving());
    p.BuildRow(0x1F, 7, kA40.data());
    Deliver(Bytes(p.bytes, p.bytes + 43));
    EXPECT_EQ(trace.Take(), (Lines{"row received 7", "page"}));
    EXPECT_EQ(trace.pageRows, std::vector<int>{7});
}

TEST_F(ZorvatLayerTest, LinkBytes) {
    struct Case {
        const char* what;
        bool awaiting;  // a text sent and not yet acknowledged
        Bytes bytes;
        Lines trace;
        Bytes answer;
        int16_t state;
    };
    const Case cases[] = {
        {"even parity while idle", false, {0x06}, {"warning 2002"}, {0x15}, ZorvatProtocol::kIdle},
        {"even parity while awaiting", true, {0x41}, {"warning 2002"}, {0x15}, ZorvatProtocol::kAwaiting},
        {"other byte while idle", false, {0xC1}, {}, {}, ZorvatProtocol::kIdle},
        {"other byte while awaiting", true, {0xC1}, {"failed 1002"}, {}, ZorvatProtocol::kIdle},
        {"ACK with nothing sent", false, {0x86}, {"failed 1002"}, {}, ZorvatProtocol::kIdle},
        {"NAK with nothing sent", false, {0x15}, {}, {}, ZorvatProtocol::kIdle},
        {"text start", true, {0x8F}, {}, {}, ZorvatProtocol::kInPacket},
        {"row start while receiving", false, {0x0E}, {}, {}, ZorvatProtocol::kInPacket},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ScriptedSerial line;
        ZorvatTrace t;
        ZorvatProtocol l(t);
        l.Attach(line);
        if (c.awaiting) l.SendCommand("X");
        if (std::string(c.what).find("receiving") != std::string::npos) l.StartReceive();
        line.Take();
        line.Feed(c.bytes);
        l.Poll();
        EXPECT_EQ(t.lines, c.trace);
        EXPECT_EQ(line.Take(), c.answer);
        EXPECT_EQ(l.State(), c.state);
    }
}

TEST_F(ZorvatLayerTest, NaksResendUnchangedUpToTheLimit) {
    EXPECT_EQ(layer.SendCommand("LOGOFF"), 0);
    port.Take();
    for (int i = 0; i < 10; ++i) {
        Nak();
        EXPECT_EQ(port.Take(), kLogoff) << i;
    }
    EXPECT_TRUE(trace.lines.empty());
    Nak();
    EXPECT_TRUE(port.output.empty());
    EXPECT_EQ(trace.Take(), Lines{"failed 1001"});
    EXPECT_EQ(layer.State(), ZorvatProtocol::kIdle);
    EXPECT_EQ(layer.NakCount(), 0);
    EXPECT_EQ(layer.Awaiting(), ZorvatProtocol::kNothing);
    // Usable again at once, with a fresh count.
    EXPECT_EQ(layer.SendCommand("LOGOFF"), 0);
    port.Take();
    Nak();
    EXPECT_EQ(port.Take(), kLogoff);
    Ack();
    EXPECT_EQ(trace.Take(), Lines{"ready"});
}

TEST_F(ZorvatLayerTest, ResendsDoNotRestartTheReplyTimeout) {
    EXPECT_EQ(layer.SendCommand("LOGOFF"), 0);
    clock.Advance(5000);
    Nak();
    ExpectReplyTimeoutAfter(3000);
}

TEST_F(ZorvatLayerTest, GarbledAckIsNakedAndTheRepeatedAckAccepted) {
    EXPECT_EQ(layer.SendCommand("LOGOFF"), 0);
    port.Take();
    Deliver({0x06});  // the ACK without its parity bit
    EXPECT_EQ(port.Take(), Bytes{0x15});
    EXPECT_EQ(trace.Take(), Lines{"warning 2002"});
    EXPECT_EQ(layer.LastControl(), ZorvatProtocol::kNakSent);
    EXPECT_EQ(layer.Awaiting(), ZorvatProtocol::kText);
    Ack();
    EXPECT_EQ(trace.Take(), Lines{"ready"});
}

TEST_F(ZorvatLayerTest, GarbledNakIsNakedAndTheRepeatedNakResends) {
    EXPECT_EQ(layer.SendCommand("LOGOFF"), 0);
    port.Take();
    Deliver({0x95});
    EXPECT_EQ(port.Take(), Bytes{0x15});
    Nak();
    EXPECT_EQ(port.Take(), kLogoff);
    Ack();
    EXPECT_EQ(trace.Take(), (Lines{"warning 2002", "ready"}));
}

TEST_F(ZorvatLayerTest, NakOfOurAckRepeatsItAndNakOfOurNakFails) {
    layer.SendAck();
    EXPECT_EQ(port.Take(), Bytes{0x86});
    Nak();
    EXPECT_EQ(port.Take(), Bytes{0x86});
    Deliver({0x41});  // even: NAKed
    EXPECT_EQ(port.Take(), Bytes{0x15});
    Nak();
    EXPECT_TRUE(port.output.empty());
    EXPECT_EQ(trace.Take(), (Lines{"warning 2002", "failed 1002"}));
    EXPECT_EQ(layer.LastControl(), ZorvatProtocol::kNoControl);
}

TEST_F(ZorvatLayerTest, NaksOfOurAcksCountTowardsTheLimitOfTheirItem) {
    layer.StartReceive();
    ZorvatPacket p;
    p.BuildRow(0x0E, 0, kA40.data());
    Deliver(Bytes(p.bytes, p.bytes + 43));
    port.Take();
    for (int i = 0; i < 10; ++i) Nak();
    EXPECT_EQ(port.Take(), Fill(10, 0x86));
    Nak();
    EXPECT_TRUE(port.output.empty());
    EXPECT_EQ(trace.Take(), (Lines{"row received 0", "failed 1001"}));
    EXPECT_FALSE(layer.Receiving());
}

TEST_F(ZorvatLayerTest, BadPacketIsReadToItsEndBeforeTheNak) {
    Bytes bad = kComplete;
    bad[5] ^= 0x01;  // even parity
    port.Feed(Bytes(bad.begin(), bad.begin() + 10));
    for (int i = 0; i < 20; ++i) layer.Poll();
    EXPECT_TRUE(port.output.empty());
    EXPECT_EQ(layer.State(), ZorvatProtocol::kInPacket);
    // The rest, including bytes that would be link bytes on their own.
    bad[20] = 0x86;
    bad[21] = 0x15;
    Deliver(Bytes(bad.begin() + 10, bad.end()));
    EXPECT_EQ(port.Take(), Bytes{0x15});
    EXPECT_EQ(trace.Take(), Lines{"warning 2003"});
    EXPECT_EQ(layer.State(), ZorvatProtocol::kAwaiting);
    Deliver(kComplete);
    EXPECT_EQ(trace.Take(), Lines{"text Complete"});
}

TEST_F(ZorvatLayerTest, BadChecksumIsNakedAtTheLastByte) {
    Bytes bad = kComplete;
    bad[42] = 0x9B;
    Deliver(bad);
    EXPECT_EQ(port.Take(), Bytes{0x15});
    EXPECT_EQ(trace.Take(), Lines{"warning 2003"});
}

TEST_F(ZorvatLayerTest, ByteTimeoutThenReplyTimeout) {
    Deliver(Bytes(kComplete.begin(), kComplete.begin() + 20));
    EXPECT_EQ(layer.State(), ZorvatProtocol::kInPacket);
    clock.Advance(1000);
    layer.Poll();
    EXPECT_TRUE(trace.lines.empty());
    clock.Advance(1);
    layer.Poll();
    EXPECT_EQ(port.Take(), Bytes{0x15});
    EXPECT_EQ(trace.Take(), Lines{"warning 2001"});
    EXPECT_EQ(layer.State(), ZorvatProtocol::kAwaiting);
    // The reply time-out runs from the NAK, whatever was sent before.
    ExpectReplyTimeoutAfter(8000);
}

TEST_F(ZorvatLayerTest, EachPollThatReadsBytesRestartsTheByteTimeout) {
    Deliver(Bytes(kComplete.begin(), kComplete.begin() + 10));
    clock.Advance(900);
    Deliver(Bytes(kComplete.begin() + 10, kComplete.begin() + 30));
    clock.Advance(900);
    layer.Poll();
    EXPECT_TRUE(trace.lines.empty());
    Deliver(Bytes(kComplete.begin() + 30, kComplete.end()));
    EXPECT_EQ(trace.Take(), Lines{"text Complete"});
}

TEST_F(ZorvatLayerTest, OwnNaksCountTowardsTheLimit) {
    layer.StartReceive();
    ZorvatPacket p;
    p.BuildRow(0x0E, 30, kA40.data());
    Bytes bad(p.bytes, p.bytes + 43);
    for (int i = 0; i < 10; ++i) Deliver(bad);
    EXPECT_EQ(port.Take(), Fill(10, 0x15));
    Deliver(bad);
    EXPECT_TRUE(port.output.empty());
    Lines expected(10, "warning 2004");
    expected.push_back("failed 1001");
    EXPECT_EQ(trace.Take(), expected);
    EXPECT_EQ(layer.State(), ZorvatProtocol::kIdle);
    EXPECT_FALSE(layer.Receiving());
}

TEST_F(ZorvatLayerTest, RowStartNobodyAskedForIsReadToItsEndAndRefused) {
    TTXPacketPage page = PageWithRows({0, 1});
    EXPECT_EQ(layer.SendPage(page), 0);
    Bytes awaited = port.Take();
    ZorvatPacket p;
    p.BuildRow(0x0E, 4, kA40.data());
    Bytes row(p.bytes, p.bytes + 43);
    row[12] = 0x86;  // data bytes that are never taken for link bytes
    row[13] = 0x15;
    port.Feed(Bytes(row.begin(), row.begin() + 30));
    for (int i = 0; i < 20; ++i) layer.Poll();
    EXPECT_TRUE(trace.lines.empty());
    Deliver(Bytes(row.begin() + 30, row.end()));
    EXPECT_EQ(trace.Take(), Lines{"failed 1002"});
    EXPECT_TRUE(port.output.empty());
    EXPECT_EQ(layer.State(), ZorvatProtocol::kIdle);
    EXPECT_FALSE(layer.Sending());
    EXPECT_EQ(layer.Awaiting(), ZorvatProtocol::kNothing);
    // The layer is usable again at once; the packet it sent was not spoiled.
    EXPECT_EQ(layer.SendPage(page), 0);
    EXPECT_EQ(port.Take(), awaited);
}

TEST_F(ZorvatLayerTest, RowStartNobodyAskedForThatStopsIsRefusedAtTheByteTimeout) {
    Deliver({0x0E, 0x83});
    clock.Advance(1001);
    layer.Poll();
    EXPECT_EQ(trace.Take(), Lines{"failed 1002"});
    EXPECT_TRUE(port.output.empty());
}

TEST_F(ZorvatLayerTest, Reset) {
    EXPECT_EQ(layer.Reset(), 1);
    TTXPacketPage page = PageWithRows({0, 1});
    layer.SendPage(page);
    EXPECT_EQ(layer.Reset(), 0);
    EXPECT_EQ(layer.State(), ZorvatProtocol::kIdle);
    EXPECT_FALSE(layer.Sending());
    layer.StartReceive();
    EXPECT_EQ(layer.Reset(), 0);
    EXPECT_FALSE(layer.Receiving());
    EXPECT_EQ(layer.Reset(), 1);
    port.Take();
    Ack();  // nothing awaits it any more
    EXPECT_EQ(trace.Take(), Lines{"failed 1002"});
}

// A poll takes what waits in one block; a send made while handling it
// flushes the input, the rest of that block with it.
TEST_F(ZorvatLayerTest, SendInsideAPollDropsTheRestOfWhatThePollTook) {
    TTXPacketPage page = PageWithRows({0, 1, 24});
    EXPECT_EQ(layer.SendPage(page), 0);
    port.Take();
    port.Feed({0x86, 0x86, 0x86});
    layer.Poll();
    EXPECT_TRUE(port.input.empty());
    Bytes next = port.Take();
    ASSERT_EQ(next.size(), 43u);
    EXPECT_EQ(next[1], 0x01);  // row 1; the two ACKs behind the first were flushed
    EXPECT_EQ(trace.Take(), Lines{"row sent 0"});
    EXPECT_EQ(layer.State(), ZorvatProtocol::kAwaiting);
    Ack();
    EXPECT_EQ(port.Take()[0], 0x1F);
    EXPECT_EQ(trace.Take(), Lines{"row sent 1"});
}

// More than one block waits: one poll goes on reading, so a packet that
// straddles two blocks completes in it.
TEST_F(ZorvatLayerTest, OnePollTakesEverythingThatWaitsAcrossBlocks) {
    port.Feed(Cat({Fill(500, 0x80), kComplete}));  // 0x80: odd, means nothing while idle
    layer.Poll();
    EXPECT_TRUE(port.input.empty());
    EXPECT_EQ(trace.Take(), Lines{"text Complete"});
    EXPECT_EQ(layer.BytesTaken(), 543u);
    layer.Poll();
    EXPECT_EQ(layer.BytesTaken(), 0u);
}

// The flush before a send is left out only when the poll found nothing more
// waiting and no loop has polled from inside a notification since; never for
// a send from outside a poll, nor after a poll that filled its block.
TEST_F(ZorvatLayerTest, FlushBeforeASendIsLeftOutOnlyWhenNothingCanBeWaiting) {
    TTXPacketPage page = PageWithRows({0, 1, 24});
    int flushes = port.inputFlushes;
    EXPECT_EQ(layer.SendPage(page), 0);  // outside a poll
    EXPECT_EQ(port.inputFlushes, ++flushes);
    port.Take();
    Ack();  // row 1 goes out from the poll that read the whole input
    EXPECT_EQ(port.inputFlushes, flushes);
    port.Feed(Cat({{0x86}, Fill(600, 0x80)}));  // more than one block
    layer.Poll();
    EXPECT_EQ(port.inputFlushes, ++flushes);
    EXPECT_TRUE(port.input.empty());
    EXPECT_EQ(port.Take().size(), 86u);  // rows 1 and 24
    Ack();
    EXPECT_EQ(trace.Take(), (Lines{"row sent 0", "row sent 1", "row sent 24", "ready"}));

    // The owner acknowledges the last row of a page from inside PageReceived;
    // the second time a loop of its own has polled before.
    bool nested = false;
    trace.inside = [&](const std::string& line) {
        if (line != "page") return;
        if (nested) layer.Poll();
        layer.SendAck();
    };
    ZorvatPacket p;
    for (bool n : {false, true}) {
        nested = n;
        EXPECT_EQ(layer.StartReceive(), 0);
        p.BuildRow(0x0E, 0, kA40.data());
        Deliver(Bytes(p.bytes, p.bytes + 43));
        EXPECT_EQ(port.inputFlushes, flushes);  // the layer's own ACK
        p.BuildRow(0x1F, 1, kA40.data());
        Deliver(Bytes(p.bytes, p.bytes + 43));
        EXPECT_EQ(port.inputFlushes, n ? ++flushes : flushes) << "nested " << n;
        EXPECT_EQ(port.Take(), (Bytes{0x86, 0x86}));
    }
}

TEST_F(ZorvatLayerTest, NotificationsFindTheStateUpToDateAndPollDoesNotReenter) {
    // Inside each notification: poll again after the clock passed every
    // time-out, and note what the layer looks like.
    Lines seen;
    trace.inside = [&](const std::string& line) {
        seen.push_back(line + " state " + std::to_string(layer.State()) + " control " +
                       std::to_string(layer.LastControl()) + " out " + std::to_string(port.output.size()));
        clock.Advance(9000);
        layer.Poll();
    };
    layer.SendCommand("X");
    port.Take();
    clock.Advance(8001);
    layer.Poll();
    port.Feed({0x41});
    layer.Poll();
    Deliver(Bytes(kComplete.begin(), kComplete.begin() + 5));
    clock.Advance(1001);
    layer.Poll();
    EXPECT_EQ(seen, (Lines{"failed 12 state 1 control 0 out 0",
                           "warning 2002 state 1 control 5 out 1",
                           "warning 2001 state 2 control 5 out 2"}));
    EXPECT_EQ(trace.lines.size(), 3u);
}

}  // namespace
