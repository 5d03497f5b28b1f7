// One item or group of the generator's remote-control tree, as read by the
// remote-control communication and shown by the panel. Each item owns its children.
#pragma once

#include <cstdint>

#include "app/controlitem.h"
#include "foundation/vec.h"
#include "foundation/vtext.h"

class ControlGroupReply;

class RemoteCtrlItem final : public ControlItem {
public:
    // Which properties have arrived (one bit each in `known`).
    enum KnownBits : uint8_t {
        KnownValue = 0x01,
        KnownDefault = 0x02,
        KnownDescription = 0x04,
        KnownChoices = 0x08,  // the choice list is complete
        KnownType = 0x10,
        KnownAll = 0x1F
    };

    // The reader's constructor: only name and parent; the default counts as known.
    RemoteCtrlItem(VTEXT name, RemoteCtrlItem* parent);
    // A fully described item without parent; choices is a null-terminated array.
    RemoteCtrlItem(const char* name, const char* value, const char* description,
                   const char* const* choices, uint16_t type);
    // Deep copy: children are copied into new children (their parent is the copy).
    RemoteCtrlItem(const RemoteCtrlItem& other);
    RemoteCtrlItem& operator=(const RemoteCtrlItem&) = delete;
    ~RemoteCtrlItem();

    const char* GetName() const override { return name.Text(); }
    uint16_t GetType() const override { return type; }
    const char* GetDescription() const override { return description.Text(); }
    const char* GetDefault() const override { return defaultValue.Text(); }
    const char* GetChoice(uint16_t index) const override;
    const char* GetValue() const override { return value.Text(); }
    ControlItem* GetChild(uint16_t index) const override;

    uint16_t ChildCount() const;
    RemoteCtrlItem* Child(uint16_t index) const;
    // Appends a child that this item then owns.
    void AddChild(RemoteCtrlItem* child);
    // Deletes every child.
    void DeleteChildren();

    // Applies a parsed GROUP reply: type, description, value and default are set,
    // the choices appended, all five known bits marked. Children are the caller's
    // business (the reply lists their names).
    void Apply(const ControlGroupReply& reply);
    // The same, taking the texts over from the reply (its children stay).
    void Apply(ControlGroupReply&& reply);

    // The names from the root down to this item, the root's own name first.
    // False (and an empty path) for a tree deeper than a path can hold.
    bool GetPath(VEC<VTEXT>& path) const;

    VTEXT name;
    VTEXT value;
    VTEXT defaultValue;
    VTEXT description;
    VEC<VTEXT> choices;
    uint16_t type = 0;
    PTR_VEC<RemoteCtrlItem*> children;
    RemoteCtrlItem* parent = nullptr;  // not owned; null for the root
    uint16_t complete = 0;             // all the panel needs to enter it has arrived
    uint8_t known = 0;                 // KnownBits
};
