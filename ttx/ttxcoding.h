// Teletext byte codings (Hamming 8/4, odd and even parity) and the codecs of the
// page header and page link fields; the lowest layer under the page model and the clients.
#pragma once

#include <cstdint>

// Byte coding over caller-owned buffers. Every function runs over all count bytes,
// also after a failure.

// Replaces each value byte by its Hamming 8/4 code. A value above 15 has no code: its
// byte becomes kHamming84Invalid (which reads back as a failure, never as a value).
// True when no byte was above 15.
bool Hamming84EncodeBuffer(uint8_t *buffer, uint16_t count);

// Writes the code of each source value; a value above 15 leaves its destination byte
// as it was and makes the result false.
bool Hamming84EncodeCopy(uint8_t *destination, const uint8_t *source, uint16_t count);

// True and the value 0-15 in output when the byte decodes (a single bit in error is
// corrected); false and output untouched when it does not (two bits in error).
bool Hamming84DecodeByte(uint8_t &output, uint8_t coded);

// Decodes byte by byte; output may be input. A byte that does not decode leaves its
// output byte as it was. True when every byte decoded.
bool Hamming84DecodeBuffer(uint8_t *output, const uint8_t *input, uint16_t count);

// True when the byte has an odd number of ones.
inline bool HasOddParity(uint8_t byte) { return __builtin_parity(byte) != 0; }
bool HasOddParity(const uint8_t *buffer, uint16_t count);
bool HasEvenParity(const uint8_t *buffer, uint16_t count);
// Toggle bit 7 where needed so that every byte ends with odd (even) parity.
void SetOddParity(uint8_t *buffer, uint16_t count);
void SetEvenParity(uint8_t *buffer, uint16_t count);
// Clears bit 7 of each byte.
void StripParity(uint8_t *buffer, uint16_t count);

// The Hamming 8/4 code of a value 0-15 (the value is masked to four bits).
uint8_t Hamming84Code(uint8_t value);

// A byte at distance 2 from the codes of 0 and 1: undecodable. Written where a value
// has no code, so that a reader sees damage instead of a wrong value.
constexpr uint8_t kHamming84Invalid = 0x01;

// The eight Hamming 8/4 bytes of a page header, as transmitted after the packet
// address of packet X/0. Value bits per byte (bit 0 = D1):
//   0 page units   1 page tens   2 S1   3 S2 (bits 0-2), C4 (bit 3)   4 S3
//   5 S4 (bits 0-1), C5, C6   6 C7-C10   7 C11-C14
// Getters decode a copy: a byte that does not decode contributes its raw low bits.
// Setters change only their field's bits; where a byte does not decode they start from
// its raw low four bits (what the getters report), so they always write a real code.
class TTXPageHeader {
public:
    static constexpr uint16_t kSize = 8;

    // Control word bits.
    static constexpr uint8_t kErase = 0x01;               // C4
    static constexpr uint8_t kNewsflash = 0x02;           // C5
    static constexpr uint8_t kSubtitle = 0x04;            // C6
    static constexpr uint8_t kSuppressHeader = 0x08;      // C7
    static constexpr uint8_t kUpdate = 0x10;              // C8
    static constexpr uint8_t kInterruptedSequence = 0x20; // C9
    static constexpr uint8_t kInhibitDisplay = 0x40;      // C10
    static constexpr uint8_t kMagazineSerial = 0x80;      // C11

    // tens << 4 | units.
    static uint8_t GetPageNumber(const uint8_t *header);
    // S1 | S2 << 4 | S3 << 8 | S4 << 12.
    static uint16_t GetSubcode(const uint8_t *header);
    // C4 (bit 0) to C11 (bit 7).
    static uint8_t GetControlBits(const uint8_t *header);
    // C12 | C13 << 1 | C14 << 2.
    static uint8_t GetNationalOption(const uint8_t *header);

    static bool SetPageNumber(uint8_t *header, uint8_t value);
    static bool SetSubcode(uint8_t *header, uint16_t subcode);
    static bool SetControlBits(uint8_t *header, uint8_t word);
    static void SetNationalOption(uint8_t *header, uint8_t value);

    static void SetErase(uint8_t *header, uint16_t flag);
    static void SetNewsflash(uint8_t *header, uint16_t flag);
    static void SetSubtitle(uint8_t *header, uint16_t flag);
    static void SetSuppressHeader(uint8_t *header, uint16_t flag);
    static void SetUpdate(uint8_t *header, uint16_t flag);
    static void SetInterruptedSequence(uint8_t *header, uint16_t flag);
    static void SetInhibitDisplay(uint8_t *header, uint16_t flag);
    static void SetMagazineSerial(uint8_t *header, uint16_t flag);

    // Bit i set when header byte i does not decode (a corrected byte counts as decoded).
    static uint8_t ErrorMask(const uint8_t *header);
};

// The six-byte link of packet X/27/0: page units, page tens, S1, S2 | M1 << 3, S3,
// S4 | M2 << 2 | M3 << 3. Page numbers are magazine << 8 | tens << 4 | units.
class TTXPageLink {
public:
    static constexpr uint16_t kSize = 6;

    // Page bits 8-10 give the magazine bits (higher bits ignored). Always true.
    static bool Encode(uint8_t *link, uint16_t page, uint16_t subcode);
    // False, outputs untouched, when a byte does not decode. Magazine 0 comes back as 8.
    static bool Decode(const uint8_t *link, uint16_t &page, uint16_t &subcode);
};
