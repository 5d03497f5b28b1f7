// VTEXT: storage rules (capacity, sharing, copy-on-write, null representation),
// edits, comparisons, searches, stream reads, conversions and the length limit.
#include "foundation/vtext.h"

#include <cstring>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

namespace {
// Builds the string from Text() and Length(), so embedded NUL bytes are kept in the comparison.
std::string Str(const VTEXT& t) { return std::string(t.Text(), t.Length()); }
constexpr uint16_t npos = VTEXT::npos;
}  // namespace

TEST(VText, CapacityIsNextMultipleOf8AboveLength)
{
    // Capacity is (length & ~7) + 8 for non-empty text and 0 for empty text. A length of 8 gets
    // 16, not 8, which leaves room for the terminator. A length of 65527 gets 65528.
    const struct { uint16_t length, capacity; } cases[] = {
        {0, 0}, {1, 8}, {7, 8}, {8, 16}, {15, 16}, {16, 24}, {65527, 65528}};
    for (auto c : cases)
        EXPECT_EQ(VTEXT(size_t(c.length), 'a').Capacity(), c.capacity) << c.length;

    VTEXT s("0123456789");
    // Ten characters round up to 16.
    EXPECT_EQ(s.Capacity(), 16);
    s.Assign("abc", 3);  // sole owner: the buffer shrinks
    EXPECT_EQ(s.Capacity(), 8);
    EXPECT_EQ(s, "abc");
}

TEST(VText, EmptyResultsHoldNoRepresentation)
{
    VTEXT s("abc");
    // Each operation here ends with empty text and must release the representation completely:
    // length, capacity and reference count all become 0. "Trim blanks" shows that tab, CR, LF, VT
    // and FF count as blanks. "Translate away" deletes every character because the target set is
    // empty.
    const struct { const char* what; void (*op)(VTEXT&); } cases[] = {
        {"Assign 0", [](VTEXT& t) { t.Assign("x", 0); }},
        {"Erase all", [](VTEXT& t) { t.Erase(1, 5); }},
        {"KeepLeft 0", [](VTEXT& t) { t.KeepLeft(0); }},
        {"Resize 0", [](VTEXT& t) { t.Resize(0, ' '); }},
        {"Trim blanks", [](VTEXT& t) { t.Assign(" \t\r\n\v\f", 6).Trim(); }},
        {"TrimRight blanks", [](VTEXT& t) { t.Assign("  ", 2).TrimRight(); }},
        {"Translate away", [](VTEXT& t) { t.Translate("abc", ""); }},
        {"KeepMid 0", [](VTEXT& t) { t.KeepMid(1, 0); }},
    };
    for (auto c : cases) {
        // t starts out sharing s, which makes the count 2. After each operation s must be the sole
        // holder again.
        VTEXT t(s);
        c.op(t);
        EXPECT_EQ(t.Length(), 0) << c.what;
        EXPECT_EQ(t.Capacity(), 0) << c.what;
        EXPECT_EQ(t.RefCount(), 0) << c.what;
    }
    EXPECT_EQ(s.RefCount(), 1);

    VTEXT e;
    // Edits that add nothing keep the empty string without a representation. Text() and operator[]
    // still reach a shared empty text, but the writable accessors return null.
    e.Append("", 0).Insert("x", 0, 0).Append(VTEXT());
    EXPECT_EQ(e.Capacity(), 0);
    EXPECT_STREQ(e.Text(), "");
    EXPECT_EQ(*e[0], 0);  // the shared empty text
    EXPECT_EQ(e.WritableText(), nullptr);
    EXPECT_EQ(e.WritableLast(), nullptr);
    // A null C string makes an empty text.
    EXPECT_EQ(VTEXT(static_cast<const char*>(nullptr)).Length(), 0);
}

TEST(VText, CopyOnWrite)
{
    VTEXT a("text");
    // A copy shares the representation. The first edit through b gives b its own buffer and leaves
    // a as the sole holder.
    VTEXT b(a);
    EXPECT_EQ(a.RefCount(), 2);
    b.Append("!", 1);
    EXPECT_EQ(a, "text");
    EXPECT_EQ(b, "text!");
    EXPECT_EQ(a.RefCount(), 1);

    VTEXT c(a), d(a);
    c = d;  // already the same representation
    EXPECT_EQ(a.RefCount(), 3);
    // Self-assignment leaves the count unchanged.
    c = *&c;
    EXPECT_EQ(a.RefCount(), 3);

    *d[0] = 'n';  // writable access unshares
    EXPECT_EQ(d, "next");
    EXPECT_EQ(a, "text");
    // The count is 2, not 1, because c still shares with a.
    EXPECT_EQ(a.RefCount(), 2);

    VTEXT e;
    e.Append(a);  // an empty string takes the other's representation
    EXPECT_TRUE(e.SharesWith(a));
    VTEXT f;
    // Replace on empty text takes the whole argument, so it shares instead of copying.
    f.Replace(3, 9, a);
    EXPECT_TRUE(f.SharesWith(a));
}

TEST(VText, MoveHandsTheRepresentationOver)
{
    VTEXT a("text");
    VTEXT keep(a);
    // A move transfers the holder without changing the count, so keep still sees 2.
    VTEXT b(std::move(a));
    EXPECT_EQ(a.Length(), 0);  // NOLINT: the moved-from string is empty, by contract
    EXPECT_TRUE(b.SharesWith(keep));
    EXPECT_EQ(keep.RefCount(), 2);

    VTEXT c("other");
    VTEXT other(c);
    // The target first releases its old representation, which leaves other as the sole holder of
    // "other".
    c = std::move(b);  // c lets go of "other"
    EXPECT_EQ(b.Length(), 0);  // NOLINT
    EXPECT_EQ(c, "text");
    EXPECT_EQ(keep.RefCount(), 2);
    EXPECT_EQ(other.RefCount(), 1);

    VTEXT d(keep);
    d = std::move(keep);  // both held the same representation: one reference goes
    EXPECT_EQ(d.RefCount(), 2);
    EXPECT_EQ(keep.Length(), 0);  // NOLINT
    // Self-move leaves the text and its count intact.
    d = std::move(*&d);
    EXPECT_EQ(d, "text");
    EXPECT_EQ(d.RefCount(), 2);
}

TEST(VText, WritableAccessUnshares)
{
    VTEXT a("abc");
    VTEXT b(a);
    *b.WritableLast() = 'z';
    EXPECT_EQ(b, "abz");
    EXPECT_EQ(a, "abc");
    VTEXT c(a);
    EXPECT_EQ(*c.WritableEnd(), 0);
    EXPECT_EQ(c.WritableEnd() - c.WritableText(), 3);
    EXPECT_FALSE(c.SharesWith(a));
    VTEXT d(a);
    *d.WritableAt(1) = 'Q';
    EXPECT_EQ(d, "aQc");
    // c and d now hold their own copies, so a is alone.
    EXPECT_EQ(a.RefCount(), 1);
    EXPECT_EQ(VTEXT().WritableAt(0), nullptr);
    EXPECT_EQ(VTEXT().WritableEnd(), nullptr);
}

TEST(VText, SelfReferentialEdits)
{
    VTEXT a("abc");
    // Appending a string to itself doubles it. Inserting "abcabc" into itself at index 3 gives
    // "abc" + "abcabc" + "abc".
    a.Append(a);
    EXPECT_EQ(a, "abcabc");
    a.Insert(a, 3);
    EXPECT_EQ(a, "abcabcabcabc");
    VTEXT b("abcdef");
    // Inserts "bc" at index 4: "abcd" + "bc" + "ef".
    b.Insert(b.Text() + 1, 2, 4);  // bytes from inside the buffer, kept in place
    EXPECT_EQ(b, "abcdbcef");
    // The source is b's value before the edit: "abcdbcef" replaces the first two characters,
    // leaving "cdbcef" after it.
    b.Replace(0, 2, b);
    EXPECT_EQ(b, "abcdbcefcdbcef");
    VTEXT c("0123456789");
    // The source bytes lie inside the buffer that is being replaced.
    c.Assign(c.Text() + 2, 5);
    EXPECT_EQ(c, "23456");
    VTEXT d("abcdefg");
    // Fourteen characters need 16 bytes of capacity instead of 8.
    d.Append(d.Text(), 7);  // reallocates: the source goes only after the copy
    EXPECT_EQ(d, "abcdefgabcdefg");
}

TEST(VText, Edits)
{
    // Some cases to trace. Insert at 3 into "" appends. WriteAt overwrites without growing, so
    // "XYZ" at 4 keeps only "XY", and at the length it writes nothing. Characters in Translate's
    // first set become the character at the same place in the second, and those with no partner
    // are deleted: "aabbc" becomes "xxc". A null first set changes nothing. "\xA0" is not trimmed.
    const struct {
        const char* start;
        void (*op)(VTEXT&);
        const char* result;
    } cases[] = {
        {"abc", [](VTEXT& t) { t.Erase(1, 1); }, "ac"},
        {"abc", [](VTEXT& t) { t.Erase(1, 0); }, "abc"},
        {"abc", [](VTEXT& t) { t.Insert('x', 3); }, "abcx"},
        {"", [](VTEXT& t) { t.Insert('x', 3); }, "x"},
        {"abc", [](VTEXT& t) { t.Replace(1, 1, "XYZ", 3); }, "aXYZc"},
        {"abc", [](VTEXT& t) { t.Replace(0, 2, 'q'); }, "qc"},
        {"abc", [](VTEXT& t) { t.Replace(0, 2, "", 0); }, "c"},
        {"abc", [](VTEXT& t) { t.Resize(5, '.'); }, "abc.."},
        {"", [](VTEXT& t) { t.Resize(2, '.'); }, ".."},
        {"abcdef", [](VTEXT& t) { t.Resize(2, '.'); }, "ab"},
        {"abc", [](VTEXT& t) { t.AssignFill(4, 'z'); }, "zzzz"},
        {"abc", [](VTEXT& t) { t.Fill('-'); }, "---"},
        {"abcdef", [](VTEXT& t) { t.KeepLeft(2); }, "ab"},
        {"abcdef", [](VTEXT& t) { t.KeepLeft(9); }, "abcdef"},
        {"abcdef", [](VTEXT& t) { t.KeepRight(2); }, "ef"},
        {"COM12", [](VTEXT& t) { t.KeepMid(3, t.Length() - 3); }, "12"},
        {"COM", [](VTEXT& t) { t.KeepMid(3, t.Length() - 3); }, ""},
        {"abcdef", [](VTEXT& t) { t.KeepMid(7, 6); }, "abcdef"},
        {" \t a b \r\n", [](VTEXT& t) { t.Trim(); }, "a b"},
        {" \t a b \r\n", [](VTEXT& t) { t.TrimLeft(); }, "a b \r\n"},
        {" \t a b \r\n", [](VTEXT& t) { t.TrimRight(); }, " \t a b"},
        {"\xA0x\xA0", [](VTEXT& t) { t.Trim(); }, "\xA0x\xA0"},
        {"abcdef", [](VTEXT& t) { t.WriteAt(4, "XYZ"); }, "abcdXY"},
        {"abcdef", [](VTEXT& t) { t.WriteAt(6, "XYZ"); }, "abcdef"},
        {"abcdef", [](VTEXT& t) { t.WriteAt(1, VTEXT("Q")); }, "aQcdef"},
        {"abcdef", [](VTEXT& t) { t.WriteAt(0, "ZZ", 1); }, "Zbcdef"},
        {"aBc1", [](VTEXT& t) { t.ToUpper(); }, "ABC1"},
        {"aBc1", [](VTEXT& t) { t.ToLower(); }, "abc1"},
        {"aabbc", [](VTEXT& t) { t.Translate("ab", "x"); }, "xxc"},
        {"abc", [](VTEXT& t) { t.Translate("ab", nullptr); }, "c"},
        {"abc", [](VTEXT& t) { t.Translate(nullptr, "x"); }, "abc"},
    };
    for (auto c : cases) {
        VTEXT t(c.start);
        c.op(t);
        EXPECT_EQ(Str(t), c.result) << c.start;
        // After every edit the capacity follows the sizing rule for the new length, e.g. "aXYZc"
        // has 5 characters and 8 bytes.
        EXPECT_EQ(t.Capacity(), t.Length() ? (t.Length() & ~7) + 8 : 0) << c.start;
    }
}

TEST(VText, TranslateWithoutMatchStaysShared)
{
    VTEXT a("ccc");
    VTEXT b(a);
    // When nothing matches, Translate makes no change and does not unshare. Resize to the current
    // length does the same.
    b.Translate("ab", "x");
    EXPECT_TRUE(b.SharesWith(a));
    b.Resize(3, ' ');  // same length: nothing, not even unsharing
    EXPECT_TRUE(b.SharesWith(a));
}

TEST(VText, BytesIncludingNul)
{
    // With an explicit length the NUL is an ordinary byte. FindChar finds 'b' past it, and Compare
    // treats the text as longer than "a". ToLong finds no digits and gives 0.
    VTEXT t("a\0b", 3);
    EXPECT_EQ(t.Length(), 3);
    EXPECT_EQ(t.FindChar('b'), 2);
    EXPECT_EQ(t.Compare("a"), 1);  // longer than the C string
    VTEXT n;
    EXPECT_EQ(t.ToLong(&n), 0);
}

TEST(VText, Compare)
{
    // Compare returns -1, 0 or 1. Bytes compare as unsigned, so "\x80" sorts after "z". A null
    // string compares as empty.
    const struct { const char* a; const char* b; int16_t result; } cases[] = {
        {"", "", 0}, {"a", "", 1}, {"", "a", -1}, {"ab", "abc", -1}, {"abc", "ab", 1},
        {"abc", "abc", 0}, {"abd", "abc", 1}, {"\x80", "z", 1}, {"a", nullptr, 1}, {"", nullptr, 0},
    };
    for (auto c : cases) {
        EXPECT_EQ(VTEXT(c.a).Compare(c.b), c.result) << c.a << " vs " << (c.b ? c.b : "null");
        if (c.b) {
            EXPECT_EQ(VTEXT(c.a).Compare(VTEXT(c.b)), c.result) << c.a << " vs " << c.b;
        }
    }
}

TEST(VText, CompareNoCase)
{
    // The range runs from 'from' to 'to' inclusive and is clamped to the text: 1 to 3 of "xABCx"
    // is "ABC", and 1 to 2 is "AB". A start past the end compares as empty text. Folding only A-Z
    // keeps '[' below '{'; folding every byte by 0x20 would make them equal.
    const struct { const char* a; const char* s; uint16_t from, to; int16_t result; } cases[] = {
        {"abc", "ABC", 0, npos, 0},
        {"abc", "x", 5, npos, -1},
        {"abc", "", 5, npos, 0},
        {"abc", nullptr, 0, npos, 1},
        {"abc", nullptr, 5, npos, 0},
        {"xABCx", "abc", 1, 3, 0},
        {"xABCx", "abc", 1, 2, -1},
        {"xABCx", "ab", 1, 3, 1},
        {"abc", "abd", 0, 99, -1},
        {"abc", "a", 2, 1, -1},       // to below from: empty range
        {"[", "{", 0, npos, -1},      // only A to Z fold
    };
    for (auto c : cases)
        EXPECT_EQ(VTEXT(c.a).CompareNoCase(c.s, c.from, c.to), c.result) << c.a << " " << (c.s ? c.s : "null");
}

TEST(VText, PrefixSuffixMatch)
{
    VTEXT t("COM12");
    // An empty or null prefix always matches. MatchesAt accepts the empty string at the length (5)
    // but not past it. At 3 only "12" is left, so "123" cannot match.
    EXPECT_TRUE(t.StartsWith("COM"));
    EXPECT_TRUE(t.StartsWith(""));
    EXPECT_TRUE(t.StartsWith(static_cast<const char*>(nullptr)));
    EXPECT_FALSE(t.StartsWith("COM123"));
    EXPECT_TRUE(t.StartsWith(VTEXT("CO")));
    EXPECT_TRUE(t.EndsWith("12"));
    EXPECT_FALSE(t.EndsWith(VTEXT("1")));
    EXPECT_TRUE(t.MatchesAt("M1", 2));
    EXPECT_TRUE(t.MatchesAt("", 5));
    EXPECT_FALSE(t.MatchesAt("", 6));
    EXPECT_FALSE(t.MatchesAt("2", 5));
    EXPECT_FALSE(t.MatchesAt(VTEXT("123"), 3));
    EXPECT_TRUE(VTEXT().StartsWith(""));
}

TEST(VText, Searches)
{
    VTEXT t("abcabc");
    // The arguments are the pattern, its length and the start. A zero-length pattern finds
    // nothing. A start of npos finds nothing.
    EXPECT_EQ(t.Find("bc", 2), 1);
    EXPECT_EQ(t.Find("bc", 2, 2), 4);
    EXPECT_EQ(t.Find("bc", 2, npos), npos);
    EXPECT_EQ(t.Find("bc", 0), npos);
    EXPECT_EQ(t.FindChar('c', 3), 5);
    EXPECT_EQ(t.FindChar('z'), npos);
    EXPECT_EQ(t.ReverseFind("bc", 2), 4);
    // The match must end at or before 'from'. From 4, the match at 4 would end at 5, so the one at
    // 1 is found.
    EXPECT_EQ(t.ReverseFind("bc", 2, 4), 1);  // the whole match lies at or before from
    EXPECT_EQ(t.ReverseFind("bc", 2, 5), 4);
    EXPECT_EQ(t.ReverseFind("abcabcx", 7), npos);
    EXPECT_EQ(t.ReverseFindChar('a'), 3);
    EXPECT_EQ(t.ReverseFindChar('a', 2), 0);
    EXPECT_EQ(t.FindAnyOf("xc"), 2);
    EXPECT_EQ(t.FindAnyOf(""), npos);
    EXPECT_EQ(t.FindAnyOf(static_cast<const char*>(nullptr)), npos);
    EXPECT_EQ(t.ReverseFindAnyOf(VTEXT("ab")), 4);
    EXPECT_EQ(t.FindNoneOf("ab"), 2);
    // Every character qualifies against an empty set, so the start index itself is returned. A
    // start past the end (9) gives npos.
    EXPECT_EQ(t.FindNoneOf(VTEXT(), 3), 3);
    EXPECT_EQ(t.FindNoneOf(static_cast<const char*>(nullptr), 9), npos);
    EXPECT_EQ(t.FindNotChar('a'), 1);
    EXPECT_EQ(t.ReverseFindNoneOf("c"), 4);
    EXPECT_EQ(t.ReverseFindNoneOf(VTEXT(), 2), 2);
    // npos starts the backward scan at the last index (5), but an explicit 6 is past the end and
    // finds nothing.
    EXPECT_EQ(t.ReverseFindNoneOf("", npos), 5);
    EXPECT_EQ(t.ReverseFindNoneOf(static_cast<const char*>(nullptr), 2), 2);
    EXPECT_EQ(t.ReverseFindNoneOf(static_cast<const char*>(nullptr), 6), npos);
    EXPECT_EQ(t.ReverseFindNotChar('c'), 4);
    EXPECT_EQ(VTEXT().FindChar('a'), npos);
    EXPECT_EQ(VTEXT().ReverseFindNoneOf(""), npos);
}

TEST(VText, ConcatAndSubstrings)
{
    VTEXT a("ab");
    // When one side is empty, Concat returns the other side sharing its representation.
    EXPECT_TRUE(Concat(a, "").SharesWith(a));
    EXPECT_TRUE(Concat(static_cast<const char*>(nullptr), a).SharesWith(a));
    EXPECT_TRUE(Concat(VTEXT(), a).SharesWith(a));
    EXPECT_EQ(Concat(a, "cd"), "abcd");
    EXPECT_EQ(Concat("cd", a), "cdab");
    EXPECT_EQ(Concat(a, a), "abab");
    EXPECT_EQ(Concat(VTEXT(), "x"), "x");
    VTEXT t("abcdef");
    EXPECT_EQ(t.Left(2), "ab");
    EXPECT_EQ(t.Right(2), "ef");
    EXPECT_EQ(t.Mid(2, 3), "cde");
    EXPECT_EQ(t.Left(0).Capacity(), 0);
}

TEST(VText, ReadLine)
{
    std::string longLine(600, 'x');
    std::istringstream in(longLine + "\n\nnext\nlast");
    VTEXT line("old");
    // At most max - 1 characters are kept (511 of 600). The rest of the long line is consumed, so
    // the next read gets the empty line that follows.
    line.ReadLine(in, 512, '\n');
    EXPECT_EQ(line.Length(), 511);
    line.ReadLine(in, 512, '\n');
    EXPECT_EQ(line.Length(), 0);  // an empty line, and the stream stays good
    EXPECT_TRUE(in.good());
    line.ReadLine(in, 512, '\n');
    EXPECT_EQ(line, "next");
    line.ReadLine(in, 512, '\n');
    EXPECT_EQ(line, "last");
    // The last line has no delimiter, which sets eof but not fail. The read after it fails and
    // empties the target.
    EXPECT_FALSE(in.fail());
    EXPECT_TRUE(in.eof());
    line.ReadLine(in, 512, '\n');
    EXPECT_TRUE(in.fail());
    EXPECT_EQ(line.Length(), 0);

    std::istringstream two("a\nb\n");
    VTEXT zero("z");
    // A max of 0 consumes nothing: the read with max 1 takes "a", keeps nothing, and leaves "b"
    // for the last read.
    zero.ReadLine(two, 0, '\n');
    EXPECT_EQ(zero.Length(), 0);
    zero.ReadLine(two, 1, '\n');  // keeps nothing, still consumes the line
    EXPECT_EQ(zero.Length(), 0);
    zero.ReadLine(two, 512, '\n');
    EXPECT_EQ(zero, "b");
}

TEST(VText, ReadWord)
{
    std::istringstream in("  \t alpha beta\ngamma");
    VTEXT w("old");
    in >> w;
    EXPECT_EQ(w, "alpha");
    ReadWord(in, w);
    EXPECT_EQ(w, "beta");
    in >> w;
    EXPECT_EQ(w, "gamma");
    in >> w;
    EXPECT_EQ(w, "gamma");  // nothing read: target unchanged
    EXPECT_TRUE(in.fail());

    std::istringstream huge(std::string(70000, 'w'));
    huge >> w;
    // An over-long word is cut to 65023 characters.
    EXPECT_EQ(w.Length(), 65023);
}

TEST(VText, Conversions)
{
    // Leading blanks are skipped. A 0x prefix selects hex and a leading 0 selects octal. Results
    // outside int32 clamp to INT32_MAX or INT32_MIN. The rest is always overwritten ("junk" goes)
    // and holds the unparsed tail.
    const struct { const char* text; int32_t value; const char* rest; } longs[] = {
        {"0x1F", 31, ""}, {"12ab", 12, "ab"}, {"010", 8, ""}, {"", 0, ""}, {"  -7 ", -7, " "},
        {"4294967296", INT32_MAX, ""}, {"-99999999999", INT32_MIN, ""}, {"x", 0, "x"},
    };
    for (auto c : longs) {
        VTEXT rest("junk");
        EXPECT_EQ(VTEXT(c.text).ToLong(&rest), c.value) << c.text;
        EXPECT_EQ(Str(rest), c.rest) << c.text;
    }
    const struct { const char* text; uint32_t value; const char* rest; } ulongs[] = {
        {"0xFFFFFFFF", 0xFFFFFFFFu, ""}, {"4294967296", 0xFFFFFFFFu, ""}, {"-1", 0xFFFFFFFFu, ""},
        {"-4294967296", 0xFFFFFFFFu, ""}, {"-5z", 0xFFFFFFFBu, "z"}, {"--5", 0, "--5"}, {"- 5", 0, "- 5"},
        {" +0x10", 16, ""},
    };
    for (auto c : ulongs) {
        VTEXT rest;
        EXPECT_EQ(VTEXT(c.text).ToULong(&rest), c.value) << c.text;
        EXPECT_EQ(Str(rest), c.rest) << c.text;
    }
    VTEXT rest;
    EXPECT_DOUBLE_EQ(VTEXT("2.5e1x").ToDouble(&rest), 25.0);
    EXPECT_EQ(rest, "x");
}

TEST(VText, LengthLimitRefusesWithoutChange)
{
    VTEXT big(size_t(VTEXT::MaxLength - 2), 'a');
    VTEXT same(big);
    // Two characters bring the text exactly to MaxLength. It fits in 65528 bytes, which is the
    // capacity for lengths up to 65527.
    EXPECT_TRUE(big.TryAppend("bc", 2));
    EXPECT_EQ(big.Length(), VTEXT::MaxLength);
    EXPECT_EQ(big.Capacity(), 65528);
    EXPECT_FALSE(big.TryAppend("d", 1));
    EXPECT_FALSE(big.TryAppend(VTEXT("d")));
    EXPECT_FALSE(big.TryInsert("d", 1, 0));
    EXPECT_FALSE(big.TryResize(65535, 'x'));
    // The non-Try forms refuse silently. The text stays 'a' up to the final "bc" appended by
    // TryAppend.
    big.Append("more", 4).Insert('x', 0).Replace(0, 1, "xyz", 3);
    EXPECT_EQ(big.Length(), VTEXT::MaxLength);
    EXPECT_EQ(*big[0], 'a');
    EXPECT_EQ(*big[VTEXT::MaxLength - 1], 'c');
    // The copy made before the edits still has its old length, since big's first edit unshared it.
    EXPECT_EQ(same.Length(), VTEXT::MaxLength - 2);

    // A settings reader joining continuation lines sees the refusal.
    VTEXT joined;
    std::string line(511, 'l');
    uint32_t accepted = 0;
    while (joined.TryAppend(line.data(), line.size()))
        ++accepted;
    // Every whole 511-character line that fits is accepted, so accepted is MaxLength / 511 with
    // the remainder discarded.
    EXPECT_EQ(accepted, VTEXT::MaxLength / 511);
    EXPECT_EQ(joined.Length(), accepted * 511);

    EXPECT_FALSE(VTEXT::Fits(65528));
    // Construction, Concat or TryAssign over the limit produces empty text instead of a truncated
    // one.
    EXPECT_EQ(VTEXT(std::string(70000, 'x').c_str()).Length(), 0);
    EXPECT_EQ(VTEXT(size_t(65528), 'x').Length(), 0);
    EXPECT_EQ(Concat(VTEXT(size_t(40000), 'a'), VTEXT(size_t(40000), 'b')).Length(), 0);
    VTEXT reply;
    EXPECT_FALSE(reply.TryAssign(std::string(65535, 'r').data(), 65535));
    EXPECT_EQ(reply.Length(), 0);
}

TEST(VText, ReferenceCountNeverWraps)
{
    VTEXT origin("x");
    // 40000 copies would pass INT16_MAX. The count stops there, every copy still reads "x", and
    // clearing them brings the count back to exactly 1.
    std::vector<VTEXT> copies(40000, origin);
    EXPECT_EQ(origin.RefCount(), INT16_MAX);
    EXPECT_EQ(copies.back(), "x");
    copies.clear();
    EXPECT_EQ(origin.RefCount(), 1);
}
