// Menus: a MenuBar built from a menu resource, with popups, item enabling, help
// texts and the four handlers (select, activate, deactivate, highlight).
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "toolkit/resource.h"
#include "toolkit/tools.h"

namespace sv {

inline constexpr uint16_t MENU_ITEM_NOTFOUND = 0xFFFF;

class PopupMenu;

class Menu {
public:
    virtual ~Menu();
    Menu(const Menu&) = delete;
    Menu& operator=(const Menu&) = delete;

    // Appends an item; text "~Open" marks its mnemonic.
    void InsertItem(uint16_t id, const String& text, const String& helpText = String(), uint32_t helpId = 0);
    void InsertSeparator();
    void SetPopupMenu(uint16_t id, PopupMenu* popup);  // not owned
    PopupMenu* GetPopupMenu(uint16_t id) const;
    uint16_t GetItemCount() const { return static_cast<uint16_t>(maItems.size()); }
    uint16_t GetItemId(uint16_t pos) const;  // 0 for a separator
    uint16_t GetItemPos(uint16_t id) const;
    bool IsSeparator(uint16_t pos) const;

    void EnableItem(uint16_t id, bool enable = true);
    bool IsItemEnabled(uint16_t id) const;
    String GetItemText(uint16_t id) const;
    String GetHelpText(uint16_t id) const;
    uint32_t GetHelpId(uint16_t id) const;
    void SetAccelKey(uint16_t id, const KeyCode& key);
    KeyCode GetAccelKey(uint16_t id) const;

    // The item last selected or highlighted, in this menu or below.
    uint16_t GetCurItemId() const { return mnCurItemId; }

    // Handlers; each receives this menu or the popup concerned. Handlers set on
    // a menu bar also serve its popups.
    void SetSelectHdl(const Link& link) { maSelectHdl = link; }
    void SetActivateHdl(const Link& link) { maActivateHdl = link; }
    void SetDeactivateHdl(const Link& link) { maDeactivateHdl = link; }
    void SetHighlightHdl(const Link& link) { maHighlightHdl = link; }

    // Input: the operator opened `popup` (activate), moved onto item `id`
    // (highlight), chose it (select; ignored when disabled), closed the popup
    // (deactivate).
    void UserActivate(PopupMenu* popup);
    void UserHighlight(uint16_t id);
    bool UserSelect(uint16_t id);
    void UserDeactivate(PopupMenu* popup);
    // Finds the menu (this or a popup below) that holds item `id`.
    Menu* FindItemMenu(uint16_t id);
    // Finds an enabled item below this menu whose accelerator is `key`.
    uint16_t FindAccelItem(const KeyCode& key);

    // Called by the backend after a change of items or enabling.
    void Changed();

protected:
    Menu() = default;
    void LoadMenu(const res::Menu& menu);
    Menu* mpOwner = nullptr;  // the bar a popup belongs to

private:
    struct Item {
        uint16_t id = 0;
        String text;
        String helpText;
        uint32_t helpId = 0;
        bool enabled = true;
        bool separator = false;
        KeyCode accel;
        PopupMenu* popup = nullptr;
    };
    const Item* FindItem(uint16_t id) const;
    Item* FindItem(uint16_t id);
    Menu* Root();
    std::vector<Item> maItems;
    std::vector<std::unique_ptr<PopupMenu>> maOwnedPopups;
    uint16_t mnCurItemId = 0;
    Link maSelectHdl, maActivateHdl, maDeactivateHdl, maHighlightHdl;
};

class PopupMenu : public Menu {
public:
    PopupMenu() = default;
    explicit PopupMenu(const ResId& id);
};

class MenuBar : public Menu {
public:
    MenuBar() = default;
    // Builds the bar and its popups from menu resource `id`.
    explicit MenuBar(const ResId& id);
    bool IsResourceLoaded() const { return mbLoaded; }

private:
    bool mbLoaded = false;
};

}  // namespace sv
