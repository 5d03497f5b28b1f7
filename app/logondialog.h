// The logon dialog: user name, password (masked) and whether to remember both.
// It edits the caller's strings and flag in place.
#pragma once

#include <cstdint>

#include "toolkit/button.h"
#include "toolkit/edit.h"
#include "toolkit/fixed.h"
#include "toolkit/window.h"

class VTEXT;

class LogonDialog : public sv::ModalDialog {
public:
    static constexpr uint32_t kResource = 23449;

    LogonDialog(sv::Window* parent, VTEXT* user, VTEXT* password, int16_t* remember);

private:
    void Ok(sv::Button*);

    sv::FixedText userLabel;
    sv::Edit userField;
    sv::FixedText passwordLabel;
    sv::Edit passwordField;
    sv::CheckBox rememberBox;
    sv::OKButton ok;
    sv::CancelButton cancel;
    sv::HelpButton help;
    VTEXT* user;
    VTEXT* password;
    int16_t* remember;
};
