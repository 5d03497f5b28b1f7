// Sends the typed line through the communication and keeps it in the list.
#include "app/commanddialog.h"

#include "app/brivelcommunication.h"
#include "toolkit/msgbox.h"

CommandDialog::CommandDialog(sv::Window* parent, BrivelCommunication* communication_)
    : sv::ModalDialog(parent, sv::ResId(kResource)),
      line(this, sv::ResId(56)),
      execute(this, sv::ResId(58)),
      close(this, sv::ResId(1)),
      communication(communication_) {
    execute.SetClickHdl(LINK(this, CommandDialog, ExecuteHdl));
    line.SetDoubleClickHdl(LINK(this, CommandDialog, ExecuteHdl));
}

void CommandDialog::ExecuteHdl() {
    // A copy: the box below runs the loop, and the field may change meanwhile.
    const sv::String text = line.GetText();
    const TTXCommErrorCode code = communication->SendCommandLine(text.c_str());
    if (code != 0) {
        sv::ErrorBox box(this, sv::ResId(kErrorBox));
        box.SetMessText(box.GetMessText() + TTXCommErrorText(code));
        box.Execute();
    }
    if (line.GetEntryPos(text) == sv::LISTBOX_ENTRY_NOTFOUND) line.InsertEntry(text);
    // A click on Execute left the focus on the button, where the next line
    // typed would go nowhere. (A lost connection may have ended the dialog
    // while the box was open.)
    if (IsInExecute()) {
        line.GrabFocus();
        SelectLine();
    }
}

void CommandDialog::SelectLine() { line.SetSelection(sv::Selection(0, line.GetText().Len())); }
