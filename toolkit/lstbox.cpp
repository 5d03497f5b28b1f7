// List box and combo box: entries, selection and the operator's picks.
#include "toolkit/lstbox.h"

#include <algorithm>

namespace sv {

namespace {
// Where an entry inserted at `pos` goes among `count` (past the end: at the end),
// or LISTBOX_ENTRY_NOTFOUND when the list holds all that positions can number.
uint16_t InsertPos(size_t count, uint16_t pos) {
    // Refuses once the list reaches 0xFFFE entries. Otherwise clamps the position: with 3 entries,
    // pos 7 gives 3 (append) and pos 1 gives 1.
    if (count >= 0xFFFE)
        return LISTBOX_ENTRY_NOTFOUND;
    return pos >= count ? static_cast<uint16_t>(count) : pos;
}
}  // namespace

ListBox::ListBox(Window* parent, WinBits style) : Control(WindowType::ListBox, parent, style) {}

ListBox::ListBox(Window* parent, const ResId& id) : Control(WindowType::ListBox, res::ControlKind::ListBox, parent, id) {
    if (const res::Control* c = GetControlResource())
        for (const char* e : c->entries)
            InsertEntry(e);
}

// Returns the position actually used. The new entry starts unselected.
uint16_t ListBox::InsertEntry(const String& text, uint16_t pos) {
    pos = InsertPos(maEntries.size(), pos);
    if (pos == LISTBOX_ENTRY_NOTFOUND)
        return pos;
    maEntries.insert(maEntries.begin() + pos, Entry{text, false});
    Changed();
    return pos;
}

void ListBox::RemoveEntry(const String& text) { RemoveEntry(GetEntryPos(text)); }

// An out-of-range position is ignored, and no change is reported.
void ListBox::RemoveEntry(uint16_t pos) {
    if (pos >= maEntries.size())
        return;
    maEntries.erase(maEntries.begin() + pos);
    Changed();
}

void ListBox::Clear() {
    maEntries.clear();
    Changed();
}

String ListBox::GetEntry(uint16_t pos) const { return pos < maEntries.size() ? maEntries[pos].text : String(); }

// Returns the first exact match, so a later duplicate text is never found by text.
uint16_t ListBox::GetEntryPos(const String& text) const {
    for (size_t i = 0; i < maEntries.size(); ++i)
        if (maEntries[i].text == text)
            return static_cast<uint16_t>(i);
    return LISTBOX_ENTRY_NOTFOUND;
}

void ListBox::SelectEntry(const String& text, bool select) { SelectEntryPos(GetEntryPos(text), select); }

// Without multi-selection, selecting first clears every other entry, so at most one stays
// selected. Deselecting touches only `pos`. Changed fires for any valid position, even if nothing
// changed.
void ListBox::SelectEntryPos(uint16_t pos, bool select) {
    if (pos >= maEntries.size())
        return;
    if (select && !IsMultiSelectionEnabled())
        for (Entry& e : maEntries)
            e.selected = false;
    maEntries[pos].selected = select;
    Changed();
}

bool ListBox::IsEntryPosSelected(uint16_t pos) const { return pos < maEntries.size() && maEntries[pos].selected; }

void ListBox::SetNoSelection() {
    for (Entry& e : maEntries)
        e.selected = false;
    Changed();
}

uint16_t ListBox::GetSelectEntryCount() const {
    return static_cast<uint16_t>(std::count_if(maEntries.begin(), maEntries.end(), [](const Entry& e) { return e.selected; }));
}

// `n` counts selected entries from 0. With entries 1 and 4 selected, n = 1 skips entry 1 (n
// becomes 0) and returns 4.
uint16_t ListBox::GetSelectEntryPos(uint16_t n) const {
    for (size_t i = 0; i < maEntries.size(); ++i)
        if (maEntries[i].selected && n-- == 0)
            return static_cast<uint16_t>(i);
    return LISTBOX_ENTRY_NOTFOUND;
}

String ListBox::GetSelectEntry(uint16_t n) const { return GetEntry(GetSelectEntryPos(n)); }

void ListBox::Select() { maSelectHdl.Call(this); }
void ListBox::DoubleClick() { maDoubleClickHdl.Call(this); }

// Only these operator paths call the Select handler; SelectEntryPos alone never does. Disabled
// input or a bad position does nothing.
void ListBox::UserSelect(uint16_t pos) {
    if (!IsInputEnabled() || pos >= maEntries.size())
        return;
    SelectEntryPos(pos);
    Select();
}

void ListBox::UserDoubleClick(uint16_t pos) {
    if (!IsInputEnabled() || pos >= maEntries.size())
        return;
    // Reselects only if `pos` is not already the sole selection. Double-clicking the selected
    // entry then fires only DoubleClick, not Select again.
    if (!IsEntryPosSelected(pos) || GetSelectEntryCount() != 1) {
        SelectEntryPos(pos);
        Select();
    }
    DoubleClick();
}

// --- ComboBox ---

ComboBox::ComboBox(Window* parent, WinBits style) : Edit(WindowType::ComboBox, parent, style) {}

ComboBox::ComboBox(Window* parent, const ResId& id) : Edit(WindowType::ComboBox, res::ControlKind::ComboBox, parent, id) {
    if (const res::Control* c = GetControlResource())
        for (const char* e : c->entries)
            InsertEntry(e);
}

// Combo entries are plain strings with no selection state. The edit text stands for the choice.
uint16_t ComboBox::InsertEntry(const String& text, uint16_t pos) {
    pos = InsertPos(maEntries.size(), pos);
    if (pos == LISTBOX_ENTRY_NOTFOUND)
        return pos;
    maEntries.insert(maEntries.begin() + pos, text);
    Changed();
    return pos;
}

// A text not in the list is ignored, with no Changed.
void ComboBox::RemoveEntry(const String& text) {
    const uint16_t pos = GetEntryPos(text);
    if (pos == LISTBOX_ENTRY_NOTFOUND)
        return;
    maEntries.erase(maEntries.begin() + pos);
    Changed();
}

void ComboBox::Clear() {
    maEntries.clear();
    Changed();
}

String ComboBox::GetEntry(uint16_t pos) const { return pos < maEntries.size() ? maEntries[pos] : String(); }

uint16_t ComboBox::GetEntryPos(const String& text) const {
    for (size_t i = 0; i < maEntries.size(); ++i)
        if (maEntries[i] == text)
            return static_cast<uint16_t>(i);
    return LISTBOX_ENTRY_NOTFOUND;
}

void ComboBox::Select() { maSelectHdl.Call(this); }
void ComboBox::DoubleClick() { maDoubleClickHdl.Call(this); }

void ComboBox::UserSelect(uint16_t pos) {
    if (!IsInputEnabled() || pos >= maEntries.size())
        return;
    // The entry's text replaces the edit field as if typed, before the Select handler runs.
    UserSetText(maEntries[pos]);
    Select();
}

void ComboBox::UserDoubleClick(uint16_t pos) {
    if (!IsInputEnabled() || pos >= maEntries.size())
        return;
    // Unlike ListBox, every double click also goes through UserSelect, so Select fires each time
    // before DoubleClick.
    UserSelect(pos);
    DoubleClick();
}

}  // namespace sv
