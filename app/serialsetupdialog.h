// Setup of a serial generator: its name, COM port, baud rate, and a fixed line
// or a phone number.
#pragma once

#include "toolkit/button.h"
#include "toolkit/edit.h"
#include "toolkit/fixed.h"
#include "toolkit/lstbox.h"
#include "toolkit/window.h"

class BrivelList;
class SerialBrivel;

class SerialSetupDialog : public sv::ModalDialog {
public:
    static constexpr uint32_t kResource = 23444;

    // list (may be null): the connections whose names this one must not take.
    SerialSetupDialog(sv::Window* parent, SerialBrivel* connection, const BrivelList* list = nullptr);

    // The phone number and its label are of no use on a fixed line.
    void UpdatePhone(sv::Button* = nullptr);

private:
    void Ok(sv::Button*);

    sv::FixedText nameLabel;
    sv::Edit nameField;
    sv::FixedText portLabel;
    sv::ListBox portList;
    sv::FixedText baudLabel;
    sv::ListBox baudList;
    sv::CheckBox fixedLine;
    sv::FixedText phoneLabel;
    sv::Edit phoneField;
    sv::OKButton ok;
    sv::CancelButton cancel;
    sv::HelpButton help;
    SerialBrivel* connection;
    const BrivelList* list;
};
