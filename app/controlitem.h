// The remote-control item as the panel sees it, and the type letters of the
// command language. The generator's tree arrives as RemoteCtrlItem objects.
#pragma once

#include <cstddef>
#include <cstdint>

#include "foundation/vtext.h"

// Type letters of an item (one bit each).
enum ControlTypeFlags : uint16_t {
    ControlTypeGroup = 0x01,     // g: has children, can be entered
    ControlTypeReadOnly = 0x02,  // r: shown without an editor
    ControlTypeD = 0x04,         // d: parsed and formatted, read by nothing
    ControlTypeMasked = 0x08,    // p: shown as "*****"
    ControlTypeAddable = 0x10,   // a: items may be added to this group
    ControlTypeRemovable = 0x20  // m: this item may be removed
};

// Common base of the item and the command: carries the type letter conversions.
class ControlGroup {
public:
    // Letters g r d p a m set their bits; anything else is ignored.
    static uint16_t ParseType(const char* letters);
    // The same over n letters.
    static uint16_t ParseType(const char* letters, size_t n);
    // r, then g or i, then d p a m, in this order.
    static VTEXT FormatType(uint16_t flags);
};

// Abstract item. The text getters never return null; the index getters return
// null once the index reaches the count. No virtual destructor: items are
// deleted through their own class.
class ControlItem : public ControlGroup {
public:
    virtual const char* GetName() const = 0;
    virtual uint16_t GetType() const = 0;
    virtual const char* GetDescription() const = 0;
    virtual const char* GetDefault() const = 0;
    virtual const char* GetChoice(uint16_t index) const = 0;
    virtual const char* GetValue() const = 0;
    virtual ControlItem* GetChild(uint16_t index) const = 0;

protected:
    ControlItem() = default;
    ControlItem(const ControlItem&) = default;
    ~ControlItem() = default;
};
