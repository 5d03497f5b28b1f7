// Formats and parses the lines of the remote-control command language and
// converts the type letters.
#include "app/controlcommand.h"

#include <charconv>
#include <cstring>
#include <string>

// The order must follow the codes from CtlGet (1) on, because KeywordText indexes code - 1. The
// null entry ends Parse's search and is not counted as a keyword. Parse also tries the entries in
// this order, and the first match wins.
const ControlKeywordEntry ControlKeywordTable[] = {
    {CtlGet, "GET"},         {CtlSet, "SET"},         {CtlItem, "ITEM"},
    {CtlAdd, "ADD"},         {CtlRemove, "REMOVE"},   {CtlDescr, "DESCR"},
    {CtlDefault, "DEFAULT"}, {CtlChoice, "CHOICE"},   {CtlType, "TYPE"},
    {CtlGroup, "GROUP"},     {CtlNone, nullptr},
};

namespace {

struct TypeLetter {
    char letter;
    uint16_t bit;
};

// Only these letters set a bit; 'i', which FormatType writes for a non-group, and any other letter
// are ignored.
constexpr TypeLetter kTypeLetters[] = {
    {'g', ControlTypeGroup},   {'r', ControlTypeReadOnly}, {'d', ControlTypeD},
    {'p', ControlTypeMasked},  {'a', ControlTypeAddable},  {'m', ControlTypeRemovable},
};

bool IsWhite(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

char Lower(char c) { return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c; }

// The table runs in code order from CtlGet (1) on.
const char* KeywordText(int16_t code) {
    constexpr int16_t kKeywords = int16_t(sizeof ControlKeywordTable / sizeof ControlKeywordTable[0] - 1);
    return code >= 1 && code <= kKeywords ? ControlKeywordTable[code - 1].text : nullptr;
}

VTEXT Trimmed(const char* begin, const char* end) {
    while (end > begin && IsWhite(end[-1])) --end;
    return VTEXT(begin, uint16_t(end - begin));
}

}  // namespace

uint16_t ControlGroup::ParseType(const char* letters) { return letters ? ParseType(letters, strlen(letters)) : 0; }

uint16_t ControlGroup::ParseType(const char* letters, size_t n) {
    uint16_t flags = 0;
    // Each known letter ORs in its bit, so repeats do no harm and order does not matter: "agr"
    // gives Group|ReadOnly|Addable.
    for (const char* end = letters + n; letters < end; ++letters)
        for (const TypeLetter& t : kTypeLetters)
            if (*letters == t.letter) flags |= t.bit;
    return flags;
}

VTEXT ControlGroup::FormatType(uint16_t flags) {
    char out[8];
    size_t n = 0;
    // 'r' comes first, then 'g' or 'i' is always written, so flags 0 give "i" and Group|Addable
    // gives "ga". At most six letters are written, which fits out.
    if (flags & ControlTypeReadOnly) out[n++] = 'r';
    out[n++] = (flags & ControlTypeGroup) ? 'g' : 'i';
    if (flags & ControlTypeD) out[n++] = 'd';
    if (flags & ControlTypeMasked) out[n++] = 'p';
    if (flags & ControlTypeAddable) out[n++] = 'a';
    if (flags & ControlTypeRemovable) out[n++] = 'm';
    return VTEXT(out, uint16_t(n));
}

void ControlCommand::Clear() {
    keyword = CtlNone;
    path.Clear();
    index = 0;
    value.Release();
}

VTEXT ControlCommand::Format() const {
    std::string line;
    if (!FormatTo(line)) return VTEXT();
    return VTEXT(line.data(), uint16_t(line.size()));
}

bool ControlCommand::FormatTo(std::string& line) const {
    // The length is summed first, so that the line is written once into the
    // storage it already has.
    const char* kw = KeywordText(keyword);
    // An unknown keyword writes nothing but the leading space. Example: SET with path {a, b} and
    // value x sums 3+1, then 1, then 1+1, then 1+1, which is 9 for "SET a.b=x".
    const size_t kwLength = kw ? strlen(kw) : 0;
    size_t length = kwLength + 1;
    for (uint16_t i = 0; i < path.Count(); ++i) length += (i ? 1u : 0u) + path[i].Length();
    char digits[8];
    size_t digitCount = 0;
    if (keyword == CtlSet) {
        length += 1u + value.Length();
    } else if (keyword == CtlItem || keyword == CtlChoice) {
        // A uint16_t index needs at most five digits, and to_chars always writes at least one, so
        // index 0 still gives ":0".
        digitCount = size_t(std::to_chars(digits, digits + sizeof digits, unsigned(index)).ptr - digits);
        length += 1u + digitCount;
    }
    // A line longer than kControlMaxLine is not formatted; Format then returns an empty text.
    if (length > kControlMaxLine) {
        line.clear();
        return false;
    }
    line.resize(length);
    char* out = line.data();
    auto put = [&out](const char* bytes, size_t n) {
        std::memcpy(out, bytes, n);
        out += n;
    };
    if (kw) put(kw, kwLength);
    *out++ = ' ';
    for (uint16_t i = 0; i < path.Count(); ++i) {
        if (i) *out++ = '.';
        put(path[i].Text(), path[i].Length());
    }
    if (keyword == CtlSet) {
        *out++ = '=';
        put(value.Text(), value.Length());
    } else if (digitCount) {
        *out++ = ':';
        put(digits, digitCount);
    }
    return true;
}

int16_t ControlCommand::Parse(const char* line) {
    Clear();
    if (!line) return 0;
    // strnlen stops the scan one past the limit, so an overlong line is refused without reading
    // all of it.
    size_t len = strnlen(line, size_t(kControlMaxLine) + 1);
    if (len > kControlMaxLine) return 0;
    const char* p = line;
    const char* end = line + len;
    while (p < end && *p == ' ') ++p;

    for (const ControlKeywordEntry* e = ControlKeywordTable; e->text; ++e) {
        size_t kl = strlen(e->text);
        if (size_t(end - p) < kl) continue;
        size_t i = 0;
        while (i < kl && Lower(p[i]) == Lower(e->text[i])) ++i;
        // The keyword matches without regard to case and must be followed by a space or the end,
        // so "set a=1" parses and "GETX" does not.
        if (i == kl && (p + kl == end || p[kl] == ' ')) {
            keyword = e->code;
            p += kl;
            break;
        }
    }
    if (keyword == CtlNone) return 0;

    for (;;) {
        while (p < end && *p == ' ') ++p;
        const char* name = p;
        while (p < end && *p != '.' && *p != ':' && *p != '=') ++p;
        path.Append(Trimmed(name, p));
        if (p < end && *p == '.') {
            ++p;
            continue;
        }
        break;
    }

    if (p < end && *p == ':') {
        ++p;
        while (p < end && IsWhite(*p)) ++p;
        bool negative = false;
        if (p < end && (*p == '+' || *p == '-')) negative = (*p++ == '-');
        uint16_t n = 0;
        while (p < end && *p >= '0' && *p <= '9') n = uint16_t(n * 10u + uint16_t(*p++ - '0'));
        index = negative ? uint16_t(0u - n) : n;
    } else if (p < end && *p == '=') {
        ++p;
        while (p < end && *p == ' ') ++p;
        // The value is the rest of the line less its outer white space, so it can itself hold '.',
        // ':' or '='.
        value = Trimmed(p, end);
    }
    // Any recognised keyword makes a successful parse, even with an empty path.
    return 1;
}
