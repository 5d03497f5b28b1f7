// What tests and benchmarks read of the real windows: pictures of them, where
// widgets lie, what they show and hold.
#include "toolkit/fltk/fltkprobes.h"

#include <FL/Fl.H>
#include <FL/Fl_Choice.H>
#include <FL/Fl_Input_.H>
#include <FL/Fl_Light_Button.H>
#include <FL/Fl_Return_Button.H>
#include <FL/fl_draw.H>

#include <algorithm>
#include <cstdio>
#include <string>

#include "toolkit/fltk/fltkwidgets.h"
#include "toolkit/sv.h"

namespace sv {

namespace {
bool WriteImage(Fl_Window* fw, const char* path) {
    // A window just shown is mapped first; what it shows then is written as it
    // stands, as the operator sees it: nothing is synced or drawn for the picture.
    for (int i = 0; i < 50 && !fw->visible(); ++i)
        Fl::wait(0.02);
    fw->make_current();
    const int w = fw->w(), h = fw->h();
    uchar* pixels = fl_read_image(nullptr, 0, 0, w, h);
    if (!pixels)
        return false;
    FILE* f = std::fopen(path, "wb");
    bool ok = f != nullptr;
    if (f) {
        ok = std::fprintf(f, "P6\n%d %d\n255\n", w, h) > 0 &&
             std::fwrite(pixels, 3, size_t(w) * h, f) == size_t(w) * h;
        ok = (std::fclose(f) == 0) && ok;
    }
    delete[] pixels;
    return ok;
}
}  // namespace

bool SaveWindowImage(Window& win, const char* path) {
    if (!gpFltk)
        return false;
    TopWindow* fw = gpFltk->TopOf(&win);
    return fw && fw->shown() && WriteImage(fw, path);
}

bool SaveOpenMenuImage(const char* path) {
    // An open menu shows its title and, below it, the list of its items.
    Fl_Window* list = nullptr;
    for (Fl_Window* w = Fl::first_window(); w; w = Fl::next_window(w))
        if (w->menu_window() && w->shown() && (!list || w->h() > list->h()))
            list = w;
    return list && WriteImage(list, path);
}

bool GetScreenRect(Window& win, Rectangle& rect) {
    if (!gpFltk)
        return false;
    gpFltk->Sync();
    Fl_Widget* widget = gpFltk->WidgetOf(&win);
    if (!widget || !widget->visible_r())
        return false;
    int x = widget->x(), y = widget->y();
    if (Fl_Window* top = widget->as_window() ? nullptr : widget->window()) {
        x += top->x();
        y += top->y();
    }
    rect = Rectangle(Point(x, y), Size(widget->w(), widget->h()));
    return true;
}

bool HasKeyboardFocus(Window& win) {
    if (!gpFltk)
        return false;
    gpFltk->Sync();
    Fl_Widget* widget = gpFltk->WidgetOf(&win);
    return widget && Fl::focus() && (Fl::focus() == widget || Fl::focus()->inside(widget));
}

std::string GetShownText(Window& win) {
    if (!gpFltk)
        return std::string();
    gpFltk->Sync();
    Fl_Widget* widget = gpFltk->WidgetOf(&win);
    if (!widget)
        return std::string();
    const char* text = nullptr;
    if (auto* in = dynamic_cast<Fl_Input_*>(widget))
        text = in->value();
    else if (auto* choice = dynamic_cast<Fl_Choice*>(widget))
        text = choice->text();
    else if (auto* combo = dynamic_cast<ComboBoxWidget*>(widget))
        text = combo->field->value();
    else
        text = widget->label();
    return text ? text : "";
}

bool GetOpenListEntryRect(Window& win, uint16_t pos, Rectangle& rect) {
    if (!gpFltk)
        return false;
    gpFltk->Sync();
    auto* combo = dynamic_cast<ComboBoxWidget*>(gpFltk->WidgetOf(&win));
    int x, y, w, h;
    if (!combo || !combo->list->shown() || !combo->list->lines->LineRect(pos + 1, x, y, w, h))
        return false;
    rect = Rectangle(Point(combo->list->x() + x, combo->list->y() + y), Size(w, h));
    return true;
}

bool GetLabelRoom(Window& win, Size& label, Size& room) {
    if (!gpFltk)
        return false;
    gpFltk->Sync();
    Fl_Widget* widget = gpFltk->WidgetOf(&win);
    if (!widget || widget->as_window() || !widget->label() || !*widget->label())
        return false;
    // As drawn: the mnemonic's mark takes no room (measure_label would count it).
    std::string text;
    for (const char* p = widget->label(); *p; ++p)
        if (*p != '&' || (p[1] == '&' && *++p))
            text += *p;
    int lw = 0, lh = 0;
    fl_font(widget->labelfont(), widget->labelsize());
    fl_measure(text.c_str(), lw, lh, 0);
    const int frame = Fl::box_dx(widget->box());
    int left = frame, right = frame;
    if (dynamic_cast<Fl_Return_Button*>(widget)) {
        right += std::min(widget->h(), widget->w() / 3);  // the arrow, as Fl_Return_Button draws it
    } else if (dynamic_cast<Fl_Light_Button*>(widget)) {
        left += 2 + widget->labelsize() + 2;  // the check box, as Fl_Light_Button draws it
    }
    label = Size(lw, lh);
    room = Size(widget->w() - left - right, widget->h() - 2 * Fl::box_dy(widget->box()));
    return true;
}

bool GetMessBoxParts(MessBox& box, Rectangle& window, Rectangle& text, Size& label, Rectangle& button) {
    Fl_Window* win = gpFltk ? gpFltk->BoxWindowOf(&box) : nullptr;
    if (!win || !win->shown() || win->children() < 3)
        return false;
    // The sign, the text and the OK button, in the order they were made.
    const Fl_Widget* shown = win->child(1);
    const Fl_Widget* ok = win->child(2);
    int lw = shown->w() - Fl::box_dw(shown->box()) - 6, lh = 0;  // as FLTK wraps a left-aligned label
    shown->measure_label(lw, lh);
    window = Rectangle(Point(win->x(), win->y()), Size(win->w(), win->h()));
    text = Rectangle(Point(win->x() + shown->x(), win->y() + shown->y()), Size(shown->w(), shown->h()));
    label = Size(lw, lh);
    button = Rectangle(Point(win->x() + ok->x(), win->y() + ok->y()), Size(ok->w(), ok->h()));
    return true;
}

namespace {
// The table that shows `box` after the pending model changes, or null.
Table* SyncedTable(BrowseBox& box) {
    if (!gpFltk)
        return nullptr;
    gpFltk->Sync();
    return dynamic_cast<Table*>(gpFltk->WidgetOf(&box));
}
}  // namespace

bool GetTableRowsShown(BrowseBox& box, int32_t& first, int32_t& last) {
    Table* table = SyncedTable(box);
    if (!table)
        return false;
    table->RowsShown(first, last);
    return true;
}

bool GetTableScroll(BrowseBox& box, TableScroll& scroll) {
    Table* table = SyncedTable(box);
    if (!table)
        return false;
    const Fl_Scrollbar& bar = table->VerticalBar();
    scroll.value = bar.value();
    scroll.maximum = bar.maximum();
    scroll.thumb = bar.slider_size();
    scroll.height = table->RowsHeight();
    return true;
}

bool GetTableScrollBars(BrowseBox& box, bool& horizontal, bool& vertical) {
    Table* table = SyncedTable(box);
    if (!table)
        return false;
    horizontal = table->HorizontalScrollBar();
    vertical = table->VerticalScrollBar();
    return true;
}

}  // namespace sv
