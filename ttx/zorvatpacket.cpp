// Building and checking the packets of the serial generator protocol.
#include "ttx/zorvatpacket.h"

#include <cstring>

#include "ttx/ttxcoding.h"

// Data bytes 2-41 are filled with blanks before the text is copied over them.
void ZorvatPacket::BuildText(const char* text) {
    bytes[0] = kZorvatTextStart;
    bytes[1] = kZorvatTextRow;
    std::memset(bytes + 2, ' ', kZorvatDataSize);
    if (text) {
        size_t n = std::strlen(text);
        std::memcpy(bytes + 2, text, n < kZorvatDataSize ? n : kZorvatDataSize);
    }
    // The checksum is taken over the raw values before parity is set; a receiver then compares
    // only seven bits.
    bytes[kZorvatChecksumPos] = Checksum();
    SetOddParity(bytes, kZorvatPacketSize);
    count = kZorvatPacketSize;
}

void ZorvatPacket::BuildRow(uint8_t start, uint8_t rowByte, const uint8_t* data) {
    bytes[0] = start;
    bytes[1] = rowByte;
    // Only the start code and row byte always get parity; data and checksum get it just when the
    // packet is protected.
    SetOddParity(bytes, 2);
    std::memcpy(bytes + 2, data, kZorvatDataSize);
    bytes[kZorvatChecksumPos] = Checksum();
    // Covers bytes 2-42: the 40 data bytes and the checksum.
    if (IsProtected()) SetOddParity(bytes + 2, kZorvatDataSize + 1);
    count = kZorvatPacketSize;
}

uint8_t ZorvatPacket::Checksum() const {
    unsigned sum = 0;
    for (uint16_t i = 0; i < kZorvatChecksumPos; ++i) sum += bytes[i];
    return static_cast<uint8_t>(sum);
}

void ZorvatPacket::Start(uint8_t code) {
    // A count of 1 means the next byte is taken as the row byte.
    bytes[0] = static_cast<uint8_t>(code & 0x7F);
    count = 1;
}

ZorvatPacket::Added ZorvatPacket::AddByte(uint8_t byte) {
    // Count 0 means Start was not called; a full packet takes nothing more.
    if (count == 0 || count >= kZorvatPacketSize) return Added::Error;
    if (count == kZorvatChecksumPos) {
        // Parity bits change a sum only by multiples of 128: a protected
        // packet compares seven bits, an unprotected one all eight.
        uint8_t mask = IsProtected() ? 0x7F : 0xFF;
        if ((byte & mask) != (Checksum() & mask)) return Added::Error;
        bytes[count++] = byte;
        return Added::Complete;
    }
    // The row byte decides its own protection; the data that of the packet.
    bool isProtected = count == 1 ? IsText() || (byte & 0x7F) <= 24 : IsProtected();
    if (isProtected && !HasOddParity(byte)) return Added::Error;
    if (IsText()) byte &= 0x7F;
    bytes[count++] = byte;
    return Added::More;
}

uint16_t ZorvatPacket::AddData(const uint8_t* run, uint16_t n) {
    if (count < 2 || count >= kZorvatChecksumPos) return 0;
    // With count 40 and a run of 10, only 2 bytes fit before the checksum.
    if (n > kZorvatChecksumPos - count) n = static_cast<uint16_t>(kZorvatChecksumPos - count);
    const bool isProtected = IsProtected();
    const uint8_t mask = IsText() ? 0x7F : 0xFF;
    uint16_t i = 0;
    // The first byte that fails parity is left in the run for AddByte to report as Error.
    for (; i < n && (!isProtected || HasOddParity(run[i])); ++i)
        bytes[count + i] = static_cast<uint8_t>(run[i] & mask);
    count = static_cast<uint16_t>(count + i);
    return i;
}
