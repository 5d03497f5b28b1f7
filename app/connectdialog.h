// "Connect": the operator picks the generator to connect to from the list.
#pragma once

#include "toolkit/button.h"
#include "toolkit/fixed.h"
#include "toolkit/lstbox.h"
#include "toolkit/window.h"

class BrivelConnection;
class BrivelList;

class ConnectDialog : public sv::ModalDialog {
public:
    static constexpr uint32_t kResource = 23445;

    ConnectDialog(sv::Window* parent, BrivelList* list);
    // The connection of the one selected entry, or null.
    BrivelConnection* GetSelected() const;

private:
    void Ok(sv::Button*);

    sv::FixedText label;
    sv::ListBox generators;
    sv::OKButton ok;
    sv::CancelButton cancel;
    sv::HelpButton help;
    BrivelList* list;
};
