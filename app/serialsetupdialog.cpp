// Edits a serial connection in place on OK. A port or baud rate the lists do
// not hold selects nothing there, and OK waits until the operator picks one.
// A name the settings file cannot hold, or one another connection (or section)
// carries, keeps the dialog open like any invalid input.
#include "app/serialsetupdialog.h"

#include <cstdlib>
#include <string>

#include "app/brivellist.h"
#include "app/serialbrivel.h"

SerialSetupDialog::SerialSetupDialog(sv::Window* parent, SerialBrivel* connection_, const BrivelList* list_)
    : sv::ModalDialog(parent, sv::ResId(kResource)),
      nameLabel(this, sv::ResId(1)),
      nameField(this, sv::ResId(24)),
      portLabel(this, sv::ResId(2)),
      portList(this, sv::ResId(18)),
      baudLabel(this, sv::ResId(3)),
      baudList(this, sv::ResId(20)),
      fixedLine(this, sv::ResId(30)),
      phoneLabel(this, sv::ResId(28)),
      phoneField(this, sv::ResId(26)),
      ok(this, sv::ResId(1)),
      cancel(this, sv::ResId(1)),
      help(this, sv::ResId(1)),
      connection(connection_),
      list(list_) {
    ok.SetClickHdl(LINK(this, SerialSetupDialog, Ok));
    fixedLine.SetClickHdl(LINK(this, SerialSetupDialog, UpdatePhone));
    nameField.SetText(connection->name.Text());
    portList.SetNoSelection();
    portList.SelectEntry("COM" + std::to_string(connection->port));
    baudList.SetNoSelection();
    baudList.SelectEntry(std::to_string(connection->baudRate));
    fixedLine.Check(connection->fixedLine != 0);
    phoneField.SetText(connection->phoneNumber.Text());
    UpdatePhone();
}

void SerialSetupDialog::UpdatePhone(sv::Button*) {
    const bool dialUp = !fixedLine.IsChecked();
    phoneLabel.Enable(dialUp);
    phoneField.Enable(dialUp);
}

void SerialSetupDialog::Ok(sv::Button*) {
    const sv::String name = nameField.GetText();
    if (portList.GetSelectEntryCount() != 1 || baudList.GetSelectEntryCount() != 1) return;
    if (!BrivelList::IsValidName(name.c_str())) return;
    if (list && list->IsNameTaken(name.c_str(), connection)) return;
    // The phone number is stored even on a fixed line; a line break would end
    // its line in the settings file.
    const sv::String phone = phoneField.GetText();
    if (!VTEXT::Fits(phone.size()) || phone.find_first_of("\r\n") != sv::String::npos) return;
    connection->name = VTEXT(name.c_str());
    const sv::String portEntry = portList.GetSelectEntry();
    if (portEntry.rfind("COM", 0) == 0)
        connection->port = int16_t(uint16_t(strtoul(portEntry.c_str() + 3, nullptr, 10)));
    connection->baudRate = int32_t(strtol(baudList.GetSelectEntry().c_str(), nullptr, 10));
    connection->fixedLine = fixedLine.IsChecked() ? 1 : 0;
    connection->phoneNumber = VTEXT(phone.data(), phone.size());
    EndDialog(1);
}
