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
Field NextField(const char*& p, const char* end) {
    Field f{p, p};
    while (f.end < end && *f.end != '\r' && *f.end != '\n') ++f.end;
    p = f.end;
    if (p < end && *p == '\r') {
        ++p;
        if (p < end && *p == '\n') ++p;
    } else if (p < end && *p == '\n') {
        ++p;
    }
    return f;
}

VTEXT Text(const char* begin, const char* end) { return VTEXT(begin, uint16_t(end - begin)); }

// Splits at ","; a trailing empty entry does not count, inner empty ones do.
bool SplitList(Field f, VEC<VTEXT>& out) {
    const char* start = f.begin;
    for (const char* p = f.begin; p < f.end; ++p) {
        if (*p != ',') continue;
        if (out.Count() >= kControlMaxListEntries) return false;
        out.Append(Text(start, p));
        start = p + 1;
    }
    if (start < f.end) {
        if (out.Count() >= kControlMaxListEntries) return false;
        out.Append(Text(start, f.end));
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
    const char* p = text;
    const char* end = text + len;

    Field typeField = NextField(p, end);
    Field descrField = NextField(p, end);
    Field choiceField = NextField(p, end);
    Field valueField = NextField(p, end);
    Field defaultField = NextField(p, end);
    Field childField = NextField(p, end);

    type = ControlGroup::ParseType(std::string(typeField.begin, typeField.end).c_str());
    description = DecodeDescription(descrField);
    if (!SplitList(choiceField, choices) || !SplitList(childField, children)) {
        Clear();
        return ControlReplyTooManyItems;
    }
    if ((type & ControlTypeGroup) && valueField.begin == valueField.end)
        value = VTEXT("...");
    else
        value = Text(valueField.begin, valueField.end);
    defaultValue = Text(defaultField.begin, defaultField.end);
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
