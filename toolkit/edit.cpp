// Entry fields: the text and selection model, typing, masking, numbers.
#include "toolkit/edit.h"

#include <algorithm>
#include <cctype>

namespace sv {

// Both public constructors delegate to the protected ones with WindowType::Edit, and subclasses
// pass their own window type and resource kind the same way.
Edit::Edit(Window* parent, WinBits style) : Edit(WindowType::Edit, parent, style) {}
Edit::Edit(Window* parent, const ResId& id) : Edit(WindowType::Edit, res::ControlKind::Edit, parent, id) {}

Edit::Edit(WindowType type, Window* parent, WinBits style) : Control(type, parent, style) {
    // A field built in code takes its read-only state from the WB_READONLY style bit.
    mbReadOnly = style & WB_READONLY;
}

Edit::Edit(WindowType type, res::ControlKind kind, Window* parent, const ResId& id) : Control(type, kind, parent, id) {
    ApplyResource();
}

void Edit::ApplyResource() {
    const res::Control* c = GetControlResource();
    // Without a dialog resource entry the defaults stay: no length limit and not read-only.
    if (!c)
        return;
    // The limit is taken before SetText below, so the resource text is cut to it and the cursor is
    // put at its end.
    mnMaxLen = c->maxLen;
    mbReadOnly = GetStyle() & WB_READONLY;
    // A resource text of an entry field is its initial contents.
    SetText(Window::GetText());
}

void Edit::SetText(const String& text) {
    String t = text;
    // Example: with a limit of 5, "abcdefg" is stored as "abcde" and the cursor sits at 5; a limit
    // of 0 cuts nothing.
    if (mnMaxLen && t.size() > mnMaxLen)
        t.resize(mnMaxLen);
    maSel = Selection(t.Len());
    Window::SetText(t);
}

String Edit::GetText() const { return Window::GetText(); }

void Edit::SetSelection(const Selection& sel) {
    const uint32_t len = GetText().Len();
    // Each end is clamped to the text's length on its own, so a backwards selection stays
    // backwards: on a 4-character text (6,1) becomes (4,1). Changed is called, not Modify, so the
    // modify handler does not run.
    maSel = Selection(std::min(sel.Min(), len), std::min(sel.Max(), len));
    Changed();
}

String Edit::GetSelected() const {
    // The substring starts at the lower end, so a backwards selection (5,2) gives the 3 characters
    // from position 2.
    const uint32_t a = std::min(maSel.Min(), maSel.Max());
    return GetText().substr(a, maSel.Len());
}

void Edit::SetMaxTextLen(uint16_t len) {
    mnMaxLen = len;
    // Re-setting through SetText cuts the text to the new limit and moves the cursor to the end; a
    // text that is already short enough keeps its selection.
    if (len && GetText().size() > len)
        SetText(GetText());
}

void Edit::SetReadOnly(bool readOnly) {
    mbReadOnly = readOnly;
    Changed();
}

String Edit::GetDisplayText() const {
    // The mask has one '*' per byte of the text, so it is as long as the text.
    if (IsPassword())
        return String(std::string(GetText().size(), '*'));
    return GetText();
}

void Edit::Modify() { maModifyHdl.Call(this); }

// The cursor 0xFFFFFFFF is clamped to the text's length below, so it lands at the end.
void Edit::UserSetText(const String& text) { UserSetText(text, 0xFFFFFFFF); }

void Edit::UserSetText(const String& text, uint32_t cursor) {
    // While input is disabled or the field is read-only nothing changes, not even the selection.
    if (!IsInputEnabled() || mbReadOnly)
        return;
    String t = text;
    if (mnMaxLen && t.size() > mnMaxLen)
        t.resize(mnMaxLen);
    // The comparison is made after cutting, so typing past the limit that leaves the text
    // unchanged calls no Modify.
    const bool changed = t != GetText();
    // Window::SetText is used here so that Edit::SetText's move of the cursor to the end does not
    // replace the cursor placed on the next line.
    Window::SetText(t);
    maSel = Selection(std::min(cursor, t.Len()));
    if (changed)
        Modify();
}

void Edit::UserType(const String& text) {
    const String old = GetText();
    // a and b are the lower and upper ends of the selection, each clamped to the text, whichever
    // way the selection was made.
    const uint32_t a = std::min(std::min(maSel.Min(), maSel.Max()), old.Len());
    const uint32_t b = std::min(std::max(maSel.Min(), maSel.Max()), old.Len());
    String ins = text;
    if (mnMaxLen) {
        // room is the limit minus what stays once the selection is removed, never below zero.
        // Example: limit 10, 8-character text, selection (2,5): 5 characters stay, so typing
        // "XYZUVW" is cut to "XYZUV", the text becomes 10 long and the cursor lands at 7.
        const size_t room = mnMaxLen > old.size() - (b - a) ? mnMaxLen - (old.size() - (b - a)) : 0;
        if (ins.size() > room)
            ins.resize(room);
    }
    String t = old.substr(0, a) + ins + old.substr(b);
    // Going through UserSetText applies its read-only and enabled checks, and calls Modify only
    // when the text changed.
    UserSetText(t, a + ins.Len());
}

MultiLineEdit::MultiLineEdit(Window* parent, WinBits style) : Edit(WindowType::MultiLineEdit, parent, style) {}
MultiLineEdit::MultiLineEdit(Window* parent, const ResId& id)
    : Edit(WindowType::MultiLineEdit, res::ControlKind::MultiLineEdit, parent, id) {}

NumericField::NumericField(Window* parent, WinBits style) : Edit(WindowType::NumericField, parent, style) {}
NumericField::NumericField(Window* parent, const ResId& id)
    : Edit(WindowType::NumericField, res::ControlKind::NumericField, parent, id) {}

void NumericField::SetMin(int64_t min) { mnMin = min; }
void NumericField::SetMax(int64_t max) { mnMax = max; }

void NumericField::SetUseThousandSep(bool use) {
    // The value is read before the flag changes because Parse accepts "," only while separators
    // are on; an empty text stays empty.
    int64_t v = GetValue();
    mbThousandSep = use;
    if (!GetText().empty())
        SetText(Format(v));
}

String NumericField::Format(int64_t value) const {
    // The magnitude is computed as -(value+1)+1 in unsigned form so that negating the smallest
    // int64_t does not overflow.
    const uint64_t magnitude = value < 0 ? uint64_t(-(value + 1)) + 1 : uint64_t(value);
    std::string digits = std::to_string(magnitude);
    // Commas go in from the right every three digits: "1234567" gets one at 4, then one at 1,
    // giving "1,234,567".
    if (mbThousandSep)
        for (int i = static_cast<int>(digits.size()) - 3; i > 0; i -= 3)
            digits.insert(static_cast<size_t>(i), ",");
    return value < 0 ? "-" + digits : digits;
}

bool NumericField::Parse(const String& text, int64_t& value) const {
    size_t i = 0, n = text.size();
    // Spaces are trimmed at both ends; an empty text or a lone sign reads as no number.
    while (i < n && text[i] == ' ')
        ++i;
    while (n > i && text[n - 1] == ' ')
        --n;
    bool neg = false;
    if (i < n && (text[i] == '-' || text[i] == '+'))
        neg = text[i++] == '-';
    if (i == n)
        return false;
    uint64_t v = 0;
    bool digit = false;
    for (; i < n; ++i) {
        const char c = text[i];
        // A comma is skipped only after a digit and only while separators are on, so ",5" fails.
        if (c == ',' && mbThousandSep && digit)
            continue;
        if (!std::isdigit(static_cast<unsigned char>(c)))
            return false;
        digit = true;
        v = v * 10 + static_cast<uint64_t>(c - '0');
        // Stopping above 2^62 keeps v * 10 from overflowing and keeps the negation within int64_t.
        if (v > (1ULL << 62))
            return false;
    }
    if (!digit)
        return false;
    value = neg ? -static_cast<int64_t>(v) : static_cast<int64_t>(v);
    return true;
}

void NumericField::SetValue(int64_t value) {
    // The clamped value is kept as GetValue's fallback for when the text later holds no number;
    // SetText does not call Modify.
    mnLastValue = std::clamp(value, mnMin, mnMax);
    SetText(Format(mnLastValue));
}

int64_t NumericField::GetValue() const {
    int64_t v;
    if (!Parse(GetText(), v))
        return mnLastValue;
    // A number outside the range is clamped here, while IsValueValid below reports it as invalid.
    return std::clamp(v, mnMin, mnMax);
}

bool NumericField::IsValueValid() const {
    int64_t v;
    return Parse(GetText(), v) && v >= mnMin && v <= mnMax;
}

}  // namespace sv
