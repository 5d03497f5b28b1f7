// Lists: the drop-down list's keys, and the combo box with the list window it
// opens below its field.
#include <FL/Fl.H>
#include <FL/Fl_Double_Window.H>
#include <FL/Fl_Hold_Browser.H>

#include <algorithm>
#include <cstdint>
#include <string>

#include "toolkit/fltk/fltkwidgets.h"
#include "toolkit/sv.h"

namespace sv {

namespace {
ComboList* gpOpenList = nullptr;
}  // namespace

bool IsUpDown(int mods) {
    const int key = Fl::event_key();
    return (key == FL_Up || key == FL_Down) && (Fl::event_state() & (FL_SHIFT | FL_CTRL | FL_ALT | FL_META)) == mods;
}

int DropDownList::handle(int event) {
    struct Owner {
        Fl_Widget* outer = gpPopupOwner;
        ~Owner() { gpPopupOwner = outer; }
    } owner;
    gpPopupOwner = this;
    if (event == FL_KEYBOARD && IsUpDown(0)) {
        const int count = size() - 1;  // FLTK counts the menu's end mark
        // With nothing picked (-1), Down picks the first entry.
        const int to = value() + (Fl::event_key() == FL_Down ? 1 : -1);
        if (to >= 0 && to < count && value(to))
            do_callback();
        return 1;
    }
    if (event == FL_KEYBOARD && IsUpDown(FL_ALT)) {
        // FLTK's own way of opening the list from the keyboard, by Space.
        const int key = Fl::e_keysym, state = Fl::e_state;
        Fl::e_keysym = ' ';
        Fl::e_state = state & ~FL_ALT;
        const int used = Peered<Fl_Choice>::handle(event);
        Fl::e_keysym = key;
        Fl::e_state = state;
        return used;
    }
    return Peered<Fl_Choice>::handle(event);
}

ComboList::ComboList(ComboBoxWidget* owner_) : Fl_Double_Window(10, 10), owner(owner_) {
    set_override();
    lines = new Lines(0, 0, 10, 10);
    lines->box(FL_BORDER_BOX);
    lines->when(FL_WHEN_NEVER);  // picks are told to the model from handle
    end();
    resizable(lines);
}

void ComboList::Open() {
    ComboBox* box = owner->Box();
    Fl_Window* top = owner->window();
    if (!box || !top || !top->shown() || shown() || !box->IsInputEnabled() || box->GetEntryCount() == 0 || Fl::grab())
        return;
    // Below the field, or above it where the screen ends below; placed before it
    // is filled, so that the line of the field's text is scrolled into the
    // list's real height.
    const int x = top->x() + owner->x(), below = top->y() + owner->y() + owner->h();
    const int h = std::max(owner->listHeight, 2 * owner->h());
    int sx, sy, sw, sh;
    Fl::screen_work_area(sx, sy, sw, sh, x, below);
    const int y = below + h <= sy + sh ? below : std::max(sy, top->y() + owner->y() - h);
    resize(x, y, owner->w(), h);
    lines->clear();
    lines->textfont(owner->field->textfont());
    lines->textsize(owner->field->textsize());
    for (uint16_t i = 0; i < box->GetEntryCount(); ++i)
        lines->add(("@." + ToUtf8(box->GetEntry(i))).c_str());  // no format characters
    const uint16_t pos = box->GetEntryPos(box->GetText());
    lines->value(pos == LISTBOX_ENTRY_NOTFOUND ? 0 : pos + 1);
    show();
    Fl::grab(this);
    gpOpenList = this;
}

void ComboList::Close() {
    if (gpOpenList == this)
        gpOpenList = nullptr;
    if (Fl::grab() == this)
        Fl::grab(nullptr);
    if (!shown())
        return;
    hide();
    if (owner->visible_r())
        owner->field->take_focus();
}

int ComboList::handle(int event) {
    ComboBox* box = owner->Box();
    switch (event) {
        case FL_PUSH: {
            if (Fl::event_x() < 0 || Fl::event_y() < 0 || Fl::event_x() >= w() || Fl::event_y() >= h()) {
                Close();
                return 1;
            }
            const int used = Fl_Double_Window::handle(event);
            if (box && lines->value() > 0 && Fl::event_button() == FL_LEFT_MOUSE && lines->OverLine()) {
                const auto pos = static_cast<uint16_t>(lines->value() - 1);
                if (Fl::event_clicks()) {
                    // The double click runs the line: the list is closed first, so
                    // that a message box it shows gets the clicks and keys.
                    Close();
                    box->UserDoubleClick(pos);
                } else {
                    box->UserSelect(pos);
                }
            }
            return used;
        }
        case FL_KEYBOARD: {
            const int key = Fl::event_key();
            if (IsUpDown(0)) {
                const int to = lines->value() + (key == FL_Down ? 1 : -1);
                if (box && to >= 1 && to <= lines->size()) {
                    lines->value(to);
                    lines->make_visible(to);
                    box->UserSelect(static_cast<uint16_t>(to - 1));
                }
                return 1;
            }
            Close();
            if (key == FL_Escape || key == FL_Enter || key == FL_KP_Enter || IsUpDown(FL_ALT))
                return 1;
            // Typing goes on in the field, by the way every key goes.
            return owner->window() ? Fl::handle(FL_KEYBOARD, owner->window()) : 1;
        }
        case FL_SHORTCUT:
            return 1;
        default:
            return Fl_Double_Window::handle(event);
    }
}

ComboBoxWidget::ComboBoxWidget(int x, int y, int w, int h) : Fl_Group(x, y, w, h) {
    field = new Field(x, y, 1, h);
    arrow = new Arrow(x, y, h, h);
    end();
    resize(x, y, w, h);
    arrow->callback([](Fl_Widget* wd, void*) { static_cast<ComboBoxWidget*>(wd->parent())->list->Open(); });
    // The list is a window of its own, in no group.
    Fl_Group* current = Fl_Group::current();
    Fl_Group::current(nullptr);
    list = new ComboList(this);
    Fl_Group::current(current);
}

void CloseOpenList() {
    if (gpOpenList)
        gpOpenList->Close();
    FltkBackend::ClosePopup();
}

}  // namespace sv
