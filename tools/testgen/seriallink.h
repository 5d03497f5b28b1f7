// The test generator's serial side: the generator's end of the packet
// protocol on the master side of a pseudo-terminal, whose slave side the
// program opens as its COM port. It speaks with its own packet code, so that
// the literal bytes of the protocol, not the program's packet layer, pin both
// ends. Polled like TTXNetServer; misbehaviours are queued with Next.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "platform/serialline.h"

namespace testgen {

using SerialBytes = std::vector<uint8_t>;

// The generator's packet coding: 43 bytes, odd parity where protected, sum checksum.
namespace serialwire {

constexpr uint8_t kAck = 0x86;
constexpr uint8_t kNak = 0x15;
constexpr uint8_t kRowStart = 0x0E;
constexpr uint8_t kTextStart = 0x0F;
constexpr uint8_t kLastRowStart = 0x1F;

SerialBytes TextPacket(const std::string& text);
// rowByte as it travels without parity (row, plus 0x20 for 8-bit rows).
SerialBytes RowPacket(bool last, uint8_t rowByte, const uint8_t* data40);

// A received packet as the generator reads it.
struct Packet {
    bool text = false, last = false;
    uint8_t rowByte = 0;   // without parity
    uint8_t data[40] = {}; // text: bit 7 cleared; rows: as received
    std::string Text() const;  // text without trailing blanks
};
// False when a protected byte has even parity or the checksum does not match.
bool ParsePacket(const uint8_t* bytes43, Packet& packet);

}  // namespace serialwire

enum class SerialFault {
    FlipBit,        // the next packet sent has bit `bit` of byte `index` flipped
    BreakChecksum,  // the next packet sent carries a wrong checksum (with right parity)
    StopAfter,      // the next packet sent stops after `count` bytes
    Pieces,         // the next packet sent goes in pieces of `count` bytes, `pause` ms apart
    NakNext,        // the next `count` packets received are NAKed
    GarbleReply,    // the next ACK or NAK sent goes out with even parity
    WithholdAck,    // the next packet received is not answered
    Silent,         // from now on nothing is answered and nothing sent
};

struct SerialMisbehaviour {
    SerialFault fault;
    int32_t count = 0;
    int32_t index = 0;
    int32_t bit = 0;
    uint32_t pause = 0;
};

class SerialLink {
public:
    SerialLink() = default;
    ~SerialLink();
    SerialLink(const SerialLink&) = delete;
    SerialLink& operator=(const SerialLink&) = delete;

    // Creates the pseudo-terminal pair.
    bool Open();
    // The device the program opens (the slave side).
    const std::string& DevicePath() const { return pty_.slavePath; }
    // Closes the generator's end: the program's side of the line hangs up.
    void HangUp();

    // Reads, answers and writes what is due. Never blocks.
    void Poll();
    // For a loop that waits: the descriptor (with write interest while output
    // waits for room), and how long it may wait before Poll has timed output
    // to write (-1: until the descriptor is ready).
    struct WaitFor {
        int fd;
        bool write;
    };
    std::vector<WaitFor> Waits() const;
    int32_t NextTimeout() const;

    // Misbehaviour, each kind taken by the next event it applies to.
    void Next(SerialMisbehaviour m);
    // Packets to send, in order; each goes out once the one before has been
    // acknowledged (a NAK sends it again).
    void SendText(const std::string& text);
    // rowByte without parity: 29 and above or 0x40 and up are sent as given.
    void SendRow(uint8_t rowByte, const uint8_t* data40, bool last);
    // Bytes straight onto the line, outside the packet exchange.
    void SendRaw(const SerialBytes& bytes);

    // Called for every good packet received that was not NAKed on request,
    // after it was answered (or its ACK withheld). A hook may queue packets
    // to send (the answer to a command line, say) or misbehaviours.
    std::function<void(const std::string& text)> onText;
    std::function<void(const serialwire::Packet& row)> onRow;

    // One line per event: "got text LOGOFF", "got row 5", "got last row 24",
    // "got bad packet", "got ACK", "got NAK", "got byte 0x41", "sent ACK",
    // "sent NAK", "sent text Complete", "sent row 3", "sent last row 3",
    // "resent ...", "ignored N bytes" (silent).
    const std::vector<std::string>& Log() const { return log_; }
    std::vector<std::string> TakeLog();

    uint64_t BytesRead() const { return bytesRead_; }
    uint64_t BytesWritten() const { return bytesWritten_; }
    // Nothing waits to be written (timed pieces included).
    bool OutputDone() const { return out_.empty(); }
    // No packet of ours awaits its ACK and none is queued.
    bool Idle() const { return outbox_.empty(); }

private:
    struct Segment {
        SerialBytes bytes;
        size_t written = 0;
        uint32_t pauseBefore = 0;  // after the segment before it went out
    };
    struct Outgoing {
        SerialBytes bytes;
        std::string what;  // for the log
    };

    void Handle(uint8_t byte);
    void PacketEnded();
    void Answer(uint8_t control, const char* what);
    void SendFront(bool again);
    void Write(SerialBytes bytes, uint32_t piece = 0, uint32_t pause = 0);
    void Flush();
    bool Take(SerialFault kind, SerialMisbehaviour& m);

    plat::PseudoTerminal pty_;
    std::deque<SerialMisbehaviour> faults_;
    std::deque<Outgoing> outbox_;
    bool frontSent_ = false;
    int resends_ = 0;
    std::deque<Segment> out_;
    uint32_t lastWrite_ = 0;
    uint8_t lastControl_ = 0;
    SerialBytes packet_;
    bool inPacket_ = false;
    int nakNext_ = 0;
    bool silent_ = false;
    std::vector<std::string> log_;
    uint64_t bytesRead_ = 0, bytesWritten_ = 0;
};

}  // namespace testgen
