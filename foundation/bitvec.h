// BITVEC: a resizable set of bits in 16-bit words, bit 0 the lowest bit of word 0.
// The teletext page keeps its set of rows in one; text form is a run of 0 and 1.
#pragma once

#include <cstdint>
#include <iosfwd>

// Bits at positions n and above in the last word are spare: they may hold
// anything, and everything that reads bits ignores them.
// Single-bit operations do no bounds check: callers keep i below Size().
// A vector holds at most MaxBits (65,535) bits; the text input stops there.
class BITVEC {
public:
    static constexpr uint16_t MaxBits = 0xFFFF;
    static constexpr uint16_t WordCount(uint16_t n) { return static_cast<uint16_t>(n / 16 + (n % 16 ? 1 : 0)); }

    explicit BITVEC(uint16_t n = 0, bool allSet = false);
    BITVEC(const BITVEC& other);
    BITVEC& operator=(const BITVEC& other);
    ~BITVEC();

    uint16_t Size() const { return n_; }
    const uint16_t* Words() const { return words_; }

    bool Test(uint16_t i) const { return (words_[i / 16] >> (i % 16)) & 1u; }
    BITVEC& Set(uint16_t i)
    {
        words_[i / 16] = static_cast<uint16_t>(words_[i / 16] | (1u << (i % 16)));
        return *this;
    }
    BITVEC& Reset(uint16_t i)
    {
        words_[i / 16] = static_cast<uint16_t>(words_[i / 16] & ~(1u << (i % 16)));
        return *this;
    }
    BITVEC& Toggle(uint16_t i)
    {
        words_[i / 16] = static_cast<uint16_t>(words_[i / 16] ^ (1u << (i % 16)));
        return *this;
    }

    BITVEC& ClearAll();
    BITVEC& SetAll();      // spare bits included
    BITVEC& Invert();

    // Smallest set (clear) position p with from <= p < n; n when there is none.
    uint16_t FindNextSet(uint16_t from) const;
    uint16_t FindNextClear(uint16_t from) const;
    uint16_t CountSet() const;
    uint16_t CountClear() const;

    // New bits (and the old spare bits of the last word) become fill.
    BITVEC& Resize(uint16_t newN, bool fill);

private:
    uint16_t FindNext(uint16_t from, uint16_t flip) const;
    uint16_t Count(uint16_t flip) const;

    uint16_t n_ = 0;
    uint16_t* words_ = nullptr;
};

// n characters, bit 0 first: '1' for set, '0' for clear.
std::ostream& operator<<(std::ostream& out, const BITVEC& v);
// Skips white space once, then reads 0 and 1 digits (at most MaxBits of them);
// the first other character stays in the stream. With no digit the target stays.
std::istream& operator>>(std::istream& in, BITVEC& v);
