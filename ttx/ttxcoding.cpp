// Teletext byte codings and header/link codecs: table look-ups over caller-owned bytes,
// used by the page model and by both generator clients.
#include "ttx/ttxcoding.h"

#include <array>

namespace {

// Hamming 8/4 codes of the values 0-15; bit 0 is the first bit on the air
// (P1 D1 P2 D2 P3 D3 P4 D4).
constexpr std::array<uint8_t, 16> kEncode = {
    0x15, 0x02, 0x49, 0x5E, 0x64, 0x73, 0x38, 0x2F,
    0xD0, 0xC7, 0x8C, 0x9B, 0xA1, 0xB6, 0xFD, 0xEA,
};

// Marks a byte within one bit of no code; it lies outside 0-15, so it can never be mistaken for a
// decoded value.
constexpr uint8_t kUndecodable = 0xFF;

// Each pass clears the lowest set bit, so the loop runs once per one bit; for 0x0A it clears bit
// 1, then bit 3, and returns 2.
constexpr int BitCount(unsigned v) {
    int n = 0;
    for (; v != 0; v &= v - 1)
        ++n;
    return n;
}

// The codes lie at least four bits apart, so a byte within one bit of a code is
// within one bit of no other; everything else has two bits in error.
constexpr std::array<uint8_t, 256> MakeDecodeTable() {
    // Every byte starts as undecodable and takes the value of a code at distance 0 or 1; because
    // codes lie four bits apart, at most one code matches.
    std::array<uint8_t, 256> table{};
    for (unsigned b = 0; b < 256; ++b) {
        table[b] = kUndecodable;
        for (unsigned v = 0; v < 16; ++v)
            if (BitCount(b ^ kEncode[v]) <= 1)
                table[b] = static_cast<uint8_t>(v);
    }
    return table;
}

constexpr std::array<uint8_t, 256> kDecode = MakeDecodeTable();

static_assert(kDecode[0x15] == 0 && kDecode[0xEA] == 15);
// Guards the rule that kHamming84Invalid is read back as a failure by every decoder that uses this
// table.
static_assert(kDecode[kHamming84Invalid] == kUndecodable);

// The value a setter starts from: the decoded value, or the raw low bits of a byte
// that does not decode (what the getters report for it).
inline uint8_t ValueOf(uint8_t coded) {
    // Keeping the raw low bits of a damaged byte lets setters and getters agree on the same value,
    // so a setter rewrites the byte as the code of that value.
    uint8_t v = kDecode[coded];
    return v != kUndecodable ? v : static_cast<uint8_t>(coded & 0x0F);
}

// Changes only the mask bits of one header byte's value and leaves the byte's other bits alone;
// for SetErase, the S2 bits of byte 3 survive while bit 3 (C4) is set or cleared.
inline void SetBit(uint8_t *header, int index, uint8_t mask, uint16_t flag) {
    uint8_t v = ValueOf(header[index]);
    v = flag != 0 ? (v | mask) : (v & ~mask);
    header[index] = kEncode[v & 0x0F];
}

} // namespace

uint8_t Hamming84Code(uint8_t value) { return kEncode[value & 0x0F]; }

// Works in place and goes on after a bad value, so each byte is rewritten: a value above 15
// becomes the undecodable marker, so that a reader sees damage.
bool Hamming84EncodeBuffer(uint8_t *buffer, uint16_t count) {
    bool ok = true;
    for (uint16_t i = 0; i < count; ++i) {
        if (buffer[i] > 15) {
            buffer[i] = kHamming84Invalid;
            ok = false;
        } else {
            buffer[i] = kEncode[buffer[i]];
        }
    }
    return ok;
}

bool Hamming84EncodeCopy(uint8_t *destination, const uint8_t *source, uint16_t count) {
    bool ok = true;
    for (uint16_t i = 0; i < count; ++i) {
        if (source[i] > 15)
            ok = false;
        else
            destination[i] = kEncode[source[i]];
    }
    return ok;
}

// The output is written only on success, so a caller's default survives a failed decode.
bool Hamming84DecodeByte(uint8_t &output, uint8_t coded) {
    uint8_t v = kDecode[coded];
    if (v == kUndecodable)
        return false;
    output = v;
    return true;
}

// Output may alias input, because each byte is read before the same index is written.
bool Hamming84DecodeBuffer(uint8_t *output, const uint8_t *input, uint16_t count) {
    bool ok = true;
    for (uint16_t i = 0; i < count; ++i)
        if (!Hamming84DecodeByte(output[i], input[i]))
            ok = false;
    return ok;
}

// An empty buffer gives true; any single even byte makes the result false, but the loop still
// checks each byte.
bool HasOddParity(const uint8_t *buffer, uint16_t count) {
    bool ok = true;
    for (uint16_t i = 0; i < count; ++i)
        if (!HasOddParity(buffer[i]))
            ok = false;
    return ok;
}

bool HasEvenParity(const uint8_t *buffer, uint16_t count) {
    bool ok = true;
    for (uint16_t i = 0; i < count; ++i)
        if (HasOddParity(buffer[i]))
            ok = false;
    return ok;
}

// Flipping bit 7 changes the count of ones by one; for 0x41, which has two ones, the result is
// 0xC1, which has three.
void SetOddParity(uint8_t *buffer, uint16_t count) {
    for (uint16_t i = 0; i < count; ++i)
        if (!HasOddParity(buffer[i]))
            buffer[i] ^= 0x80;
}

void SetEvenParity(uint8_t *buffer, uint16_t count) {
    for (uint16_t i = 0; i < count; ++i)
        if (HasOddParity(buffer[i]))
            buffer[i] ^= 0x80;
}

void StripParity(uint8_t *buffer, uint16_t count) {
    for (uint16_t i = 0; i < count; ++i)
        buffer[i] &= 0x7F;
}

// --- page header ---------------------------------------------------------------

uint8_t TTXPageHeader::GetPageNumber(const uint8_t *header) {
    // The getter decodes a copy, so a damaged header is never changed by reading it; a byte that
    // fails keeps its raw value, and the mask keeps its low four bits.
    uint8_t b[2] = {header[0], header[1]};
    Hamming84DecodeBuffer(b, b, 2);
    return static_cast<uint8_t>((b[1] & 0x0F) << 4 | (b[0] & 0x0F));
}

uint16_t TTXPageHeader::GetSubcode(const uint8_t *header) {
    uint8_t b[4] = {header[2], header[3], header[4], header[5]};
    Hamming84DecodeBuffer(b, b, 4);
    // S2 gives only three bits and S4 only two, because the other bits of those bytes carry C4, C5
    // and C6; for S1=3, S2=2, S3=0, S4=1 the result is 0x1023.
    return static_cast<uint16_t>((b[0] & 0x0F) | (b[1] & 0x07) << 4 | (b[2] & 0x0F) << 8 |
                                 (b[3] & 0x03) << 12);
}

uint8_t TTXPageHeader::GetControlBits(const uint8_t *header) {
    uint8_t b[5] = {header[3], header[4], header[5], header[6], header[7]};
    Hamming84DecodeBuffer(b, b, 5);
    return static_cast<uint8_t>((b[0] >> 3 & 0x01)          // C4
                                | (b[2] >> 2 & 0x03) << 1   // C5, C6
                                | (b[3] & 0x0F) << 3        // C7-C10
                                | (b[4] & 0x01) << 7);      // C11
}

uint8_t TTXPageHeader::GetNationalOption(const uint8_t *header) {
    // A byte that fails to decode yields its raw bits 1-3.
    uint8_t b = header[7];
    Hamming84DecodeByte(b, b);
    return static_cast<uint8_t>(b >> 1 & 0x07);
}

bool TTXPageHeader::SetPageNumber(uint8_t *header, uint8_t value) {
    // Only the low byte of value is used: units go to byte 0 and tens to byte 1, so 0x25 writes
    // the codes of 5 and 2.
    header[0] = kEncode[value & 0x0F];
    header[1] = kEncode[value >> 4 & 0x0F];
    return true;
}

bool TTXPageHeader::SetSubcode(uint8_t *header, uint16_t subcode) {
    // C4 in byte 3 and C5/C6 in byte 5 share bytes with the subcode and are read back first, so
    // setting the subcode keeps them; subcode bits 7, 14 and 15 have no place and are dropped.
    uint8_t c4 = ValueOf(header[3]) & 0x08;
    uint8_t c56 = ValueOf(header[5]) & 0x0C;
    header[2] = kEncode[subcode & 0x0F];
    header[3] = kEncode[(subcode >> 4 & 0x07) | c4];
    header[4] = kEncode[subcode >> 8 & 0x0F];
    header[5] = kEncode[(subcode >> 12 & 0x03) | c56];
    return true;
}

bool TTXPageHeader::SetControlBits(uint8_t *header, uint8_t word) {
    // Byte 4 (S3) carries no control bit and is left as it is.
    uint8_t s2 = ValueOf(header[3]) & 0x07;
    uint8_t s4 = ValueOf(header[5]) & 0x03;
    uint8_t national = ValueOf(header[7]) & 0x0E;
    // Word bit 0 goes to byte 3 bit 3, bits 1-2 to byte 5 bits 2-3, bits 3-6 to all of byte 6 and
    // bit 7 to byte 7 bit 0, the inverse of GetControlBits.
    header[3] = kEncode[s2 | (word & 0x01) << 3];
    header[5] = kEncode[s4 | (word >> 1 & 0x03) << 2];
    header[6] = kEncode[word >> 3 & 0x0F];
    header[7] = kEncode[national | (word >> 7 & 0x01)];
    return true;
}

void TTXPageHeader::SetNationalOption(uint8_t *header, uint8_t value) {
    // C11 shares byte 7 with the national option and is kept.
    uint8_t c11 = ValueOf(header[7]) & 0x01;
    header[7] = kEncode[c11 | (value & 0x07) << 1];
}

void TTXPageHeader::SetErase(uint8_t *header, uint16_t flag) { SetBit(header, 3, 0x08, flag); }
void TTXPageHeader::SetNewsflash(uint8_t *header, uint16_t flag) { SetBit(header, 5, 0x04, flag); }
void TTXPageHeader::SetSubtitle(uint8_t *header, uint16_t flag) { SetBit(header, 5, 0x08, flag); }
void TTXPageHeader::SetSuppressHeader(uint8_t *header, uint16_t flag) { SetBit(header, 6, 0x01, flag); }
void TTXPageHeader::SetUpdate(uint8_t *header, uint16_t flag) { SetBit(header, 6, 0x02, flag); }
void TTXPageHeader::SetInterruptedSequence(uint8_t *header, uint16_t flag) { SetBit(header, 6, 0x04, flag); }
void TTXPageHeader::SetInhibitDisplay(uint8_t *header, uint16_t flag) { SetBit(header, 6, 0x08, flag); }
void TTXPageHeader::SetMagazineSerial(uint8_t *header, uint16_t flag) { SetBit(header, 7, 0x01, flag); }

uint8_t TTXPageHeader::ErrorMask(const uint8_t *header) {
    uint8_t mask = 0;
    // kSize is 8, so each header byte has its own bit of the uint8_t result.
    for (int i = 0; i < kSize; ++i)
        if (kDecode[header[i]] == kUndecodable)
            mask |= static_cast<uint8_t>(1u << i);
    return mask;
}

// --- page link -------------------------------------------------------------------

bool TTXPageLink::Encode(uint8_t *link, uint16_t page, uint16_t subcode) {
    // Page bits 8-10 split as M1 into link[3] bit 3 and M2, M3 into link[5] bits 2-3; for page
    // 0x1A3, m is 1 and the unit and tens bytes are 3 and 0xA.
    uint8_t m = static_cast<uint8_t>(page >> 8 & 0x07);
    link[0] = static_cast<uint8_t>(page & 0x0F);
    link[1] = static_cast<uint8_t>(page >> 4 & 0x0F);
    link[2] = static_cast<uint8_t>(subcode & 0x0F);
    link[3] = static_cast<uint8_t>((subcode >> 4 & 0x07) | (m & 0x01) << 3);
    link[4] = static_cast<uint8_t>(subcode >> 8 & 0x0F);
    link[5] = static_cast<uint8_t>((subcode >> 12 & 0x03) | (m >> 1 & 0x03) << 2);
    // Every link byte is masked to four bits above, so the encode cannot meet a value above 15.
    return Hamming84EncodeBuffer(link, kSize);
}

bool TTXPageLink::Decode(const uint8_t *link, uint16_t &page, uint16_t &subcode) {
    // Decoding into a local buffer keeps page and subcode untouched when any byte fails.
    uint8_t b[kSize];
    if (!Hamming84DecodeBuffer(b, link, kSize))
        return false;
    uint16_t m = static_cast<uint16_t>(b[3] >> 3 | (b[5] >> 2) << 1);
    // A zero magazine is reported as 8, so a link with no magazine bits decodes to page 0x8xx.
    if (m == 0)
        m = 8;
    page = static_cast<uint16_t>(m << 8 | b[1] << 4 | b[0]);
    subcode = static_cast<uint16_t>(b[2] | (b[3] & 0x07) << 4 | b[4] << 8 | (b[5] & 0x03) << 12);
    return true;
}
