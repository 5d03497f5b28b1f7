// Dialogs from resources: controls found by kind and id, geometry from dialog
// units, the modal run with EndDialog from handlers, keys and from outside.
#include <gtest/gtest.h>

#include "platform/tick.h"
#include "toolkit_fixture.h"

using namespace sv;

namespace {

class DialogTest : public ToolkitTest {};

// The headless application font (height 10) measures 6 x 13 pixels, so a dialog
// unit is 6/4 pixels across and 13/8 pixels down, rounded.
TEST_F(DialogTest, ControlsTakeTheirPlaceInPixelsFromDialogUnits) {
    ModalDialog dlg(nullptr, ResId(23443));
    ASSERT_TRUE(dlg.IsResourceLoaded());
    EXPECT_EQ(dlg.GetSizePixel(), Size(252, 182));  // 168 x 112 units
    EXPECT_EQ(dlg.GetHelpId(), 23442u);
    EXPECT_EQ(dlg.GetText(), "");  // no title

    FixedText name(&dlg, ResId(1));
    Edit nameField(&dlg, ResId(24));
    NumericField port(&dlg, ResId(18));
    OKButton ok(&dlg, ResId(1));
    CancelButton cancel(&dlg, ResId(1));
    HelpButton help(&dlg, ResId(1));

    struct Case {
        Window* win;
        Rectangle rect;
        const char* text;
    } cases[] = {
        {&name, Rectangle(Point(12, 20), Size(71, 16)), "~Name:"},   // 8, 12, 47, 10
        {&nameField, Rectangle(Point(98, 15), Size(123, 20)), ""},   // 65, 9, 82, 12
        {&port, Rectangle(Point(98, 89), Size(60, 20)), ""},         // 65, 55, 40, 12
        {&ok, Rectangle(Point(11, 146), Size(68, 23)), "OK"},        // 7, 90, 45, 14
        {&cancel, Rectangle(Point(87, 146), Size(68, 23)), "Cancel"},// 58, 90, 45, 14
        {&help, Rectangle(Point(165, 146), Size(68, 23)), "Help"},   // 110, 90, 45, 14
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Rectangle(c.win->GetPosPixel(), c.win->GetSizePixel()), c.rect) << c.text;
        EXPECT_EQ(c.win->GetText(), c.text);
        EXPECT_TRUE(c.win->IsVisible());
    }
    EXPECT_TRUE(ok.IsDefault());
    EXPECT_FALSE(cancel.IsDefault());
    EXPECT_EQ(help.GetHelpId(), 23442u);
    EXPECT_EQ(dlg.GetDefaultButton(), &ok);
}

TEST_F(DialogTest, AControlMissingFromTheResourceIsReported) {
    ModalDialog dlg(nullptr, ResId(23445));
    ListBox generators(&dlg, ResId(34));
    Edit wrongKind(&dlg, ResId(34));  // 34 is a list, not an entry field
    CheckBox absent(&dlg, ResId(99));
    EXPECT_TRUE(generators.IsResourceLoaded());
    EXPECT_TRUE(generators.IsDropDown());
    EXPECT_FALSE(wrongKind.IsResourceLoaded());
    EXPECT_FALSE(absent.IsResourceLoaded());

    ModalDialog missing(nullptr, ResId(4711));
    EXPECT_FALSE(missing.IsResourceLoaded());
}

// Every dialog and its Help button carry the resource id minus 1 as help id.
TEST_F(DialogTest, HelpIdsFollowTheResourceIds) {
    for (const res::Dialog& d : ProgramResources().dialogs) {
        if (d.id == 2500)
            continue;
        EXPECT_EQ(d.helpId, d.id - 1u) << d.id;
        for (const res::Control& c : d.controls) {
            if (c.kind == res::ControlKind::HelpButton) {
                EXPECT_EQ(c.helpId, d.helpId) << d.id;
            }
        }
    }
}

TEST_F(DialogTest, InitialEntriesComeFromTheResource) {
    ModalDialog select(nullptr, ResId(23442));
    ListBox kinds(&select, ResId(16));
    ASSERT_EQ(kinds.GetEntryCount(), 2);
    EXPECT_EQ(kinds.GetEntry(0), String(ResId(23441)));
    EXPECT_EQ(kinds.GetEntry(1), String(ResId(23442)));
    EXPECT_EQ(kinds.GetSelectEntryCount(), 0);

    ModalDialog serial(nullptr, ResId(23444));
    ListBox baud(&serial, ResId(20));
    EXPECT_EQ(baud.GetEntryCount(), 7);
    EXPECT_EQ(baud.GetEntryPos("2400"), LISTBOX_ENTRY_NOTFOUND);

    ModalDialog page(nullptr, ResId(23447));
    Edit pageField(&page, ResId(42));
    Edit subField(&page, ResId(44));
    EXPECT_EQ(pageField.GetMaxTextLen(), 3);
    EXPECT_EQ(subField.GetMaxTextLen(), 4);

    ModalDialog logon(nullptr, ResId(23449));
    Edit password(&logon, ResId(36));
    EXPECT_TRUE(password.IsPassword());
}

// A dialog of the kind the application writes: an OK handler that refuses
// invalid input leaves the dialog open.
class NameDialog : public ModalDialog {
public:
    NameDialog() : ModalDialog(nullptr, ResId(23443)), maName(this, ResId(24)), maOk(this, ResId(1)), maCancel(this, ResId(1)) {
        maOk.SetClickHdl(LINK(this, NameDialog, OkHdl));
    }
    void OkHdl(OKButton*) {
        ++mnOkCalls;
        if (!maName.GetText().empty())
            EndDialog(RET_OK);
    }
    Edit maName;
    OKButton maOk;
    CancelButton maCancel;
    int mnOkCalls = 0;
};

TEST_F(DialogTest, ExecuteReturnsWhatEndDialogGave) {
    NameDialog dlg;
    bool stayedOpen = false;
    headless::OnDialog(23443, [&](ModalDialog& d) {
        auto& nd = static_cast<NameDialog&>(d);
        nd.maOk.UserClick();  // empty name: refused
        stayedOpen = nd.IsInExecute();
        nd.maName.UserType("Studio A");
        nd.maOk.UserClick();
    });
    EXPECT_EQ(dlg.Execute(), RET_OK);
    EXPECT_TRUE(stayedOpen);
    EXPECT_EQ(dlg.mnOkCalls, 2);
    EXPECT_FALSE(dlg.IsInExecute());
    EXPECT_FALSE(dlg.IsVisible());

    headless::OnDialog(23443, [](ModalDialog& d) { static_cast<NameDialog&>(d).maCancel.UserClick(); });
    EXPECT_EQ(dlg.Execute(), RET_CANCEL);
    EXPECT_EQ(headless::ExecutedDialogs(), (std::vector<uint32_t>{23443, 23443}));
}

TEST_F(DialogTest, ReturnPressesTheDefaultButtonAndEscapeCancels) {
    NameDialog dlg;
    headless::OnDialog(23443, [](ModalDialog& d) {
        static_cast<NameDialog&>(d).maName.UserType("x");
        headless::PressKey(KEY_RETURN);
    });
    EXPECT_EQ(dlg.Execute(), RET_OK);

    headless::OnDialog(23443, [](ModalDialog&) { headless::PressKey(KEY_ESCAPE); });
    EXPECT_EQ(dlg.Execute(), RET_CANCEL);
}

// A dialog kept and run again opens on its first field, though it closed with the
// focus on a button and no window had the focus before it: the focus ends with the
// run, with or without a window to go back to. The field opens with its text
// selected, so that what is typed replaces it.
TEST_F(DialogTest, AKeptDialogOpensOnItsFirstFieldEachRun) {
    NameDialog dlg;
    dlg.maName.SetText("operator");
    std::vector<bool> nameFocused;
    std::vector<Selection> selections;
    headless::OnDialog(23443, [&](ModalDialog& d) {
        auto& nd = static_cast<NameDialog&>(d);
        nameFocused.push_back(nd.maName.HasFocus());
        selections.push_back(nd.maName.GetSelection());
        nd.maName.UserType("studio");
        nd.maCancel.GrabFocus();
        nd.maCancel.UserClick();
    });
    ASSERT_EQ(GetpApp()->GetFocusWindow(), nullptr);
    EXPECT_EQ(dlg.Execute(), RET_CANCEL);
    EXPECT_EQ(dlg.maName.GetText(), "studio");
    EXPECT_EQ(GetpApp()->GetFocusWindow(), nullptr);
    EXPECT_EQ(dlg.Execute(), RET_CANCEL);
    EXPECT_EQ(dlg.maName.GetText(), "studio");
    EXPECT_EQ(nameFocused, (std::vector<bool>{true, true}));
    EXPECT_EQ(selections, (std::vector<Selection>{Selection(0, 8), Selection(0, 6)}));
}

TEST_F(DialogTest, EndDialogFromOutsideEndsARunningDialog) {
    plat::TestClock clock(1000);
    headless::AttachClock(&clock);
    ModalDialog dlg(nullptr, ResId(23445));
    Timer lost;
    lost.SetTimeout(500);
    lost.SetTimeoutHdl(Link([&] { dlg.EndDialog(7); }));
    headless::OnDialog(23445, [&](ModalDialog&) { lost.Start(); });  // leaves it running
    EXPECT_EQ(dlg.Execute(), 7);
    EXPECT_EQ(clock.Tick(), 1500u);
}

// A window below a running dialog or message box that asks for the focus (from
// a timer's handler, say) gets it when the modal window above it ends; the keys
// stay in the running one meanwhile. Unasked, the focus goes back to the window
// that had it.
TEST_F(DialogTest, FocusAskedForBelowARunningModalWindowComesWhenItEnds) {
    WorkWindow main;
    main.Show();
    Edit before(&main), asker(&main);
    before.Show();
    asker.Show();
    NameDialog dlg;
    struct Case {
        const char* what;
        bool ask;
        Window* after;
    };
    for (const Case& c : {Case{"dialog, unasked", false, &before}, Case{"dialog, asked", true, &asker}}) {
        SCOPED_TRACE(c.what);
        before.GrabFocus();
        bool dialogKept = false;
        headless::OnDialog(23443, [&](ModalDialog&) {
            if (c.ask)
                asker.GrabFocus();
            dialogKept = dlg.maName.HasFocus();
            headless::PressKey(KEY_ESCAPE);
        });
        dlg.Execute();
        EXPECT_TRUE(dialogKept);
        EXPECT_TRUE(c.after->HasFocus());
    }

    // A message box leaves the focus where it was, unless asked otherwise.
    before.GrabFocus();
    bool boxKept = false;
    headless::OnMessage([&](const headless::MessageRecord&) {
        asker.GrabFocus();
        boxKept = before.HasFocus();
        return RET_OK;
    });
    ErrorBox(&main, WB_OK, "Lost").Execute();
    EXPECT_TRUE(boxKept);
    EXPECT_TRUE(asker.HasFocus());

    // A box over the dialog: the dialog's field asked during the box has the
    // focus when the box ends, the main window's when the dialog ends.
    before.GrabFocus();
    bool fieldAfterBox = false;
    headless::OnMessage([&](const headless::MessageRecord&) {
        asker.GrabFocus();
        dlg.maName.GrabFocus();
        return RET_OK;
    });
    headless::OnDialog(23443, [&](ModalDialog&) {
        dlg.maOk.GrabFocus();
        ErrorBox(&dlg, WB_OK, "Refused").Execute();
        fieldAfterBox = dlg.maName.HasFocus();
        headless::PressKey(KEY_ESCAPE);
    });
    dlg.Execute();
    EXPECT_TRUE(fieldAfterBox);
    EXPECT_TRUE(asker.HasFocus());
}

// A dialog that gives the focus to one of its own controls before it runs
// gives it back, when it ends, to the window that had it before then, also when
// a message box ran in between; run again, it opens on that control once more.
TEST_F(DialogTest, FocusGivenInsideADialogBeforeItRunsGoesBackWhenItEnds) {
    WorkWindow main;
    main.Show();
    Edit before(&main);
    before.Show();
    before.GrabFocus();
    NameDialog dlg;
    std::vector<bool> okFocused;
    headless::OnDialog(23443, [&](ModalDialog&) {
        okFocused.push_back(dlg.maOk.HasFocus());
        headless::PressKey(KEY_ESCAPE);
    });
    headless::OnMessage([](const headless::MessageRecord&) { return RET_OK; });
    for (int run = 0; run < 3; ++run) {
        SCOPED_TRACE(run);
        dlg.maOk.GrabFocus();
        if (run == 2)
            ErrorBox(&main, WB_OK, "Between").Execute();
        dlg.Execute();
        EXPECT_EQ(GetpApp()->GetFocusWindow(), &before);
    }
    EXPECT_EQ(okFocused, (std::vector<bool>{true, true, true}));
}

TEST_F(DialogTest, UnscriptedOrStalledDialogsEndWithCancel) {
    ModalDialog dlg(nullptr, ResId(23449));
    EXPECT_EQ(dlg.Execute(), RET_CANCEL);  // no script
    bool ran = false;
    headless::OnDialog(23449, [&](ModalDialog&) { ran = true; });  // leaves it open, nothing pending
    EXPECT_EQ(dlg.Execute(), RET_CANCEL);
    EXPECT_TRUE(ran);
}

TEST_F(DialogTest, HelpButtonStartsHelpForTheDialog) {
    Help help;
    app.SetHelp(&help);
    ModalDialog dlg(nullptr, ResId(23449));
    HelpButton helpButton(&dlg, ResId(1));
    headless::OnDialog(23449, [&](ModalDialog& d) {
        helpButton.UserClick();
        d.EndDialog(0);
    });
    dlg.Execute();
    ASSERT_EQ(headless::HelpShown().size(), 1u);
    EXPECT_EQ(headless::HelpShown()[0], ResMgr::FindHelpTopic(23448)->title);
}

TEST_F(DialogTest, CodeBuiltDialogsRunTheirScriptUnderIdZero) {
    ModalDialog dlg(nullptr);
    Edit field(&dlg);
    OKButton ok(&dlg);
    field.Show();
    ok.Show();
    EXPECT_EQ(ok.GetText(), "OK");
    headless::OnDialog(0, [&](ModalDialog&) {
        field.UserType("Value");
        ok.UserClick();
    });
    EXPECT_EQ(dlg.Execute(), RET_OK);
    EXPECT_EQ(field.GetText(), "Value");
}

}  // namespace
