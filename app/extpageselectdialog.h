// A page number and either the page's whole set of subpages or one subpage: the
// dialog of reading and deleting pages, and the fields that the send dialog
// shares with it.
#pragma once

#include <cstdint>

#include "app/hexedit.h"
#include "toolkit/button.h"
#include "toolkit/fixed.h"
#include "toolkit/window.h"

// What the operator chose in a page dialog that ended with OK.
struct PageChoice {
    int32_t page = kNoPageNumber;
    bool single = false;              // one subpage, else the whole set
    int32_t subpage = kNoPageNumber;  // counts only when single
};

// The page and subpage controls, built on their dialog from its resource.
// "~All Pages" is checked at first, so the subpage field and its label start
// disabled; "~Single Subpage" enables them.
class PageNumberFields {
public:
    explicit PageNumberFields(sv::Window* dialog);
    PageNumberFields(const PageNumberFields&) = delete;
    PageNumberFields& operator=(const PageNumberFields&) = delete;

    int32_t PageNumber() const { return ReadPageNumber(page); }
    // Taken into account only with "~Single Subpage" checked.
    int32_t SubpageNumber() const { return ReadPageNumber(subpage); }
    bool IsSingleSubpage() const { return single.IsChecked(); }
    // OK may end the dialog: a page number is entered and, for one subpage, a
    // subpage number other than 0 (the operations pass it on less one).
    bool IsComplete() const;
    PageChoice Choice() const { return {PageNumber(), IsSingleSubpage(), SubpageNumber()}; }

    sv::FixedText pageLabel;
    HexEdit page;
    sv::FixedText subpageLabel;
    HexEdit subpage;
    sv::RadioButton all;
    sv::RadioButton single;

private:
    void UpdateSubpage(sv::Button*);
};

class ExtPageSelectDialog : public sv::ModalDialog {
public:
    static constexpr uint32_t kResource = 23447;

    explicit ExtPageSelectDialog(sv::Window* parent);
    const PageNumberFields& Fields() const { return fields; }
    // Runs the dialog; false when it was cancelled, else the choice is filled.
    static bool Run(sv::Window* parent, PageChoice& choice);

private:
    void Ok(sv::Button*);

    PageNumberFields fields;
    sv::OKButton ok;
    sv::CancelButton cancel;
    sv::HelpButton help;
};
