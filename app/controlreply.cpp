// Reads the generator's replies to remote-control commands. A reply is untrusted
// text: its length and the number of list entries are bounded before anything is kept.
#include "app/controlreply.h"

#include <cstring>
#include <string>

#include "app/controlcommand.h"
#include "app/controlitem.h"

namespace {

// One field of the reply: [begin, end) up to the next line break.
struct Field {
    const char* begin;
    const char* end;
};

// Cuts the next field and steps over exactly one line break (CR LF, CR or LF).
// The text's NUL ends the last field: past it every field is empty.
Field NextField(const char*& p) {
    const char* q = p;
    // Printable bytes pass with one comparison: every stop is at or below CR.
    while (static_cast<unsigned char>(*q) > '\r' || (*q != '\r' && *q != '\n' && *q != '\0')) ++q;
    Field f{p, q};
    if (*q == '\r') {
        ++q;
        if (*q == '\n') ++q;
    } else if (*q == '\n') {
        ++q;
    }
    p = q;
    return f;
}

VTEXT Text(const char* begin, const char* end) { return VTEXT(begin, uint16_t(end - begin)); }

// Splits at ","; a trailing empty entry does not count, inner empty ones do.
bool SplitList(Field f, VEC<VTEXT>& out) {
    for (const char* start = f.begin; start < f.end;) {
        const char* comma = static_cast<const char*>(std::memchr(start, ',', size_t(f.end - start)));
        const char* stop = comma ? comma : f.end;
        if (out.Count() >= kControlMaxListEntries) return false;
        out.Append(Text(start, stop));
        if (!comma) break;
        start = comma + 1;
    }
    return true;
}

// Backslash escapes: \n gives LF, \r gives CR, a second backslash is dropped (the
// first one stays and escapes the next character too), others follow the backslash.
VTEXT DecodeDescription(Field f) {
    // Most descriptions have no escapes: taken as they stand.
    if (!std::memchr(f.begin, '\\', size_t(f.end - f.begin))) return Text(f.begin, f.end);
    std::string out;
    out.reserve(size_t(f.end - f.begin));
    for (const char* p = f.begin; p < f.end; ++p) {
        if (!out.empty() && out.back() == '\\') {
            if (*p == 'n') {
                out.back() = '\n';
                continue;
            }
            if (*p == 'r') {
                out.back() = '\r';
                continue;
            }
            if (*p == '\\') continue;
        }
        out += *p;
    }
    return VTEXT(out.data(), uint16_t(out.size()));
}

}  // namespace

void ControlGroupReply::Clear() {
    type = 0;
    description.Release();
    choices.Clear();
    value.Release();
    defaultValue.Release();
    children.Clear();
}

ControlReplyError ControlGroupReply::Parse(const char* text) {
    Clear();
    if (!text) return ControlReplyNone;
    size_t len = strnlen(text, size_t(kControlMaxLine) + 1);
    if (len > kControlMaxLine) return ControlReplyTooLong;
    // The length is bounded: the scan below stops at the NUL that ends it.
    enum { TypeField, DescrField, ChoiceField, ValueField, DefaultField, ChildField, FieldCount };
    Field field[FieldCount];
    const char* p = text;
    for (Field& f : field) f = NextField(p);

    type = ControlGroup::ParseType(field[TypeField].begin, size_t(field[TypeField].end - field[TypeField].begin));
    description = DecodeDescription(field[DescrField]);
    if (!SplitList(field[ChoiceField], choices) || !SplitList(field[ChildField], children)) {
        Clear();
        return ControlReplyTooManyItems;
    }
    const Field& valueField = field[ValueField];
    if ((type & ControlTypeGroup) && valueField.begin == valueField.end)
        value = VTEXT("...");
    else
        value = Text(valueField.begin, valueField.end);
    defaultValue = Text(field[DefaultField].begin, field[DefaultField].end);
    return ControlReplyOk;
}

bool IsChildNameReply(const char* text) {
    return text && int8_t(text[0]) > 0x20;
}

bool IsChoiceReply(const char* text) {
    return text && int8_t(text[0]) >= 0x20;
}

bool IsCompleteReply(const char* text) {
    return text && strcmp(text, "Complete") == 0;
}
