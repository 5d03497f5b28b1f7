// Edits a network connection in place on OK. A name or an address the settings file
// cannot hold, or a name another connection (or section) carries, keeps the dialog
// open like any invalid input.
#include "app/netsetupdialog.h"

#include "app/brivellist.h"
#include "app/netbrivel.h"

NetSetupDialog::NetSetupDialog(sv::Window* parent, NetBrivel* connection_, const BrivelList* list_)
    : sv::ModalDialog(parent, sv::ResId(kResource)),
      nameLabel(this, sv::ResId(1)),
      nameField(this, sv::ResId(24)),
      addressLabel(this, sv::ResId(2)),
      addressField(this, sv::ResId(22)),
      portLabel(this, sv::ResId(3)),
      portField(this, sv::ResId(18)),
      ok(this, sv::ResId(1)),
      cancel(this, sv::ResId(1)),
      help(this, sv::ResId(1)),
      connection(connection_),
      list(list_) {
    ok.SetClickHdl(LINK(this, NetSetupDialog, Ok));
    nameField.SetText(connection->name.Text());
    addressField.SetText(connection->ipAddress.Text());
    portField.SetUseThousandSep(false);
    portField.SetMin(0);
    portField.SetMax(65535);
    portField.SetValue(connection->port);
}

void NetSetupDialog::Ok(sv::Button*) {
    sv::String name = nameField.GetText();
    sv::String address = addressField.GetText();
    if (address.empty()) return;
    if (VTEXT(address.c_str()).Trim().Length() == 0) return;
    if (!BrivelList::IsValidName(name.c_str())) return;
    if (list && list->IsNameTaken(name.c_str(), connection)) return;
    if (!VTEXT::Fits(address.size())) return;
    // A line break would end the address's line in the settings file.
    if (address.find_first_of("\r\n") != sv::String::npos) return;
    connection->name = VTEXT(name.c_str());
    // Blanks around a host name are no part of it, and the settings file would
    // not keep them.
    connection->ipAddress = VTEXT(address.data(), address.size());
    connection->ipAddress.Trim();
    connection->port = uint16_t(portField.GetValue());
    EndDialog(1);
}
