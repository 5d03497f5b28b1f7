// The menu bar and FLTK's popups: the bar's items made from the model, what the
// pointer highlights and picks in an open popup, and the closing of a popup.
#include <FL/Fl.H>
#include <FL/Fl_Menu_Bar.H>
#include <FL/fl_draw.H>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <string>
#include <vector>

#include "toolkit/fltk/fltkwidgets.h"
#include "toolkit/sv.h"

namespace sv {

namespace {

// FLTK's popups say nothing while the pointer moves over their items; while one is
// open, the pointer's moves over it are watched to tell the model which item is
// highlighted (its help text goes to the status bar).
struct MenuTrack {
    MenuBar* bar;
    PopupMenu* popup;
    Fl_Window* barWindow;
    int last;
};
MenuTrack* gpTrack = nullptr;

int TrackDispatch(int event, Fl_Window* w) {
    MenuTrack* t = gpTrack;
    if (t && w && w != t->barWindow && (event == FL_MOVE || event == FL_DRAG) &&
        w->y() >= t->barWindow->y() + kMenuHeight / 2 && Fl::event_x() >= 0 && Fl::event_x() < w->w()) {
        std::vector<uint16_t> ids;
        for (uint16_t j = 0; j < t->popup->GetItemCount(); ++j)
            if (!t->popup->IsSeparator(j))
                ids.push_back(t->popup->GetItemId(j));
        const int frame = Fl::box_dy(FL_UP_BOX);
        const int inner = w->h() - 2 * frame;
        if (!ids.empty() && inner > 0) {
            const int index = std::clamp((Fl::event_y() - frame) * static_cast<int>(ids.size()) / inner, 0,
                                         static_cast<int>(ids.size()) - 1);
            if (index != t->last) {
                t->last = index;
                t->bar->UserHighlight(ids[static_cast<size_t>(index)]);
                if (gpFltk)
                    gpFltk->Sync();
            }
        }
    }
    return Fl::handle_(event, w);
}

// The top item whose mnemonic is the letter of an Alt key press, or 0.
uint16_t ItemOfShortcut(MenuBar* bar) {
    if (!(Fl::event_state() & FL_ALT))
        return 0;
    const int key = Fl::event_key();
    for (uint16_t i = 0; i < bar->GetItemCount(); ++i) {
        const uint16_t id = bar->GetItemId(i);
        const String text = bar->GetItemText(id);
        const size_t tilde = text.find('~');
        if (tilde != std::string::npos && tilde + 1 < text.size() &&
            std::tolower(static_cast<unsigned char>(text[tilde + 1])) == key)
            return id;
    }
    return 0;
}

}  // namespace

void FltkBackend::ClosePopup() {
    Fl_Window* grab = Fl::grab();
    if (!grab || !grab->menu_window())
        return;
    const int key = Fl::e_keysym;
    Fl::e_keysym = FL_Escape;
    grab->handle(FL_KEYBOARD);
    Fl::e_keysym = key;
    for (bool again = true; again;) {
        again = false;
        for (Fl_Window* w = Fl::first_window(); w && !again; w = Fl::next_window(w))
            if (w->menu_window() && w->shown()) {
                w->hide();
                again = true;
            }
    }
    Fl::grab(nullptr);
    // The menu bar's watch over the pointer ends with it.
    if (gpTrack) {
        gpTrack = nullptr;
        Fl::event_dispatch(&FltkBackend::Dispatch);
    }
}

// Each popup of the bar tells the model it opens (so that it can enable its items)
// before FLTK shows it, and that it closed afterwards.
int MenuBarWidget::handle(int event) {
    if (!model || (event != FL_PUSH && event != FL_SHORTCUT))
        return Fl_Menu_Bar::handle(event);
    PopupMenu* popup = nullptr;
    if (event == FL_PUSH) {
        int x = this->x() + 6;
        for (uint16_t i = 0; i < model->GetItemCount(); ++i) {
            const uint16_t id = model->GetItemId(i);
            fl_font(textfont(), textsize());
            const int w = static_cast<int>(fl_width(Mnemonic(model->GetItemText(id)).c_str())) + 16;
            if (Fl::event_x() >= x && Fl::event_x() < x + w) {
                popup = model->GetPopupMenu(id);
                break;
            }
            x += w;
        }
    } else if (const uint16_t id = ItemOfShortcut(model)) {
        popup = model->GetPopupMenu(id);
        // A command on the bar itself (Setup): FLTK opens only popups by Alt.
        if (!popup) {
            if (gpFltk)
                gpFltk->Sync();
            model->UserSelect(id);
            return 1;
        }
    }
    MenuBar* bar = model;
    MenuTrack track{bar, popup, window(), -1};
    picking = true;
    picked = 0;
    const Fl_Event_Dispatch previous = Fl::event_dispatch();
    if (popup) {
        bar->UserActivate(popup);
        if (gpFltk)
            gpFltk->Sync();
        gpTrack = &track;
        Fl::event_dispatch(&TrackDispatch);
    }
    const int handled = Fl_Menu_Bar::handle(event);
    picking = false;
    if (popup) {
        Fl::event_dispatch(previous);
        gpTrack = nullptr;
        if (model)
            bar->UserDeactivate(popup);
    }
    if (const uint16_t id = picked; id && model == bar) {
        picked = 0;
        if (gpFltk)
            gpFltk->Sync();
        bar->UserSelect(id);
    }
    return handled;
}

void FltkBackend::SyncMenu() {
    mbMenuDirty = false;
    MenuBar* bar = GetpApp()->GetAppMenu();
    WorkWindow* appWin = GetpApp()->GetAppWindow();
    TopWindow* fw = appWin ? TopOf(appWin) : nullptr;
    const bool open = mpMenuWidget && mpMenuWidget->picking;
    std::vector<MenuEntry> entries;
    if (bar && fw)
        entries = MenuEntries(*bar);
    // Only the enabling changed under an open popup: FLTK's popup shows the
    // items themselves, which change where they are, and it stays open.
    if (open && mpMenuWidget->model == bar && mpMenuWidget->parent() == fw && SameItems(entries, maMenuEntries)) {
        auto* items = const_cast<Fl_Menu_Item*>(mpMenuWidget->menu());
        for (size_t i = 0; i < entries.size(); ++i) {
            Fl_Menu_Item& item = items[maMenuEntries[i].index];
            if (entries[i].enabled)
                item.activate();
            else
                item.deactivate();
            maMenuEntries[i].enabled = entries[i].enabled;
        }
        for (Fl_Window* w = Fl::first_window(); w; w = Fl::next_window(w))
            if (w->menu_window())
                w->redraw();
        mpMenuWidget->redraw();
        return;
    }
    // The items are made anew: a popup open on the old ones closes first.
    if (open)
        ClosePopup();
    maMenuEntries.clear();
    if (!bar || !fw) {
        if (mpMenuWidget)
            mpMenuWidget->hide();
        return;
    }
    if (!mpMenuWidget || mpMenuWidget->parent() != fw) {
        fw->begin();
        mpMenuWidget = new MenuBarWidget(0, 0, fw->w(), kMenuHeight);
        fw->end();
        MarkTree(appWin);
    }
    mpMenuWidget->model = bar;
    mpMenuWidget->show();
    mpMenuWidget->clear();
    auto pick = [](Fl_Widget* w, void* data) {
        auto* mb = static_cast<MenuBarWidget*>(w);
        const auto id = static_cast<uint16_t>(reinterpret_cast<intptr_t>(data));
        if (mb->picking)
            mb->picked = id;
        else if (mb->model)
            mb->model->UserSelect(id);
    };
    for (MenuEntry& e : entries) {
        e.index = mpMenuWidget->add(e.path.c_str(), e.key, pick, reinterpret_cast<void*>(static_cast<intptr_t>(e.id)),
                                    (e.enabled ? 0 : FL_MENU_INACTIVE) | (e.divider ? FL_MENU_DIVIDER : 0));
    }
    maMenuEntries = std::move(entries);
    mpMenuWidget->redraw();
}

// The items of the bar as FLTK is given them: a popup's items under the bar's
// item, separators as a divider under the item before.
std::vector<FltkBackend::MenuEntry> FltkBackend::MenuEntries(MenuBar& bar) {
    auto shortcut = [](const KeyCode& k) -> int {
        int s = 0;
        if (k.GetCode() >= KEY_F1 && k.GetCode() <= KEY_F12)
            s = FL_F + 1 + (k.GetCode() - KEY_F1);
        else if (k.GetCode() >= 'A' && k.GetCode() <= 'Z')
            s = k.GetCode() - 'A' + 'a';
        if (k.IsMod1()) s |= FL_CTRL;
        if (k.IsMod2()) s |= FL_ALT;
        if (k.IsShift()) s |= FL_SHIFT;
        return s;
    };
    std::vector<MenuEntry> entries;
    for (uint16_t i = 0; i < bar.GetItemCount(); ++i) {
        const uint16_t id = bar.GetItemId(i);
        const std::string top = MenuText(bar.GetItemText(id), true);
        PopupMenu* popup = bar.GetPopupMenu(id);
        if (!popup) {
            entries.push_back(MenuEntry{top, 0, id, bar.IsItemEnabled(id)});
            continue;
        }
        const size_t first = entries.size();
        for (uint16_t j = 0; j < popup->GetItemCount(); ++j) {
            const uint16_t sub = popup->GetItemId(j);
            if (popup->IsSeparator(j)) {
                // FLTK draws a divider under the previous item.
                if (entries.size() > first)
                    entries.back().divider = true;
                continue;
            }
            // FLTK 1.3 sets a shortcut without modifiers (F5) straight after the
            // widest label; blanks after the label keep the two apart.
            const int key = shortcut(popup->GetAccelKey(sub));
            entries.push_back(MenuEntry{top + "/" + MenuText(popup->GetItemText(sub), true) + (key ? "    " : ""), key,
                                        sub, popup->IsItemEnabled(sub)});
        }
    }
    return entries;
}

bool FltkBackend::SameItems(const std::vector<MenuEntry>& a, const std::vector<MenuEntry>& b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](const MenuEntry& x, const MenuEntry& y) {
        return x.path == y.path && x.key == y.key && x.id == y.id && x.divider == y.divider;
    });
}

}  // namespace sv
