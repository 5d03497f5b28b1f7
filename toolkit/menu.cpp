// Menus from resources: items, popups, enabling, help texts, accelerator keys and
// the select, activate, deactivate and highlight handlers.
#include "toolkit/menu.h"

#include "toolkit/application.h"
#include "toolkit/backend.h"

namespace sv {

// Notifies the backend first, then clears the application's menu if it still points here, so the
// application is not left holding a destroyed menu.
Menu::~Menu() {
    GetBackend().MenuDestroyed(*this);
    if (GetpApp()->GetAppMenu() == this)
        GetpApp()->SetAppMenu(nullptr);
}

// Follows mpOwner upward until a menu has no owner; a menu never attached as a popup is its own
// root.
Menu* Menu::Root() {
    Menu* m = this;
    while (m->mpOwner)
        m = m->mpOwner;
    return m;
}

// Reports the root rather than this menu, so a change inside a popup is reported as a change of
// the whole tree it hangs from.
void Menu::Changed() { GetBackend().MenuChanged(*Root()); }

void Menu::LoadMenu(const res::Menu& menu) {
    for (const res::MenuItem& r : menu.items) {
        // A null text makes a separator, whatever the id says.
        if (!r.text) {
            InsertSeparator();
            continue;
        }
        InsertItem(r.id, r.text, r.helpText ? r.helpText : "", r.helpId);
        // back() is the item that InsertItem has just appended.
        maItems.back().accel = r.accel;
        if (r.popup) {
            // The popup is loaded before its owner is set, so its changes during loading are
            // reported on the popup alone. maOwnedPopups keeps it alive, while the item holds only
            // the raw pointer.
            auto popup = std::make_unique<PopupMenu>();
            popup->LoadMenu(*r.popup);
            popup->mpOwner = this;
            maItems.back().popup = popup.get();
            maOwnedPopups.push_back(std::move(popup));
        }
    }
}

void Menu::InsertItem(uint16_t id, const String& text, const String& helpText, uint32_t helpId) {
    Item item;
    item.id = id;
    item.text = text;
    item.helpText = helpText;
    item.helpId = helpId;
    // There is no duplicate check: if two items share an id, lookups by id find only the first.
    maItems.push_back(std::move(item));
    Changed();
}

void Menu::InsertSeparator() {
    Item item;
    item.separator = true;
    maItems.push_back(std::move(item));
    Changed();
}

void Menu::SetPopupMenu(uint16_t id, PopupMenu* popup) {
    // An unknown id does nothing and reports no change; a null popup detaches the item's submenu.
    if (Item* item = FindItem(id)) {
        item->popup = popup;
        if (popup)
            popup->mpOwner = this;
        Changed();
    }
}

PopupMenu* Menu::GetPopupMenu(uint16_t id) const {
    const Item* item = FindItem(id);
    return item ? item->popup : nullptr;
}

// A position out of range also gives 0.
uint16_t Menu::GetItemId(uint16_t pos) const { return pos < maItems.size() ? maItems[pos].id : 0; }

// Searches only this menu's own items, not its popups, and skips separators.
uint16_t Menu::GetItemPos(uint16_t id) const {
    for (size_t i = 0; i < maItems.size(); ++i)
        if (!maItems[i].separator && maItems[i].id == id)
            return static_cast<uint16_t>(i);
    return MENU_ITEM_NOTFOUND;
}

bool Menu::IsSeparator(uint16_t pos) const { return pos < maItems.size() && maItems[pos].separator; }

// Items are looked up in this menu and the popups below it.
const Menu::Item* Menu::FindItem(uint16_t id) const {
    // This menu's own items are searched before any popup, so an id here hides the same id in a
    // submenu; popups are then searched depth-first in item order.
    for (const Item& item : maItems)
        if (!item.separator && item.id == id)
            return &item;
    for (const Item& item : maItems)
        if (item.popup)
            if (const Item* found = static_cast<const Menu*>(item.popup)->FindItem(id))
                return found;
    return nullptr;
}

Menu::Item* Menu::FindItem(uint16_t id) { return const_cast<Item*>(static_cast<const Menu*>(this)->FindItem(id)); }

// Searches in the same order as FindItem, so it returns the menu holding the item that FindItem
// would find from the same start.
Menu* Menu::FindItemMenu(uint16_t id) {
    for (const Item& item : maItems)
        if (!item.separator && item.id == id)
            return this;
    for (const Item& item : maItems)
        if (item.popup)
            if (Menu* found = item.popup->FindItemMenu(id))
                return found;
    return nullptr;
}

void Menu::EnableItem(uint16_t id, bool enable) {
    Item* item = FindItem(id);
    // An unknown id or an unchanged state returns before Changed, so the backend hears of no
    // change that did not happen.
    if (!item || item->enabled == enable)
        return;
    item->enabled = enable;
    Changed();
}

bool Menu::IsItemEnabled(uint16_t id) const {
    const Item* item = FindItem(id);
    return item && item->enabled;
}

String Menu::GetItemText(uint16_t id) const {
    const Item* item = FindItem(id);
    return item ? item->text : String();
}

String Menu::GetHelpText(uint16_t id) const {
    const Item* item = FindItem(id);
    return item ? item->helpText : String();
}

uint32_t Menu::GetHelpId(uint16_t id) const {
    const Item* item = FindItem(id);
    return item ? item->helpId : 0;
}

void Menu::SetAccelKey(uint16_t id, const KeyCode& key) {
    if (Item* item = FindItem(id)) {
        item->accel = key;
        Changed();
    }
}

KeyCode Menu::GetAccelKey(uint16_t id) const {
    const Item* item = FindItem(id);
    return item ? item->accel : KeyCode();
}

namespace {
// A popup's own handler, else the one of the bar it belongs to.
const Link& HandlerOf(const Link& own, const Link& rootLink) { return own ? own : rootLink; }
}  // namespace

// A null popup makes this menu the target. The handler is the target's own if set, else this
// menu's root's.
void Menu::UserActivate(PopupMenu* popup) {
    Menu* root = Root();
    Menu* target = popup ? static_cast<Menu*>(popup) : this;
    HandlerOf(target->maActivateHdl, root->maActivateHdl).Call(target);
}

void Menu::UserDeactivate(PopupMenu* popup) {
    Menu* root = Root();
    Menu* target = popup ? static_cast<Menu*>(popup) : this;
    HandlerOf(target->maDeactivateHdl, root->maDeactivateHdl).Call(target);
}

void Menu::UserHighlight(uint16_t id) {
    Menu* root = Root();
    // The search starts at the root, so an id anywhere in the tree is found whichever menu gets
    // the call; an unknown id is ignored.
    Menu* m = root->FindItemMenu(id);
    if (!m)
        return;
    m->mnCurItemId = id;
    // The holding menu and the root both record the id, so the bar's GetCurItemId shows the last
    // item touched anywhere below it; menus in between keep their old value.
    root->mnCurItemId = id;
    HandlerOf(m->maHighlightHdl, root->maHighlightHdl).Call(m);
}

bool Menu::UserSelect(uint16_t id) {
    Menu* root = Root();
    Menu* m = root->FindItemMenu(id);
    if (!m)
        return false;
    const Item* item = m->FindItem(id);
    // Choosing an item that opens a popup is treated like choosing a disabled one: false, no
    // handler, current item unchanged. item is non-null because m holds id.
    if (!item->enabled || item->popup)
        return false;
    m->mnCurItemId = id;
    root->mnCurItemId = id;
    HandlerOf(m->maSelectHdl, root->maSelectHdl).Call(m);
    return true;
}

// Unlike FindItem, the walk goes depth-first in item order, so an earlier item's popup wins over a
// later item of this menu. Modifiers must match too: Ctrl+S does not match a plain S. A code of 0
// never matches, and 0 means none was found.
uint16_t Menu::FindAccelItem(const KeyCode& key) {
    for (const Item& item : maItems) {
        if (!item.separator && item.enabled && item.accel.GetCode() && item.accel == key)
            return item.id;
        if (item.popup)
            if (uint16_t id = item.popup->FindAccelItem(key))
                return id;
    }
    return 0;
}

PopupMenu::PopupMenu(const ResId& id) {
    // If the resource set lacks the id, the popup stays empty.
    if (const res::Menu* r = ResMgr::FindMenu(id.GetId()))
        LoadMenu(*r);
}

MenuBar::MenuBar(const ResId& id) {
    if (const res::Menu* r = ResMgr::FindMenu(id.GetId())) {
        LoadMenu(*r);
        // Set only when the resource was found, so IsResourceLoaded tells a built bar from an
        // empty one.
        mbLoaded = true;
    }
}

}  // namespace sv
