// Lists the two kind labels (network, then serial), none selected.
#include "app/brivelselectdialog.h"

#include "app/brivelconnection.h"

BrivelSelectDialog::BrivelSelectDialog(sv::Window* parent)
    : sv::ModalDialog(parent, sv::ResId(kResource)),
      kinds(this, sv::ResId(16)),
      ok(this, sv::ResId(1)),
      cancel(this, sv::ResId(1)),
      help(this, sv::ResId(1)) {
    // OK and a double click on a kind both end the dialog with 1; the caller then reads the
    // selection, which can still be empty after OK.
    ok.SetClickHdl(LINK(this, BrivelSelectDialog, End));
    kinds.SetDoubleClickHdl(LINK(this, BrivelSelectDialog, End));
    kinds.Clear();
    kinds.InsertEntry(sv::String(sv::ResId(23441)));
    kinds.InsertEntry(sv::String(sv::ResId(23442)));
    // Nothing is preselected, so OK without a choice yields an empty kind.
    kinds.SetNoSelection();
}

sv::String BrivelSelectDialog::GetSelectedKind() const {
    return kinds.GetSelectEntryCount() == 1 ? kinds.GetSelectEntry() : sv::String();
}

void BrivelSelectDialog::End(sv::Window*) { EndDialog(1); }
