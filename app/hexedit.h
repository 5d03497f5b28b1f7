// The entry field of the page dialogs: it keeps only hexadecimal digits, and
// ReadPageNumber reads such a field as a number.
#pragma once

#include <cstdint>

#include "toolkit/edit.h"

class HexEdit : public sv::Edit {
public:
    HexEdit(sv::Window* parent, const sv::ResId& id) : sv::Edit(parent, id) {}

    // Drops every character that is not a hexadecimal digit. The selection keeps
    // its positions (the field clamps them to the shorter text); the text is not
    // upper-cased and no modify handler is called.
    void Modify() override;
};

// Returned by ReadPageNumber when the text holds no number.
inline constexpr int32_t kNoPageNumber = -1;

// The field's text read as a hexadecimal number: leading blanks are skipped and
// reading stops at the first character that is not a hexadecimal digit ("100"
// gives 256, "8ff" 2303). kNoPageNumber when no digit was read or the number
// does not fit in 31 bits.
int32_t ReadPageNumber(const sv::Edit& field);
