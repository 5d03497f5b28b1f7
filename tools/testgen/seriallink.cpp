// Serial link of the test generator: its own packet coding, the generator's
// side of the ACK/NAK exchange, and the faults it can be told to commit.
#include "tools/testgen/seriallink.h"

#include <cstdio>
#include <cstring>

#include "platform/tick.h"

namespace testgen {

namespace serialwire {

namespace {

// Sets bit 7 only when the byte has an even number of ones. 0x0E (three ones) stays 0x0E, and 0x0F
// (four ones) becomes 0x8F.
uint8_t WithOddParity(uint8_t b) {
    return (__builtin_popcount(b) & 1) ? b : static_cast<uint8_t>(b ^ 0x80);
}

bool IsOdd(uint8_t b) { return (__builtin_popcount(b) & 1) != 0; }

// Sums bytes 0 to 41 modulo 256; byte 42, the checksum, is left out.
uint8_t Sum(const SerialBytes& b) {
    unsigned s = 0;
    for (size_t i = 0; i < 42; ++i) s += b[i];
    return static_cast<uint8_t>(s);
}

}  // namespace

SerialBytes TextPacket(const std::string& text) {
    // Short text is padded with blanks and anything past 40 bytes is cut. The checksum is taken
    // before parity is added, so ParsePacket compares only its low 7 bits.
    SerialBytes b(43, ' ');
    b[0] = kTextStart;
    b[1] = 24;
    for (size_t i = 0; i < text.size() && i < 40; ++i) b[2 + i] = static_cast<uint8_t>(text[i]);
    b[42] = Sum(b);
    for (auto& x : b) x = WithOddParity(x);
    return b;
}

// The start and row bytes always get parity. The checksum is summed over data without parity,
// which changes only bit 7 of the sum.
SerialBytes RowPacket(bool last, uint8_t rowByte, const uint8_t* data40) {
    SerialBytes b(43, 0);
    b[0] = WithOddParity(last ? kLastRowStart : kRowStart);
    b[1] = WithOddParity(rowByte);
    std::memcpy(&b[2], data40, 40);
    b[42] = Sum(b);
    // Only rows up to 24 protect their data and checksum with parity. For example, rowByte 0x25
    // (row 5, 8-bit) is 37, so its bytes go raw and ParsePacket compares all 8 bits of its sum.
    if ((rowByte & 0x7F) <= 24)
        for (size_t i = 2; i < 43; ++i) b[i] = WithOddParity(b[i]);
    return b;
}

std::string Packet::Text() const {
    std::string s(reinterpret_cast<const char*>(data), 40);
    while (!s.empty() && s.back() == ' ') s.pop_back();
    return s;
}

// The start byte's parity is not checked here, because Handle only starts a packet on an odd start
// byte. Bit 7 of the row byte is dropped before the protection test.
bool ParsePacket(const uint8_t* b, Packet& p) {
    uint8_t start = b[0] & 0x7F;
    p.text = start == kTextStart;
    p.last = start == kLastRowStart;
    p.rowByte = b[1] & 0x7F;
    bool isProtected = p.text || p.rowByte <= 24;
    unsigned sum = 0;
    for (size_t i = 0; i < 42; ++i) {
        if (isProtected && i > 0 && !IsOdd(b[i])) return false;
        sum += b[i];
    }
    uint8_t mask = isProtected ? 0x7F : 0xFF;
    if ((sum & mask) != (b[42] & mask)) return false;
    for (size_t i = 0; i < 40; ++i) p.data[i] = p.text ? (b[2 + i] & 0x7F) : b[2 + i];
    return true;
}

}  // namespace serialwire

namespace {

std::string RowName(bool last, uint8_t rowByte) {
    return std::string(last ? "last row " : "row ") + std::to_string(rowByte);
}

std::string ByteName(uint8_t b) {
    char t[8];
    std::snprintf(t, sizeof t, "0x%02X", b);
    return t;
}

// Unsigned subtraction keeps the test right when the tick counter wraps.
bool Due(uint32_t since, uint32_t pause) { return plat::GetTickCount() - since >= pause; }

}  // namespace

SerialLink::~SerialLink() { plat::ClosePseudoTerminal(pty_); }

bool SerialLink::Open() { return plat::OpenPseudoTerminal(pty_); }

void SerialLink::HangUp() { plat::ClosePseudoTerminal(pty_); }

// Swaps rather than copies, so the log is left empty.
std::vector<std::string> SerialLink::TakeLog() {
    std::vector<std::string> l;
    l.swap(log_);
    return l;
}

// Silent drops all queued output and packets at once. Clearing frontSent_ means a later ACK
// releases nothing. NakNext counts add up: counts 2 and 3 NAK the next five packets.
void SerialLink::Next(SerialMisbehaviour m) {
    if (m.fault == SerialFault::Silent) {
        silent_ = true;
        out_.clear();
        outbox_.clear();
        frontSent_ = false;
        return;
    }
    if (m.fault == SerialFault::NakNext) {
        nakNext_ += m.count;
        return;
    }
    faults_.push_back(m);
}

// Removes only the first queued fault of this kind, so two FlipBit faults hit two successive
// sends.
bool SerialLink::Take(SerialFault kind, SerialMisbehaviour& m) {
    for (auto it = faults_.begin(); it != faults_.end(); ++it) {
        if (it->fault == kind) {
            m = *it;
            faults_.erase(it);
            return true;
        }
    }
    return false;
}

// Goes out at once only when no packet of ours awaits its ACK; otherwise the ACK branch of Handle
// sends it later.
void SerialLink::SendText(const std::string& text) {
    outbox_.push_back({serialwire::TextPacket(text), "text " + text});
    if (!frontSent_) SendFront(false);
}

void SerialLink::SendRow(uint8_t rowByte, const uint8_t* data40, bool last) {
    outbox_.push_back({serialwire::RowPacket(last, rowByte, data40), RowName(last, rowByte)});
    if (!frontSent_) SendFront(false);
}

void SerialLink::SendRaw(const SerialBytes& bytes) {
    if (!silent_) Write(bytes);
}

// Faults are applied to a copy of the packet, so a resend after a NAK goes out intact unless
// another fault is queued. They are applied in the order flip, checksum, cut, pieces, and the log
// names only the last.
void SerialLink::SendFront(bool again) {
    if (outbox_.empty() || silent_) return;
    SerialBytes bytes = outbox_.front().bytes;
    SerialMisbehaviour m;
    std::string how;
    // The fault is taken before its index is checked, so an out-of-range one is used up without
    // effect.
    if (Take(SerialFault::FlipBit, m) && m.index >= 0 && m.index < 43) {
        bytes[static_cast<size_t>(m.index)] ^= static_cast<uint8_t>(1u << (m.bit & 7));
        how = " with a bit flipped";
    }
    if (Take(SerialFault::BreakChecksum, m)) {
        // Adding one and keeping 7 bits before restoring parity makes the byte pass the parity
        // test but fail the sum.
        bytes[42] = serialwire::WithOddParity(static_cast<uint8_t>((bytes[42] + 1) & 0x7F));
        how = " with a bad checksum";
    }
    if (Take(SerialFault::StopAfter, m) && m.count >= 0 && m.count < 43) {
        bytes.resize(static_cast<size_t>(m.count));
        how = " cut after " + std::to_string(m.count);
    }
    uint32_t piece = 0, pause = 0;
    if (Take(SerialFault::Pieces, m) && m.count > 0) {
        piece = static_cast<uint32_t>(m.count);
        pause = m.pause;
        how = " in pieces";
    }
    log_.push_back((again ? "resent " : "sent ") + outbox_.front().what + how);
    // A cut or corrupted packet still waits for its ACK, so the peer's NAK decides whether it is
    // resent.
    frontSent_ = true;
    Write(std::move(bytes), piece, pause);
}

// lastControl_ keeps the answer so that a NAK arriving while nothing of ours is in flight repeats
// it. Garbling clears or sets bit 7: 0x86 becomes 0x06, which has even parity.
void SerialLink::Answer(uint8_t control, const char* what) {
    lastControl_ = control;
    SerialMisbehaviour m;
    if (Take(SerialFault::GarbleReply, m)) {
        log_.push_back(std::string("sent garbled ") + what);
        Write({static_cast<uint8_t>(control ^ 0x80)});
        return;
    }
    log_.push_back(std::string("sent ") + what);
    Write({control});
}

void SerialLink::Write(SerialBytes bytes, uint32_t piece, uint32_t pause) {
    // For example, 43 bytes in pieces of 20 become 20, 20 and 3; each piece after the first waits
    // pause ms after the previous write.
    if (piece == 0 || piece >= bytes.size()) {
        out_.push_back({std::move(bytes), 0, 0});
    } else {
        for (size_t at = 0; at < bytes.size(); at += piece) {
            size_t end = at + piece < bytes.size() ? at + piece : bytes.size();
            out_.push_back({SerialBytes(bytes.begin() + static_cast<std::ptrdiff_t>(at),
                                        bytes.begin() + static_cast<std::ptrdiff_t>(end)),
                            0, at == 0 ? 0 : pause});
        }
    }
    Flush();
}

void SerialLink::Flush() {
    while (!out_.empty() && pty_.master >= 0) {
        Segment& s = out_.front();
        // The pause is checked only before a segment's first byte; a partly written segment
        // resumes at once.
        if (s.written == 0 && s.pauseBefore && !Due(lastWrite_, s.pauseBefore)) return;
        int32_t n = plat::WriteSerial(pty_.master, s.bytes.data() + s.written,
                                      static_cast<int32_t>(s.bytes.size() - s.written));
        if (n == plat::kSerialWouldBlock) return;
        // A failed write drops all pending output, not just the current segment.
        if (n == plat::kSerialFailed) {
            out_.clear();
            return;
        }
        s.written += static_cast<size_t>(n);
        bytesWritten_ += static_cast<uint64_t>(n);
        lastWrite_ = plat::GetTickCount();
        if (s.written == s.bytes.size()) out_.pop_front();
    }
}

// While silent, bytes are counted and logged but never reach Handle. The final Flush writes the
// answers that handling queued.
void SerialLink::Poll() {
    if (pty_.master < 0) return;
    uint8_t buf[512];
    for (;;) {
        int32_t n = plat::ReadSerial(pty_.master, buf, sizeof buf);
        if (n <= 0) break;
        bytesRead_ += static_cast<uint64_t>(n);
        if (silent_) {
            log_.push_back("ignored " + std::to_string(n) + " bytes");
            continue;
        }
        for (int32_t i = 0; i < n; ++i) Handle(buf[i]);
    }
    Flush();
}

// Inside a packet every byte is taken raw until 43 have been collected, even bytes that look like
// ACK or NAK.
void SerialLink::Handle(uint8_t byte) {
    if (inPacket_) {
        packet_.push_back(byte);
        if (packet_.size() == 43) PacketEnded();
        return;
    }
    uint8_t c = byte & 0x7F;
    bool odd = serialwire::IsOdd(byte);
    if (odd && (c == serialwire::kRowStart || c == serialwire::kTextStart || c == serialwire::kLastRowStart)) {
        inPacket_ = true;
        packet_.assign(1, byte);
        return;
    }
    // ACK and NAK are compared with their parity bit included, so a garbled 0x06 is logged as a
    // stray byte.
    if (byte == serialwire::kAck) {
        log_.push_back("got ACK");
        // An ACK while nothing of ours is in flight is only logged.
        if (frontSent_) {
            outbox_.pop_front();
            frontSent_ = false;
            resends_ = 0;
            SendFront(false);
        }
        return;
    }
    if (byte == serialwire::kNak) {
        log_.push_back("got NAK");
        if (frontSent_) {
            // A peer that NAKs for ever is not followed for ever.
            if (++resends_ <= 20) SendFront(true);
        } else if (lastControl_) {
            Answer(lastControl_, lastControl_ == serialwire::kAck ? "ACK" : "NAK");
        }
        return;
    }
    log_.push_back("got byte " + ByteName(byte));
}

// A bad packet and a packet NAKed on request never reach the hooks, but a packet whose ACK is
// withheld does. The answer is queued before the hook runs, so it goes out ahead of any reply the
// hook sends.
void SerialLink::PacketEnded() {
    inPacket_ = false;
    serialwire::Packet p;
    if (!serialwire::ParsePacket(packet_.data(), p)) {
        log_.push_back("got bad packet");
        Answer(serialwire::kNak, "NAK");
        return;
    }
    log_.push_back("got " + (p.text ? "text " + p.Text() : RowName(p.last, p.rowByte)));
    if (nakNext_ > 0) {
        --nakNext_;
        Answer(serialwire::kNak, "NAK");
        return;
    }
    SerialMisbehaviour m;
    if (Take(SerialFault::WithholdAck, m))
        log_.push_back("withheld ACK");
    else
        Answer(serialwire::kAck, "ACK");
    if (p.text && onText) onText(p.Text());
    if (!p.text && onRow) onRow(p);
}

std::vector<SerialLink::WaitFor> SerialLink::Waits() const {
    std::vector<WaitFor> w;
    if (pty_.master < 0) return w;
    // Write interest is asked for only when the front segment could be written now: it is partly
    // written, has no pause, or its pause has run out.
    bool wantWrite = !out_.empty() && (out_.front().written > 0 || !out_.front().pauseBefore ||
                                       Due(lastWrite_, out_.front().pauseBefore));
    w.push_back({pty_.master, wantWrite});
    return w;
}

int32_t SerialLink::NextTimeout() const {
    if (out_.empty()) return -1;
    const Segment& s = out_.front();
    if (s.written > 0 || !s.pauseBefore) return -1;  // waits for room on the line
    uint32_t passed = plat::GetTickCount() - lastWrite_;
    // For example, with a pause of 50 ms and 30 ms passed since the last write, this returns 20.
    return passed >= s.pauseBefore ? 0 : static_cast<int32_t>(s.pauseBefore - passed);
}

}  // namespace testgen
