// BrowseBox: a table that owns no data. It asks for its row count, and before it
// paints a row it calls SeekRow, then PaintField for each column's cell. The
// cursor row and the selected rows are its model.
#pragma once

#include <cstdint>
#include <vector>

#include "toolkit/fixed.h"
#include "toolkit/outdev.h"

namespace sv {

using BrowserMode = uint32_t;
inline constexpr BrowserMode BROWSER_COLUMNSELECTION = 0x0001;
inline constexpr BrowserMode BROWSER_MULTISELECTION = 0x0002;
inline constexpr BrowserMode BROWSER_KEEPSELECTION = 0x0040;
inline constexpr BrowserMode BROWSER_HLINES = 0x0080;

inline constexpr int32_t BROWSER_ENDOFSELECTION = -1;

class BrowseBox : public Control {
public:
    BrowseBox(Window* parent, WinBits style = WB_BORDER, BrowserMode mode = 0);
    ~BrowseBox() override;

    BrowserMode GetMode() const { return mnMode; }

    void InsertDataColumn(uint16_t id, const String& title, int32_t width);
    uint16_t GetColumnCount() const { return static_cast<uint16_t>(maColumns.size()); }
    uint16_t GetColumnId(uint16_t pos) const;
    String GetColumnTitle(uint16_t id) const;
    void SetColumnWidth(uint16_t id, int32_t width);
    int32_t GetColumnWidth(uint16_t id) const;

    // Forgets cursor and selection and shows the rows again from the top.
    void Clear();
    // Row `row` changed: paint it again.
    void RowModified(int32_t row);
    // Everything changed: paint all again.
    void RowsModified();
    int32_t GetCurRow() const { return mnCurRow; }
    // Moves the cursor to `row` and selects it (the only selected row); calls
    // Select when it changed. False when the row does not exist.
    bool GoToRow(int32_t row);
    void SelectRow(int32_t row, bool select = true);
    void SetNoSelection();
    int32_t GetSelectRowCount() const;
    bool IsRowSelected(int32_t row) const;
    int32_t GetTopRow() const { return mnTopRow; }
    void SetTopRow(int32_t row);
    int32_t GetDataRowHeight() const;
    // The area inside the frame, less the vertical scrollbar while the rows do
    // not all fit: column widths that add up to its width need no scrolling.
    Size GetOutputSizePixel() const override;
    // Rows that fit in the output area below the column titles.
    int32_t GetVisibleRows() const;
    // Height of the title row (0 when no column has a title).
    int32_t GetTitleHeight() const;

    // Seeks out where the rows end, so that the row count is the number of rows:
    // a subclass that does not know its length reports more rows than it has and
    // shrinks the count when a seek finds no row. A backend that sizes a scroll
    // bar by the count calls it first (a count that is right costs one seek).
    void SeekEnd();

    // Hooks of the subclass.
    virtual int32_t GetRowCount() const = 0;
    // Called before row `row` is painted; returns whether it exists.
    virtual bool SeekRow(int32_t row) = 0;
    virtual void PaintField(OutputDevice& dev, const Rectangle& rect, uint16_t columnId) const = 0;
    // The cursor moved to another row (by the operator or GoToRow).
    virtual void Select() {}
    virtual void DoubleClick() {}
    // Cursor keys: up, down, home, end, page up and down.
    void KeyInput(const KeyEvent& event) override;

    // Paints the visible rows through SeekRow and PaintField; the backends use it,
    // and a test can paint into a recording device.
    void PaintRows(OutputDevice& dev);
    // The cell of visible row `row` and column `columnId` in pixels of the table.
    Rectangle GetFieldRect(int32_t row, uint16_t columnId) const;

    // Input: the operator clicked row `row` (cursor there, selected, Select) or
    // double-clicked it (then DoubleClick too). Ignored when disabled or when the
    // row does not exist.
    void UserClickRow(int32_t row);
    void UserDoubleClickRow(int32_t row);

    // Rows changed since the backend last painted (for redrawing once per batch).
    bool TakeRepaint(std::vector<int32_t>& rows, bool& all);

private:
    bool RowExists(int32_t row);
    // Rows that fit below the column titles in an output area `height` high.
    int32_t RowsIn(int32_t height) const;
    struct Column {
        uint16_t id;
        String title;
        int32_t width;
    };
    std::vector<Column> maColumns;
    BrowserMode mnMode;
    int32_t mnCurRow = -1;
    int32_t mnTopRow = 0;
    std::vector<int32_t> maSelected;
    std::vector<int32_t> maModifiedRows;
    bool mbAllModified = true;
};

}  // namespace sv
