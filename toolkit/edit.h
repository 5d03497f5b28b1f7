// Entry fields: single-line Edit (optionally masked), read-only MultiLineEdit and
// NumericField. The text is the model; typing (a backend or a test) goes through
// UserSetText, which then calls Modify.
#pragma once

#include <cstdint>

#include "toolkit/fixed.h"

namespace sv {

// A selection from Min() up to, not including, Max() (Min may be above Max when
// made backwards). An empty selection is the cursor position.
class Selection {
public:
    constexpr Selection() = default;
    constexpr Selection(uint32_t pos) : mnMin(pos), mnMax(pos) {}
    constexpr Selection(uint32_t min, uint32_t max) : mnMin(min), mnMax(max) {}
    constexpr uint32_t Min() const { return mnMin; }
    constexpr uint32_t Max() const { return mnMax; }
    constexpr uint32_t Len() const { return mnMax > mnMin ? mnMax - mnMin : mnMin - mnMax; }
    constexpr bool operator==(const Selection&) const = default;

private:
    uint32_t mnMin = 0;
    uint32_t mnMax = 0;
};

class Edit : public Control {
public:
    Edit(Window* parent, WinBits style = WB_BORDER);
    Edit(Window* parent, const ResId& id);

    // Sets the text from the program; longer than the maximum length is cut.
    // The selection becomes the end of the text. Does not call Modify.
    void SetText(const String& text) override;
    String GetText() const override;
    void SetSelection(const Selection& sel);
    const Selection& GetSelection() const { return maSel; }
    String GetSelected() const;
    // Most characters the operator can type; 0 for no limit.
    void SetMaxTextLen(uint16_t len);
    uint16_t GetMaxTextLen() const { return mnMaxLen; }
    bool IsPassword() const { return GetStyle() & WB_PASSWORD; }
    void SetReadOnly(bool readOnly = true);
    bool IsReadOnly() const { return mbReadOnly; }
    // The text as shown: masked for a password field.
    String GetDisplayText() const;

    void SetModifyHdl(const Link& link) { maModifyHdl = link; }
    const Link& GetModifyHdl() const { return maModifyHdl; }
    // Called after every change of the text by the operator; the default calls
    // the modify handler.
    virtual void Modify();

    // Input: the operator changed the text to `text` (cut to the maximum
    // length), leaving the cursor at `cursor` (the end when none). Ignored while
    // read-only or disabled. Calls Modify when the text changed.
    void UserSetText(const String& text);
    void UserSetText(const String& text, uint32_t cursor);
    // Input: the operator typed `text` at the cursor, replacing the selection.
    void UserType(const String& text);

protected:
    Edit(WindowType type, res::ControlKind kind, Window* parent, const ResId& id);
    Edit(WindowType type, Window* parent, WinBits style);

private:
    void ApplyResource();
    Selection maSel;
    uint16_t mnMaxLen = 0;
    bool mbReadOnly = false;
    Link maModifyHdl;
};

class MultiLineEdit : public Edit {
public:
    MultiLineEdit(Window* parent, WinBits style = WB_BORDER);
    MultiLineEdit(Window* parent, const ResId& id);
};

// A whole number between a minimum and a maximum, shown with or without
// thousands separators (","). Text that does not read as a number gives the
// last value; GetValue clamps into the range.
class NumericField : public Edit {
public:
    NumericField(Window* parent, WinBits style = WB_BORDER);
    NumericField(Window* parent, const ResId& id);

    void SetMin(int64_t min);
    void SetMax(int64_t max);
    int64_t GetMin() const { return mnMin; }
    int64_t GetMax() const { return mnMax; }
    void SetUseThousandSep(bool use);
    bool IsUseThousandSep() const { return mbThousandSep; }
    // Shows `value` clamped into the range.
    void SetValue(int64_t value);
    // The field's text read as a number (separators allowed), clamped; the last
    // value set when the text holds no number.
    int64_t GetValue() const;
    // Whether the text reads as a whole number within the range.
    bool IsValueValid() const;

private:
    String Format(int64_t value) const;
    bool Parse(const String& text, int64_t& value) const;
    int64_t mnMin = 0;
    int64_t mnMax = 0x7FFFFFFF;
    int64_t mnLastValue = 0;
    bool mbThousandSep = true;
};

}  // namespace sv
