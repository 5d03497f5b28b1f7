// Tests of the teletext byte codings and of the page header and page link codecs.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <bit>

#include "ttx/ttxcoding.h"

namespace {

// The expected code byte for each value 0 to 15, indexed by the value; encoder output is compared
// against it and the decode tests measure distances from it.
constexpr std::array<uint8_t, 16> kCodes = {0x15, 0x02, 0x49, 0x5E, 0x64, 0x73, 0x38, 0x2F,
                                            0xD0, 0xC7, 0x8C, 0x9B, 0xA1, 0xB6, 0xFD, 0xEA};

// Returns the smallest number of differing bits between b and any entry of kCodes, by counting the
// set bits of the XOR. It starts at 8, the most two bytes can differ; for example 0x00 against
// kCodes[1] = 0x02 gives 1.
int DistanceToNearestCode(uint8_t b) {
    int best = 8;
    for (uint8_t c : kCodes)
        best = std::min(best, std::popcount(static_cast<unsigned>(b ^ c)));
    return best;
}

// Reports only whether the byte decodes; the decoded value is thrown away.
bool Decodes(uint8_t b) {
    uint8_t v;
    return Hamming84DecodeByte(v, b);
}

uint8_t Value(uint8_t b) {
    // The start value lies outside 0 to 15, so a failed decode that leaves v alone cannot pass for
    // a real value; the EXPECT names the byte that failed.
    uint8_t v = 0xEE;
    EXPECT_TRUE(Hamming84DecodeByte(v, b)) << "byte " << int(b);
    return v;
}

using Header = std::array<uint8_t, 8>;

Header NewHeader() {
    Header h{};
    // Zero bytes encoded in place, so each of the 8 bytes becomes the code for 0 and every header
    // field starts at zero.
    Hamming84EncodeBuffer(h.data(), 8);
    return h;
}

} // namespace

// Checks three routes for each of the 16 values: the in-place buffer encoder, the single-value
// encoder, and decoding the result back.
TEST(Hamming84, EncodesTheStandardCodesAndDecodesThemBack) {
    for (uint8_t v = 0; v < 16; ++v) {
        uint8_t b = v;
        ASSERT_TRUE(Hamming84EncodeBuffer(&b, 1));
        EXPECT_EQ(b, kCodes[v]);
        EXPECT_EQ(Hamming84Code(v), kCodes[v]);
        EXPECT_EQ(Value(b), v);
    }
}

// Each of the 16 codes with any one of its 8 bits flipped must decode to its own value, 128 cases
// in all.
TEST(Hamming84, CorrectsOneBitAndRejectsTwo) {
    for (uint8_t v = 0; v < 16; ++v)
        for (int bit = 0; bit < 8; ++bit)
            EXPECT_EQ(Value(kCodes[v] ^ (1 << bit)), v) << "value " << int(v) << " bit " << bit;
    // Bytes within one bit of a code are corrections and were covered above; every other byte must
    // be refused and must leave the output at its sentinel.
    for (int b = 0; b < 256; ++b) {
        if (DistanceToNearestCode(static_cast<uint8_t>(b)) < 2)
            continue;
        uint8_t out = 0x77;
        EXPECT_FALSE(Hamming84DecodeByte(out, static_cast<uint8_t>(b))) << "byte " << b;
        EXPECT_EQ(out, 0x77);
    }
}

// 0x00 is one bit from the code of 1: it is a value, not a failure. An out-of-range
// value therefore must not be written as 0x00.
TEST(Hamming84, ZeroByteIsOneAndOutOfRangeValuesWriteAnUndecodableByte) {
    EXPECT_EQ(Value(0x00), 1);
    EXPECT_FALSE(Decodes(kHamming84Invalid));

    uint8_t buf[3] = {3, 16, 5};
    // The call returns false, but the good bytes on either side are still encoded: 3 becomes
    // kCodes[3] = 0x5E and 5 becomes kCodes[5] = 0x73.
    EXPECT_FALSE(Hamming84EncodeBuffer(buf, 3));
    EXPECT_EQ(buf[0], 0x5E);
    EXPECT_EQ(buf[1], kHamming84Invalid);
    EXPECT_EQ(buf[2], 0x73);
}

TEST(Hamming84, EncodeCopyLeavesOutOfRangeDestinationsAlone) {
    const uint8_t src[3] = {15, 200, 0};
    uint8_t dst[3] = {0xAB, 0xCD, 0xEF};
    // Unlike the in-place encoder, the copying one writes nothing for an out-of-range source, so
    // 200 leaves 0xCD in place while 15 and 0 become kCodes[15] and kCodes[0].
    EXPECT_FALSE(Hamming84EncodeCopy(dst, src, 3));
    EXPECT_EQ(dst[0], 0xEA);
    EXPECT_EQ(dst[1], 0xCD);
    EXPECT_EQ(dst[2], 0x15);
}

TEST(Hamming84, DecodeBufferInPlaceKeepsBytesThatFail) {
    uint8_t buf[4] = {0x5E, 0x20, 0x5F, 0xEA}; // 3, undecodable, 3 with bit 0 flipped, 15
    // One failing byte makes the whole call return false; the other bytes are still decoded, and
    // 0x5F is corrected to 3.
    EXPECT_FALSE(Hamming84DecodeBuffer(buf, buf, 4));
    EXPECT_EQ(buf[0], 3);
    EXPECT_EQ(buf[1], 0x20);
    EXPECT_EQ(buf[2], 3);
    EXPECT_EQ(buf[3], 15);

    const uint8_t good[2] = {0x15, 0x02};
    uint8_t out[2] = {9, 9};
    EXPECT_TRUE(Hamming84DecodeBuffer(out, good, 2));
    EXPECT_EQ(out[0], 0);
    EXPECT_EQ(out[1], 1);
}

TEST(Parity, SetsTestsAndStrips) {
    uint8_t b[3] = {0x41, 0xC1, 0x00};
    // Bit 7 is set where needed to make each byte's bit count odd: 0x41 has two bits and becomes
    // 0xC1, 0xC1 already has three and stays, 0x00 has none and becomes 0x80.
    SetOddParity(b, 3);
    EXPECT_EQ(b[0], 0xC1);
    EXPECT_EQ(b[1], 0xC1);
    EXPECT_EQ(b[2], 0x80);
    EXPECT_TRUE(HasOddParity(b, 3));
    EXPECT_FALSE(HasEvenParity(b, 3));
    StripParity(b, 3);
    EXPECT_EQ(b[0], 0x41);
    EXPECT_EQ(b[2], 0x00);

    // 0x41 has an even bit count and 0x01 an odd one, so the buffer as a whole is neither all odd
    // nor all even.
    uint8_t mixed[2] = {0x41, 0x01};
    EXPECT_FALSE(HasOddParity(mixed, 2));
    EXPECT_FALSE(HasEvenParity(mixed, 2));
    // Even parity leaves 0x41 alone and gives 0x01 the bit 7 it needs, making 0x81.
    SetEvenParity(mixed, 2);
    EXPECT_EQ(mixed[0], 0x41);
    EXPECT_EQ(mixed[1], 0x81);
    EXPECT_TRUE(HasEvenParity(mixed, 2));
}

TEST(PageHeader, NewHeaderIsAllZeroFields) {
    Header h = NewHeader();
    for (uint8_t b : h)
        EXPECT_EQ(b, 0x15);
    EXPECT_EQ(TTXPageHeader::GetPageNumber(h.data()), 0);
    EXPECT_EQ(TTXPageHeader::GetSubcode(h.data()), 0);
    EXPECT_EQ(TTXPageHeader::GetControlBits(h.data()), 0);
    EXPECT_EQ(TTXPageHeader::GetNationalOption(h.data()), 0);
    EXPECT_EQ(TTXPageHeader::ErrorMask(h.data()), 0);
}

TEST(PageHeader, WritesTheFieldsIntoTheRightBits) {
    Header h = NewHeader();
    EXPECT_TRUE(TTXPageHeader::SetPageNumber(h.data(), 0x47));
    EXPECT_TRUE(TTXPageHeader::SetSubcode(h.data(), 0x2A51));
    // Control bit i of the value stands for Ci+4, so 0xA5, with bits 0, 2, 5 and 7 set, names C4,
    // C6, C9 and C11.
    EXPECT_TRUE(TTXPageHeader::SetControlBits(h.data(), 0xA5)); // C4, C6, C9, C11
    TTXPageHeader::SetNationalOption(h.data(), 5);

    // byte: units 7, tens 4, S1 1, S2 5 | C4, S3 A, S4 2 | C6, C7-C10 = 0100b, C11 | C12 | C14
    const Header expected = {kCodes[7], kCodes[4],   kCodes[1], kCodes[5 | 8],
                             kCodes[0xA], kCodes[2 | 8], kCodes[4], kCodes[1 | 2 | 8]};
    // Worked from the layout: C7 to C10 are control bits 3 to 6 of 0xA5, that is 0, 0, 1, 0,
    // giving 0100b; the last byte holds C11 in bit 0 and national option 5 shifted up one, 1 | 10
    // = 11 = 1 | 2 | 8.
    EXPECT_EQ(h, expected);
    EXPECT_EQ(TTXPageHeader::GetPageNumber(h.data()), 0x47);
    EXPECT_EQ(TTXPageHeader::GetSubcode(h.data()), 0x2A51);
    EXPECT_EQ(TTXPageHeader::GetControlBits(h.data()), 0xA5);
    EXPECT_EQ(TTXPageHeader::GetNationalOption(h.data()), 5);
}

TEST(PageHeader, SubcodeKeepsOnlyItsFieldWidths) {
    Header h = NewHeader();
    TTXPageHeader::SetSubcode(h.data(), 0xFFFF);
    // Each subcode digit keeps only its own width: 0x3F7F keeps 4, 3, 4 and 2 bits of S1, S2, S3
    // and S4, and the dropped bits do not spill into the control bits.
    EXPECT_EQ(TTXPageHeader::GetSubcode(h.data()), 0x3F7F);
    EXPECT_EQ(TTXPageHeader::GetControlBits(h.data()), 0);
}

// Each setter changes its own field and leaves every other field as it was, starting
// from all fields zero and from all fields set.
TEST(PageHeader, EachSetterKeepsItsNeighbours) {
    // One row per setter: with on true it writes a nonzero value or sets its flag, with on false
    // it writes zero or clears the flag.
    struct Case {
        const char *name;
        void (*set)(uint8_t *, bool on);
        uint8_t control; // the control bit it changes, or 0
    };
    const Case cases[] = {
        {"page", [](uint8_t *h, bool on) { TTXPageHeader::SetPageNumber(h, on ? 0x99 : 0); }, 0},
        {"subcode", [](uint8_t *h, bool on) { TTXPageHeader::SetSubcode(h, on ? 0x3F7F : 0); }, 0},
        {"national", [](uint8_t *h, bool on) { TTXPageHeader::SetNationalOption(h, on ? 7 : 0); }, 0},
        {"erase", [](uint8_t *h, bool on) { TTXPageHeader::SetErase(h, on); }, TTXPageHeader::kErase},
        {"newsflash", [](uint8_t *h, bool on) { TTXPageHeader::SetNewsflash(h, on); }, TTXPageHeader::kNewsflash},
        {"subtitle", [](uint8_t *h, bool on) { TTXPageHeader::SetSubtitle(h, on); }, TTXPageHeader::kSubtitle},
        {"suppress", [](uint8_t *h, bool on) { TTXPageHeader::SetSuppressHeader(h, on); }, TTXPageHeader::kSuppressHeader},
        {"update", [](uint8_t *h, bool on) { TTXPageHeader::SetUpdate(h, on); }, TTXPageHeader::kUpdate},
        {"interrupted", [](uint8_t *h, bool on) { TTXPageHeader::SetInterruptedSequence(h, on); }, TTXPageHeader::kInterruptedSequence},
        {"inhibit", [](uint8_t *h, bool on) { TTXPageHeader::SetInhibitDisplay(h, on); }, TTXPageHeader::kInhibitDisplay},
        {"serial", [](uint8_t *h, bool on) { TTXPageHeader::SetMagazineSerial(h, on); }, TTXPageHeader::kMagazineSerial},
    };
    // On the empty header each setter turns its field on, on the full header it turns it off, so
    // every field is checked in both directions.
    for (bool allSet : {false, true}) {
        Header base = NewHeader();
        if (allSet) {
            TTXPageHeader::SetPageNumber(base.data(), 0x99);
            TTXPageHeader::SetSubcode(base.data(), 0x3F7F);
            TTXPageHeader::SetControlBits(base.data(), 0xFF);
            TTXPageHeader::SetNationalOption(base.data(), 7);
        }
        for (const Case &c : cases) {
            SCOPED_TRACE(std::string(c.name) + (allSet ? " on full header" : " on empty header"));
            Header h = base;
            c.set(h.data(), !allSet);
            const std::string n = c.name;
            EXPECT_EQ(TTXPageHeader::GetPageNumber(h.data()),
                      n == "page" ? (allSet ? 0 : 0x99) : TTXPageHeader::GetPageNumber(base.data()));
            EXPECT_EQ(TTXPageHeader::GetSubcode(h.data()),
                      n == "subcode" ? (allSet ? 0 : 0x3F7F) : TTXPageHeader::GetSubcode(base.data()));
            EXPECT_EQ(TTXPageHeader::GetNationalOption(h.data()),
                      n == "national" ? (allSet ? 0 : 7) : TTXPageHeader::GetNationalOption(base.data()));
            // Field setters have control 0 and must leave the control bits as they were; each flag
            // setter must flip only its own bit, from 0 on the empty header and from 0xFF on the
            // full one.
            EXPECT_EQ(TTXPageHeader::GetControlBits(h.data()),
                      TTXPageHeader::GetControlBits(base.data()) ^ c.control);
            EXPECT_EQ(TTXPageHeader::ErrorMask(h.data()), 0);
        }
    }
}

TEST(PageHeader, SetControlBitsKeepsSubcodeAndNationalOption) {
    Header h = NewHeader();
    TTXPageHeader::SetSubcode(h.data(), 0x3F7F);
    TTXPageHeader::SetNationalOption(h.data(), 6);
    // Control bits share bytes with the subcode and the national option, so this write must keep
    // their other bits.
    TTXPageHeader::SetControlBits(h.data(), 0x5A);
    EXPECT_EQ(TTXPageHeader::GetControlBits(h.data()), 0x5A);
    EXPECT_EQ(TTXPageHeader::GetSubcode(h.data()), 0x3F7F);
    EXPECT_EQ(TTXPageHeader::GetNationalOption(h.data()), 6);
    TTXPageHeader::SetControlBits(h.data(), 0);
    EXPECT_EQ(TTXPageHeader::GetSubcode(h.data()), 0x3F7F);
}

TEST(PageHeader, GettersUseRawLowBitsOfBytesThatFail) {
    Header h = NewHeader();
    h[0] = 0x1F; // undecodable, low bits F
    h[1] = kCodes[3] ^ 0x40; // one bit wrong: still 3
    // The undecodable first byte contributes its raw low four bits, F, as the units digit, and the
    // second byte is corrected to 3, giving 0x3F.
    EXPECT_EQ(TTXPageHeader::GetPageNumber(h.data()), 0x3F);
    // Bit i of the mask marks byte i as undecodable: byte 0 gives 0x01, and damaging byte 7 as
    // well adds 0x80.
    EXPECT_EQ(TTXPageHeader::ErrorMask(h.data()), 0x01);
    h[7] = 0x20;
    EXPECT_EQ(TTXPageHeader::ErrorMask(h.data()), 0x81);
}

// A setter on a damaged byte writes a real code: the field it sets, and the neighbours
// as the getters reported them. It never writes 0x00, which reads back as 1.
TEST(PageHeader, SettersOnDamagedBytesWriteRealCodes) {
    Header h = NewHeader();
    h[6] = 0x1F; // C7-C10 read as 1111
    ASSERT_FALSE(Decodes(h[6]));
    // The update flag is bit 1 of C7 to C10, so clearing it from the raw 1111 leaves 1101 = 0xD.
    TTXPageHeader::SetUpdate(h.data(), 0);
    EXPECT_EQ(h[6], kCodes[0xD]);

    h[6] = 0x20; // C7-C10 read as 0000
    TTXPageHeader::SetUpdate(h.data(), 1);
    EXPECT_EQ(h[6], kCodes[0x2]);

    // Setting the option to 2 keeps the C11 bit read from the damaged byte: 1 | 2 << 1 = 5.
    h[7] = 0x1F; // C11 and national option 7
    TTXPageHeader::SetNationalOption(h.data(), 2);
    EXPECT_EQ(h[7], kCodes[1 | 2 << 1]);

    h[3] = 0x1F; // S2 7, C4 1
    h[5] = 0x20; // S4 0, C5 C6 0
    TTXPageHeader::SetSubcode(h.data(), 0x1234);
    EXPECT_EQ(TTXPageHeader::GetSubcode(h.data()), 0x1234);
    // C4 was read as 1 from one damaged byte and C5, C6 as 0 from the other; the low three control
    // bits must come back as exactly that, and the zero mask shows every byte was re-encoded.
    EXPECT_EQ(TTXPageHeader::GetControlBits(h.data()) & 0x07, TTXPageHeader::kErase);
    EXPECT_EQ(TTXPageHeader::ErrorMask(h.data()), 0);
}

// A link is six coded bytes: page units, page tens, then S1 to S4, with the three magazine bits
// placed in spare bits of the S2 and S4 bytes.
TEST(PageLink, EncodesBytesAndMagazineBits) {
    uint8_t link[6];
    // Page 0x123 has units 3, tens 2 and magazine 1, whose bit 0 goes into bit 3 of the S2 byte,
    // hence kCodes[8].
    EXPECT_TRUE(TTXPageLink::Encode(link, 0x123, 0x0000));
    const uint8_t expected[6] = {kCodes[3], kCodes[2], kCodes[0], kCodes[8], kCodes[0], kCodes[0]};
    EXPECT_TRUE(std::equal(link, link + 6, expected));

    // Magazine 6 = 110b: bit 0, clear, goes to bit 3 of the S2 byte, bits 1 and 2 to bits 2 and 3
    // of the S4 byte, so S2 stays 3 and S4 2 becomes 2 | 4 | 8.
    TTXPageLink::Encode(link, 0x6AB, 0x2F3C); // M = 110b
    const uint8_t expected2[6] = {kCodes[0xB], kCodes[0xA], kCodes[0xC],
                                  kCodes[3], kCodes[0xF], kCodes[2 | 4 | 8]};
    EXPECT_TRUE(std::equal(link, link + 6, expected2));
}

TEST(PageLink, RoundTripsAndMagazineEightTravelsAsZero) {
    uint8_t link[6];
    // Magazine 8 has its low three bits clear, so the S2 byte carries only 7 and the S4 byte only
    // 3; decoding turns magazine 0 back into 8.
    TTXPageLink::Encode(link, 0x8FF, 0x3F7F);
    EXPECT_EQ(link[3], kCodes[7]);
    EXPECT_EQ(link[5], kCodes[3]);
    uint16_t page = 0, sub = 0;
    ASSERT_TRUE(TTXPageLink::Decode(link, page, sub));
    EXPECT_EQ(page, 0x8FF);
    EXPECT_EQ(sub, 0x3F7F);

    for (uint16_t m = 1; m <= 8; ++m) {
        TTXPageLink::Encode(link, static_cast<uint16_t>(m << 8 | 0x42), 0x0123);
        ASSERT_TRUE(TTXPageLink::Decode(link, page, sub));
        EXPECT_EQ(page, m << 8 | 0x42);
        EXPECT_EQ(sub, 0x0123);
    }
    TTXPageLink::Encode(link, 0xF123, 0); // bits above 10 ignored
    ASSERT_TRUE(TTXPageLink::Decode(link, page, sub));
    EXPECT_EQ(page, 0x123);
}

TEST(PageLink, DecodeFailsWithoutTouchingOutputs) {
    uint8_t link[6];
    TTXPageLink::Encode(link, 0x123, 0x45);
    for (int i = 0; i < 6; ++i) {
        uint8_t damaged[6];
        std::copy(link, link + 6, damaged);
        // Each of the six bytes in turn is made undecodable; any one of them must fail the decode
        // and leave both outputs at their sentinels.
        damaged[i] = kHamming84Invalid;
        uint16_t page = 0xBEEF, sub = 0xCAFE;
        EXPECT_FALSE(TTXPageLink::Decode(damaged, page, sub)) << "byte " << i;
        EXPECT_EQ(page, 0xBEEF);
        EXPECT_EQ(sub, 0xCAFE);
    }
}
