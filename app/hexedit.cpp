// Hexadecimal entry: filtering what the operator types or pastes, and reading it.
#include "app/hexedit.h"

namespace {

// Gives the digit's value from 0 to 15, or -1 for any other character; both the filter and the
// reader rely on that -1.
int HexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

}  // namespace

void HexEdit::Modify() {
    const sv::String text = GetText();
    sv::String kept;
    kept.reserve(text.size());
    for (char c : text)
        if (HexValue(c) >= 0) kept += c;
    // Text that is already all hexadecimal digits is left alone, so neither the text nor the
    // selection is reset.
    if (kept.size() == text.size()) return;
    const sv::Selection selection = GetSelection();
    SetText(kept);
    SetSelection(selection);
}

int32_t ReadPageNumber(const sv::Edit& field) {
    const sv::String text = field.GetText();
    size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
    int64_t value = 0;
    size_t digits = 0;
    for (; i < text.size(); ++i, ++digits) {
        const int v = HexValue(text[i]);
        if (v < 0) break;
        value = value * 16 + v;
        // Checked after each digit, so value never grows past 31 bits: "80000000" is 2147483648 at
        // its eighth digit and gives kNoPageNumber.
        if (value > 0x7FFFFFFF) return kNoPageNumber;
    }
    // Empty text, or blanks only, leaves digits at 0 and gives kNoPageNumber.
    return digits ? static_cast<int32_t>(value) : kNoPageNumber;
}
