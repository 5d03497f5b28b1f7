// Packet exchange with the generator: sending texts and pages, receiving
// packets byte by byte, ACK/NAK with resends, both time-outs.
#include "ttx/zorvatprotocol.h"

#include <cstring>

#include "objio/serial.h"
#include "ttx/ttxcoding.h"
#include "ttx/ttxcommclient.h"

namespace {

constexpr int16_t kWarnByteTimeout = 2001;
constexpr int16_t kWarnParity = 2002;
constexpr int16_t kWarnBadPacket = 2003;
constexpr int16_t kWarnBadRow = 2004;

bool IsStartCode(uint8_t c) {
    return c == kZorvatRowStart || c == kZorvatTextStart || c == kZorvatLastRowStart;
}

// A text that a text packet carries unchanged: at most 40 bytes of 7 bits.
bool FitsTextPacket(const char* text) {
    if (!text) return true;
    size_t n = std::strlen(text);
    if (n > kZorvatDataSize) return false;
    for (size_t i = 0; i < n; ++i)
        if (static_cast<uint8_t>(text[i]) > 0x7F) return false;
    return true;
}

// Marks a poll as running for as long as it lasts.
struct PollGuard {
    explicit PollGuard(int& n) : depth(n) { ++depth; }
    ~PollGuard() { --depth; }
    int& depth;
};

}  // namespace

ZorvatProtocol::ZorvatProtocol(ZorvatNotify& notify) : notify_(&notify), outIterator_(&outPage_) {}

void ZorvatProtocol::Attach(Serial& port) {
    port_ = &port;
    lost_ = false;
    inAt_ = inEnd_;
    port_->FlushInput();
    port_->FlushOutput();
    GoIdle();
    lastControl_ = kNoControl;
}

int16_t ZorvatProtocol::SendCommand(const char* text) {
    if (!port_ || lost_) return TTXCommNoPort;
    if (!IsIdle()) return TTXCommBusy;
    // A cut or parity-stripped command line could change what it asks for.
    if (!FitsTextPacket(text)) return TTXCommNotSupported;
    sent_.BuildText(text);
    sending_ = receiving_ = 0;
    awaiting_ = kText;
    sentRow_ = -1;
    nakCount_ = 0;
    if (!Transmit()) return TTXCommNoPort;
    Await();
    return TTXCommOk;
}

int16_t ZorvatProtocol::SendPage(TTXPacketPage& page) {
    if (!port_ || lost_) return TTXCommNoPort;
    if (!IsIdle()) return TTXCommBusy;
    if (!page.HasPacket(0)) return TTXCommNoPage;
    outPage_ = page;
    outIterator_.Attach(&outPage_);
    outIterator_.First();
    sending_ = 1;
    return SendNextRow() ? TTXCommOk : TTXCommNoPort;
}

int16_t ZorvatProtocol::StartReceive() {
    if (!port_ || lost_) return TTXCommNoPort;
    page_.Clear();
    page_.MakeUnique();
    page_.SetRowCodingMode(TTXRowOddParity);
    receiving_ = 1;
    return TTXCommOk;
}

int16_t ZorvatProtocol::Reset() {
    if (!port_ || IsIdle()) return 1;
    GoIdle();
    return 0;
}

void ZorvatProtocol::SendAck() {
    if (port_ && !lost_) Ack();
}

bool ZorvatProtocol::Ack() {
    lastControl_ = kAckSent;
    FlushInput();
    if (port_->WriteChar(kZorvatAck)) return true;
    Lose();
    return false;
}

bool ZorvatProtocol::SendNak() {
    lastControl_ = kNakSent;
    FlushInput();
    if (port_->WriteChar(kZorvatNak)) return true;
    Lose();
    return false;
}

bool ZorvatProtocol::Transmit() {
    FlushInput();
    // A packet cut short would be taken for another: a port that does not
    // take it whole is of no further use.
    if (port_->Write(reinterpret_cast<const char*>(sent_.bytes), kZorvatPacketSize) == kZorvatPacketSize)
        return true;
    Lose();
    return false;
}

void ZorvatProtocol::Lose() {
    GoIdle();
    lastControl_ = kNoControl;
    lost_ = true;
}

void ZorvatProtocol::LineGone() {
    if (port_) Lose();
}

void ZorvatProtocol::FlushInput() {
    inAt_ = inEnd_;
    if (!inputEmpty_) port_->FlushInput();
}

void ZorvatProtocol::Await() {
    state_ = kAwaiting;
    replyTimer_.Set(kReplyTimeout);
}

bool ZorvatProtocol::CountNak() {
    if (++nakCount_ <= kNakLimit) return false;
    Fail(TTXCommTooManyNaks);
    return true;
}

void ZorvatProtocol::EndSending() {
    sending_ = 0;
    outPage_.Clear();
}

void ZorvatProtocol::GoIdle() {
    EndSending();
    state_ = kIdle;
    receiving_ = 0;
    awaiting_ = kNothing;
    nakCount_ = 0;
    spoiled_ = Spoiled::No;
}

void ZorvatProtocol::Fail(int16_t code) {
    GoIdle();
    lastControl_ = kNoControl;
    notify_->Failed(code);
}

bool ZorvatProtocol::SendNextRow() {
    int16_t row = outIterator_.Row();
    int16_t code = outIterator_.DesignationCode();
    uint8_t rowByte = static_cast<uint8_t>(row);
    if (outPage_.RowCodingMode() == TTXRow8Bit && row > 0) rowByte |= kZorvatRow8Bit;
    outIterator_.Next();
    bool last = !outIterator_.IsValid();
    sent_.BuildRow(last ? kZorvatLastRowStart : kZorvatRowStart, rowByte,
                   outPage_.PacketData(static_cast<uint16_t>(row), static_cast<uint16_t>(code)));
    sentRow_ = row;
    awaiting_ = last ? kLastRow : kRow;
    nakCount_ = 0;
    if (!Transmit()) return false;
    Await();
    return true;
}

void ZorvatProtocol::Poll() {
    if (!port_ || lost_) return;
    if (polling_) {
        Interrupted();
        return;
    }
    PollGuard guard(polling_);
    // What waits is taken in blocks and handled byte by byte. A send flushes
    // the input, and with it what is left of the block.
    taken_ = 0;
    for (;;) {
        inEnd_ = port_->Read(in_, sizeof in_);
        inAt_ = 0;
        taken_ += inEnd_;
        // A short block leaves nothing waiting behind it.
        bool more = inEnd_ == sizeof in_ - 1;
        inputEmpty_ = !more;
        while (inAt_ < inEnd_ && !lost_) {
            if (state_ == kInPacket && spoiled_ == Spoiled::No) {
                // A packet's data bytes go in as a run.
                uint16_t n = received_.AddData(reinterpret_cast<const uint8_t*>(in_ + inAt_),
                                               static_cast<uint16_t>(inEnd_ - inAt_));
                inAt_ = static_cast<uint16_t>(inAt_ + n);
                if (inAt_ == inEnd_) break;
            }
            uint8_t c = static_cast<uint8_t>(in_[inAt_++]);
            if (state_ == kInPacket)
                HandlePacketByte(c);
            else if (state_ == kIdle || state_ == kAwaiting)
                HandleLinkByte(c);
        }
        if (!more || lost_) break;
    }
    inputEmpty_ = false;
    if (lost_) return;
    // A block's first byte is always handled before a send can flush the
    // rest: whatever arrived restarts the byte timer.
    if (taken_ > 0 && state_ == kInPacket) byteTimer_.Set(kByteTimeout);
    if (state_ == kAwaiting && replyTimer_.Expired()) {
        Fail(TTXCommTimeout);
    } else if (state_ == kInPacket && byteTimer_.Expired()) {
        if (spoiled_ == Spoiled::Unasked)
            Fail(TTXCommSyncError);
        else
            EndBadPacket(spoiled_ == Spoiled::Bad ? kWarnBadPacket : kWarnByteTimeout);
    }
}

void ZorvatProtocol::HandleLinkByte(uint8_t byte) {
    if (!HasOddParity(byte)) {
        if (CountNak() || !SendNak()) return;
        notify_->Warning(kWarnParity);
        return;
    }
    uint8_t c = static_cast<uint8_t>(byte & 0x7F);
    if (IsStartCode(c)) {
        received_.Start(c);
        if (receiving_ && c == kZorvatTextStart) receiving_ = 0;  // a text answers a page request
        // A row packet nobody asked for is read to its end, then refused.
        spoiled_ = c != kZorvatTextStart && !receiving_ ? Spoiled::Unasked : Spoiled::No;
        byteTimer_.Set(kByteTimeout);
        state_ = kInPacket;
        return;
    }
    if (c == (kZorvatAck & 0x7F)) {
        HandleAck();
        return;
    }
    if (c == kZorvatNak) {
        HandleNak();
        return;
    }
    if (state_ == kAwaiting) Fail(TTXCommSyncError);
}

void ZorvatProtocol::HandleAck() {
    int16_t row = sentRow_;
    switch (awaiting_) {
    case kText:
        awaiting_ = kNothing;
        nakCount_ = 0;
        state_ = kIdle;
        notify_->ReadyForNext();
        return;
    case kRow:
        if (!SendNextRow()) return;
        notify_->RowProgress(false, row);
        return;
    case kLastRow:
        awaiting_ = kNothing;
        nakCount_ = 0;
        state_ = kIdle;
        EndSending();
        notify_->RowProgress(false, row);
        notify_->ReadyForNext();
        return;
    default:
        Fail(TTXCommSyncError);
        return;
    }
}

void ZorvatProtocol::HandleNak() {
    if (CountNak()) return;
    if (awaiting_ != kNothing) {
        // The packet goes again unchanged, under the time-out already running.
        Transmit();
        return;
    }
    if (lastControl_ == kAckSent) {
        Ack();
    } else if (lastControl_ == kNakSent) {
        Fail(TTXCommSyncError);
    }
}

void ZorvatProtocol::HandlePacketByte(uint8_t byte) {
    if (spoiled_ != Spoiled::No) {
        // Reading the rest, so that a NAK goes out only once the line is quiet.
        if (++received_.count < kZorvatPacketSize) return;
        if (spoiled_ == Spoiled::Unasked)
            Fail(TTXCommSyncError);
        else
            EndBadPacket(kWarnBadPacket);
        return;
    }
    switch (received_.AddByte(byte)) {
    case ZorvatPacket::Added::More:
        return;
    case ZorvatPacket::Added::Complete:
        CompletePacket();
        return;
    case ZorvatPacket::Added::Error:
        spoiled_ = Spoiled::Bad;
        if (++received_.count == kZorvatPacketSize) EndBadPacket(kWarnBadPacket);
        return;
    }
}

void ZorvatProtocol::EndBadPacket(int16_t warning) {
    spoiled_ = Spoiled::No;
    if (CountNak() || !SendNak()) return;
    Await();
    notify_->Warning(warning);
}

void ZorvatProtocol::CompletePacket() {
    if (received_.IsText())
        CompleteText();
    else
        CompleteRow();
}

void ZorvatProtocol::CompleteText() {
    int16_t ended = -1;
    if (sending_) {
        // The generator has answered in the middle of a page: the transfer ends.
        EndSending();
        ended = sentRow_;
    }
    awaiting_ = kNothing;
    nakCount_ = 0;
    state_ = kIdle;
    char text[kZorvatDataSize + 1];
    std::memcpy(text, received_.bytes + 2, kZorvatDataSize);
    size_t n = kZorvatDataSize;
    while (n > 0 && text[n - 1] == ' ') --n;
    text[n] = '\0';
    if (ended >= 0) notify_->RowProgress(false, ended);
    notify_->TextReceived(text);
}

void ZorvatProtocol::CompleteRow() {
    uint8_t rowByte = received_.RowByte();
    int16_t row = rowByte & 0x1F;
    if (row > kZorvatLastRow) {
        EndBadPacket(kWarnBadRow);
        return;
    }
    if (rowByte & kZorvatRow8Bit) {
        page_.MakeUnique();
        page_.SetRowCodingMode(TTXRow8Bit);
    }
    bool last = received_.IsLastRow();
    // An extension packet whose designation code does not decode is dropped.
    page_.SetPacket(received_.bytes + 2, static_cast<uint16_t>(row));
    awaiting_ = kNothing;
    nakCount_ = 0;
    if (!last && !Ack()) return;
    state_ = kIdle;
    if (last) receiving_ = 0;
    notify_->RowProgress(true, row);
    if (last) notify_->PageReceived(page_);
}
