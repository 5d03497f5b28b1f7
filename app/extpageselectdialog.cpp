// Page and subpage selection: the subpage controls follow the radio buttons, and
// OK waits for numbers the page operations can use.
#include "app/extpageselectdialog.h"

PageNumberFields::PageNumberFields(sv::Window* dialog)
    : pageLabel(dialog, sv::ResId(1)),
      page(dialog, sv::ResId(42)),
      subpageLabel(dialog, sv::ResId(2)),
      subpage(dialog, sv::ResId(44)),
      all(dialog, sv::ResId(46)),
      single(dialog, sv::ResId(48)) {
    // Both radio buttons share one handler, so the subpage field and its label follow whichever
    // button is clicked.
    all.SetClickHdl(LINK(this, PageNumberFields, UpdateSubpage));
    single.SetClickHdl(LINK(this, PageNumberFields, UpdateSubpage));
    all.Check();
    // Run once here so that the subpage controls already match the checked "~All Pages" button
    // before any click.
    UpdateSubpage(nullptr);
}

void PageNumberFields::UpdateSubpage(sv::Button*) {
    const bool one = single.IsChecked();
    subpage.Enable(one);
    subpageLabel.Enable(one);
}

bool PageNumberFields::IsComplete() const {
    if (PageNumber() == kNoPageNumber) return false;
    if (!IsSingleSubpage()) return true;
    const int32_t n = SubpageNumber();
    // A subpage of 0 is refused as well as an empty field: typing "0" reads as 0 and keeps OK from
    // ending the dialog.
    return n != kNoPageNumber && n != 0;
}

ExtPageSelectDialog::ExtPageSelectDialog(sv::Window* parent)
    : sv::ModalDialog(parent, sv::ResId(kResource)),
      fields(this),
      ok(this, sv::ResId(1)),
      cancel(this, sv::ResId(1)),
      help(this, sv::ResId(1)) {
    ok.SetClickHdl(LINK(this, ExtPageSelectDialog, Ok));
}

bool ExtPageSelectDialog::Run(sv::Window* parent, PageChoice& choice) {
    ExtPageSelectDialog dialog(parent);
    // On cancel, choice is left exactly as the caller passed it.
    if (!dialog.Execute()) return false;
    choice = dialog.fields.Choice();
    return true;
}

void ExtPageSelectDialog::Ok(sv::Button*) {
    // With incomplete fields, OK does nothing and shows no message; the dialog stays open for the
    // operator to correct.
    if (fields.IsComplete()) EndDialog(1);
}
