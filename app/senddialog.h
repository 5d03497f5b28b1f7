// The dialog of writing a page: the page and subpage controls of the selection
// dialog, and the four transmission options of the page to be written.
#pragma once

#include <cstdint>

#include "app/extpageselectdialog.h"
#include "toolkit/button.h"
#include "toolkit/fixed.h"
#include "toolkit/window.h"

class SendDialog : public sv::ModalDialog {
public:
    static constexpr uint32_t kResource = 23448;
    // Write-option bits of the four check boxes, as the client passes them on.
    static constexpr int16_t kInclude = 0x01;
    static constexpr int16_t kInterrupted = 0x02;
    static constexpr int16_t kKeepSubpageNumbers = 0x20;
    static constexpr int16_t kRowAdaptive = 0x80;

    explicit SendDialog(sv::Window* parent);
    const PageNumberFields& Fields() const { return fields; }
    // The write options that the check boxes give.
    int16_t WriteOptions() const;

private:
    void Ok(sv::Button*);

    sv::GroupBox pageFrame;
    PageNumberFields fields;
    sv::GroupBox optionFrame;
    sv::CheckBox include;
    sv::CheckBox keepNumbers;
    sv::CheckBox rowAdaptive;
    sv::CheckBox interrupted;
    sv::OKButton ok;
    sv::CancelButton cancel;
    sv::HelpButton help;
};
