// Asks the operator for the name of a new item: an entry field with OK and Cancel,
// built in code without a title. The panel sizes it, runs it and reads the entry.
#pragma once

#include "toolkit/button.h"
#include "toolkit/edit.h"
#include "toolkit/window.h"

class AddDialog : public sv::ModalDialog {
public:
    explicit AddDialog(sv::Window* parent);
    ~AddDialog() override;

    // Lays out the entry field and the two buttons in the output area.
    void Resize() override;
    // Shows the controls, the entry focused; a dialog too narrow for its two
    // buttons grows to hold them.
    void ShowControls();

    sv::Edit& GetEntry() { return entry; }
    sv::OKButton& GetOkButton() { return okButton; }
    sv::CancelButton& GetCancelButton() { return cancelButton; }

private:
    // Each button gets one and a half times the size of the Cancel text.
    sv::Size ButtonSize() const;

    sv::Edit entry;
    sv::OKButton okButton;
    sv::CancelButton cancelButton;
};
