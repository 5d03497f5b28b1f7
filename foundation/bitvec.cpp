// BITVEC storage, whole-vector operations, searches, counts and the text form.
#include "foundation/bitvec.h"

#include <bit>
#include <cstring>
#include <istream>
#include <ostream>

namespace {
bool IsSpace(char c) { return (c >= 0x09 && c <= 0x0D) || c == ' '; }
}  // namespace

// Recognises tab through carriage return and the space, without consulting the stream's locale;
// only the skip before the digits uses it.
BITVEC::BITVEC(uint16_t n, bool allSet) : n_(n), words_(WordCount(n) ? new uint16_t[WordCount(n)] : nullptr)
{
    if (allSet)
        SetAll();
    else
        ClearAll();
}

// Starts from the default member values (no bits, null storage), so the assignment allocates
// whenever the source has any words.
BITVEC::BITVEC(const BITVEC& other) { *this = other; }

BITVEC& BITVEC::operator=(const BITVEC& other)
{
    if (&other == this)
        return *this;
    uint16_t words = WordCount(other.n_);
    // Storage is reused when the word counts match, so 20 and 30 bits share one two-word buffer
    // and only n_ and the contents change.
    if (WordCount(n_) != words) {
        delete[] words_;
        words_ = words ? new uint16_t[words] : nullptr;
    }
    n_ = other.n_;
    // The copy takes whole words, so the source's spare bits come along too; readers ignore them.
    if (words)
        std::memcpy(words_, other.words_, words * sizeof(uint16_t));
    return *this;
}

BITVEC::~BITVEC() { delete[] words_; }

BITVEC& BITVEC::ClearAll()
{
    if (words_)
        std::memset(words_, 0, WordCount(n_) * sizeof(uint16_t));
    return *this;
}

BITVEC& BITVEC::SetAll()
{
    if (words_)
        std::memset(words_, 0xFF, WordCount(n_) * sizeof(uint16_t));
    return *this;
}

BITVEC& BITVEC::Invert()
{
    // Spare bits flip as well, which is harmless because every reader masks them or stops at n_.
    for (uint16_t w = 0; w < WordCount(n_); ++w)
        words_[w] = static_cast<uint16_t>(~words_[w]);
    return *this;
}

// flip 0 finds set bits, 0xFFFF clear ones.
uint16_t BITVEC::FindNext(uint16_t from, uint16_t flip) const
{
    uint32_t p = from;
    while (p < n_) {
        // XOR with flip turns the sought kind of bit into ones, and the shift drops positions
        // below p. Example: from 5, word 0 holding only bit 11: 0x0800 >> 5 = 0x40, countr_zero
        // gives 6, and p becomes 11. A zero word moves p to the next word boundary, from 5 to 16.
        uint16_t word = static_cast<uint16_t>(words_[p / 16] ^ flip) >> (p % 16);
        if (word)
            p += static_cast<uint32_t>(std::countr_zero(word));
        else
            p += 16 - p % 16;
        // A hit among the spare bits of the last word lands at p >= n_ and is reported as none,
        // that is n_.
        if (word)
            return p < n_ ? static_cast<uint16_t>(p) : n_;
    }
    return n_;
}

uint16_t BITVEC::FindNextSet(uint16_t from) const { return FindNext(from, 0); }
uint16_t BITVEC::FindNextClear(uint16_t from) const { return FindNext(from, 0xFFFF); }

uint16_t BITVEC::Count(uint16_t flip) const
{
    uint32_t total = 0;
    uint16_t full = n_ / 16;
    for (uint16_t w = 0; w < full; ++w)
        total += static_cast<uint32_t>(std::popcount(static_cast<uint16_t>(words_[w] ^ flip)));
    // The last partial word is masked so spare bits are not counted. With n_ 20, one word is
    // counted whole, then the mask (1 << 4) - 1 = 0xF keeps positions 16 to 19.
    if (n_ % 16) {
        uint16_t mask = static_cast<uint16_t>((1u << (n_ % 16)) - 1);
        total += static_cast<uint32_t>(std::popcount(static_cast<uint16_t>((words_[full] ^ flip) & mask)));
    }
    return static_cast<uint16_t>(total);
}

uint16_t BITVEC::CountSet() const { return Count(0); }
uint16_t BITVEC::CountClear() const { return Count(0xFFFF); }

BITVEC& BITVEC::Resize(uint16_t newN, bool fill)
{
    uint16_t oldWords = WordCount(n_), newWords = WordCount(newN);
    // Reallocation happens only when the word count changes. Shrinking within the same words just
    // lowers n_, and the dropped bits become spare.
    if (oldWords != newWords) {
        uint16_t* fresh = newWords ? new uint16_t[newWords] : nullptr;
        uint16_t keep = oldWords < newWords ? oldWords : newWords;
        if (keep)
            std::memcpy(fresh, words_, keep * sizeof(uint16_t));
        delete[] words_;
        words_ = fresh;
    }
    if (newN > n_) {
        // The old spare bits may hold anything, so they are forced to fill before they become real
        // bits. Example: 20 to 25 bits gives spare = 32 - 20 = 12; with fill, the top 12 bits of
        // word 1 (positions 20 to 31) are set; without it, the mask 0x000F clears them.
        uint16_t spare = static_cast<uint16_t>(oldWords * 16 - n_);
        if (spare) {
            uint16_t& last = words_[oldWords - 1];
            if (fill)
                last = static_cast<uint16_t>(last | (0xFFFFu << (16 - spare)));
            else
                last = static_cast<uint16_t>(last & (0xFFFFu >> spare));
        }
        // Words past the old ones are newly allocated and hold nothing defined until they are
        // filled here.
        for (uint16_t w = oldWords; w < newWords; ++w)
            words_[w] = fill ? 0xFFFF : 0;
    }
    n_ = newN;
    return *this;
}

std::ostream& operator<<(std::ostream& out, const BITVEC& v)
{
    for (uint16_t i = 0; i < v.Size(); ++i)
        out.put(v.Test(i) ? '1' : '0');
    return out;
}

std::istream& operator>>(std::istream& in, BITVEC& v)
{
    using Traits = std::istream::traits_type;
    std::streambuf* sb = in.rdbuf();
    if (!sb || (in.rdstate() & (std::ios_base::failbit | std::ios_base::badbit)))
        return in;
    Traits::int_type c = sb->sgetc();
    while (!Traits::eq_int_type(c, Traits::eof()) && IsSpace(Traits::to_char_type(c)))
        c = sb->snextc();
    // Digits are gathered in a temporary that grows 16 bits at a time, so a read with no digit
    // leaves v untouched. It also sets no failbit.
    BITVEC temp(16, false);
    uint32_t i = 0;
    // A vector cannot count past MaxBits: further digits stay in the stream.
    while (i < BITVEC::MaxBits) {
        c = sb->sgetc();
        if (Traits::eq_int_type(c, Traits::eof())) {
            in.setstate(std::ios_base::eofbit);
            break;
        }
        char ch = Traits::to_char_type(c);
        if (ch != '0' && ch != '1')
            break;
        sb->sbumpc();
        if (i == temp.Size())
            temp.Resize(static_cast<uint16_t>(i + 16 > BITVEC::MaxBits ? BITVEC::MaxBits : i + 16), false);
        if (ch == '1')
            temp.Set(static_cast<uint16_t>(i));
        else
            temp.Reset(static_cast<uint16_t>(i));
        ++i;
    }
    // The temporary is cut to the digit count and copied in. Input "  101x" gives a 3-bit vector
    // with bits 0 and 2 set, and 'x' stays next in the stream.
    if (i) {
        temp.Resize(static_cast<uint16_t>(i), false);
        v = temp;
    }
    return in;
}
