// The Add dialog of the panel: a name for the new item, OK or Cancel.
#include "app/adddialog.h"

AddDialog::AddDialog(sv::Window* parent)
    : sv::ModalDialog(parent), entry(this, sv::WB_BORDER), okButton(this, sv::WB_DEFBUTTON), cancelButton(this) {
    okButton.SetDefault();
    // Sizes before the first layout: the panel sizes the dialog from them.
    const sv::Size button = ButtonSize();
    okButton.SetSizePixel(button);
    cancelButton.SetSizePixel(button);
    entry.SetSizePixel(sv::Size(130, entry.GetTextHeight() + 8));
}

AddDialog::~AddDialog() = default;

sv::Size AddDialog::ButtonSize() const {
    const sv::Size text = cancelButton.GetTextSize();
    return sv::Size(text.Width() + text.Width() / 2, text.Height() + text.Height() / 2);
}

void AddDialog::Resize() {
    const sv::Size out = GetOutputSizePixel();
    const sv::Size button = ButtonSize();
    okButton.SetSizePixel(button);
    cancelButton.SetSizePixel(button);
    const int32_t entryHeight = out.Height() - okButton.GetSizePixel().Height() - 30;
    entry.SetPosSizePixel(sv::Point(10, 10), sv::Size(out.Width() - 20, entryHeight));
    okButton.SetPosPixel(sv::Point(10, entry.GetSizePixel().Height() + 20));
    cancelButton.SetPosPixel(sv::Point(okButton.GetSizePixel().Width() + 20, entry.GetSizePixel().Height() + 20));
}

void AddDialog::ShowControls() {
    // At a large font the two buttons need more than the width the panel gives:
    // the dialog grows to hold them rather than cut Cancel off.
    const sv::Size out = GetOutputSizePixel();
    const int32_t needed = 2 * ButtonSize().Width() + 30;
    if (out.Width() < needed)
        SetOutputSizePixel(sv::Size(needed, out.Height()));
    entry.Show();
    okButton.Show();
    cancelButton.Show();
    entry.GrabFocus();
}
