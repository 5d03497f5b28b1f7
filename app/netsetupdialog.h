// Setup of a network generator: its name, IP address (or host name) and port.
#pragma once

#include "toolkit/button.h"
#include "toolkit/edit.h"
#include "toolkit/fixed.h"
#include "toolkit/window.h"

class BrivelList;
class NetBrivel;

class NetSetupDialog : public sv::ModalDialog {
public:
    static constexpr uint32_t kResource = 23443;

    // list (may be null): the connections whose names this one must not take.
    NetSetupDialog(sv::Window* parent, NetBrivel* connection, const BrivelList* list = nullptr);

private:
    void Ok(sv::Button*);

    sv::FixedText nameLabel;
    sv::Edit nameField;
    sv::FixedText addressLabel;
    sv::Edit addressField;
    sv::FixedText portLabel;
    sv::NumericField portField;
    sv::OKButton ok;
    sv::CancelButton cancel;
    sv::HelpButton help;
    NetBrivel* connection;
    const BrivelList* list;
};
