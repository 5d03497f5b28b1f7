// BITVEC: word layout, searches and counts that ignore spare bits, resizing,
// and the text form with its length limit.
#include "foundation/bitvec.h"

#include <sstream>
#include <string>

#include <gtest/gtest.h>

namespace {
// Renders the vector through its stream operator, so each check can compare the whole contents as
// a string of '0' and '1' characters with bit 0 leftmost.
std::string Bits(const BITVEC& v)
{
    std::ostringstream out;
    out << v;
    return out.str();
}
}  // namespace

TEST(BitVec, WordCount)
{
    // Words hold 16 bits, so the count is n/16 rounded up: 17 bits need 2 words, 74 need 5, and
    // the largest uint16_t size, 65535, needs 4096.
    const struct { uint16_t n, words; } cases[] = {{0, 0}, {1, 1}, {16, 1}, {17, 2}, {74, 5}, {65535, 4096}};
    for (auto c : cases)
        EXPECT_EQ(BITVEC::WordCount(c.n), c.words) << c.n;
}

TEST(BitVec, LayoutSingleBitsAndSearch)
{
    BITVEC v(74, false);
    // A search that finds nothing returns the size, here 74, rather than a separate "not found"
    // value.
    EXPECT_EQ(v.FindNextSet(0), 74);
    EXPECT_EQ(v.FindNextClear(0), 0);
    v.Set(0).Set(16).Set(73);
    // Bit i lives in word i/16 at position i%16, counted from the low end: bit 16 is bit 0 of word
    // 1, and bit 73 is bit 9 of word 4.
    EXPECT_EQ(v.Words()[0], 0x0001);
    EXPECT_EQ(v.Words()[1], 0x0001);
    EXPECT_EQ(v.Words()[4], 1 << 9);
    EXPECT_TRUE(v.Test(16));
    EXPECT_FALSE(v.Test(15));
    EXPECT_EQ(v.FindNextSet(1), 16);
    EXPECT_EQ(v.FindNextSet(17), 73);
    // Start positions at or past the end, even far past it, also give the size.
    EXPECT_EQ(v.FindNextSet(74), 74);
    EXPECT_EQ(v.FindNextSet(1000), 74);
    // Toggle clears the set bit 16 and Reset clears 73, so only bit 0 remains.
    v.Toggle(16).Reset(73);
    EXPECT_EQ(v.FindNextSet(1), 74);
    EXPECT_EQ(v.CountSet(), 1);
    EXPECT_EQ(v.CountClear(), 73);
}

TEST(BitVec, SpareBitsAreIgnored)
{
    // 20 bits take two words, and the second word holds 4 real bits and 12 spare ones.
    BITVEC v(20, false);
    v.SetAll();
    EXPECT_EQ(v.Words()[1], 0xFFFF);  // spare bits included
    // Counts and searches must mask off the 12 spare bits that SetAll filled, so CountSet gives
    // 20, not 32.
    EXPECT_EQ(v.CountSet(), 20);
    EXPECT_EQ(v.CountClear(), 0);
    EXPECT_EQ(v.FindNextClear(0), 20);
    v.Invert();
    EXPECT_EQ(v.CountClear(), 20);
    EXPECT_EQ(v.FindNextSet(0), 20);
}

TEST(BitVec, Resize)
{
    BITVEC grownSet(20, false);
    // Growing fills only the new positions 20..23 with the given value and leaves the old bits as
    // they were.
    grownSet.Resize(24, true);
    EXPECT_EQ(Bits(grownSet), "000000000000000000001111");

    BITVEC grownClear(20, true);
    grownClear.Resize(24, false);
    EXPECT_EQ(Bits(grownClear), "111111111111111111110000");

    BITVEC roundTrip(20, true);
    // Bits 10..15 share word 0 with the bits that are kept, so growing back must write the fill
    // value over them rather than show what the word still held.
    roundTrip.Resize(10, false).Resize(20, false);
    EXPECT_EQ(Bits(roundTrip), "11111111110000000000");

    BITVEC words(20, true);
    // Growing from 2 to 3 words with true sets the 12 spare bits of word 1 and all of word 2, so
    // the count is 40.
    words.Resize(40, true);
    EXPECT_EQ(words.CountSet(), 40);
    words.Resize(0, false);
    EXPECT_EQ(words.Size(), 0);
    // At size zero the vector keeps no storage at all.
    EXPECT_EQ(words.Words(), nullptr);
}

TEST(BitVec, CopyAndSelfAssignment)
{
    BITVEC a(20, false);
    a.Set(3).Set(19);
    BITVEC b(a);
    EXPECT_EQ(b.Size(), 20);
    EXPECT_EQ(Bits(b), Bits(a));
    // The copy has its own words, at a different address, with equal contents.
    EXPECT_NE(b.Words(), a.Words());
    BITVEC c(100, true);
    // Assigning into a larger, all-set vector must take on a's 20 bits and drop the old 100.
    c = a;
    EXPECT_EQ(Bits(c), Bits(a));
    const uint16_t* before = a.Words();
    // Self-assignment through *&a must keep the same storage and its contents.
    a = *&a;
    EXPECT_EQ(a.Words(), before);
    EXPECT_EQ(Bits(a), "00010000000000000001");
}

TEST(BitVec, TextOutput)
{
    BITVEC v(5, false);
    v.Set(0).Set(3);
    EXPECT_EQ(Bits(v), "10010");
    EXPECT_EQ(Bits(BITVEC()), "");
}

TEST(BitVec, TextInput)
{
    const struct {
        const char* text;
        const char* bits;   // null: target unchanged
        const char* left;   // what remains in the stream
    } cases[] = {
        {"  1101x", "1101", "x"},
        {"x1101", nullptr, "x1101"},
        {"", nullptr, ""},
        {"0 1", "0", " 1"},
        {"1111111111111111000000000000000011111111", "1111111111111111000000000000000011111111", ""},
    };
    // Each case starts from a 3-bit, all-set vector, so a target left unchanged prints as "111".
    for (auto c : cases) {
        BITVEC v(3, true);
        std::istringstream in(c.text);
        in >> v;
        // Leading whitespace is skipped and reading stops at the first non-digit, even a space.
        // Input with no digits leaves failbit clear and the vector as it was.
        EXPECT_FALSE(in.fail()) << c.text;
        EXPECT_EQ(Bits(v), c.bits ? c.bits : "111") << c.text;
        // clear() drops eofbit so that the text left in the stream can be read out.
        in.clear();
        std::string rest((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        EXPECT_EQ(rest, c.left) << c.text;
    }
}

TEST(BitVec, TextInputStopsAtTheSizeLimit)
{
    // More digits than a vector can count: it ends full, and the rest stays unread.
    std::string digits(70000, '1');
    // Index 65534 is the last position in a full vector, since 65535 digits are consumed.
    digits[65534] = '0';
    std::istringstream in(digits);
    BITVEC v;
    in >> v;
    ASSERT_EQ(v.Size(), BITVEC::MaxBits);
    EXPECT_EQ(v.CountSet(), BITVEC::MaxBits - 1);
    EXPECT_EQ(v.FindNextClear(0), 65534);
    std::string rest((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(rest.size(), 70000u - 65535u);
    // Setting the top bit and counting it works only if all 4096 words exist.
    v.Set(65534);  // the storage covers every bit it claims
    EXPECT_EQ(v.CountSet(), BITVEC::MaxBits);
}
