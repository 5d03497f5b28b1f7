// The table that shows a browse box: its cells are painted by the model, and the
// model's top row and cursor follow FLTK's scroll position and back.
#include <FL/Fl.H>
#include <FL/Fl_Table_Row.H>
#include <FL/fl_draw.H>

#include <algorithm>
#include <cstdint>

#include "toolkit/fltk/fltkwidgets.h"
#include "toolkit/sv.h"

namespace sv {

namespace {

// An OutputDevice drawing into the current FLTK window.
class FltkDevice : public OutputDevice {
public:
    ~FltkDevice() override { SetClipRegion(); }
    void SetClipRegion(const Rectangle& r) override {
        SetClipRegion();
        fl_push_clip(r.Left(), r.Top(), r.GetWidth(), r.GetHeight());
        mbClip = true;
    }
    void SetClipRegion() override {
        if (mbClip)
            fl_pop_clip();
        mbClip = false;
    }
    void DrawText(const Point& pos, const String& text) override {
        fl_font(FlFont(maFont), FlSize(maFont));
        fl_color(FL_BLACK);
        fl_draw(ToUtf8(text).c_str(), pos.X() + 2, pos.Y() + fl_height() - fl_descent());
    }
    void SetFont(const Font& font) override { maFont = font; }
    const Font& GetFont() const override { return maFont; }
    int32_t GetTextWidth(const String& text) const override {
        fl_font(FlFont(maFont), FlSize(maFont));
        return static_cast<int32_t>(fl_width(ToUtf8(text).c_str()));
    }
    int32_t GetTextHeight() const override {
        fl_font(FlFont(maFont), FlSize(maFont));
        return fl_height();
    }

private:
    Font maFont;
    bool mbClip = false;
};

}  // namespace

void Table::draw_cell(TableContext context, int r, int c, int x, int y, int w, int h) {
    if (context != CONTEXT_CELL || !model)
        return;
    BrowseBox* box = Box();
    fl_push_clip(x, y, w, h);
    fl_color(box->IsRowSelected(r) ? fl_lighter(FL_SELECTION_COLOR) : FL_WHITE);
    fl_rectf(x, y, w, h);
    if (r < box->GetRowCount() && box->SeekRow(r)) {
        FltkDevice dev;
        dev.SetFont(box->GetFont());
        box->PaintField(dev, Rectangle(Point(x, y), Size(w, h)), box->GetColumnId(static_cast<uint16_t>(c)));
    }
    fl_color(FL_LIGHT2);
    fl_line(x, y + h - 1, x + w - 1, y + h - 1);
    fl_line(x + w - 1, y, x + w - 1, y + h - 1);
    fl_pop_clip();
    if (box->GetRowCount() != rows() && gpFltk)
        gpFltk->WindowChanged(*box);  // the count shrank while seeking
}

void Table::Follow() {
    BrowseBox* box = Box();
    const int32_t top = box->GetTopRow(), cur = box->GetCurRow();
    if (top != mnShownTop && top < rows())
        ScrollTo(row_scroll_position(top));
    if (cur != mnShownCur && cur >= 0 && cur < rows()) {
        const long y = row_scroll_position(cur), shown = static_cast<long>(vscrollbar->value());
        if (y < shown)
            ScrollTo(y);
        else if (y + row_height(cur) > shown + tih)
            ScrollTo(y + row_height(cur) - tih);
    }
    mnShownCur = cur;
    TellTopRow();
}

void Table::ScrollTo(long pos) {
    pos = std::clamp(pos, 0L, std::max(static_cast<long>(vscrollbar->maximum()), 0L));
    if (static_cast<long>(vscrollbar->value()) == pos)
        return;
    vscrollbar->Fl_Slider::value(static_cast<double>(pos));
    table_scrolled();
    redraw();
}

// The model's top row is the first row shown whole: its cursor rows and pages
// count from there.
void Table::TellTopRow() {
    int32_t first, last;
    RowsShown(first, last);
    mnShownTop = std::max(first, 0);
    if (model && Box()->GetTopRow() != mnShownTop)
        Box()->SetTopRow(mnShownTop);
}

void Table::RowsShown(int32_t& first, int32_t& last) {
    first = last = -1;
    const long shown = static_cast<long>(vscrollbar->value());
    for (int r = std::max(toprow, 0); r < rows(); ++r) {
        const long y = row_scroll_position(r);
        if (y + row_height(r) > shown + tih)
            break;
        if (y >= shown) {
            if (first < 0)
                first = r;
            last = r;
        }
    }
}

int Table::handle(int event) {
    if (event == FL_FOCUS && model)
        GetpApp()->SetFocusWindow(model);
    // FLTK's table takes the focus when the pointer enters it, which would take
    // the operator's typing away from the field it goes to.
    if (event == FL_ENTER)
        return 1;
    if (event == FL_PUSH && Fl::event_inside(this))
        take_focus();
    if (event == FL_KEYBOARD && model) {
        // The model's KeyInput moves the cursor, not FLTK's; Tab still moves the
        // focus, and what the model leaves goes on to the shortcuts.
        if (Fl::event_key() == FL_Tab)
            return Fl_Table_Row::handle(event);
        return KeyToModel(model) ? 1 : 0;
    }
    return Fl_Table_Row::handle(event);
}

}  // namespace sv
