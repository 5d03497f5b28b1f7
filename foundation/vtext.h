// VTEXT: the program's one string type, a single pointer to a shared,
// reference-counted, copy-on-write text. Names, values, settings lines, command
// lines, replies and file names all travel in it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <iosfwd>

struct VTEXTRep;

// Positions and counts are unsigned 16-bit. VTEXT::npos (0xFFFF) means "none" in
// results and "to the end" / "from the end" in arguments.
//
// Length limit: a text holds at most VTEXT::MaxLength (65,527) characters, so that
// its buffer size (the next multiple of 8 above the length) fits 16 bits.
// Nothing ever grows past it, and nothing is cut silently:
//  - a mutator whose result would be longer refuses: the string keeps its old value
//    (same text, same sharing). The plain mutators return the string as usual; the
//    Try... forms do the same work and return false on a refusal, so that readers
//    and reply collectors can fail instead of losing text;
//  - a constructor or Concat whose result would be longer gives the empty string;
//    check VTEXT::Fits(length) first where the input is not bounded already.
// Byte counts are taken as size_t so that a large count is refused rather than
// wrapped by a conversion to 16 bits.
class VTEXT {
public:
    static constexpr uint16_t npos = 0xFFFF;
    static constexpr uint16_t MaxLength = 65527;
    static constexpr bool Fits(size_t length) { return length <= MaxLength; }

    // Construction, assignment, release
    constexpr VTEXT() : rep_(nullptr) {}
    VTEXT(const char* s);                   // NOLINT: converts like a C string
    VTEXT(const char* bytes, size_t n);
    VTEXT(size_t n, char ch);
    VTEXT(const VTEXT& other);
    // A move hands the representation over: no count changes, and the moved-from
    // string is empty.
    VTEXT(VTEXT&& other) noexcept : rep_(other.rep_) { other.rep_ = nullptr; }
    ~VTEXT() { if (rep_) Release(); }
    VTEXT& operator=(const VTEXT& other);
    VTEXT& operator=(VTEXT&& other) noexcept
    {
        if (this != &other) {
            if (rep_)
                Release();
            rep_ = other.rep_;
            other.rep_ = nullptr;
        }
        return *this;
    }

    VTEXT& Assign(const char* bytes, size_t n);   // bytes may lie in this string
    VTEXT& AssignFill(size_t n, char ch);
    VTEXT& Fill(char ch);
    VTEXT& Resize(size_t n, char ch);
    VTEXT& Release();

    [[nodiscard]] bool TryAssign(const char* bytes, size_t n);
    [[nodiscard]] bool TryResize(size_t n, char ch);

    // Reading
    uint16_t Length() const;
    const char* Text() const;               // never null; shared "" when empty
    char* operator[](uint16_t i);           // unshares; shared "" when empty (read only)
    char* WritableText();                   // null when empty
    char* WritableEnd();                    // the terminating NUL; null when empty
    char* WritableLast();                   // null when empty
    char* WritableAt(uint16_t i);           // null when empty

    // Comparison (bytes as unsigned values)
    int16_t Compare(const char* s) const;
    int16_t Compare(const VTEXT& other) const;
    int16_t CompareNoCase(const char* s, uint16_t from = 0, uint16_t to = npos) const;
    bool StartsWith(const VTEXT& t) const;
    bool StartsWith(const char* t) const;
    bool EndsWith(const VTEXT& t) const;
    bool EndsWith(const char* t) const;
    bool MatchesAt(const VTEXT& t, uint16_t pos) const;
    bool MatchesAt(const char* t, uint16_t pos) const;

    // New strings; out-of-range counts are clamped to the string
    VTEXT Left(uint16_t n) const;
    VTEXT Right(uint16_t n) const;
    VTEXT Mid(uint16_t pos, uint16_t n) const;

    // In-place truncation and trimming (white space: 0x09-0x0D and 0x20)
    VTEXT& KeepLeft(uint16_t n);
    VTEXT& KeepRight(uint16_t n);
    VTEXT& KeepMid(uint16_t pos, uint16_t n);
    VTEXT& TrimRight();
    VTEXT& TrimLeft();
    VTEXT& Trim();

    // Edits. Positions past the end are clamped to it (callers keep them inside).
    VTEXT& Append(const VTEXT& t);
    VTEXT& Append(const char* bytes, size_t n);
    VTEXT& Insert(const VTEXT& t, uint16_t pos);
    VTEXT& Insert(const char* bytes, size_t n, uint16_t pos);
    VTEXT& Insert(char ch, uint16_t pos);
    VTEXT& Erase(uint16_t pos, uint16_t n);
    VTEXT& Replace(uint16_t pos, uint16_t n, const VTEXT& t);
    VTEXT& Replace(uint16_t pos, uint16_t n, const char* bytes, size_t m);
    VTEXT& Replace(uint16_t pos, uint16_t n, char ch);
    VTEXT& WriteAt(uint16_t pos, const char* s);
    VTEXT& WriteAt(uint16_t pos, const VTEXT& t);
    VTEXT& WriteAt(uint16_t pos, const char* bytes, size_t n);
    VTEXT& ToUpper();
    VTEXT& ToLower();
    VTEXT& Translate(const char* from, const char* to);

    [[nodiscard]] bool TryAppend(const VTEXT& t);
    [[nodiscard]] bool TryAppend(const char* bytes, size_t n);
    [[nodiscard]] bool TryInsert(const char* bytes, size_t n, uint16_t pos);

    // Searching: a position, or npos
    uint16_t Find(const char* bytes, uint16_t n, uint16_t from = 0) const;
    uint16_t FindChar(char ch, uint16_t from = 0) const;
    uint16_t ReverseFind(const char* bytes, uint16_t n, uint16_t from = npos) const;
    uint16_t ReverseFindChar(char ch, uint16_t from = npos) const;
    uint16_t FindAnyOf(const VTEXT& set, uint16_t from = 0) const;
    uint16_t FindAnyOf(const char* set, uint16_t from = 0) const;
    uint16_t ReverseFindAnyOf(const VTEXT& set, uint16_t from = npos) const;
    uint16_t ReverseFindAnyOf(const char* set, uint16_t from = npos) const;
    uint16_t FindNoneOf(const VTEXT& set, uint16_t from = 0) const;
    uint16_t FindNoneOf(const char* set, uint16_t from = 0) const;
    uint16_t FindNotChar(char ch, uint16_t from = 0) const;
    uint16_t ReverseFindNoneOf(const VTEXT& set, uint16_t from = npos) const;
    uint16_t ReverseFindNoneOf(const char* set, uint16_t from = npos) const;
    uint16_t ReverseFindNotChar(char ch, uint16_t from = npos) const;

    // Streams. ReadLine keeps at most max - 1 characters of a line ending in delim
    // and drops the rest through delim; an empty line gives an empty string and
    // leaves the stream good. Only reaching the end of input with nothing read
    // sets fail (as std::getline does).
    std::istream& ReadLine(std::istream& in, uint16_t max, char delim = '\n');

    // Conversions of the text up to its first NUL, always in the C locale. The
    // results saturate at the 32-bit limits as the 32-bit library calls did.
    // rest (if given) receives the unconverted remainder.
    int32_t ToLong(VTEXT* rest = nullptr) const;
    uint32_t ToULong(VTEXT* rest = nullptr) const;
    double ToDouble(VTEXT* rest = nullptr) const;

    // Capacity of the buffer (0 when empty) and reference count (0 when empty):
    // for checks of the storage rules.
    uint16_t Capacity() const;
    int16_t RefCount() const;
    bool SharesWith(const VTEXT& other) const { return rep_ && rep_ == other.rep_; }

    friend bool operator==(const VTEXT& a, const VTEXT& b);
    friend bool operator==(const VTEXT& a, const char* s);

private:
    bool Splice(uint16_t pos, uint16_t n, const char* src, size_t m, bool fill, char ch);
    void Share(const VTEXT& other);
    void Unshare();
    uint16_t FindSet(const char* set, size_t setLen, uint16_t from, bool inSet) const;
    uint16_t ReverseFindSet(const char* set, size_t setLen, uint16_t from, bool inSet) const;

    VTEXTRep* rep_;
};

static_assert(sizeof(VTEXT) == sizeof(void*), "a VTEXT is one pointer");

// New strings from two operands; empty when the result would pass MaxLength.
VTEXT Concat(const VTEXT& a, const char* s);
VTEXT Concat(const char* s, const VTEXT& b);
VTEXT Concat(const VTEXT& a, const VTEXT& b);

// Skips white space, then reads one word (at most 65,023 characters) up to white
// space or the end of input. Target is left unchanged when no character was read.
std::istream& ReadWord(std::istream& in, VTEXT& target);
std::istream& operator>>(std::istream& in, VTEXT& target);
std::ostream& operator<<(std::ostream& out, const VTEXT& t);  // all Length() bytes
