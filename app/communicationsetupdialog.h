// "Communication Setup": the list of configured connections with Add, Remove and
// Settings. Changes are made to the list in memory; the caller saves it.
#pragma once

#include "foundation/vtext.h"
#include "toolkit/button.h"
#include "toolkit/lstbox.h"
#include "toolkit/window.h"

class BrivelList;

class CommunicationSetupDialog : public sv::ModalDialog {
public:
    static constexpr uint32_t kResource = 23441;
    static constexpr uint32_t kRemoveOpenBox = 23443;  // "Disconnect from teletext generator before removing it"

    // kindLabel: the kind that Add makes; null or empty lets the operator choose.
    CommunicationSetupDialog(sv::Window* parent, BrivelList* list, const char* kindLabel);

    void FillList();
    void Add(sv::Button* = nullptr);
    void Remove(sv::Button* = nullptr);
    void Settings(sv::Window* = nullptr);

private:
    void Close(sv::Button*);

    sv::ListBox connections;
    sv::OKButton close;
    sv::PushButton add;
    sv::PushButton settings;
    sv::PushButton remove;
    sv::HelpButton help;
    BrivelList* list;
    VTEXT kind;
};
