// Layout walking helpers of the object I/O model, shared by the encoder and
// the parts collectors; every walk stops at the layout's end.
#include "objio/iopart.h"

#include "objio/objectgenerator.h"

// Frees the parts collector that the generator handed over; the container itself never owns its
// parts.
IO_ObjectCollector::~IO_ObjectCollector() {
    delete partsCollector;
}

// Counts group depth in n and passes over Repeat entries, so a repeat and its element form one
// element. For example, in [Repeat, GroupBegin, Short, GroupEnd, Long] from pos 0, the walk
// returns 3, or 4 with after.
uint16_t IO_SkipElement(const IO_Layout& layout, uint16_t pos, bool after) {
    const uint16_t end = layout.Count();
    int32_t n = 0;
    for (uint16_t p = pos; p < end; ++p) {
        switch (static_cast<IO_PartKind>(layout[p].kind)) {
        case IO_PartKind::GroupBegin:
            ++n;
            break;
        case IO_PartKind::Repeat:
            break;
        case IO_PartKind::GroupEnd:
            if (--n == 0)
                return after ? static_cast<uint16_t>(p + 1) : p;
            break;
        default:
            if (n == 0)
                return after ? static_cast<uint16_t>(p + 1) : p;
            break;
        }
    }
    return end;
}

// Each repeat pushes its depth onto pending. settle pops the repeats at the current depth once an
// element there ends, whether a scalar or a group close. A trailing Repeat therefore leaves
// pending non-empty, and the layout fails.
bool IO_CheckLayout(const IO_Layout& layout) {
    uint16_t depth = 0;
    VEC<uint16_t> pending;
    auto settle = [&] {
        while (pending.Count() != 0 && pending.Last() == depth)
            pending.RemoveLast();
    };
    for (const IO_PartSpec& e : layout) {
        switch (static_cast<IO_PartKind>(e.kind)) {
        case IO_PartKind::GroupBegin:
            ++depth;
            break;
        case IO_PartKind::GroupEnd:
            if (depth == 0)
                return false;
            --depth;
            settle();
            break;
        case IO_PartKind::Repeat:
            if (!pending.Append(depth))
                return false;
            break;
        default:
            settle();
            break;
        }
    }
    return depth == 0 && pending.Count() == 0;
}

void IO_PartIdText(std::ostream& out, const IO_PartId& id) {
    // Path entries print as unsigned, so -1 shows as 65535.
    if (id.path != nullptr)
        for (int16_t p : *id.path)
            out << static_cast<uint16_t>(p) << ".";
    out << id.index << "(Tag=" << id.tag << ")";
}
