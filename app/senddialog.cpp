// Page, subpage and write options; "~Include" is checked at first.
#include "app/senddialog.h"

SendDialog::SendDialog(sv::Window* parent)
    : sv::ModalDialog(parent, sv::ResId(kResource)),
      pageFrame(this, sv::ResId(1)),
      fields(this),
      optionFrame(this, sv::ResId(2)),
      include(this, sv::ResId(50)),
      keepNumbers(this, sv::ResId(52)),
      rowAdaptive(this, sv::ResId(54)),
      interrupted(this, sv::ResId(51)),
      ok(this, sv::ResId(1)),
      cancel(this, sv::ResId(1)),
      help(this, sv::ResId(1)) {
    // OK's click is routed to Ok, which decides whether the dialog may end.
    ok.SetClickHdl(LINK(this, SendDialog, Ok));
    include.Check();
}

// Each checked box ORs in its bit, so Include with Keep Subpage Numbers gives 0x01 | 0x20 = 0x21;
// no box checked gives 0.
int16_t SendDialog::WriteOptions() const {
    int16_t options = 0;
    if (include.IsChecked()) options |= kInclude;
    if (interrupted.IsChecked()) options |= kInterrupted;
    if (keepNumbers.IsChecked()) options |= kKeepSubpageNumbers;
    if (rowAdaptive.IsChecked()) options |= kRowAdaptive;
    return options;
}

void SendDialog::Ok(sv::Button*) {
    // Otherwise the dialog stays open until the page fields are complete.
    if (fields.IsComplete()) EndDialog(1);
}
