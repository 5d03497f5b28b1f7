// The generator's remote-control tree in memory: each item owns its children and
// knows which of its properties have arrived.
#include "app/remotectrlitem.h"

#include <utility>

#include "app/controlreply.h"

RemoteCtrlItem::RemoteCtrlItem(VTEXT name_, RemoteCtrlItem* parent_)
    : name(std::move(name_)), parent(parent_), known(KnownDefault) {}

RemoteCtrlItem::RemoteCtrlItem(const char* name_, const char* value_, const char* description_,
                               const char* const* choices_, uint16_t type_)
    : name(name_), value(value_), defaultValue(value_), description(description_), type(type_) {
    if (choices_)
        for (; *choices_; ++choices_) choices.Append(VTEXT(*choices_));
}

RemoteCtrlItem::RemoteCtrlItem(const RemoteCtrlItem& other)
    : ControlItem(other),
      name(other.name),
      value(other.value),
      defaultValue(other.defaultValue),
      description(other.description),
      choices(),
      type(other.type),
      parent(other.parent),
      complete(other.complete),
      known(other.known) {
    choices = other.choices;
    for (uint16_t i = 0; i < other.ChildCount(); ++i) {
        RemoteCtrlItem* copy = new RemoteCtrlItem(*other.Child(i));
        copy->parent = this;
        children.Append(copy);
    }
}

RemoteCtrlItem::~RemoteCtrlItem() { DeleteChildren(); }

const char* RemoteCtrlItem::GetChoice(uint16_t index) const {
    return index < choices.Count() ? choices[index].Text() : nullptr;
}

ControlItem* RemoteCtrlItem::GetChild(uint16_t index) const { return Child(index); }

uint16_t RemoteCtrlItem::ChildCount() const { return children.Count(); }

RemoteCtrlItem* RemoteCtrlItem::Child(uint16_t index) const {
    return index < children.Count() ? children[index] : nullptr;
}

void RemoteCtrlItem::AddChild(RemoteCtrlItem* child) { children.Append(child); }

void RemoteCtrlItem::DeleteChildren() {
    // Taken apart level by level, not by recursion: a generator decides how deep
    // its tree goes, and the stack must not.
    while (children.Count()) {
        RemoteCtrlItem* child = children.PopBack();
        if (!child) continue;
        while (child->children.Count()) {
            RemoteCtrlItem* grandchild = child->children.PopBack();
            if (grandchild && !children.Append(grandchild)) delete grandchild;
        }
        delete child;
    }
    children.Clear();
}

void RemoteCtrlItem::Apply(const ControlGroupReply& reply) {
    type = reply.type;
    description = reply.description;
    value = reply.value;
    defaultValue = reply.defaultValue;
    for (const VTEXT& choice : reply.choices) choices.Append(choice);
    known = KnownAll;
}

void RemoteCtrlItem::Apply(ControlGroupReply&& reply) {
    type = reply.type;
    description = std::move(reply.description);
    value = std::move(reply.value);
    defaultValue = std::move(reply.defaultValue);
    for (VTEXT& choice : reply.choices) choices.Append(std::move(choice));
    known = KnownAll;
}

bool RemoteCtrlItem::GetPath(VEC<VTEXT>& path) const {
    uint32_t depth = 0;
    for (const RemoteCtrlItem* i = this; i; i = i->parent) ++depth;
    // A tree deeper than a path can hold (a generator may nest without end).
    if (depth > VEC<VTEXT>::MaxCapacity) {
        path.Clear();
        return false;
    }
    // Every element is written below: the path's storage is reused as it is.
    if (!path.SetCount(uint16_t(depth))) {
        path.Clear();
        return false;
    }
    uint16_t at = uint16_t(depth);
    for (const RemoteCtrlItem* i = this; i; i = i->parent) path[--at] = i->name;
    return true;
}
