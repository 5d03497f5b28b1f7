// Checks our Hamming 8/4 and parity codings byte for byte against libzvbi, a teletext
// decoder written elsewhere: a second opinion on the tables the page model relies on.
#include <gtest/gtest.h>
#include <libzvbi.h>

#include "ttx/ttxcoding.h"

TEST(ZvbiCoding, EncodingMatchesEveryValue) {
    for (unsigned v = 0; v < 16; ++v) {
        uint8_t b = static_cast<uint8_t>(v);
        ASSERT_TRUE(Hamming84EncodeBuffer(&b, 1));
        EXPECT_EQ(b, vbi_ham8(v)) << "value " << v;
    }
}

// vbi_unham8 answers the data bits, or a negative number for a byte with
// uncorrectable errors.
TEST(ZvbiCoding, DecodingMatchesEveryByte) {
    int decodable = 0;
    for (unsigned c = 0; c < 256; ++c) {
        uint8_t out = 0xAA;
        bool ok = Hamming84DecodeByte(out, static_cast<uint8_t>(c));
        int theirs = vbi_unham8(c);
        EXPECT_EQ(ok, theirs >= 0) << "byte " << c;
        if (ok && theirs >= 0) {
            EXPECT_EQ(out, theirs) << "byte " << c;
        }
        if (!ok) {
            EXPECT_EQ(out, 0xAA) << "byte " << c;
        }
        decodable += ok;
    }
    // 16 codes, each with its 8 single-bit neighbours.
    EXPECT_EQ(decodable, 16 * 9);
}

// vbi_unham16p decodes two bytes, low nibble first; negative when either fails.
TEST(ZvbiCoding, PairDecodingMatchesEveryPair) {
    for (unsigned lo = 0; lo < 256; ++lo) {
        for (unsigned hi = 0; hi < 256; ++hi) {
            const uint8_t in[2] = {static_cast<uint8_t>(lo), static_cast<uint8_t>(hi)};
            uint8_t out[2] = {0, 0};
            bool ok = Hamming84DecodeBuffer(out, in, 2);
            int theirs = vbi_unham16p(in);
            ASSERT_EQ(ok, theirs >= 0) << lo << " " << hi;
            if (ok) {
                ASSERT_EQ(out[1] << 4 | out[0], theirs) << lo << " " << hi;
            }
        }
    }
}

// vbi_par8 sets bit 7 for odd parity; vbi_unpar8 gives the 7-bit character of a byte
// with odd parity, negative otherwise.
TEST(ZvbiCoding, OddParityMatchesEveryByte) {
    for (unsigned c = 0; c < 256; ++c) {
        uint8_t b = static_cast<uint8_t>(c);
        uint8_t set = b;
        SetOddParity(&set, 1);
        EXPECT_EQ(set, vbi_par8(c)) << "byte " << c;

        int theirs = vbi_unpar8(c);
        EXPECT_EQ(HasOddParity(&b, 1), theirs >= 0) << "byte " << c;
        EXPECT_EQ(HasEvenParity(&b, 1), theirs < 0) << "byte " << c;
        uint8_t stripped = b;
        StripParity(&stripped, 1);
        if (theirs >= 0) {
            EXPECT_EQ(stripped, theirs) << "byte " << c;
        }
    }
}
