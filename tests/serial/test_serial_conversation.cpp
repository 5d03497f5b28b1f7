// Whole conversations of the packet layer with the test generator over a
// pseudo-terminal: texts and pages both ways, both time-outs, the NAK limits,
// and every way the generator can misbehave, each ending in the warning or
// failure it deserves with the layer usable again at once.
#include <algorithm>
#include <string>
#include <vector>

#include "tests/serial/serialconversation.h"

namespace {

using namespace serialconversation;
using testgen::SerialFault;
using testgen::SerialMisbehaviour;

// A row's payload as the packet layer carries it: forty bytes, all `fill`; tests overwrite single
// bytes to mark a row or make it odd.
std::vector<uint8_t> RowData(uint8_t fill) { return std::vector<uint8_t>(40, fill); }

TTXPacketPage Page(std::initializer_list<uint16_t> rows) {
    TTXPacketPage page;
    for (uint16_t r : rows) {
        std::vector<uint8_t> data = RowData(0x41);
        // The first byte is the ASCII digit of the row number's last decimal digit, so row 24
        // starts with '4'; onRow masks the top bit and reads it back as "24:4".
        data[0] = static_cast<uint8_t>(0x30 + r % 10);
        page.SetPacket(data.data(), r);
    }
    return page;
}

// A command answered by a text: the layer reports the command's ACK as "ready" and the reply as
// its text, and leaves that reply for the owner to acknowledge.
TEST_F(SerialConversation, CommandAndReplyTexts) {
    std::vector<std::string> texts;
    generator.onText = [&](const std::string& text) {
        texts.push_back(text);
        // Replying from inside onText puts the reply on the line after the generator's ACK for the
        // command, as the log order "sent ACK", "sent text Complete" shows.
        generator.SendText("Complete");
    };
    ASSERT_EQ(layer.SendCommand("SET Main.Output.Level=5"), 0);
    ASSERT_TRUE(Pump([&] { return trace.lines.size() == 2; }));
    EXPECT_EQ(trace.Take(), (Lines{"ready", "text Complete"}));
    // Without this ACK the generator would not log "got ACK" and would not be idle.
    layer.SendAck();
    Settle();
    EXPECT_EQ(texts, Lines{"SET Main.Output.Level=5"});
    EXPECT_EQ(generator.TakeLog(), (Lines{"got text SET Main.Output.Level=5", "sent ACK",
                                          "sent text Complete", "got ACK"}));
    EXPECT_TRUE(generator.Idle());
    EXPECT_EQ(layer.State(), ZorvatProtocol::kIdle);
}

// Each row waits for its own ACK before the next goes out; only the last row is flagged as last,
// and "ready" follows its ACK.
TEST_F(SerialConversation, PageWrittenRowByRow) {
    std::vector<std::string> rows;
    generator.onRow = [&](const testgen::serialwire::Packet& p) {
        rows.push_back(std::to_string(p.rowByte) + ":" + static_cast<char>(p.data[0] & 0x7F));
    };
    TTXPacketPage page = Page({0, 1, 24});
    ASSERT_EQ(layer.SendPage(page), 0);
    Settle();
    EXPECT_EQ(trace.Take(), (Lines{"row sent 0", "row sent 1", "row sent 24", "ready"}));
    EXPECT_EQ(rows, (Lines{"0:0", "1:1", "24:4"}));
    EXPECT_EQ(generator.TakeLog(), (Lines{"got row 0", "sent ACK", "got row 1", "sent ACK",
                                          "got last row 24", "sent ACK"}));
    EXPECT_FALSE(layer.Sending());
}

TEST_F(SerialConversation, PageReadRowByRow) {
    ASSERT_EQ(layer.StartReceive(), 0);
    // The row bytes are chosen by their bit counts: 0x11 has two bits set and 0x13 three, so only
    // 0x11 changes on the way, to 0x91.
    std::vector<uint8_t> r0 = RowData(0xC1), r5 = RowData(0x20), r24 = RowData(0x13);
    r5[3] = 0x11;  // flow control bytes pass a raw line
    generator.SendRow(0, r0.data(), false);
    generator.SendRow(5, r5.data(), false);
    generator.SendRow(24, r24.data(), true);
    // Pumps until the whole page is reported rather than a fixed count, since the layer reports
    // each row before the page.
    ASSERT_TRUE(Pump([&] { return !trace.lines.empty() && trace.lines.back() == "page"; }));
    EXPECT_EQ(trace.Take(), (Lines{"row received 0", "row received 5", "row received 24", "page"}));
    EXPECT_EQ(trace.pageRows, (std::vector<int>{0, 5, 24}));
    EXPECT_EQ(trace.lastPage.PacketData(5)[3], 0x91);  // as it travelled, with its parity bit
    EXPECT_EQ(trace.lastPage.PacketData(24)[0], 0x13);
    layer.SendAck();  // the last row is the owner's to acknowledge
    Settle();
    EXPECT_EQ(generator.TakeLog(), (Lines{"sent row 0", "got ACK", "sent row 5", "got ACK",
                                          "sent last row 24", "got ACK"}));
    EXPECT_TRUE(generator.Idle());
}

TEST_F(SerialConversation, ReplyTimeoutWhenTheAckIsWithheld) {
    generator.Next({SerialFault::WithholdAck});
    ASSERT_EQ(layer.SendCommand("GET Main.Serial"), 0);
    Settle();
    // The reply time-out runs just past 8000 ms: nothing at 8000, "failed 12" one millisecond
    // later.
    Wait(8000);
    EXPECT_TRUE(trace.lines.empty());
    Wait(1);
    EXPECT_EQ(trace.Take(), Lines{"failed 12"});
    EXPECT_EQ(layer.State(), ZorvatProtocol::kIdle);
    // The fault from Next applies to one packet only; the second try is acknowledged normally.
    ASSERT_EQ(layer.SendCommand("GET Main.Serial"), 0);
    Settle();
    EXPECT_EQ(trace.Take(), Lines{"ready"});
    EXPECT_EQ(generator.TakeLog(), (Lines{"got text GET Main.Serial", "withheld ACK",
                                          "got text GET Main.Serial", "sent ACK"}));
}

TEST_F(SerialConversation, ByteTimeoutNaksAndTheResendGetsThrough) {
    // The generator sends only the first 20 bytes, leaving the layer inside a packet with no end.
    generator.Next({SerialFault::StopAfter, 20});
    generator.SendText("Complete");
    Settle();
    EXPECT_EQ(layer.State(), ZorvatProtocol::kInPacket);
    // The byte time-out runs just past 1000 ms; when it fires the layer warns with 2001 and NAKs,
    // and the generator resends the whole text.
    Wait(1000);
    EXPECT_TRUE(trace.lines.empty());
    Wait(1);
    EXPECT_EQ(trace.Take(), (Lines{"warning 2001", "text Complete"}));
    EXPECT_EQ(generator.TakeLog(), (Lines{"sent text Complete cut after 20", "got NAK", "resent text Complete"}));
}

TEST_F(SerialConversation, ByteTimeoutThenSilenceEndsInAReplyTimeout) {
    generator.Next({SerialFault::StopAfter, 20});
    generator.SendText("Complete");
    Settle();
    // Armed after the cut text, so the generator neither resends on the NAK nor answers anything
    // later.
    generator.Next({SerialFault::Silent});
    Wait(1001);
    EXPECT_EQ(trace.Take(), Lines{"warning 2001"});
    // After the NAK the layer awaits the resend under the reply time-out, which again ends one
    // millisecond past 8000 ms.
    Wait(8000);
    EXPECT_TRUE(trace.lines.empty());
    Wait(1);
    EXPECT_EQ(trace.Take(), Lines{"failed 12"});
    EXPECT_EQ(layer.State(), ZorvatProtocol::kIdle);
    EXPECT_EQ(layer.SendCommand("LOGOFF"), 0);  // usable again at once
}

TEST_F(SerialConversation, TenResendsThenTooManyNaks) {
    // Eleven NAKs in a row: the first send and ten resends are all refused, and the layer gives up
    // with 1001 instead of sending a twelfth time.
    generator.Next({SerialFault::NakNext, 11});
    ASSERT_EQ(layer.SendCommand("LOGOFF"), 0);
    Settle();
    EXPECT_EQ(trace.Take(), Lines{"failed 1001"});
    Lines log = generator.TakeLog();
    EXPECT_EQ(std::count(log.begin(), log.end(), "got text LOGOFF"), 11);
    EXPECT_EQ(std::count(log.begin(), log.end(), "sent NAK"), 11);
    EXPECT_EQ(layer.State(), ZorvatProtocol::kIdle);
    // The NAK count is reset on failure, so the next command starts with a fresh limit of ten
    // resends.
    EXPECT_EQ(layer.NakCount(), 0);
    ASSERT_EQ(layer.SendCommand("LOGOFF"), 0);
    Settle();
    EXPECT_EQ(trace.Take(), Lines{"ready"});
}

TEST_F(SerialConversation, RowAboveTheLastIsRefusedUntilTheNakLimit) {
    layer.StartReceive();
    std::vector<uint8_t> data = RowData(0x41);
    generator.SendRow(29, data.data(), false);
    Settle();
    // Each refusal of row 29 warns with 2004 and NAKs it; the generator resends every time, and
    // after ten NAKs the next arrival ends the receive with 1001.
    Lines expected(10, "warning 2004");
    expected.push_back("failed 1001");
    EXPECT_EQ(trace.Take(), expected);
    EXPECT_FALSE(layer.Receiving());
    Lines log = generator.TakeLog();
    EXPECT_EQ(std::count(log.begin(), log.end(), "got NAK"), 10);
}

TEST_F(SerialConversation, GarbledAckIsNakedAndRepeated) {
    generator.Next({SerialFault::GarbleReply});
    ASSERT_EQ(layer.SendCommand("LOGOFF"), 0);
    Settle();
    EXPECT_EQ(trace.Take(), (Lines{"warning 2002", "ready"}));
    EXPECT_EQ(generator.TakeLog(), (Lines{"got text LOGOFF", "sent garbled ACK", "got NAK", "sent ACK"}));
}

TEST_F(SerialConversation, GarbledNakIsNakedRepeatedAndThePacketResent) {
    // Both faults fall on the same reply, which makes it a garbled NAK; the layer NAKs the garble,
    // gets the NAK again, and only then resends the command.
    generator.Next({SerialFault::NakNext, 1});
    generator.Next({SerialFault::GarbleReply});
    ASSERT_EQ(layer.SendCommand("LOGOFF"), 0);
    Settle();
    EXPECT_EQ(trace.Take(), (Lines{"warning 2002", "ready"}));
    EXPECT_EQ(generator.TakeLog(), (Lines{"got text LOGOFF", "sent garbled NAK", "got NAK", "sent NAK",
                                          "got text LOGOFF", "sent ACK"}));
}

TEST_F(SerialConversation, GarbledAckOfAPageRowKeepsThePageGoing) {
    generator.onRow = [&](const testgen::serialwire::Packet& p) {
        // Arms the garble from inside the row callback, so one row's ACK is garbled mid-page; the
        // layer NAKs it once and carries on with the remaining rows.
        if (p.rowByte == 0) generator.Next({SerialFault::GarbleReply});
    };
    TTXPacketPage page = Page({0, 1, 2});
    ASSERT_EQ(layer.SendPage(page), 0);
    Settle();
    EXPECT_EQ(trace.Take(), (Lines{"row sent 0", "warning 2002", "row sent 1", "row sent 2", "ready"}));
}

TEST_F(SerialConversation, BadPacketInPiecesIsNakedOnlyOnceItHasEnded) {
    // Nine pieces of five bytes, 8 ms apart, as a line at 9600 baud delivers
    // them; byte 3 loses its parity.
    generator.Next({SerialFault::FlipBit, 0, 3, 0});
    // The pause between pieces is generator time that Pump covers by advancing the test clock only
    // while the line is quiet, so the pieces arrive as on a slow line.
    generator.Next({SerialFault::Pieces, 5, 0, 0, 8});
    generator.SendText("Complete");
    Settle();
    EXPECT_EQ(trace.Take(), (Lines{"warning 2003", "text Complete"}));
    EXPECT_EQ(generator.TakeLog(), (Lines{"sent text Complete in pieces", "got NAK", "resent text Complete"}));
}

TEST_F(SerialConversation, BrokenChecksumIsNakedAndResent) {
    layer.StartReceive();
    std::vector<uint8_t> data = RowData(0x41);
    data[0] = 0x15;  // designation code 0
    generator.Next({SerialFault::BreakChecksum});
    generator.SendRow(26, data.data(), true);  // unprotected: all eight bits count
    Settle();
    // One warning for the bad checksum, then the resent row is accepted and, being flagged last,
    // completes the page.
    EXPECT_EQ(trace.Take(), (Lines{"warning 2003", "row received 26", "page"}));
    EXPECT_EQ(generator.TakeLog(), (Lines{"sent last row 26 with a bad checksum", "got NAK", "resent last row 26"}));
}

TEST_F(SerialConversation, TextInsteadOfARowAckEndsTheTransfer) {
    generator.onRow = [&](const testgen::serialwire::Packet& p) {
        // A text where a row's ACK is expected ends the page transfer; the layer reports the text
        // and returns to idle with rows 2 and 3 never sent.
        if (p.rowByte == 0) generator.Next({SerialFault::WithholdAck});
        if (p.rowByte == 1) generator.SendText("Page refused");
    };
    TTXPacketPage page = Page({0, 1, 2, 3});
    ASSERT_EQ(layer.SendPage(page), 0);
    Settle();
    EXPECT_EQ(trace.Take(), (Lines{"row sent 0", "row sent 1", "text Page refused"}));
    EXPECT_FALSE(layer.Sending());
    EXPECT_EQ(layer.State(), ZorvatProtocol::kIdle);
    layer.SendAck();
    Settle();
    EXPECT_TRUE(generator.Idle());
}

TEST_F(SerialConversation, RowPacketNobodyAskedForIsRefused) {
    std::vector<uint8_t> data = RowData(0x86);  // bytes that look like ACKs
    generator.SendRow(3, data.data(), false);
    Settle();
    // A row with no receive started fails with 1002 but leaves the layer idle and able to send at
    // once.
    EXPECT_EQ(trace.Take(), Lines{"failed 1002"});
    EXPECT_EQ(generator.TakeLog(), Lines{"sent row 3"});  // neither ACKed nor NAKed
    EXPECT_EQ(layer.State(), ZorvatProtocol::kIdle);
    ASSERT_EQ(layer.SendCommand("LOGOFF"), 0);
    Settle();
    EXPECT_EQ(trace.Take(), Lines{"ready"});
}

TEST_F(SerialConversation, StrayBytesOnTheLine) {
    // While idle: a byte with odd parity is ignored, one with even parity
    // NAKed; the generator has nothing to resend.
    generator.SendRaw({0xC1, 0x41});
    Settle();
    // Only the 0x41 draws a warning and a NAK; the 0xC1 before it passes without a trace.
    EXPECT_EQ(trace.Take(), Lines{"warning 2002"});
    EXPECT_EQ(generator.TakeLog(), Lines{"got NAK"});
    ASSERT_EQ(layer.SendCommand("LOGOFF"), 0);
    Settle();
    EXPECT_EQ(trace.Take(), Lines{"ready"});
}

TEST_F(SerialConversation, SilentGeneratorTimesOutEveryCommand) {
    generator.Next({SerialFault::Silent});
    for (int i = 0; i < 2; ++i) {
        ASSERT_EQ(layer.SendCommand("LOGOFF"), 0);
        Settle();
        Wait(8001);
        EXPECT_EQ(trace.Take(), Lines{"failed 12"});
    }
    // 86 bytes read are the same command sent twice, 43 bytes each, with nothing resent after
    // either time-out.
    EXPECT_EQ(generator.BytesRead(), 86u);
    EXPECT_EQ(generator.BytesWritten(), 0u);
}

TEST_F(SerialConversation, FailureHandlerThatPollsAgainGetsNothing) {
    // A message box polls the link from inside the notification; time runs on.
    Lines inside;
    // Runs for every notification, from inside it: pushes the clock 9000 ms past any pending
    // time-out and polls both ends, recording whether that nested poll raised a further
    // notification.
    trace.inside = [&](const std::string& line) {
        clock.Advance(9000);
        size_t before = trace.lines.size();
        layer.Poll();
        generator.Poll();
        inside.push_back(line + (trace.lines.size() == before ? "" : " and more") + " state " +
                         std::to_string(layer.State()));
    };
    generator.Next({SerialFault::WithholdAck});
    ASSERT_EQ(layer.SendCommand("LOGOFF"), 0);
    Settle();
    Wait(8001);
    EXPECT_EQ(trace.Take(), Lines{"failed 12"});
    // A single failure, and the nested poll with the clock moved on raised nothing more.
    EXPECT_EQ(inside, Lines{"failed 12 state 1"});
    layer.Poll();
    EXPECT_TRUE(trace.lines.empty());
}

}  // namespace

namespace {

using namespace serialconversation;

// The generator's end of the line closes: the port takes nothing any more, so
// a command is refused at once with 1000 and the port counts as lost, rather
// than the command awaiting a reply for 8 s.
TEST_F(SerialConversation, ALineWhoseFarEndHasGoneLosesThePortAtTheFirstSend) {
    // A full exchange first, so the port is known to work before its far end goes.
    ASSERT_EQ(layer.SendCommand("LOGOFF"), 0);
    generator.onText = [&](const std::string&) { generator.SendText("Complete"); };
    ASSERT_TRUE(Pump([&] { return trace.lines.size() == 2; }));
    layer.SendAck();
    Settle();
    trace.Take();

    generator.HangUp();
    // The send fails at once with 1000 and the layer marks the port lost and closes it, as the -1
    // handle shows; a second send fails the same way.
    EXPECT_EQ(layer.SendCommand("LOGOFF"), 1000);
    EXPECT_TRUE(layer.PortLost());
    EXPECT_EQ(layer.State(), ZorvatProtocol::kIdle);
    EXPECT_EQ(layer.SendCommand("LOGOFF"), 1000);
    EXPECT_EQ(port.Handle(), -1);
    // Past the 8 s reply time-out nothing is reported, as no reply was ever awaited.
    clock.Advance(8001);
    layer.Poll();
    EXPECT_TRUE(trace.lines.empty());
}

}  // namespace
