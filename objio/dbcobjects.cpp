// Layouts of the DBC objects, built once on first use and kept to the end.
#include "objio/dbcobjects.h"

namespace {

IO_Layout OneElement(IO_PartKind kind) {
    IO_Layout l;
    IO_AddSpec(l, kind, 1);
    return l;
}

}  // namespace

const IO_Layout& DBC_Layout() {
    static const IO_Layout layout = OneElement(IO_PartKind::UInt);
    return layout;
}

const IO_Layout& DBC_InputLayout() {
    static const IO_Layout layout = OneElement(IO_PartKind::ULong);
    return layout;
}
