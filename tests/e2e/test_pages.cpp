// The communication's page operations and the command dialog end to end against
// the test generator: pages written through the send dialog come back with the
// same rows through the selection dialog, subpages and sets are deleted (over
// TCP/IP and over the serial line), and command lines reach the generator while
// the tree is not being read.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/commanddialog.h"
#include "app/extpageselectdialog.h"
#include "app/mainwindow.h"
#include "app/senddialog.h"
#include "tests/common/generatorwindow.h"
#include "tests/common/pagedoubles.h"
#include "toolkit/button.h"
#include "toolkit/edit.h"
#include "toolkit/lstbox.h"

namespace {

using sv::WindowType;

const char kTree[] =
    "Main                 | g  |   |   | Test generator |\n"
    "Main.Output          | g  |   |   | Video output |\n"
    "Main.Output.Level    |    | 5 | 3 | Signal level |\n"
    "Main.Output.Label    |    | x |   | Label |\n";

class Pages : public GeneratorWindowTest {
protected:
    Pages() : GeneratorWindowTest(kTree, "/tmp/pelura-pages-XXXXXX") {}

    // The next page dialog gets the page, "~Single Subpage" with `subpage`
    // unless it is null, and OK.
    void Enter(uint32_t resource, const char* page, const char* subpage) {
        sv::headless::OnDialog(resource, [page, subpage](sv::ModalDialog& d) {
            FindControl<sv::Edit>(d, WindowType::Edit, 42)->UserType(page);
            if (subpage) {
                FindControl<sv::RadioButton>(d, WindowType::RadioButton, 48)->UserClick();
                FindControl<sv::Edit>(d, WindowType::Edit, 44)->UserType(subpage);
            }
            FindControl<sv::OKButton>(d, WindowType::OKButton, 1)->UserClick();
        });
    }
    // Runs the loop until the page command has its answer: the client is ready
    // and nothing is pending in the communication.
    bool Settled() {
        return Until([&] {
            BrivelConnection* c = Comm().GetConnection();
            return c && c->GetClient() && c->GetClient()->IsReady() && c->state == BrivelConnection::StateIdle &&
                   !Comm().GetReceiveTarget();
        });
    }
    // The page commands the generator received, on either side.
    std::vector<std::string> PageCommands() {
        std::vector<std::string> out;
        for (const auto& r : server.Received())
            if (r.rfind("Generic ", 0) != 0 && r.rfind("Logon ", 0) != 0) out.push_back(r);
        for (const auto& r : serial.Received())
            if (r.rfind("WRITE ", 0) == 0 || r.rfind("READ ", 0) == 0 || r.rfind("DELETE ", 0) == 0) out.push_back(r);
        return out;
    }
    // The first display row of each stored subpage.
    std::vector<std::string> StoredFills(uint32_t number) {
        std::vector<std::string> out;
        if (const auto* e = server.Pages().Find(number))
            for (uint16_t i = 0; i < e->set.Count(); ++i) out.push_back(Body(*e->set.Page(i)).at(0));
        return out;
    }
    // The packets below the header row: a page that crossed the serial line
    // has the row 0 that its header travels in.
    static std::vector<std::string> Body(const TTXPacketPage& page) {
        std::vector<std::string> out = Packets(page);
        if (!out.empty() && out.front().rfind("0:", 0) == 0) out.erase(out.begin());
        return out;
    }

    ListPageSource source;
};

// The page operations over either kind of connection: the network generator
// ("Studio") or the serial one ("Line"), with the commands each side receives.
class PagesOverEither : public Pages, public ::testing::WithParamInterface<bool> {
protected:
    void SetUp() override {
        Pages::SetUp();
        if (Serial()) UseSerial();
    }
    bool Serial() const { return GetParam(); }
    // The commands expected over TCP/IP or over the serial line.
    std::vector<std::string> Expect(std::vector<std::string> net, std::vector<std::string> line) const {
        return Serial() ? line : net;
    }
};
INSTANTIATE_TEST_SUITE_P(Kinds, PagesOverEither, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& i) { return i.param ? "Serial" : "Net"; });

// A set written with "~All Pages" and read back: each subpage has the rows it
// was sent with, renumbered, and the unlinked pages without 24 and 27/0.
TEST_P(PagesOverEither, SetWrittenAndReadBackKeepsItsRows) {
    ConnectAndRead();
    source.pages = {MakePage(0x100, 9, "alpha", true), MakePage(0x100, 9, "beta", false),
                    MakePage(0x100, 9, "gamma", true)};
    Enter(SendDialog::kResource, "1a0", nullptr);
    ASSERT_EQ(Comm().SendPage(&source, 0), 1);
    ASSERT_TRUE(Settled());
    EXPECT_EQ(StoredFills(0x1A0), (std::vector<std::string>{"1:alpha row 1", "1:beta row 1", "1:gamma row 1"}));

    RecordingPageTarget target;
    Enter(ExtPageSelectDialog::kResource, "1a0", nullptr);
    ASSERT_EQ(Comm().ReceivePage(&target), 1);
    EXPECT_FALSE(target.window.IsVisible());
    ASSERT_TRUE(Settled());
    EXPECT_EQ(target.trace, (std::vector<std::string>{"holder", "update 3", "owner told, shown"}));
    EXPECT_EQ(target.window.GetText(), "Page 1A0");
    ASSERT_EQ(target.holder.Count(), 3);
    const std::vector<std::vector<std::string>> rows{
        {"1:alpha row 1", "24:alpha row 24", "27/0"}, {"1:beta row 1"}, {"1:gamma row 1", "24:gamma row 24", "27/0"}};
    for (uint16_t i = 0; i < 3; ++i) {
        EXPECT_EQ(Body(*target.holder.Page(i)), rows[i]) << i;
        EXPECT_EQ(SubcodeOf(*target.holder.Page(i)), i + 1) << i;
        EXPECT_EQ(target.holder.Page(i)->PageNumber(), 0x1A0) << i;
    }
    EXPECT_EQ(PageCommands(), Expect({"WritePageSet 1a0 3", "ReadPageSet 1a0"},
                                     {"WRITE 1A0 INC", "WRITE 1A0.02 INC", "WRITE 1A0.03 INC", "READ 1A0",
                                      "READ 1A0.01", "READ 1A0.02", "READ 1A0.03"}));
    EXPECT_TRUE(Boxes().empty());
}

TEST_F(Pages, SingleSubpageWrittenAndReadBack) {
    ConnectAndRead();
    source.pages = {MakePage(0x100, 0, "one", true), MakePage(0x100, 0, "two", true)};
    Enter(SendDialog::kResource, "2b0", "1");
    ASSERT_EQ(Comm().SendPage(&source, 1), 1);
    ASSERT_TRUE(Settled());

    RecordingPageTarget target;
    Enter(ExtPageSelectDialog::kResource, "2b0", "1");
    ASSERT_EQ(Comm().ReceivePage(&target), 1);
    ASSERT_TRUE(Settled());
    ASSERT_EQ(target.holder.Count(), 1);
    EXPECT_EQ(Packets(*target.holder.Page(0)), (std::vector<std::string>{"1:two row 1", "24:two row 24", "27/0"}));
    EXPECT_EQ(SubcodeOf(*target.holder.Page(0)), 2);  // written as subpage 1 + 1
    EXPECT_EQ(target.holder.Page(0)->PageNumber(), 0x2B0);
    EXPECT_EQ(PageCommands(), (std::vector<std::string>{"WritePage 2b0.0", "ReadPage 2b0.0"}));
    EXPECT_TRUE(Boxes().empty());
}

// The operator's subpage 1 deletes that subpage alone; "~All Pages" the set.
TEST_P(PagesOverEither, DeleteOneSubpageThenTheSet) {
    ConnectAndRead();
    source.pages = {MakePage(0x300, 0, "a", true), MakePage(0x300, 0, "b", true), MakePage(0x300, 0, "c", true)};
    Enter(SendDialog::kResource, "300", nullptr);
    ASSERT_EQ(Comm().SendPage(&source, 0), 1);
    ASSERT_TRUE(Settled());

    Enter(ExtPageSelectDialog::kResource, "300", "1");
    ASSERT_EQ(Comm().DeletePage(), 1);
    EXPECT_EQ(Comm().GetConnection()->state, BrivelConnection::StateDeletePending);
    ASSERT_TRUE(Settled());
    EXPECT_EQ(StoredFills(0x300), (std::vector<std::string>{"1:b row 1", "1:c row 1"}));

    Enter(ExtPageSelectDialog::kResource, "300", nullptr);
    ASSERT_EQ(Comm().DeletePage(), 1);
    ASSERT_TRUE(Settled());
    EXPECT_EQ(server.Pages().Find(0x300), nullptr);
    EXPECT_EQ(PageCommands(), Expect({"WritePageSet 300 3", "DeletePage 300.0 1", "DeletePageSet 300"},
                                     {"WRITE 300 INC", "WRITE 300.02 INC", "WRITE 300.03 INC", "DELETE 300.01",
                                      "DELETE 300"}));
    EXPECT_TRUE(Boxes().empty());
}

// The operator's subpages 1 and 2 are two subpages of the generator: each is
// read, replaced and deleted alone, and a subpage past the set is refused.
TEST_F(Pages, OperatorSubpagesReachTheirOwnSubpages) {
    ConnectAndRead();
    source.pages = {MakePage(0x300, 0, "a", true), MakePage(0x300, 0, "b", true), MakePage(0x300, 0, "c", true)};
    Enter(SendDialog::kResource, "300", nullptr);
    ASSERT_EQ(Comm().SendPage(&source, 0), 1);
    ASSERT_TRUE(Settled());

    for (const auto& [subpage, fill] : {std::pair{"2", "1:b row 1"}, {"1", "1:a row 1"}, {"3", "1:c row 1"}}) {
        RecordingPageTarget target;
        Enter(ExtPageSelectDialog::kResource, "300", subpage);
        ASSERT_EQ(Comm().ReceivePage(&target), 1) << subpage;
        ASSERT_TRUE(Settled()) << subpage;
        ASSERT_EQ(target.holder.Count(), 1) << subpage;
        EXPECT_EQ(Packets(*target.holder.Page(0)).at(0), fill) << subpage;
    }

    source.pages = {MakePage(0x300, 0, "new", true)};
    Enter(SendDialog::kResource, "300", "2");
    ASSERT_EQ(Comm().SendPage(&source, 0), 1);
    ASSERT_TRUE(Settled());
    EXPECT_EQ(StoredFills(0x300), (std::vector<std::string>{"1:a row 1", "1:new row 1", "1:c row 1"}));

    Enter(ExtPageSelectDialog::kResource, "300", "2");
    ASSERT_EQ(Comm().DeletePage(), 1);
    ASSERT_TRUE(Settled());
    EXPECT_EQ(StoredFills(0x300), (std::vector<std::string>{"1:a row 1", "1:c row 1"}));
    EXPECT_TRUE(Boxes().empty());

    Enter(ExtPageSelectDialog::kResource, "300", "3");  // only two are left
    ASSERT_EQ(Comm().DeletePage(), 1);
    ASSERT_TRUE(Settled());
    EXPECT_EQ(StoredFills(0x300), (std::vector<std::string>{"1:a row 1", "1:c row 1"}));
    EXPECT_EQ(Boxes().size(), 1u);
    EXPECT_EQ(PageCommands(), (std::vector<std::string>{"WritePageSet 300 3", "ReadPage 300.1", "ReadPage 300.0",
                                                        "ReadPage 300.2", "WritePage 300.1", "DeletePage 300.1 1",
                                                        "DeletePage 300.2 1"}));
}

// A read the generator refuses ends with its error box: the target stays hidden
// and is let go, and the next read works.
TEST_F(Pages, RefusedReadLetsGoOfTheTarget) {
    ConnectAndRead();
    RecordingPageTarget target;
    Enter(ExtPageSelectDialog::kResource, "4a0", nullptr);
    ASSERT_EQ(Comm().ReceivePage(&target), 1);
    ASSERT_TRUE(Settled());
    ASSERT_EQ(Boxes().size(), 1u);
    EXPECT_EQ(Boxes()[0].rfind("23441: A communication error has occurred:\n", 0), 0u) << Boxes()[0];
    EXPECT_TRUE(target.trace.empty());
    EXPECT_FALSE(target.window.IsVisible());

    source.pages = {MakePage(0x4A0, 0, "late", true)};
    Enter(SendDialog::kResource, "4a0", nullptr);
    ASSERT_EQ(Comm().SendPage(&source, 0), 1);
    ASSERT_TRUE(Settled());
    Enter(ExtPageSelectDialog::kResource, "4a0", nullptr);
    ASSERT_EQ(Comm().ReceivePage(&target), 1);
    ASSERT_TRUE(Settled());
    EXPECT_TRUE(target.window.IsVisible());
    EXPECT_EQ(target.holder.Count(), 1);
}

// The menu item opens the command dialog; a line with an 8-bit character reaches
// the generator byte for byte, and its answer shows as a reply nothing awaited.
TEST_F(Pages, CommandLineReachesTheGeneratorAndItsAnswerShows) {
    ConnectAndRead();
    const size_t before = server.Received().size();
    std::vector<std::string> status;
    sv::headless::OnDialog(CommandDialog::kResource, [&](sv::ModalDialog& d) {
        auto& dialog = static_cast<CommandDialog&>(d);
        auto* execute = FindControl<sv::PushButton>(d, WindowType::PushButton, 58);
        for (const char* line : {"SET Main.Output.Label=caf\xE9", "GET Main.Output.Label"}) {
            dialog.Line().UserSetText(line);
            execute->UserClick();
            Until([&] { return window->GetStatusBar().GetText().rfind("Unexpected reply received: ", 0) == 0; });
            status.push_back(window->GetStatusBar().GetText());
            window->GetStatusBar().SetText("");
        }
        FindControl<sv::CancelButton>(d, WindowType::CancelButton, 1)->UserClick();
    });
    ASSERT_TRUE(sv::headless::ChooseMenuItem(MainWindow::MenuCommand));
    EXPECT_EQ(std::vector<std::string>(server.Received().begin() + before, server.Received().end()),
              (std::vector<std::string>{"Generic SET Main.Output.Label=caf\xE9", "Generic GET Main.Output.Label"}));
    EXPECT_EQ(status, (std::vector<std::string>{"Unexpected reply received: Complete",
                                                "Unexpected reply received: caf\xE9"}));
    EXPECT_TRUE(Boxes().empty());
    // The tree is not touched by a free command.
    EXPECT_FALSE(Comm().IsReading());
}

// While the tree is still arriving a command line would come between two read
// commands: it is refused as busy, and the read ends whole without a box.
TEST_F(Pages, CommandLineWhileTheTreeIsReadIsRefused) {
    ScriptLogon();
    ASSERT_TRUE(sv::headless::ChooseMenuItem(MainWindow::MenuConnect));
    ASSERT_TRUE(Until([&] { return window->GetMode() == MainWindow::ModeTreeShown; }));
    ASSERT_TRUE(Comm().IsReading());
    bool open = false;
    sv::headless::OnDialog(CommandDialog::kResource, [&](sv::ModalDialog& d) {
        static_cast<CommandDialog&>(d).Line().UserSetText("GET Main.Output.Level");
        FindControl<sv::PushButton>(d, WindowType::PushButton, 58)->UserClick();
        open = d.IsInExecute();
        FindControl<sv::CancelButton>(d, WindowType::CancelButton, 1)->UserClick();
    });
    ASSERT_TRUE(sv::headless::ChooseMenuItem(MainWindow::MenuCommand));
    EXPECT_TRUE(open);
    EXPECT_EQ(Boxes(), std::vector<std::string>{"23448: Could not execute command: Busy"});
    ASSERT_TRUE(Until([&] { return !Comm().IsReading(); }));
    for (const auto& r : server.Received()) EXPECT_EQ(r.rfind("Generic GROUP ", 0) == 0 || r.rfind("Logon", 0) == 0, true) << r;
    ASSERT_EQ(window->GetRoot().ChildCount(), 1);
    EXPECT_EQ(window->GetRoot().Child(0)->ChildCount(), 2);
    EXPECT_EQ(Boxes().size(), 1u);
}

}  // namespace
