// List controls: ListBox (plain or drop-down) and ComboBox (an edit with a list).
// The entries and the selection are the model.
#pragma once

#include <cstdint>
#include <vector>

#include "toolkit/edit.h"

namespace sv {

inline constexpr uint16_t LISTBOX_APPEND = 0xFFFF;
inline constexpr uint16_t LISTBOX_ENTRY_NOTFOUND = 0xFFFF;

class ListBox : public Control {
public:
    ListBox(Window* parent, WinBits style = WB_BORDER);
    ListBox(Window* parent, const ResId& id);

    bool IsDropDown() const { return GetStyle() & WB_DROPDOWN; }
    bool IsMultiSelectionEnabled() const { return GetStyle() & WB_MULTISEL; }

    // Inserts at `pos` (or at the end); returns the position taken.
    uint16_t InsertEntry(const String& text, uint16_t pos = LISTBOX_APPEND);
    // Removes the first entry with this text (exact).
    void RemoveEntry(const String& text);
    void RemoveEntry(uint16_t pos);
    void Clear();
    uint16_t GetEntryCount() const { return static_cast<uint16_t>(maEntries.size()); }
    String GetEntry(uint16_t pos) const;
    // First entry equal to `text` (exact), or LISTBOX_ENTRY_NOTFOUND.
    uint16_t GetEntryPos(const String& text) const;

    // Selects or deselects the first entry with this text; in a single-selection
    // box selecting one deselects the others.
    void SelectEntry(const String& text, bool select = true);
    void SelectEntryPos(uint16_t pos, bool select = true);
    bool IsEntryPosSelected(uint16_t pos) const;
    void SetNoSelection();
    uint16_t GetSelectEntryCount() const;
    // The n-th selected entry's text (empty when there is none) and position.
    String GetSelectEntry(uint16_t n = 0) const;
    uint16_t GetSelectEntryPos(uint16_t n = 0) const;

    void SetSelectHdl(const Link& link) { maSelectHdl = link; }
    void SetDoubleClickHdl(const Link& link) { maDoubleClickHdl = link; }
    virtual void Select();
    virtual void DoubleClick();

    // Input: the operator selected the entry at `pos` (calls Select) or
    // double-clicked it (selects it, then calls DoubleClick). Ignored when
    // disabled or `pos` is out of range.
    void UserSelect(uint16_t pos);
    void UserDoubleClick(uint16_t pos);

private:
    struct Entry {
        String text;
        bool selected = false;
    };
    std::vector<Entry> maEntries;
    Link maSelectHdl;
    Link maDoubleClickHdl;
};

class ComboBox : public Edit {
public:
    ComboBox(Window* parent, WinBits style = WB_BORDER);
    ComboBox(Window* parent, const ResId& id);

    bool IsDropDown() const { return GetStyle() & WB_DROPDOWN; }
    uint16_t InsertEntry(const String& text, uint16_t pos = LISTBOX_APPEND);
    void RemoveEntry(const String& text);
    void Clear();
    uint16_t GetEntryCount() const { return static_cast<uint16_t>(maEntries.size()); }
    String GetEntry(uint16_t pos) const;
    uint16_t GetEntryPos(const String& text) const;

    void SetSelectHdl(const Link& link) { maSelectHdl = link; }
    void SetDoubleClickHdl(const Link& link) { maDoubleClickHdl = link; }
    virtual void Select();
    virtual void DoubleClick();

    // Input: the operator picked entry `pos` from the list (its text becomes the
    // field's text, then Select) or double-clicked it (then DoubleClick).
    void UserSelect(uint16_t pos);
    void UserDoubleClick(uint16_t pos);

private:
    std::vector<String> maEntries;
    Link maSelectHdl;
    Link maDoubleClickHdl;
};

}  // namespace sv
