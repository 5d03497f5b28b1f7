// BrowseBox: columns, cursor and selection; rows come from SeekRow and PaintField.
#include "toolkit/brwbox.h"

#include <algorithm>

#include "toolkit/application.h"
#include "toolkit/backend.h"

namespace sv {

// A new box has no cursor row (-1), shows from row 0 and is marked all-modified, so the backend's
// first TakeRepaint paints everything.
BrowseBox::BrowseBox(Window* parent, WinBits style, BrowserMode mode)
    : Control(WindowType::BrowseBox, parent, style), mnMode(mode) {}

BrowseBox::~BrowseBox() = default;

void BrowseBox::InsertDataColumn(uint16_t id, const String& title, int32_t width) {
    // Ids are not checked for duplicates; lookups by id find the first match. Adding a column
    // moves the cells of every row, hence the full repaint.
    maColumns.push_back(Column{id, title, width});
    RowsModified();
}

// A position past the last column gives 0.
uint16_t BrowseBox::GetColumnId(uint16_t pos) const { return pos < maColumns.size() ? maColumns[pos].id : 0; }

String BrowseBox::GetColumnTitle(uint16_t id) const {
    for (const Column& c : maColumns)
        if (c.id == id)
            return c.title;
    return String();
}

// Repaints only when a width really changes; every column with this id gets the width.
void BrowseBox::SetColumnWidth(uint16_t id, int32_t width) {
    for (Column& c : maColumns)
        if (c.id == id && c.width != width) {
            c.width = width;
            RowsModified();
        }
}

int32_t BrowseBox::GetColumnWidth(uint16_t id) const {
    for (const Column& c : maColumns)
        if (c.id == id)
            return c.width;
    return 0;
}

void BrowseBox::Clear() {
    mnCurRow = -1;
    mnTopRow = 0;
    maSelected.clear();
    RowsModified();
}

// Rows queue up, duplicates included, until the backend collects them with TakeRepaint.
void BrowseBox::RowModified(int32_t row) {
    maModifiedRows.push_back(row);
    Changed();
}

void BrowseBox::RowsModified() {
    mbAllModified = true;
    Changed();
}

// The range check comes first, so SeekRow never sees a negative row or one past the count. A
// failing SeekRow may lower GetRowCount.
bool BrowseBox::RowExists(int32_t row) { return row >= 0 && row < GetRowCount() && SeekRow(row); }

void BrowseBox::SeekEnd() {
    // Rows below `exist` exist; from `none` on there are none.
    int32_t exist = 0, none = GetRowCount();
    // When the last reported row exists, the count is right and one seek is enough.
    if (none <= 0 || SeekRow(none - 1))
        return;
    // That failed seek may already have lowered the count, so `none` is capped by it. A binary
    // search follows: with 100 reported and rows 0..36 real, seeks at 49, 24, 36 and so on narrow
    // it until exist == none == 37.
    none = std::min(none - 1, GetRowCount());
    while (exist < none) {
        const int32_t row = exist + (none - exist) / 2;
        if (SeekRow(row))
            exist = row + 1;
        else
            none = std::min(row, GetRowCount());
    }
}

bool BrowseBox::GoToRow(int32_t row) {
    if (!RowExists(row))
        return false;
    // Worked out before the assignments below, so Select fires only when the cursor or the single
    // selection really differs.
    const bool changed = row != mnCurRow || maSelected.size() != 1 || maSelected[0] != row;
    mnCurRow = row;
    maSelected.assign(1, row);
    // The view scrolls just enough to show the row. With top 10, 5 visible rows and row 17, the
    // top becomes 13, so row 17 is the last visible row. The minimum of 1 keeps this working when
    // no row fits.
    if (row < mnTopRow)
        mnTopRow = row;
    else if (const int32_t visible = std::max<int32_t>(GetVisibleRows(), 1); row >= mnTopRow + visible)
        mnTopRow = row - visible + 1;
    RowsModified();
    if (changed)
        Select();
    return true;
}

void BrowseBox::SelectRow(int32_t row, bool select) {
    auto it = std::find(maSelected.begin(), maSelected.end(), row);
    // In single-selection mode, selecting clears the others first. The cursor stays put and Select
    // is not called; only this row is queued for repaint.
    if (select && it == maSelected.end()) {
        if (!(mnMode & BROWSER_MULTISELECTION))
            maSelected.clear();
        maSelected.push_back(row);
    } else if (!select && it != maSelected.end()) {
        maSelected.erase(it);
    }
    RowModified(row);
}

void BrowseBox::SetNoSelection() {
    maSelected.clear();
    RowsModified();
}

int32_t BrowseBox::GetSelectRowCount() const { return static_cast<int32_t>(maSelected.size()); }

bool BrowseBox::IsRowSelected(int32_t row) const {
    return std::find(maSelected.begin(), maSelected.end(), row) != maSelected.end();
}

void BrowseBox::SetTopRow(int32_t row) {
    // Negative rows become 0; there is no upper bound.
    mnTopRow = std::max<int32_t>(row, 0);
    RowsModified();
}

int32_t BrowseBox::GetDataRowHeight() const { return GetTextHeight() + 2; }

int32_t BrowseBox::GetTitleHeight() const {
    for (const Column& c : maColumns)
        if (!c.title.empty())
            return GetDataRowHeight();
    return 0;
}

// The frame is taken off both sides. With a 200x100 box, a 2-pixel frame and 14-pixel text, the
// area is 196x96. Title and rows are 16 each, so 5 rows fit; a sixth row costs the scrollbar's
// width.
Size BrowseBox::GetOutputSizePixel() const {
    Backend& be = GetBackend();
    const int32_t frame = 2 * be.GetFrameWidth(*this);
    const Size size = GetSizePixel();
    int32_t width = std::max<int32_t>(size.Width() - frame, 0);
    const int32_t height = std::max<int32_t>(size.Height() - frame, 0);
    if (GetRowCount() > RowsIn(height))
        width = std::max<int32_t>(width - be.GetScrollBarWidth(), 0);
    return Size(width, height);
}

int32_t BrowseBox::RowsIn(int32_t height) const {
    const int32_t h = height - GetTitleHeight();
    // Rounds down, so a partly visible row does not count.
    return h > 0 ? h / GetDataRowHeight() : 0;
}

int32_t BrowseBox::GetVisibleRows() const { return RowsIn(GetOutputSizePixel().Height()); }

Rectangle BrowseBox::GetFieldRect(int32_t row, uint16_t columnId) const {
    // x adds up the widths of the columns before this one. y counts from the top row, so a row
    // above it gets a negative y. An unknown id gives an empty rectangle.
    int32_t x = 0;
    for (const Column& c : maColumns) {
        if (c.id == columnId)
            return Rectangle(Point(x, GetTitleHeight() + (row - mnTopRow) * GetDataRowHeight()),
                             Size(c.width, GetDataRowHeight()));
        x += c.width;
    }
    return Rectangle();
}

void BrowseBox::PaintRows(OutputDevice& dev) {
    dev.SetFont(GetFont());
    const int32_t last = mnTopRow + GetVisibleRows();
    // The count is read again on each pass because a seek may lower it. Painting stops at the
    // first row that SeekRow reports missing.
    for (int32_t row = mnTopRow; row < last && row < GetRowCount(); ++row) {
        if (!SeekRow(row))
            break;
        for (const Column& c : maColumns)
            PaintField(dev, GetFieldRect(row, c.id), c.id);
    }
    // Clears any clip region that PaintField may have set.
    dev.SetClipRegion();
}

void BrowseBox::KeyInput(const KeyEvent& event) {
    const KeyCode& key = event.GetKeyCode();
    // Keys with MOD1 or MOD2 are not cursor keys here; they go on to Control::KeyInput.
    if (key.GetModifier() & (KEY_MOD1 | KEY_MOD2)) {
        Control::KeyInput(event);
        return;
    }
    const int32_t page = std::max<int32_t>(GetVisibleRows(), 1);
    int32_t target;
    switch (key.GetCode()) {
        // With no cursor (-1), Down goes to row 0, and so does Up through the clamp.
        case KEY_DOWN: target = mnCurRow + 1; break;
        case KEY_UP: target = std::max<int32_t>(mnCurRow - 1, 0); break;
        case KEY_HOME: target = 0; break;
        case KEY_PAGEUP: target = std::max<int32_t>(mnCurRow - page, 0); break;
        case KEY_PAGEDOWN: target = mnCurRow + page; break;
        case KEY_END: target = GetRowCount() - 1; break;
        default: Control::KeyInput(event); return;
    }
    // Past the end: the last row that exists (seeking shrinks an unknown count).
    while (target > 0 && !RowExists(target))
        target = std::min(target - 1, GetRowCount() - 1);
    // When no row exists, the target ends at 0 or below (End on an empty box gives -1), and
    // GoToRow fails, leaving the cursor unchanged.
    GoToRow(target);
}

void BrowseBox::UserClickRow(int32_t row) {
    if (!IsInputEnabled())
        return;
    GoToRow(row);
}

void BrowseBox::UserDoubleClickRow(int32_t row) {
    if (!IsInputEnabled() || !RowExists(row))
        return;
    // The cursor moves first, so DoubleClick sees the clicked row as current.
    GoToRow(row);
    DoubleClick();
}

bool BrowseBox::TakeRepaint(std::vector<int32_t>& rows, bool& all) {
    all = mbAllModified;
    // Swapping hands over the queued rows without copying; the clear drops whatever the caller's
    // vector held. Both the queue and the flag are empty afterwards.
    rows.swap(maModifiedRows);
    maModifiedRows.clear();
    mbAllModified = false;
    return all || !rows.empty();
}

}  // namespace sv
