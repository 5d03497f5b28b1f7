// Layouts of the DBC objects, built once on first use and kept to the end.
#include "objio/dbcobjects.h"

const IO_Layout& DBC_Layout() {
    static const IO_Layout layout = [] {
        IO_Layout l;
        IO_AddSpec(l, IO_PartKind::UInt, 1);
        return l;
    }();
    return layout;
}

const IO_Layout& DBC_InputLayout() {
    static const IO_Layout layout = [] {
        IO_Layout l;
        IO_AddSpec(l, IO_PartKind::ULong, 1);
        return l;
    }();
    return layout;
}
