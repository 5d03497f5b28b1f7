// Accelerator tables: keys to item ids.
#include "toolkit/accel.h"

#include "toolkit/application.h"

namespace sv {

Accelerator::~Accelerator() { GetpApp()->RemoveAccel(this); }

// Removing first keeps at most one entry per id, so inserting an id again replaces its key.
void Accelerator::InsertItem(uint16_t id, const KeyCode& key) {
    RemoveItem(id);
    maItems.push_back(Item{id, key});
}

void Accelerator::RemoveItem(uint16_t id) {
    std::erase_if(maItems, [id](const Item& i) { return i.id == id; });
}

uint16_t Accelerator::GetItemId(const KeyCode& key) const {
    // When several ids share a key, the earliest inserted wins.
    for (const Item& i : maItems)
        if (i.key == key)
            return i.id;
    return 0;
}

void Accelerator::Select() { maSelectHdl.Call(this); }

bool Accelerator::UserKey(const KeyCode& key) {
    const uint16_t id = GetItemId(key);
    // Id 0 doubles as "not found", so an item with id 0 never fires.
    if (!id)
        return false;
    // Set before Select, so the handler can read it through GetCurItemId.
    mnCurItemId = id;
    Select();
    return true;
}

}  // namespace sv
