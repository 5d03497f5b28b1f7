// One page number; an empty field keeps the dialog open.
#include "app/pageselectdialog.h"

PageSelectDialog::PageSelectDialog(sv::Window* parent)
    : sv::ModalDialog(parent, sv::ResId(kResource)),
      label(this, sv::ResId(1)),
      page(this, sv::ResId(42)),
      ok(this, sv::ResId(1)),
      cancel(this, sv::ResId(1)),
      help(this, sv::ResId(1)) {
    ok.SetClickHdl(LINK(this, PageSelectDialog, Ok));
}

void PageSelectDialog::Ok(sv::Button*) {
    if (PageNumber() != kNoPageNumber) EndDialog(1);
}
