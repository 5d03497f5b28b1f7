// Creating and syncing: each model window gets its widget, and the model's changes
// are written to the widgets (top windows, then their controls).
#include <FL/Fl.H>
#include <FL/Fl_Box.H>
#include <FL/Fl_Button.H>
#include <FL/Fl_Check_Button.H>
#include <FL/Fl_Choice.H>
#include <FL/Fl_Hold_Browser.H>
#include <FL/Fl_Input.H>
#include <FL/Fl_Int_Input.H>
#include <FL/Fl_Multiline_Output.H>
#include <FL/Fl_RGB_Image.H>
#include <FL/Fl_Return_Button.H>
#include <FL/Fl_Round_Button.H>
#include <FL/Fl_Secret_Input.H>
#include <FL/Fl_Table_Row.H>

#include <algorithm>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "toolkit/fltk/cp1252.h"
#include "toolkit/fltk/fltkwidgets.h"
#include "toolkit/sv.h"

namespace sv {

namespace {

Fl_Color FlColor(const Color& c) { return fl_rgb_color(c.GetRed(), c.GetGreen(), c.GetBlue()); }

// Pictures of the resources as FLTK images, made once.
Fl_RGB_Image* ImageOf(const res::Bitmap* bmp) {
    static std::map<const res::Bitmap*, std::pair<std::vector<uchar>, std::unique_ptr<Fl_RGB_Image>>> cache;
    if (!bmp)
        return nullptr;
    auto& entry = cache[bmp];
    if (!entry.second) {
        entry.first.reserve(size_t(bmp->width) * bmp->height * 4);
        for (uint32_t px : bmp->pixels) {
            entry.first.push_back(uchar(px >> 16));
            entry.first.push_back(uchar(px >> 8));
            entry.first.push_back(uchar(px));
            entry.first.push_back(px == bmp->transparent ? 0 : 255);
        }
        entry.second = std::make_unique<Fl_RGB_Image>(entry.first.data(), bmp->width, bmp->height, 4);
    }
    return entry.second.get();
}

// An entry field's text changed: the model takes it, with the cursor. What the
// 8-bit texts cannot hold never gets in: the field shows the model's text again.
void InputChanged(Fl_Widget* wd, void*) {
    auto* ref = dynamic_cast<ModelRef*>(wd);
    if (!ref || !ref->model)
        return;
    auto* in = static_cast<Fl_Input*>(wd);
    auto* edit = static_cast<Edit*>(ref->model);
    std::string text;
    if (cp1252::FromUtf8(in->value(), text))
        edit->UserSetText(text, static_cast<uint32_t>(cp1252::CharsBefore(in->value(), static_cast<size_t>(in->position()))));
    gpFltk->WindowChanged(*edit);
}

// Shows an entry field's model: text, limits, font and selection.
void SyncInput(Fl_Input* in, const Edit& e) {
    const std::string shown = ToUtf8(e.GetText());
    if (shown != in->value())
        in->value(shown.c_str());
    in->maximum_size(e.GetMaxTextLen() ? e.GetMaxTextLen() : 32767);
    in->readonly(e.IsReadOnly());
    in->textfont(FlFont(e.GetFont()));
    in->textsize(FlSize(e.GetFont()));
    const Selection sel = e.GetSelection();
    const int pos = static_cast<int>(cp1252::ByteOffsetOf(shown, sel.Max()));
    const int mark = static_cast<int>(cp1252::ByteOffsetOf(shown, sel.Min()));
    if (in->position() != pos || in->mark() != mark)
        in->position(pos, mark);
}

bool IsTop(const Window* w) {
    switch (w->GetType()) {
        case WindowType::WorkWindow: case WindowType::Dialog: case WindowType::ModalDialog: return true;
        default: return false;
    }
}

// The controls below `win` in the order they were made, not entering other top windows.
void Controls(Window* win, std::vector<Window*>& out) {
    for (uint16_t i = 0; i < win->GetChildCount(); ++i)
        if (Window* child = win->GetChild(i); !IsTop(child)) {
            out.push_back(child);
            Controls(child, out);
        }
}

}  // namespace

void TopWindow::resize(int x, int y, int w, int h) {
    Fl_Double_Window::resize(x, y, w, h);
    if (!model || syncing || !gpFltk)
        return;
    // The operator resized the window: the model takes the size, lays itself out,
    // and the widgets follow the model.
    model->SetSizePixel(Size(w, h - menuHeight));
    gpFltk->MarkTree(model);
    gpFltk->Sync();
}

Point FltkBackend::Absolute(Window* win) {
    int32_t x = 0, y = 0;
    for (Window* w = win; w && !IsTop(w); w = w->GetParent()) {
        x += w->GetPosPixel().X();
        y += w->GetPosPixel().Y();
    }
    return Point(x, y);
}

void FltkBackend::Sync() {
    if (mbMenuDirty)
        SyncMenu();
    // Top windows first, so that controls find the window they go into.
    while (!maDirty.empty()) {
        std::vector<Window*> batch(maDirty.begin(), maDirty.end());
        maDirty.clear();
        for (Window* w : batch)
            if (IsTop(w))
                SyncTop(w);
        for (Window* w : batch)
            if (!IsTop(w) && w->GetType() != WindowType::MessBox)
                SyncControl(w);
    }
    // A drop-down list taken out of the operator's reach takes its open popup along.
    if (gpPopupOwner && !(gpPopupOwner->visible_r() && gpPopupOwner->active_r()))
        ClosePopup();
}

void FltkBackend::SyncTop(Window* win) {
    TopWindow* fw = TopOf(win);
    if (!fw) {
        if (!win->IsVisible())
            return;
        fw = new TopWindow(std::max(win->GetSizePixel().Width(), 1), std::max(win->GetSizePixel().Height(), 1));
        fw->end();
        fw->model = win;
        fw->callback([](Fl_Widget* w, void*) {
            auto* top = static_cast<TopWindow*>(w);
            if (!top->model)
                return;
            // Escape reached the program's key handling already; FLTK would
            // close the window with it.
            if (Fl::event() == FL_SHORTCUT && Fl::event_key() == FL_Escape)
                return;
            if (auto* dlg = dynamic_cast<ModalDialog*>(top->model))
                dlg->EndDialog(RET_CANCEL);
            else if (auto* work = dynamic_cast<WorkWindow*>(top->model))
                work->Close();
        });
        maWidgets[win] = fw;
        if (win->GetType() == WindowType::WorkWindow && !(win->GetStyle() & WB_SIZEABLE))
            fw->resizable(nullptr);
        else if (win->GetType() == WindowType::WorkWindow)
            fw->resizable(fw);
        MarkTree(win);
        maDirty.erase(win);
        mbMenuDirty = true;
    }
    fw->syncing = true;
    const bool hasMenu = mpMenuWidget && mpMenuWidget->parent() == fw;
    fw->menuHeight = hasMenu ? kMenuHeight : 0;
    fw->copy_label(ToUtf8(win->GetText()).c_str());
    fw->color(FlColor(win->GetBackgroundColor()));
    const Size s = win->GetSizePixel();
    if (fw->w() != s.Width() || fw->h() != s.Height() + fw->menuHeight) {
        fw->size(std::max(s.Width(), 1), std::max(s.Height() + fw->menuHeight, 1));
        MarkTree(win);  // FLTK moved the widgets by its own rules; the model's places hold
        maDirty.erase(win);
    }
    if (hasMenu)
        mpMenuWidget->resize(0, 0, fw->w(), kMenuHeight);
    if (auto* work = dynamic_cast<WorkWindow*>(win)) {
        const Size min = work->GetMinOutputSizePixel();
        if (min.Width() > 0 || min.Height() > 0)
            fw->size_range(std::max(min.Width(), 1), std::max(min.Height() + fw->menuHeight, 1));
        if (const Icon* icon = work->GetIcon())
            fw->icon(ImageOf(icon->GetResource()));
    }
    fw->syncing = false;
    if (win->IsVisible() && !fw->shown()) {
        if (win->GetType() == WindowType::ModalDialog)
            fw->set_modal();
        Show(fw);
    } else if (!win->IsVisible() && fw->shown()) {
        fw->hide();
    }
}

Fl_Widget* FltkBackend::Create(Window* win, Fl_Group* into, int x, int y, int w, int h) {
    Fl_Widget* widget = nullptr;
    auto make = [&](auto* wd) {
        wd->model = win;
        widget = wd;
    };
    into->begin();
    switch (win->GetType()) {
        case WindowType::FixedText: case WindowType::StatusBar: case WindowType::GroupBox: case WindowType::FixedIcon:
        case WindowType::Window:
            make(new Peered<Fl_Box>(x, y, w, h));
            break;
        case WindowType::Edit: case WindowType::NumericField: {
            auto* e = static_cast<Edit*>(win);
            Fl_Input* in;
            if (e->IsPassword())
                in = new PeeredInput<Fl_Secret_Input>(x, y, w, h);
            else if (win->GetType() == WindowType::NumericField)
                in = new PeeredInput<Fl_Int_Input>(x, y, w, h);
            else
                in = new PeeredInput<Fl_Input>(x, y, w, h);
            dynamic_cast<ModelRef*>(in)->model = win;
            widget = in;
            in->when(FL_WHEN_CHANGED);
            in->callback(InputChanged);
            break;
        }
        case WindowType::MultiLineEdit:
            make(new Peered<Fl_Multiline_Output>(x, y, w, h));
            break;
        case WindowType::ListBox: {
            auto* list = static_cast<ListBox*>(win);
            if (list->IsDropDown()) {
                auto* c = new DropDownList(x, y, w, h);
                make(c);
                c->callback([](Fl_Widget* wd, void*) {
                    auto* ref = dynamic_cast<ModelRef*>(wd);
                    if (ref && ref->model)
                        static_cast<ListBox*>(ref->model)->UserSelect(static_cast<uint16_t>(static_cast<Fl_Choice*>(wd)->value()));
                });
            } else {
                auto* b = new Peered<Fl_Hold_Browser>(x, y, w, h);
                make(b);
                b->callback([](Fl_Widget* wd, void*) {
                    auto* ref = dynamic_cast<ModelRef*>(wd);
                    auto* b = static_cast<Fl_Hold_Browser*>(wd);
                    if (!ref || !ref->model || b->value() <= 0)
                        return;
                    auto* list = static_cast<ListBox*>(ref->model);
                    const auto pos = static_cast<uint16_t>(b->value() - 1);
                    if (Fl::event_clicks())
                        list->UserDoubleClick(pos);
                    else
                        list->UserSelect(pos);
                });
            }
            break;
        }
        case WindowType::ComboBox: {
            auto* c = new ComboBoxWidget(x, y, w, h);
            make(c);
            c->field->model = win;
            c->field->when(FL_WHEN_CHANGED);
            c->field->callback(InputChanged);
            break;
        }
        case WindowType::CheckBox:
            make(new Peered<Fl_Check_Button>(x, y, w, h));
            break;
        case WindowType::RadioButton:
            make(new Peered<Fl_Round_Button>(x, y, w, h));
            break;
        case WindowType::BrowseBox: {
            auto* t = new Table(x, y, w, h);
            t->model = win;
            widget = t;
            t->end();
            t->type(Fl_Table_Row::SELECT_SINGLE);
            t->col_header(0);
            t->row_header(0);
            t->when(FL_WHEN_RELEASE);
            t->callback([](Fl_Widget* wd, void*) {
                auto* t = static_cast<Table*>(wd);
                // Only the press counts: the release of a double click would
                // select a row in the group the double click opened.
                if (!t->model || t->callback_context() != Fl_Table::CONTEXT_CELL || Fl::event() != FL_PUSH ||
                    Fl::event_button() != FL_LEFT_MOUSE)
                    return;
                if (Fl::event_clicks() && t->clickedRow >= 0) {
                    t->Box()->UserDoubleClickRow(t->clickedRow);
                } else {
                    t->clickedRow = t->callback_row();
                    t->Box()->UserClickRow(t->clickedRow);
                }
            });
            break;
        }
        default: {  // push buttons of every kind
            auto* pb = dynamic_cast<PushButton*>(win);
            Fl_Button* b = (pb && pb->IsDefault() && win->GetType() != WindowType::ImageButton)
                               ? static_cast<Fl_Button*>(new Peered<Fl_Return_Button>(x, y, w, h))
                               : static_cast<Fl_Button*>(new Peered<Fl_Button>(x, y, w, h));
            dynamic_cast<ModelRef*>(b)->model = win;
            widget = b;
            break;
        }
    }
    into->end();
    PlaceInOrder(win, widget, into);
    if (auto* button = dynamic_cast<Button*>(win); button && win->GetType() != WindowType::BrowseBox) {
        widget->callback([](Fl_Widget* wd, void*) {
            auto* ref = dynamic_cast<ModelRef*>(wd);
            if (ref && ref->model) {
                static_cast<Button*>(ref->model)->UserClick();
                if (ref->model)
                    gpFltk->WindowChanged(*ref->model);
            }
        });
    }
    return widget;
}

// FLTK moves the focus (Tab) in the order of a group's children: a new widget
// takes the place its control has among the controls of its top window.
void FltkBackend::PlaceInOrder(Window* win, Fl_Widget* widget, Fl_Group* into) {
    Window* top = win;
    while (top && !IsTop(top))
        top = top->GetParent();
    if (!top)
        return;
    std::vector<Window*> order;
    Controls(top, order);
    auto it = std::find(order.begin(), order.end(), win);
    if (it == order.end())
        return;
    for (++it; it != order.end(); ++it)
        if (Fl_Widget* next = WidgetOf(*it); next && next->parent() == into) {
            into->insert(*widget, next);
            return;
        }
}

void FltkBackend::SyncControl(Window* win) {
    // Controls live in the FLTK window of their top window, once it exists.
    Window* top = win;
    while (top && !IsTop(top))
        top = top->GetParent();
    TopWindow* fw = top ? TopOf(top) : nullptr;
    if (!fw)
        return;
    const Point abs = Absolute(win);
    const int x = abs.X(), y = abs.Y() + fw->menuHeight;
    const int w = std::max(win->GetSizePixel().Width(), 1);
    int h = std::max(win->GetSizePixel().Height(), 1);
    // A drop-down list's height is that of its open list; closed it shows one line.
    const bool dropDown = (win->GetType() == WindowType::ListBox || win->GetType() == WindowType::ComboBox) &&
                          (win->GetStyle() & WB_DROPDOWN);
    if (dropDown)
        h = std::min(h, GetTextHeight(win->GetFont()) + 8);
    Fl_Widget* widget;
    if (auto it = maWidgets.find(win); it != maWidgets.end())
        widget = it->second;
    else
        widget = maWidgets[win] = Create(win, fw, x, y, w, h);
    if (widget->x() != x || widget->y() != y || widget->w() != w || widget->h() != h)
        widget->resize(x, y, w, h);

    const Font& font = win->GetFont();
    widget->labelfont(FlFont(font));
    widget->labelsize(FlSize(font));
    const std::string label = Mnemonic(win->GetText());
    switch (win->GetType()) {
        case WindowType::FixedText:
            widget->copy_label(LabelText(win->GetText(), !(win->GetStyle() & WB_NOLABEL)).c_str());
            widget->align(FL_ALIGN_INSIDE | FL_ALIGN_CLIP | (static_cast<FixedText*>(win)->IsCentered() ? FL_ALIGN_CENTER : FL_ALIGN_LEFT));
            if (!win->GetBackgroundBrush().IsTransparent()) {
                widget->box(FL_FLAT_BOX);
                widget->color(FlColor(win->GetBackgroundColor()));
            }
            break;
        case WindowType::StatusBar:
            widget->box(FL_THIN_DOWN_BOX);
            widget->copy_label(LabelText(win->GetText(), false).c_str());
            widget->align(FL_ALIGN_INSIDE | FL_ALIGN_LEFT | FL_ALIGN_CLIP);
            break;
        case WindowType::GroupBox:
            widget->box(FL_ENGRAVED_FRAME);
            widget->copy_label(label.c_str());
            widget->align(FL_ALIGN_TOP_LEFT | FL_ALIGN_INSIDE);
            break;
        case WindowType::FixedIcon:
            widget->image(ImageOf(static_cast<FixedIcon*>(win)->GetIcon().GetResource()));
            widget->align(FL_ALIGN_INSIDE | FL_ALIGN_CENTER);
            break;
        case WindowType::Edit: case WindowType::NumericField:
            SyncInput(static_cast<Fl_Input*>(widget), *static_cast<Edit*>(win));
            break;
        case WindowType::MultiLineEdit: {
            auto* out = static_cast<Fl_Multiline_Output*>(widget);
            const std::string shown = ToUtf8(win->GetText());
            if (shown != out->value())
                out->value(shown.c_str());
            out->textfont(FlFont(font));
            out->textsize(FlSize(font));
            break;
        }
        case WindowType::ListBox: {
            auto* list = static_cast<ListBox*>(win);
            std::vector<String> entries;
            for (uint16_t i = 0; i < list->GetEntryCount(); ++i)
                entries.push_back(list->GetEntry(i));
            // Entries are put in again only when they changed, so that a list
            // keeps its scroll position while the operator picks entries.
            const bool rebuild = maEntries[widget] != entries;
            if (rebuild)
                maEntries[widget] = entries;
            const uint16_t sel = list->GetSelectEntryPos();
            if (list->IsDropDown()) {
                auto* c = static_cast<Fl_Choice*>(widget);
                if (rebuild) {
                    if (c == gpPopupOwner)
                        ClosePopup();  // it shows the entries being replaced
                    c->clear();
                    for (const String& e : entries)
                        c->add(MenuText(e, false).c_str(), 0, nullptr);
                }
                c->value(sel == LISTBOX_ENTRY_NOTFOUND ? -1 : sel);
                c->textsize(FlSize(font));
            } else {
                auto* b = static_cast<Fl_Hold_Browser*>(widget);
                if (rebuild) {
                    b->clear();
                    for (const String& e : entries)
                        b->add(("@." + ToUtf8(e)).c_str());  // no format characters
                }
                b->value(sel == LISTBOX_ENTRY_NOTFOUND ? 0 : sel + 1);
                b->textsize(FlSize(font));
            }
            break;
        }
        case WindowType::ComboBox: {
            // The list opens as high as the model's box, less the field.
            auto* c = static_cast<ComboBoxWidget*>(widget);
            c->listHeight = std::max(win->GetSizePixel().Height() - h, 0);
            SyncInput(c->field, *static_cast<Edit*>(win));
            break;
        }
        case WindowType::CheckBox:
            widget->copy_label(label.c_str());
            static_cast<Fl_Button*>(widget)->value(static_cast<CheckBox*>(win)->IsChecked());
            break;
        case WindowType::RadioButton:
            widget->copy_label(label.c_str());
            static_cast<Fl_Button*>(widget)->value(static_cast<RadioButton*>(win)->IsChecked());
            break;
        case WindowType::BrowseBox: {
            auto* t = static_cast<Table*>(widget);
            auto* box = static_cast<BrowseBox*>(win);
            t->cols(box->GetColumnCount());
            for (uint16_t i = 0; i < box->GetColumnCount(); ++i)
                t->col_width(i, box->GetColumnWidth(box->GetColumnId(i)));
            // The scroll bar is sized by the row count: a model that learns its
            // length from seeks (FLTK seeks only the rows it draws) finds it now.
            box->SeekEnd();
            // FLTK sums the heights of all rows again for each row whose height
            // changes, and gives new rows the height of the last one (a default
            // of its own when there is none): the heights are set before the
            // table grows, and an empty table first gets the one row to take
            // the height from, so that a table of many rows is summed once.
            if (t->rows() == 0 && box->GetRowCount() > 0)
                t->rows(1);
            t->row_height_all(box->GetDataRowHeight());
            if (t->rows() != box->GetRowCount())
                t->rows(box->GetRowCount());
            for (int r = 0; r < t->rows(); ++r)
                if (t->row_selected(r) != box->IsRowSelected(r))
                    t->select_row(r, box->IsRowSelected(r) ? 1 : 0);
            t->Follow();
            std::vector<int32_t> rows;
            bool all;
            box->TakeRepaint(rows, all);
            t->redraw();
            break;
        }
        case WindowType::ImageButton:
            widget->image(ImageOf(static_cast<ImageButton*>(win)->GetBitmap().GetResource()));
            break;
        default:
            widget->copy_label(label.c_str());
            break;
    }
    if (win->IsEnabled())
        widget->activate();
    else
        widget->deactivate();
    if (win->IsVisible())
        widget->show();
    else
        widget->hide();
    if (win->HasFocus() && !(Fl::focus() && Fl::focus()->inside(widget)) && widget->visible_r())
        widget->take_focus();
    widget->redraw();
}

}  // namespace sv
