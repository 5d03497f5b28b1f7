// Choice of the kind of a new connection, offered when Setup is given no kind.
#pragma once

#include "toolkit/button.h"
#include "toolkit/lstbox.h"
#include "toolkit/window.h"

class BrivelSelectDialog : public sv::ModalDialog {
public:
    static constexpr uint32_t kResource = 23442;

    explicit BrivelSelectDialog(sv::Window* parent);
    // The one selected kind label, or empty.
    sv::String GetSelectedKind() const;

private:
    void End(sv::Window*);

    sv::ListBox kinds;
    sv::OKButton ok;
    sv::CancelButton cancel;
    sv::HelpButton help;
};
