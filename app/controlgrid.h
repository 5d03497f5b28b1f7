// The panel's table of one group's items: a name column and a value column. It owns
// no data: each row is sought among the current group's children just before it is
// painted, so the row count shrinks to the number of children as rows are sought.
#pragma once

#include <cstdint>

#include "toolkit/brwbox.h"

class ControlControl;
class ControlItem;

class ControlGrid : public sv::BrowseBox {
public:
    // Rows reported before seeking has found the end; a group shows at most this many.
    static constexpr uint16_t kMaxRows = 1000;
    static constexpr uint16_t kNameColumn = 1;
    static constexpr uint16_t kValueColumn = 2;
    // Shown in place of a masked item's value.
    static constexpr const char* kMask = "*****";

    ControlGrid(sv::Window* parent, ControlControl* owner);
    ~ControlGrid() override;

    // Back to an unknown row count; forgets the sought row and empties the table.
    void Clear();

    void KeyInput(const sv::KeyEvent& event) override;
    int32_t GetRowCount() const override { return rowCount; }
    bool SeekRow(int32_t row) override;
    void PaintField(sv::OutputDevice& dev, const sv::Rectangle& rect, uint16_t columnId) const override;
    void Select() override;
    void DoubleClick() override;

private:
    // The current group's child at the cursor row, or null.
    ControlItem* CursorItem() const;

    uint16_t rowCount = kMaxRows;
    ControlItem* rowItem = nullptr;  // the row last sought; valid until the next seek or Clear
    ControlControl* owner;
};
