// Accelerator tables: keys that select an item id anywhere in the application,
// once the table is registered with Application::InsertAccel.
#pragma once

#include <cstdint>
#include <vector>

#include "toolkit/tools.h"

namespace sv {

class Accelerator {
public:
    Accelerator() = default;
    ~Accelerator();
    Accelerator(const Accelerator&) = delete;
    Accelerator& operator=(const Accelerator&) = delete;

    void InsertItem(uint16_t id, const KeyCode& key);
    void RemoveItem(uint16_t id);
    uint16_t GetItemCount() const { return static_cast<uint16_t>(maItems.size()); }
    // The id of the key, or 0.
    uint16_t GetItemId(const KeyCode& key) const;
    // The item that fired last.
    uint16_t GetCurItemId() const { return mnCurItemId; }
    void SetSelectHdl(const Link& link) { maSelectHdl = link; }
    // Called when a key of the table was pressed; the default calls the handler.
    virtual void Select();

    // Input: `key` was pressed. Returns whether the table took it.
    bool UserKey(const KeyCode& key);

private:
    struct Item {
        uint16_t id;
        KeyCode key;
    };
    std::vector<Item> maItems;
    uint16_t mnCurItemId = 0;
    Link maSelectHdl;
};

}  // namespace sv
