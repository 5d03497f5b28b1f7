// Add makes a connection of the preset (or chosen) kind and keeps it when its own
// setup ends with OK; Remove refuses an open connection; Settings edits in place.
#include "app/communicationsetupdialog.h"

#include "app/brivellist.h"
#include "app/brivelselectdialog.h"
#include "toolkit/msgbox.h"

CommunicationSetupDialog::CommunicationSetupDialog(sv::Window* parent, BrivelList* list_, const char* kindLabel)
    : sv::ModalDialog(parent, sv::ResId(kResource)),
      connections(this, sv::ResId(16)),
      close(this, sv::ResId(1)),
      add(this, sv::ResId(10)),
      settings(this, sv::ResId(14)),
      remove(this, sv::ResId(12)),
      help(this, sv::ResId(1)),
      list(list_),
      kind(kindLabel) {
    close.SetClickHdl(LINK(this, CommunicationSetupDialog, Close));
    add.SetClickHdl(LINK(this, CommunicationSetupDialog, Add));
    remove.SetClickHdl(LINK(this, CommunicationSetupDialog, Remove));
    settings.SetClickHdl(LINK(this, CommunicationSetupDialog, Settings));
    connections.SetDoubleClickHdl(LINK(this, CommunicationSetupDialog, Settings));
    // The first connection is selected at once, so Settings and Remove work without a click.
    FillList();
}

void CommunicationSetupDialog::Close(sv::Button*) { EndDialog(1); }

void CommunicationSetupDialog::FillList() {
    connections.Clear();
    for (uint16_t i = 0; i < list->Count(); ++i) connections.InsertEntry((*list)[i]->name.Text());
    if (connections.GetEntryCount() > 0) connections.SelectEntryPos(0);
}

void CommunicationSetupDialog::Add(sv::Button*) {
    VTEXT label = kind;
    // Without a preset kind the operator picks one; a cancel or an empty selection leaves the
    // label empty, and Add then does nothing.
    if (label.Length() == 0) {
        BrivelSelectDialog select(this);
        if (select.Execute() == 1) {
            sv::String chosen = select.GetSelectedKind();
            label = VTEXT(chosen.c_str());
        }
    }
    if (label.Length() == 0) return;
    BrivelConnection* made = BrivelConnection::Create(label.Text());
    // An unknown label gives no connection, and nothing is added.
    if (!made) return;
    // The connection joins the list and the box only when its setup ends with 1; otherwise it is
    // deleted, so the list never holds an abandoned one.
    if (made->Setup(this, list) == 1) {
        list->Append(made);
        connections.InsertEntry(made->name.Text());
    } else {
        delete made;
    }
}

void CommunicationSetupDialog::Remove(sv::Button*) {
    if (connections.GetSelectEntryCount() == 0) return;
    uint16_t index = 0;
    // The entry text is the connection's name, so Find returns the first connection with that
    // name.
    BrivelConnection* c = list->Find(connections.GetSelectEntry().c_str(), &index);
    if (!c) return;
    // An open connection stays; the operator is told to disconnect first.
    if (c->IsOpen()) {
        sv::ErrorBox box(this, sv::ResId(kRemoveOpenBox));
        box.Execute();
        return;
    }
    // Removed from the list and the box before the delete, since the box entry is found through
    // c's name.
    list->RemoveAt(index);
    connections.RemoveEntry(sv::String(c->name.Text()));
    delete c;
    connections.SetNoSelection();
}

void CommunicationSetupDialog::Settings(sv::Window*) {
    if (connections.GetSelectEntryCount() == 0) return;
    BrivelConnection* c = list->Find(connections.GetSelectEntry().c_str());
    if (!c) return;
    // Setup may rename the connection, so the box is refilled and the entry is selected again by
    // its current name.
    if (c->Setup(this, list) == 1) {
        FillList();
        connections.SetNoSelection();
        connections.SelectEntry(c->name.Text());
    }
}
