// VTEXT representation management (sharing, copy-on-write, buffer sizing), edits,
// searches, stream reads and numeric conversions.
#include "foundation/vtext.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <istream>
#include <locale.h>
#include <memory>
#include <new>
#include <ostream>

// The header and its text buffer are one allocation: the text follows the header.
struct VTEXTRep {
    // Number of VTEXT objects sharing this representation. It starts at 1 in NewRep, rises in
    // Share and falls in Drop and Unshare; at INT16_MAX, Share makes a copy instead.
    int16_t count;
    // Bytes in the text buffer, set from CapacityFor(length) at allocation, so it is always above
    // length and leaves room for the terminating zero.
    uint16_t capacity;
    // Bytes of text, not counting the zero that always follows them; embedded zero bytes are
    // allowed and counted.
    uint16_t length;
    // Points just past the header inside the same block, so freeing the header frees the text too.
    char* text;
};

namespace {

// What Text() returns for an empty VTEXT, whose rep_ is null: readers always get a zero-terminated
// string without an allocation.
const char emptyText[1] = {0};

// Rounds length down to a multiple of 8 and adds 8, so at least one byte is always spare: lengths
// 0 to 7 give 8, and 8 to 15 give 16. Splice edits in place only while this value stays the same.
uint16_t CapacityFor(uint16_t length) { return static_cast<uint16_t>((length & ~7u) + 8u); }

// The C-locale whitespace set (tab, line feed, vertical tab, form feed, carriage return, space),
// checked without consulting any locale.
bool IsSpace(unsigned char c) { return (c >= 0x09 && c <= 0x0D) || c == 0x20; }

// ASCII letters only; every other byte comes back unchanged.
unsigned char Lower(unsigned char c) { return (c >= 'A' && c <= 'Z') ? static_cast<unsigned char>(c + 32) : c; }

VTEXTRep* NewRep(uint16_t length)
{
    // The count starts at 1 for the caller. Only the terminator is written here; the caller fills
    // the length bytes before it.
    const uint16_t capacity = CapacityFor(length);
    void* block = ::operator new(sizeof(VTEXTRep) + capacity);
    VTEXTRep* rep = new (block) VTEXTRep{1, capacity, length, static_cast<char*>(block) + sizeof(VTEXTRep)};
    rep->text[length] = 0;
    return rep;
}

// A copy of the text in a representation of its own. Kept out of line, so that
// sharing, which seldom copies, stays a few instructions without register saves.
[[gnu::noinline]] VTEXTRep* CopyRep(const VTEXTRep* r)
{
    // The copy starts with a count of 1; the count of r is left to the caller, as Unshare shows.
    VTEXTRep* copy = NewRep(r->length);
    std::memcpy(copy->text, r->text, r->length);
    return copy;
}

void FreeRep(VTEXTRep* rep) { ::operator delete(rep); }

// Frees the block when the last reference goes; a null representation is ignored.
void Drop(VTEXTRep* rep)
{
    if (rep && --rep->count == 0)
        FreeRep(rep);
}

// A null string counts as empty.
size_t CLength(const char* s) { return s ? std::strlen(s) : 0; }

// Numbers always parse in the C locale, whatever the program's locale is.
locale_t CLocale()
{
    // Created on the first call and kept for the life of the program; every conversion below uses
    // it.
    static locale_t loc = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(0));
    return loc;
}

// rest receives a copy of the text from end on, which is what the conversion did not consume; a
// null rest skips this.
void SetRest(VTEXT* rest, const char* end)
{
    if (rest)
        *rest = VTEXT(end);
}

}  // namespace

// ---- construction and sharing ----

VTEXT::VTEXT(const char* s) : rep_(nullptr)
{
    // Empty input, or input that Fits refuses, leaves rep_ null: the result is the empty text, not
    // a truncated one.
    size_t n = CLength(s);
    if (n && Fits(n)) {
        rep_ = NewRep(static_cast<uint16_t>(n));
        std::memcpy(rep_->text, s, n);
    }
}

VTEXT::VTEXT(const char* bytes, size_t n) : rep_(nullptr)
{
    // Copies exactly n bytes, zero bytes included; the bytes need no terminator.
    if (n && Fits(n)) {
        rep_ = NewRep(static_cast<uint16_t>(n));
        std::memcpy(rep_->text, bytes, n);
    }
}

VTEXT::VTEXT(size_t n, char ch) : rep_(nullptr)
{
    if (n && Fits(n)) {
        rep_ = NewRep(static_cast<uint16_t>(n));
        std::memset(rep_->text, static_cast<unsigned char>(ch), n);
    }
}

// Shares the representation, so no text is copied until one side changes.
VTEXT::VTEXT(const VTEXT& other) : rep_(nullptr) { Share(other); }

VTEXT& VTEXT::operator=(const VTEXT& other)
{
    // The same representation covers self-assignment and two objects that already share; the
    // counts stay as they are.
    if (rep_ == other.rep_)
        return *this;
    VTEXTRep* old = rep_;
    rep_ = nullptr;
    Share(other);
    Drop(old);
    return *this;
}

// Takes a reference on other's representation. A count at its 16-bit top would
// wrap, so such a text is copied instead of shared.
void VTEXT::Share(const VTEXT& other)
{
    VTEXTRep* r = other.rep_;
    if (!r) {
        rep_ = nullptr;
    } else if (r->count < INT16_MAX) {
        ++r->count;
        rep_ = r;
    } else {
        rep_ = CopyRep(r);
    }
}

void VTEXT::Unshare()
{
    // Only a shared representation is copied. The copy gets count 1 and the old one loses this
    // reference, which cannot bring it to zero since its count was above 1.
    if (rep_ && rep_->count > 1) {
        VTEXTRep* copy = CopyRep(rep_);
        --rep_->count;
        rep_ = copy;
    }
}

VTEXT& VTEXT::Release()
{
    // Back to the empty state with a null rep_; other sharers keep the text.
    Drop(rep_);
    rep_ = nullptr;
    return *this;
}

// The one edit: replaces the n characters from pos by m bytes of src (or m copies
// of ch). Refuses, changing nothing, when the result would pass MaxLength.
bool VTEXT::Splice(uint16_t pos, uint16_t n, const char* src, size_t m, bool fill, char ch)
{
    uint16_t len = Length();
    // Out-of-range positions are clamped. With length 10, pos 12 becomes 10 and n becomes 0, so
    // the call appends; pos 4 with n 100 replaces the 6 characters 4..9.
    if (pos > len)
        pos = len;
    if (n > len - pos)
        n = static_cast<uint16_t>(len - pos);
    // Computed in size_t so a large m cannot wrap: length 10, n 3 and m 5 give 12.
    size_t newLen = size_t(len) - n + m;
    if (!Fits(newLen))
        return false;
    // An empty result drops the representation, keeping the rule that the empty text has none.
    if (newLen == 0) {
        Release();
        return true;
    }
    const uint16_t L = static_cast<uint16_t>(newLen);
    // Bytes after the replaced range, which must end up after the material.
    const uint16_t tail = static_cast<uint16_t>(len - pos - n);
    // memmove, because on the in-place path with no tail the material may overlap dst.
    auto put = [&](char* dst) {
        if (fill)
            std::memset(dst, static_cast<unsigned char>(ch), m);
        else if (m)
            std::memmove(dst, src, m);
    };

    // A new buffer is needed when there is none, when others share this one, or when the new
    // length falls in another step of CapacityFor. That last case also shrinks buffers: 7 bytes
    // plus one gives 8, capacity 16 instead of 8, and cutting 20 bytes to 10 goes from 24 to 16.
    if (!rep_ || rep_->count > 1 || CapacityFor(L) != rep_->capacity) {
        // Assemble prefix, material and rest in a new buffer; the old text (which
        // the material may point into) stays alive until the copy is done.
        VTEXTRep* old = rep_;
        VTEXTRep* rep = NewRep(L);
        char* buf = rep->text;
        if (old)
            std::memcpy(buf, old->text, pos);
        put(buf + pos);
        if (old)
            std::memcpy(buf + pos + m, old->text + pos + n, tail);
        // Dropped only after both copies, since src may point into old, as it does for KeepMid and
        // Trim.
        Drop(old);
        rep_ = rep;
        return true;
    }

    // Sole owner, same buffer size: edit in place.
    char* text = rep_->text;
    std::unique_ptr<char[]> temp;
    // The test spans the whole buffer, not just the text. With no tail nothing moves before put,
    // and memmove handles any overlap by itself.
    if (!fill && m && tail && src < text + rep_->capacity && src + m > text) {
        // Moving the rest would move the material too: copy it aside first.
        temp.reset(new char[m]);
        std::memcpy(temp.get(), src, m);
        src = temp.get();
    }
    // The tail goes first to its final place after m bytes of material, then the material fills
    // the gap.
    if (tail)
        std::memmove(text + pos + m, text + pos + n, tail);
    put(text + pos);
    // Needed when the text shrank; when it grew, this is a byte the terminator never held.
    text[L] = 0;
    rep_->length = L;
    return true;
}

// Like TryAssign, but the result is dropped: when the bytes are refused the text stays as it was.
VTEXT& VTEXT::Assign(const char* bytes, size_t n)
{
    (void)TryAssign(bytes, n);
    return *this;
}

// Replaces the whole text; n of 0 empties it.
bool VTEXT::TryAssign(const char* bytes, size_t n) { return Splice(0, Length(), bytes, n, false, 0); }

VTEXT& VTEXT::AssignFill(size_t n, char ch)
{
    // n copies of ch replace the whole text; a refusal leaves it unchanged.
    Splice(0, Length(), nullptr, n, true, ch);
    return *this;
}

VTEXT& VTEXT::Fill(char ch)
{
    if (rep_) {
        // Unshared first, so others sharing the representation keep their text; the length does
        // not change.
        Unshare();
        std::memset(rep_->text, static_cast<unsigned char>(ch), rep_->length);
    }
    return *this;
}

VTEXT& VTEXT::Resize(size_t n, char ch)
{
    (void)TryResize(n, ch);
    return *this;
}

bool VTEXT::TryResize(size_t n, char ch)
{
    uint16_t len = Length();
    if (n == len)
        return true;
    // Shrinking cuts characters from the end; growing pads with ch, so "ab" resized to 4 with '.'
    // gives "ab..".
    if (n < len)
        return Splice(static_cast<uint16_t>(n), static_cast<uint16_t>(len - n), nullptr, 0, false, 0);
    return Splice(len, 0, nullptr, n - len, true, ch);
}

// ---- reading ----

uint16_t VTEXT::Length() const { return rep_ ? rep_->length : 0; }
// Never null: the empty text reads as "".
const char* VTEXT::Text() const { return rep_ ? rep_->text : emptyText; }
// 0 for the empty text, which has no representation.
uint16_t VTEXT::Capacity() const { return rep_ ? rep_->capacity : 0; }
int16_t VTEXT::RefCount() const { return rep_ ? rep_->count : 0; }

char* VTEXT::operator[](uint16_t i)
{
    if (!rep_)
        return const_cast<char*>(emptyText);
    // Unshared first, so writes through the pointer reach only this text. i is not checked: the
    // caller keeps it within the text.
    Unshare();
    return rep_->text + i;
}

char* VTEXT::WritableText()
{
    // Null for the empty text, unlike Text(); otherwise a private copy when shared.
    if (!rep_)
        return nullptr;
    Unshare();
    return rep_->text;
}

char* VTEXT::WritableEnd()
{
    if (!rep_)
        return nullptr;
    Unshare();
    // Points at the terminating zero, one past the last character.
    return rep_->text + rep_->length;
}

char* VTEXT::WritableLast()
{
    char* end = WritableEnd();
    // The last character, or null for the empty text.
    return end ? end - 1 : nullptr;
}

// Null for the empty text, where operator[] would return the empty string instead.
char* VTEXT::WritableAt(uint16_t i) { return rep_ ? (*this)[i] : nullptr; }

// ---- comparison ----

int16_t VTEXT::Compare(const char* s) const
{
    // A null string equals the empty text and is less than any other text.
    if (!s)
        return Length() ? 1 : 0;
    const unsigned char* t = reinterpret_cast<const unsigned char*>(Text());
    const unsigned char* u = reinterpret_cast<const unsigned char*>(s);
    uint16_t len = Length();
    uint16_t i = 0;
    // Walks s to its terminator, comparing bytes as unsigned. "ab" against "abc" gives -1 because
    // the text runs out first; "abc" against "ab" gives 1 after the loop because the text is
    // longer.
    for (; u[i]; ++i) {
        if (i >= len || t[i] < u[i])
            return -1;
        if (t[i] > u[i])
            return 1;
    }
    return i == len ? 0 : 1;
}

int16_t VTEXT::Compare(const VTEXT& other) const
{
    const unsigned char* t = reinterpret_cast<const unsigned char*>(Text());
    const unsigned char* u = reinterpret_cast<const unsigned char*>(other.Text());
    uint16_t len = Length(), olen = other.Length();
    uint16_t i = 0;
    // Same rules, bounded by other's length instead of a terminator, so embedded zero bytes take
    // part.
    for (; i < olen; ++i) {
        if (i >= len || t[i] < u[i])
            return -1;
        if (t[i] > u[i])
            return 1;
    }
    return i == len ? 0 : 1;
}

int16_t VTEXT::CompareNoCase(const char* s, uint16_t from, uint16_t to) const
{
    uint16_t len = Length();
    // The range from..to is inclusive: length 10, from 2 and to 5 give [2, 6), four characters. A
    // to past the end runs to the end, and a from past the end or a to below from gives an empty
    // range.
    uint32_t begin = from, end;  // [begin, end)
    if (from >= len)
        end = begin;
    else if (to == npos || to >= len)
        end = len;
    else if (to < from)
        end = begin;
    else
        end = uint32_t(to) + 1;
    if (!s)
        return end > begin ? 1 : 0;
    const unsigned char* u = reinterpret_cast<const unsigned char*>(s);
    // An empty range is less than any nonempty s.
    if (end <= begin)
        return u[0] ? -1 : 0;
    const unsigned char* t = reinterpret_cast<const unsigned char*>(Text());
    uint32_t i = begin;
    for (; *u; ++u, ++i) {
        if (i >= end)
            return -1;
        unsigned char a = Lower(t[i]), b = Lower(*u);
        if (a != b)
            return a < b ? -1 : 1;
    }
    // s ran out first, so characters left in the range make the text greater.
    return i < end ? 1 : 0;
}

bool VTEXT::MatchesAt(const char* t, uint16_t pos) const
{
    size_t n = CLength(t);
    uint16_t len = Length();
    // The empty string matches at every position up to and including the end.
    if (n == 0)
        return pos <= len;
    // All n bytes must lie inside the text.
    if (pos >= len || size_t(len - pos) < n)
        return false;
    return std::memcmp(Text() + pos, t, n) == 0;
}

bool VTEXT::MatchesAt(const VTEXT& t, uint16_t pos) const
{
    uint16_t n = t.Length(), len = Length();
    if (n == 0)
        return pos <= len;
    if (pos >= len || len - pos < n)
        return false;
    return std::memcmp(Text() + pos, t.Text(), n) == 0;
}

bool VTEXT::StartsWith(const char* t) const
{
    size_t n = CLength(t);
    // A null or empty prefix always matches; "" replaces null so memcmp gets a valid pointer.
    return n <= Length() && std::memcmp(Text(), t ? t : "", n) == 0;
}

bool VTEXT::StartsWith(const VTEXT& t) const
{
    return t.Length() <= Length() && std::memcmp(Text(), t.Text(), t.Length()) == 0;
}

bool VTEXT::EndsWith(const char* t) const
{
    size_t n = CLength(t);
    // Compares the last n bytes.
    return n <= Length() && std::memcmp(Text() + Length() - n, t ? t : "", n) == 0;
}

bool VTEXT::EndsWith(const VTEXT& t) const
{
    uint16_t n = t.Length();
    return n <= Length() && std::memcmp(Text() + Length() - n, t.Text(), n) == 0;
}

bool operator==(const VTEXT& a, const VTEXT& b)
{
    // Lengths first, then bytes, so embedded zeros and the bytes after them count.
    return a.Length() == b.Length() && std::memcmp(a.Text(), b.Text(), a.Length()) == 0;
}

bool operator==(const VTEXT& a, const char* s)
{
    size_t n = CLength(s);
    return n == a.Length() && std::memcmp(a.Text(), s ? s : "", n) == 0;
}

// ---- new strings ----

VTEXT VTEXT::Left(uint16_t n) const
{
    // An n past the length takes the whole text.
    if (n > Length())
        n = Length();
    return VTEXT(Text(), n);
}

VTEXT VTEXT::Right(uint16_t n) const
{
    if (n > Length())
        n = Length();
    return VTEXT(Text() + Length() - n, n);
}

VTEXT VTEXT::Mid(uint16_t pos, uint16_t n) const
{
    if (pos > Length())
        pos = Length();
    // Example: length 5, pos 3 and n 10 give the 2 characters at 3 and 4.
    if (n > Length() - pos)
        n = static_cast<uint16_t>(Length() - pos);
    return VTEXT(Text() + pos, n);
}

namespace {
VTEXT Join(const char* a, size_t na, const char* b, size_t nb)
{
    // A combined length that Fits refuses gives the empty text.
    if (!VTEXT::Fits(na + nb))
        return VTEXT();
    // The spaces only size the buffer and are all overwritten; r has count 1, so WritableText
    // copies nothing.
    VTEXT r(na + nb, ' ');
    char* p = r.WritableText();
    std::memcpy(p, a, na);
    std::memcpy(p + na, b, nb);
    return r;
}
}  // namespace

VTEXT Concat(const VTEXT& a, const char* s)
{
    // With one side empty, the other is returned as it is, sharing its representation instead of
    // copying.
    if (!a.Length())
        return VTEXT(s);
    if (!s || !*s)
        return a;
    return Join(a.Text(), a.Length(), s, std::strlen(s));
}

VTEXT Concat(const char* s, const VTEXT& b)
{
    if (!s || !*s)
        return b;
    if (!b.Length())
        return VTEXT(s);
    return Join(s, std::strlen(s), b.Text(), b.Length());
}

VTEXT Concat(const VTEXT& a, const VTEXT& b)
{
    if (!a.Length())
        return b;
    if (!b.Length())
        return a;
    return Join(a.Text(), a.Length(), b.Text(), b.Length());
}

// ---- truncation and trimming ----

VTEXT& VTEXT::KeepLeft(uint16_t n)
{
    // Keeps the first n characters; an n at or past the length changes nothing.
    if (n < Length())
        Splice(n, static_cast<uint16_t>(Length() - n), nullptr, 0, false, 0);
    return *this;
}

VTEXT& VTEXT::KeepRight(uint16_t n)
{
    // Keeps the last n characters by cutting the front.
    if (n < Length())
        Splice(0, static_cast<uint16_t>(Length() - n), nullptr, 0, false, 0);
    return *this;
}

VTEXT& VTEXT::KeepMid(uint16_t pos, uint16_t n)
{
    uint16_t len = Length();
    if (n < len) {
        // pos moves back so that n characters fit: length 10, n 4 and pos 8 give pos 6, keeping
        // 6..9.
        if (pos > len - n)
            pos = static_cast<uint16_t>(len - n);
        // The material points into this text; Splice keeps it readable while it copies.
        Splice(0, len, Text() + pos, n, false, 0);
    }
    return *this;
}

VTEXT& VTEXT::TrimRight()
{
    uint16_t len = Length();
    const unsigned char* t = reinterpret_cast<const unsigned char*>(Text());
    uint16_t end = len;
    // An all-space text ends with end 0 and is emptied.
    while (end > 0 && IsSpace(t[end - 1]))
        --end;
    if (end != len)
        Splice(end, static_cast<uint16_t>(len - end), nullptr, 0, false, 0);
    return *this;
}

VTEXT& VTEXT::TrimLeft()
{
    uint16_t len = Length();
    const unsigned char* t = reinterpret_cast<const unsigned char*>(Text());
    uint16_t begin = 0;
    while (begin < len && IsSpace(t[begin]))
        ++begin;
    if (begin)
        Splice(0, begin, nullptr, 0, false, 0);
    return *this;
}

VTEXT& VTEXT::Trim()
{
    uint16_t len = Length();
    const unsigned char* t = reinterpret_cast<const unsigned char*>(Text());
    uint16_t begin = 0;
    while (begin < len && IsSpace(t[begin]))
        ++begin;
    uint16_t end = len;
    while (end > begin && IsSpace(t[end - 1]))
        --end;
    // One Splice replaces the text by its middle: "  ab " gives begin 2, end 4 and "ab". An
    // all-space text gives an empty middle, so the text is released.
    if (begin != 0 || end != len)
        Splice(0, len, Text() + begin, end - begin, false, 0);
    return *this;
}

// ---- edits ----

VTEXT& VTEXT::Append(const VTEXT& t)
{
    (void)TryAppend(t);
    return *this;
}

bool VTEXT::TryAppend(const VTEXT& t)
{
    // Appending the empty text always succeeds; onto an empty text, t is shared instead of copied.
    if (!t.rep_)
        return true;
    if (!rep_) {
        Share(t);
        return true;
    }
    // t may be this text; Splice keeps the material readable while it edits.
    return Splice(Length(), 0, t.Text(), t.Length(), false, 0);
}

VTEXT& VTEXT::Append(const char* bytes, size_t n)
{
    (void)TryAppend(bytes, n);
    return *this;
}

// Nothing to append counts as success without touching the text.
bool VTEXT::TryAppend(const char* bytes, size_t n) { return n == 0 || Splice(Length(), 0, bytes, n, false, 0); }

VTEXT& VTEXT::Insert(const VTEXT& t, uint16_t pos)
{
    // Inserting the empty text changes nothing; into an empty text, t is shared and pos is
    // ignored.
    if (!t.rep_)
        return *this;
    if (!rep_) {
        Share(t);
        return *this;
    }
    Splice(pos, 0, t.Text(), t.Length(), false, 0);
    return *this;
}

VTEXT& VTEXT::Insert(const char* bytes, size_t n, uint16_t pos)
{
    (void)TryInsert(bytes, n, pos);
    return *this;
}

bool VTEXT::TryInsert(const char* bytes, size_t n, uint16_t pos) { return n == 0 || Splice(pos, 0, bytes, n, false, 0); }

VTEXT& VTEXT::Insert(char ch, uint16_t pos)
{
    // One copy of ch at pos; a pos past the end appends.
    Splice(pos, 0, nullptr, 1, true, ch);
    return *this;
}

VTEXT& VTEXT::Erase(uint16_t pos, uint16_t n)
{
    if (n == 0)
        return *this;
    if (n >= Length())
        return Release();
    Splice(pos, n, nullptr, 0, false, 0);
    return *this;
}

VTEXT& VTEXT::Replace(uint16_t pos, uint16_t n, const VTEXT& t)
{
    // An empty t erases the range; into an empty text, t is shared and pos and n are ignored.
    if (!t.rep_)
        return Erase(pos, n);
    if (!rep_) {
        Share(t);
        return *this;
    }
    Splice(pos, n, t.Text(), t.Length(), false, 0);
    return *this;
}

VTEXT& VTEXT::Replace(uint16_t pos, uint16_t n, const char* bytes, size_t m)
{
    // An m of 0 is an erase.
    if (m == 0)
        return Erase(pos, n);
    Splice(pos, n, bytes, m, false, 0);
    return *this;
}

VTEXT& VTEXT::Replace(uint16_t pos, uint16_t n, char ch)
{
    // The n characters become one ch; n of 0 inserts it.
    Splice(pos, n, nullptr, 1, true, ch);
    return *this;
}

VTEXT& VTEXT::WriteAt(uint16_t pos, const char* s)
{
    // Nothing happens for an empty text or a null string; the length never changes.
    if (!rep_ || !s)
        return *this;
    return WriteAt(pos, s, std::strlen(s));
}

VTEXT& VTEXT::WriteAt(uint16_t pos, const VTEXT& t)
{
    if (!rep_ || !t.rep_)
        return *this;
    VTEXT keep(t);  // t may be this string, which unsharing would leave behind
    return WriteAt(pos, keep.Text(), keep.Length());
}

VTEXT& VTEXT::WriteAt(uint16_t pos, const char* bytes, size_t n)
{
    if (!rep_)
        return *this;
    Unshare();
    // Overwrites without changing the length: length 5, pos 3 and n 4 write 2 bytes and drop the
    // rest; a pos at or past the end writes nothing.
    if (pos < rep_->length) {
        size_t k = rep_->length - pos;
        if (n < k)
            k = n;
        // memmove, since bytes may lie in this text.
        std::memmove(rep_->text + pos, bytes, k);
    }
    return *this;
}

VTEXT& VTEXT::ToUpper()
{
    if (rep_) {
        // Unshared first so that sharers keep their case; only ASCII letters change.
        Unshare();
        for (uint16_t i = 0; i < rep_->length; ++i)
            if (rep_->text[i] >= 'a' && rep_->text[i] <= 'z')
                rep_->text[i] = static_cast<char>(rep_->text[i] - 32);
    }
    return *this;
}

VTEXT& VTEXT::ToLower()
{
    if (rep_) {
        Unshare();
        for (uint16_t i = 0; i < rep_->length; ++i)
            if (rep_->text[i] >= 'A' && rep_->text[i] <= 'Z')
                rep_->text[i] = static_cast<char>(rep_->text[i] + 32);
    }
    return *this;
}

VTEXT& VTEXT::Translate(const char* from, const char* to)
{
    if (!rep_ || !from)
        return *this;
    // Each character found in from becomes the character of to at the same index, or is removed
    // when to is shorter: from "abc" and to "x" turn "cab" into "x".
    size_t toLen = CLength(to);
    // The result is never longer than the text, since each character gives at most one.
    std::unique_ptr<char[]> out(new char[rep_->length + 1]);
    size_t k = 0;
    bool found = false;
    // The walk stops at the first zero byte of the text.
    for (const char* p = rep_->text; *p; ++p) {
        const char* hit = std::strchr(from, *p);
        if (hit) {
            found = true;
            size_t j = static_cast<size_t>(hit - from);
            if (j < toLen)
                out[k++] = to[j];
        } else {
            out[k++] = *p;
        }
    }
    // Without a match the text keeps its representation, shared or not.
    if (found)
        Assign(out.get(), k);
    return *this;
}

// ---- searching ----

uint16_t VTEXT::Find(const char* bytes, uint16_t n, uint16_t from) const
{
    uint16_t len = Length();
    // npos when from is at or past the end, n is 0, or the bytes cannot fit.
    if (from >= len || n == 0 || n > len)
        return npos;
    const char* t = Text();
    // p is 32-bit so p + n cannot wrap; the last start tried is len - n.
    for (uint32_t p = from; p + n <= len; ++p)
        if (std::memcmp(t + p, bytes, n) == 0)
            return static_cast<uint16_t>(p);
    return npos;
}

uint16_t VTEXT::FindChar(char ch, uint16_t from) const
{
    uint16_t len = Length();
    const char* t = Text();
    // A from at or past the end finds nothing.
    for (uint32_t p = from; p < len; ++p)
        if (t[p] == ch)
            return static_cast<uint16_t>(p);
    return npos;
}

uint16_t VTEXT::FindNotChar(char ch, uint16_t from) const
{
    uint16_t len = Length();
    const char* t = Text();
    for (uint32_t p = from; p < len; ++p)
        if (t[p] != ch)
            return static_cast<uint16_t>(p);
    return npos;
}

namespace {
// Reverse searches cover [0, limit): up to and including from, or the whole text when from is at
// or past the end. Length 10 with from 4 gives limit 5, positions 4 down to 0.
uint32_t Limit(uint16_t len, uint16_t from) { return from >= len ? len : uint32_t(from) + 1; }
}  // namespace

uint16_t VTEXT::ReverseFind(const char* bytes, uint16_t n, uint16_t from) const
{
    uint32_t limit = Limit(Length(), from);
    if (n == 0 || n > limit)
        return npos;
    const char* t = Text();
    // The whole match must lie below limit: with limit 5 and n 2, starts 3 down to 0 are tried.
    for (uint32_t p = limit - n + 1; p-- > 0;)
        if (std::memcmp(t + p, bytes, n) == 0)
            return static_cast<uint16_t>(p);
    return npos;
}

uint16_t VTEXT::ReverseFindChar(char ch, uint16_t from) const
{
    const char* t = Text();
    // p-- > 0 tests and then decrements, so the first index read is limit - 1 and the last is 0.
    for (uint32_t p = Limit(Length(), from); p-- > 0;)
        if (t[p] == ch)
            return static_cast<uint16_t>(p);
    return npos;
}

uint16_t VTEXT::ReverseFindNotChar(char ch, uint16_t from) const
{
    const char* t = Text();
    for (uint32_t p = Limit(Length(), from); p-- > 0;)
        if (t[p] != ch)
            return static_cast<uint16_t>(p);
    return npos;
}

uint16_t VTEXT::FindSet(const char* set, size_t setLen, uint16_t from, bool inSet) const
{
    const char* t = Text();
    // memchr takes setLen, so the set may hold zero bytes. inSet picks the first byte inside
    // (true) or outside (false) the set; with an empty set and false, every byte qualifies.
    for (uint32_t p = from; p < Length(); ++p)
        if ((std::memchr(set, t[p], setLen) != nullptr) == inSet)
            return static_cast<uint16_t>(p);
    return npos;
}

uint16_t VTEXT::ReverseFindSet(const char* set, size_t setLen, uint16_t from, bool inSet) const
{
    const char* t = Text();
    for (uint32_t p = Limit(Length(), from); p-- > 0;)
        if ((std::memchr(set, t[p], setLen) != nullptr) == inSet)
            return static_cast<uint16_t>(p);
    return npos;
}

uint16_t VTEXT::FindAnyOf(const VTEXT& set, uint16_t from) const
{
    // An empty set matches nothing.
    return set.Length() ? FindSet(set.Text(), set.Length(), from, true) : npos;
}

uint16_t VTEXT::FindAnyOf(const char* set, uint16_t from) const
{
    size_t n = CLength(set);
    return n ? FindSet(set, n, from, true) : npos;
}

uint16_t VTEXT::ReverseFindAnyOf(const VTEXT& set, uint16_t from) const
{
    return set.Length() ? ReverseFindSet(set.Text(), set.Length(), from, true) : npos;
}

uint16_t VTEXT::ReverseFindAnyOf(const char* set, uint16_t from) const
{
    size_t n = CLength(set);
    return n ? ReverseFindSet(set, n, from, true) : npos;
}

uint16_t VTEXT::FindNoneOf(const VTEXT& set, uint16_t from) const
{
    // With an empty set, the first character at or after from is found.
    return FindSet(set.Text(), set.Length(), from, false);
}

uint16_t VTEXT::FindNoneOf(const char* set, uint16_t from) const
{
    return FindSet(set ? set : "", CLength(set), from, false);
}

uint16_t VTEXT::ReverseFindNoneOf(const VTEXT& set, uint16_t from) const
{
    return ReverseFindSet(set.Text(), set.Length(), from, false);
}

uint16_t VTEXT::ReverseFindNoneOf(const char* set, uint16_t from) const
{
    if (!set)
        return from < Length() ? from : npos;
    return ReverseFindSet(set, std::strlen(set), from, false);
}

// ---- streams ----

std::istream& VTEXT::ReadLine(std::istream& in, uint16_t max, char delim)
{
    // Emptied first, so a failed read leaves an empty text.
    Release();
    if (max == 0)
        return in;
    // The true argument keeps leading whitespace as part of the line.
    std::istream::sentry ok(in, true);
    if (!ok)
        return in;
    // Read through the buffer rather than istream::get, whose failure on an empty
    // line would end a reader's loop early.
    const size_t keep = std::min<size_t>(size_t(max) - 1, MaxLength);
    // At least one byte, so max 1 still has a buffer while every character is dropped.
    std::unique_ptr<char[]> buf(new char[keep ? keep : 1]);
    std::streambuf* sb = in.rdbuf();
    using Traits = std::istream::traits_type;
    const Traits::int_type d = Traits::to_int_type(delim);
    size_t n = 0;
    bool any = false;
    std::ios_base::iostate state = std::ios_base::goodbit;
    for (;;) {
        Traits::int_type c = sb->sbumpc();
        if (Traits::eq_int_type(c, Traits::eof())) {
            state |= std::ios_base::eofbit;
            // Only a stream that ends before any character fails; a last line without a delimiter
            // gets eofbit alone.
            if (!any)
                state |= std::ios_base::failbit;
            break;
        }
        any = true;
        // The delimiter is consumed but not stored; an empty line gives the empty text without
        // failing.
        if (Traits::eq_int_type(c, d))
            break;
        if (n < keep)
            buf[n++] = Traits::to_char_type(c);
    }
    Assign(buf.get(), n);
    if (state)
        in.setstate(state);
    return in;
}

std::istream& ReadWord(std::istream& in, VTEXT& target)
{
    std::streambuf* sb = in.rdbuf();
    // A stream that is not good, or has no buffer, fails at once and leaves target unchanged.
    if (!in.good() || !sb) {
        in.setstate(std::ios_base::failbit);
        return in;
    }
    using Traits = std::istream::traits_type;
    Traits::int_type c = sb->sgetc();
    // sgetc only peeks and snextc moves on, so the first byte of the word stays unread.
    while (!Traits::eq_int_type(c, Traits::eof()) && IsSpace(static_cast<unsigned char>(Traits::to_char_type(c))))
        c = sb->snextc();
    constexpr size_t kMaxWord = 65023;
    std::unique_ptr<char[]> buf(new char[kMaxWord]);
    // target is assigned only when a byte was read, so a failed read leaves it unchanged.
    size_t n = 0;
    // A word longer than kMaxWord is split: the rest stays in the stream for the next extraction.
    while (n < kMaxWord) {
        c = sb->sgetc();
        if (Traits::eq_int_type(c, Traits::eof())) {
            in.setstate(std::ios_base::eofbit);
            break;
        }
        char ch = Traits::to_char_type(c);
        if (IsSpace(static_cast<unsigned char>(ch)))
            break;
        buf[n++] = ch;
        // Consumed only after the peek showed a word byte; the whitespace that ends the word stays
        // in the stream.
        sb->sbumpc();
    }
    // Nothing read: fail as every extraction does, so that a read loop ends.
    if (n)
        target.Assign(buf.get(), n);
    else
        in.setstate(std::ios_base::failbit);
    return in;
}

std::istream& operator>>(std::istream& in, VTEXT& target) { return ReadWord(in, target); }

// Writes Length bytes, embedded zero bytes included.
std::ostream& operator<<(std::ostream& out, const VTEXT& t) { return out.write(t.Text(), t.Length()); }

// ---- conversions ----

int32_t VTEXT::ToLong(VTEXT* rest) const
{
    const char* s = Text();
    char* end = const_cast<char*>(s);
    // Base 0: a "0x" prefix reads hex, a leading 0 octal, otherwise decimal. With no digits, end
    // stays at s, so rest gets the whole text and the result is 0.
    long long v = strtoll_l(s, &end, 0, CLocale());
    SetRest(rest, end);
    // Clamped to 32 bits: "5000000000" gives INT32_MAX.
    if (v > INT32_MAX)
        return INT32_MAX;
    if (v < INT32_MIN)
        return INT32_MIN;
    return static_cast<int32_t>(v);
}

uint32_t VTEXT::ToULong(VTEXT* rest) const
{
    // strtoul of a 32-bit library: the magnitude saturates at 0xFFFFFFFF, and a
    // minus sign negates the 32-bit value.
    const char* s = Text();
    const char* p = s;
    while (IsSpace(static_cast<unsigned char>(*p)))
        ++p;
    bool neg = false;
    // The sign is removed here, so strtoull sees a digit first.
    if (*p == '+' || *p == '-')
        neg = *p++ == '-';
    // No digit after the optional sign: the result is 0 and rest is the whole text.
    if (*p < '0' || *p > '9') {
        SetRest(rest, s);
        return 0;
    }
    char* end = const_cast<char*>(p);
    // errno is cleared so that an earlier ERANGE is not read as this one.
    errno = 0;
    unsigned long long m = strtoull_l(p, &end, 0, CLocale());
    SetRest(rest, end);
    // Example: "4294967296" gives 0xFFFFFFFF.
    if (errno == ERANGE || m > UINT32_MAX)
        return UINT32_MAX;
    uint32_t v = static_cast<uint32_t>(m);
    // Example: "-1" gives 0xFFFFFFFF and "-5" gives 0xFFFFFFFB.
    return neg ? static_cast<uint32_t>(0u - v) : v;
}

double VTEXT::ToDouble(VTEXT* rest) const
{
    const char* s = Text();
    char* end = const_cast<char*>(s);
    // '.' is the decimal point whatever the program's locale is; rest gets what the conversion
    // left.
    double v = strtod_l(s, &end, CLocale());
    SetRest(rest, end);
    return v;
}
