// The link layer of the serial generator protocol: 43-byte text and row
// packets over a Serial port, each answered by ACK or NAK, resent on NAK,
// guarded by a reply and a byte time-out. It never waits: Poll reads what
// arrived and runs the time-outs. Above it the serial generator client.
#pragma once

#include <cstdint>

#include "foundation/timedelay.h"
#include "ttx/ttxpacketpage.h"
#include "ttx/zorvatpacket.h"

class Serial;

class ZorvatProtocol {
public:
    // Everything is reported from inside Poll. The layer's state is up to
    // date before each notification, so a handler may send, reset or start
    // receiving; a Poll called from inside a handler returns at once. A
    // handler must not destroy the layer.
    class ZorvatNotify {
    public:
        virtual ~ZorvatNotify() = default;
        // The page just received; valid during the call only (until the next
        // StartReceive). The layer has not acknowledged its last row packet:
        // that is up to the owner (SendAck).
        virtual void PageReceived(TTXPacketPage& page) = 0;
        // The text of a text packet without trailing blanks, valid during the
        // call only. Not acknowledged yet: that is up to the owner.
        virtual void TextReceived(const char* text) = 0;
        // What was under way has failed; the layer is idle with its flags
        // cleared and can be used again at once.
        virtual void Failed(int16_t code) = 0;
        // A transfer error was met and a resend asked for.
        virtual void Warning(int16_t code) = 0;
        // A row packet was received (true) or acknowledged by the generator (false).
        virtual void RowProgress(bool received, int16_t row) {}
        // The layer is idle after an acknowledged text or last row packet.
        virtual void ReadyForNext() {}
    };

    // States.
    enum : int16_t { kNoPort = 0, kIdle = 1, kAwaiting = 2, kInPacket = 3 };
    // What awaits the generator's ACK.
    enum : int16_t { kNothing = 0, kText = 1, kRow = 2, kLastRow = 3 };
    // The last single control byte sent.
    enum : int16_t { kNoControl = 0, kAckSent = 4, kNakSent = 5 };

    static constexpr uint32_t kReplyTimeout = 8000;  // ms
    static constexpr uint32_t kByteTimeout = 1000;   // ms
    static constexpr uint16_t kNakLimit = 10;        // NAKs of one item before it fails

    // The notify is not owned and must outlive the layer.
    explicit ZorvatProtocol(ZorvatNotify& notify);
    ZorvatProtocol(const ZorvatProtocol&) = delete;
    ZorvatProtocol& operator=(const ZorvatProtocol&) = delete;
    virtual ~ZorvatProtocol() = default;

    // Keeps the port (not owned), flushes both its queues; the layer is idle.
    void Attach(Serial& port);
    // Sends one command line as a text packet: 0, or 1000 without a port
    // (or once the port is lost), 1 when busy, 3 for a text that a packet
    // cannot carry unchanged (over 40 bytes, or a byte above 0x7F); nothing
    // is sent then. 1000 also when the port does not take the whole packet:
    // the port is lost from then on.
    int16_t SendCommand(const char* text);
    // Sends the page packet by packet, each after the ACK of the one before:
    // 0, or 1000 without a port or when the port is lost (as for a command),
    // 1 when busy, 2 when the page has no row 0.
    // The layer shares the page's body until the transfer ends; the page
    // being sent is kept apart from the page being received.
    int16_t SendPage(TTXPacketPage& page);
    // Awaits a page: row packets are stored in a fresh page until the last
    // one arrives. 1000 without a port or once it is lost, else 0; tests no
    // busy condition.
    int16_t StartReceive();
    // 1 when idle (nothing to reset) or without a port; else back to idle
    // with both flags cleared, and 0.
    int16_t Reset();
    // Acknowledges a received packet (the owner does this for texts and a
    // page's last row packet).
    void SendAck();
    // Reads the bytes that arrived and runs both time-outs. Nothing once the
    // port is lost.
    void Poll();
    // The owner has found the port's line gone (its far end hung up).
    void LineGone();
    // The port took nothing, or not all, of something sent (a line whose far
    // end has gone fails every write), or the owner said the line is gone.
    // The layer dropped what was under way without a notification, went idle,
    // and refuses every send with 1000 until a port is attached again: the
    // owner, which asks this after each send and each poll, reports the loss.
    bool PortLost() const { return lost_; }
    // The bytes the last Poll took from the port, those that a send flushed
    // included.
    uint32_t BytesTaken() const { return taken_; }
    // A loop run from inside a notification has polled again: time has
    // passed, and the next send flushes the input whatever the last read
    // found. A Poll entered again does the same.
    void Interrupted() { inputEmpty_ = false; }

    int16_t State() const { return state_; }
    bool Sending() const { return sending_ != 0; }
    bool Receiving() const { return receiving_ != 0; }
    int16_t Awaiting() const { return awaiting_; }
    int16_t LastControl() const { return lastControl_; }
    uint16_t NakCount() const { return nakCount_; }
    // The page being received (or last received).
    const TTXPacketPage& Page() const { return page_; }

private:
    bool IsIdle() const { return state_ == kIdle && !sending_ && !receiving_; }
    void HandleLinkByte(uint8_t byte);
    void HandlePacketByte(uint8_t byte);
    void HandleAck();
    void HandleNak();
    void CompletePacket();
    void CompleteText();
    void CompleteRow();
    // A packet that was bad or refused has ended (its last byte or the byte
    // time-out), or named a row beyond the last: NAK it and await the resend.
    void EndBadPacket(int16_t warning);
    // Clears the sending flag and lets go of the page sent.
    void EndSending();
    // False when the port is lost on the way.
    bool SendNextRow();
    // Before every send: drops what is left of the block Poll took, and
    // flushes the port's input unless nothing can be waiting there.
    void FlushInput();
    // Each is false, with the port lost, when the port did not take it all.
    bool Transmit();
    bool SendNak();
    bool Ack();
    // The port failed: idle, nothing under way, nothing sent any more.
    void Lose();
    // Counts one NAK of the current item; true (and failed) above the limit.
    bool CountNak();
    // Awaits a reply byte under a fresh reply time-out.
    void Await();
    // Idle, nothing under way, both flags and the NAK count cleared.
    void GoIdle();
    // Idle, the last control byte forgotten too, then Failed.
    void Fail(int16_t code);

    ZorvatNotify* notify_;
    Serial* port_ = nullptr;
    int16_t state_ = kNoPort;
    int16_t awaiting_ = kNothing;
    int16_t lastControl_ = kNoControl;
    int16_t sending_ = 0;
    int16_t receiving_ = 0;
    uint16_t nakCount_ = 0;
    bool lost_ = false;
    // The packet awaiting its ACK and the packet coming in are kept apart, so
    // that receiving never spoils what a NAK would resend.
    ZorvatPacket sent_;
    ZorvatPacket received_;
    int16_t sentRow_ = -1;  // row of the row packet in sent_
    // Why the packet coming in will be NAKed or refused once it has ended.
    enum class Spoiled { No, Bad, Unasked };
    Spoiled spoiled_ = Spoiled::No;
    TTXPacketPage page_;     // received
    TTXPacketPage outPage_;  // being sent
    SeqPacketIterator outIterator_;
    TIMEDELAYM replyTimer_;
    TIMEDELAYM byteTimer_;
    int polling_ = 0;
    // The block that Poll took from the port; a send drops what is left of it.
    static constexpr uint16_t kInBlock = 512;
    char in_[kInBlock + 1];  // Read puts a NUL behind the bytes
    uint16_t inAt_ = 0, inEnd_ = 0;
    // Nothing waited in the port when this Poll last read it, and no loop has
    // polled again from inside a notification since: a flush before a send
    // would find nothing to discard.
    bool inputEmpty_ = false;
    uint32_t taken_ = 0;
};
