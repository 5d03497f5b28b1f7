// "Generator Command": a free command line for the connected generator, with the
// lines given before in its list. The communication builds it once and keeps it,
// so the list lasts from one opening to the next.
#pragma once

#include <cstdint>

#include "toolkit/button.h"
#include "toolkit/lstbox.h"
#include "toolkit/window.h"

class BrivelCommunication;

class CommandDialog : public sv::ModalDialog {
public:
    static constexpr uint32_t kResource = 23450;
    static constexpr uint32_t kErrorBox = 23448;  // "Could not execute command: "

    // communication: where the line goes; not owned, outlives the dialog.
    CommandDialog(sv::Window* parent, BrivelCommunication* communication);

    sv::ComboBox& Line() { return line; }

private:
    // Execute and a double click in the list: the line goes out unchanged (an
    // empty one too); a refusal shows its reason; the line joins the list once;
    // the dialog stays open with the keyboard back in the line, its text
    // selected. The generator's answer arrives as a reply notification of the
    // communication, not here.
    void ExecuteHdl();
    void SelectLine();

    sv::ComboBox line;
    sv::PushButton execute;
    sv::CancelButton close;
    BrivelCommunication* communication;
};
