// The panel's item table: rows come from the current group's children, sought
// one by one as the toolkit paints them; events go back to the panel.
#include "app/controlgrid.h"

#include "app/controlcontrol.h"
#include "app/controlitem.h"

namespace {
// Window style and browse-mode flags the table is built with.
constexpr sv::WinBits kGridStyle = 5;
constexpr sv::BrowserMode kGridMode = 0xC0;
}  // namespace

ControlGrid::ControlGrid(sv::Window* parent, ControlControl* owner_)
    : sv::BrowseBox(parent, kGridStyle, kGridMode), owner(owner_) {
    const int32_t width = 15 * GetTextWidth("W");
    InsertDataColumn(kNameColumn, sv::String(), width);
    InsertDataColumn(kValueColumn, sv::String(), width);
}

ControlGrid::~ControlGrid() = default;

void ControlGrid::Clear() {
    // Back to kMaxRows so the toolkit seeks rows again and SeekRow can shrink the count to the
    // real number of children.
    rowCount = kMaxRows;
    rowItem = nullptr;
    sv::BrowseBox::Clear();
}

void ControlGrid::KeyInput(const sv::KeyEvent& event) {
    // The panel sees each key before the table moves its cursor.
    owner->GridKeyInput(event);
    sv::BrowseBox::KeyInput(event);
}

bool ControlGrid::SeekRow(int32_t row) {
    ControlItem* group = owner->GetCurrentGroup();
    if (!group) {
        // With no group shown, the table reports no rows and paints nothing.
        rowCount = 0;
        rowItem = nullptr;
        return false;
    }
    // For a group with 3 children, seeking row 3 finds no child, so rowCount drops from 1000 to 3;
    // later seeks at or past 3 leave it there.
    rowItem = row >= 0 && row < kMaxRows ? group->GetChild(static_cast<uint16_t>(row)) : nullptr;
    if (!rowItem && row >= 0 && row < rowCount)
        rowCount = static_cast<uint16_t>(row);
    return rowItem != nullptr;
}

void ControlGrid::PaintField(sv::OutputDevice& dev, const sv::Rectangle& rect, uint16_t columnId) const {
    if (!rowItem)
        return;
    // Clipping keeps a long name or value inside its own cell.
    dev.SetClipRegion(rect);
    if (columnId == kNameColumn)
        dev.DrawText(rect.TopLeft(), rowItem->GetName());
    else if (columnId == kValueColumn)
        dev.DrawText(rect.TopLeft(), rowItem->GetType() & ControlTypeMasked ? kMask : rowItem->GetValue());
}

ControlItem* ControlGrid::CursorItem() const {
    ControlItem* group = owner->GetCurrentGroup();
    // The child is looked up again here because rowItem holds whichever row was painted last, not
    // the cursor row.
    const int32_t row = GetCurRow();
    if (!group || row < 0 || row >= kMaxRows)
        return nullptr;
    return group->GetChild(static_cast<uint16_t>(row));
}

void ControlGrid::Select() {
    if (ControlItem* item = CursorItem())
        owner->RowSelected(item);
}

void ControlGrid::DoubleClick() {
    ControlItem* item = CursorItem();
    // Only groups the panel reports complete are entered on a double-click.
    if (item && (item->GetType() & ControlTypeGroup) && owner->IsItemComplete(item))
        owner->ShowGroup(item);
}
