// The 43-byte packet of the serial generator protocol: start code, row byte,
// 40 data bytes and a sum checksum, with odd parity in bit 7 where protected.
// ZorvatProtocol builds packets to send and checks received ones byte by byte.
#pragma once

#include <cstdint>

constexpr uint16_t kZorvatPacketSize = 43;
constexpr uint16_t kZorvatDataSize = 40;
constexpr uint16_t kZorvatChecksumPos = 42;

constexpr uint8_t kZorvatRowStart = 0x0E;      // row packet
constexpr uint8_t kZorvatTextStart = 0x0F;     // text packet
constexpr uint8_t kZorvatLastRowStart = 0x1F;  // last row packet of a page
constexpr uint8_t kZorvatTextRow = 24;         // row byte of a text packet
constexpr uint8_t kZorvatAck = 0x86;           // 6 with odd parity
constexpr uint8_t kZorvatNak = 0x15;           // odd already
constexpr uint8_t kZorvatRow8Bit = 0x20;       // row byte flag: the rows are 8-bit data
constexpr uint8_t kZorvatLastRow = 28;         // rows 0-28 travel

class ZorvatPacket {
public:
    enum class Added { More, Complete, Error };

    // A text packet: the text blank-padded to 40 bytes, checksum over the raw
    // values, then odd parity on all 43. The caller sees to it that the text
    // fits (at most 40 bytes, none above 0x7F); null counts as empty.
    void BuildText(const char* text);
    // A row packet: start code and row byte with odd parity, the data as
    // given, the checksum over these; data and checksum get odd parity too
    // when the packet is protected.
    void BuildRow(uint8_t start, uint8_t rowByte, const uint8_t* data);

    // The sum of bytes 0-41 modulo 256.
    uint8_t Checksum() const;
    // The row byte with bit 7 cleared.
    uint8_t RowByte() const { return static_cast<uint8_t>(bytes[1] & 0x7F); }
    bool IsText() const { return (bytes[0] & 0x7F) == kZorvatTextStart; }
    bool IsLastRow() const { return (bytes[0] & 0x7F) == kZorvatLastRowStart; }
    // A text packet, or a row packet whose row byte (bit 7 ignored) is 0-24.
    bool IsProtected() const { return IsText() || RowByte() <= 24; }

    // Starts receiving a packet with the given start code (bit 7 cleared).
    void Start(uint8_t code);
    // Takes the next received byte: More, Complete once the checksum matched,
    // or Error for a checksum or parity error (the byte is not stored then).
    Added AddByte(uint8_t byte);
    // Takes data bytes (those between the row byte and the checksum) from a
    // run of n received ones, as AddByte would, up to the first that fails its
    // check or the end of the data; answers how many it took. The byte it
    // stopped at is for AddByte.
    uint16_t AddData(const uint8_t* run, uint16_t n);

    uint8_t bytes[kZorvatPacketSize] = {};
    uint16_t count = 0;
};
