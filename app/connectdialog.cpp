// Lists the connections in list order with the default generator preselected;
// OK only ends the dialog when a listed connection is selected.
#include "app/connectdialog.h"

#include "app/brivellist.h"

ConnectDialog::ConnectDialog(sv::Window* parent, BrivelList* list_)
    : sv::ModalDialog(parent, sv::ResId(kResource)),
      label(this, sv::ResId(1)),
      generators(this, sv::ResId(34)),
      ok(this, sv::ResId(1)),
      cancel(this, sv::ResId(1)),
      help(this, sv::ResId(1)),
      list(list_) {
    ok.SetClickHdl(LINK(this, ConnectDialog, Ok));
    for (uint16_t i = 0; i < list->Count(); ++i) generators.InsertEntry((*list)[i]->name.Text());
    generators.SelectEntry(list->GetDefault());
    if (generators.GetSelectEntryCount() == 0 && generators.GetEntryCount() > 0)
        generators.SelectEntryPos(0);
}

BrivelConnection* ConnectDialog::GetSelected() const {
    if (generators.GetSelectEntryCount() != 1) return nullptr;
    return list->Find(generators.GetSelectEntry().c_str());
}

void ConnectDialog::Ok(sv::Button*) {
    if (GetSelected()) EndDialog(1);
}
