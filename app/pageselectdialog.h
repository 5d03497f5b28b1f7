// "Select Page": one page number in hexadecimal. The caller runs it and, after a
// result of 1, reads the number with ReadPageNumber.
#pragma once

#include <cstdint>

#include "app/hexedit.h"
#include "toolkit/button.h"
#include "toolkit/fixed.h"
#include "toolkit/window.h"

class PageSelectDialog : public sv::ModalDialog {
public:
    static constexpr uint32_t kResource = 23446;

    explicit PageSelectDialog(sv::Window* parent);
    // The entered page number (kNoPageNumber only before a result of 1).
    int32_t PageNumber() const { return ReadPageNumber(page); }

private:
    // OK ends the dialog only once a page number is entered.
    void Ok(sv::Button*);

    sv::FixedText label;
    HexEdit page;
    sv::OKButton ok;
    sv::CancelButton cancel;
    sv::HelpButton help;
};
