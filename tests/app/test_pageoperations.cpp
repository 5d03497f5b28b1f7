// The communication's page operations through their dialogs, with a client double
// that records each page command and the pages it was given, and the page source
// and receive target doubles.
#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/brivelcommunication.h"
#include "app/brivelconnection.h"
#include "app/extpageselectdialog.h"
#include "app/senddialog.h"
#include "dialogdriver.h"
#include "tests/common/attachedcommunication.h"
#include "tests/common/pagedoubles.h"
#include "tests/common/pagelessclient.h"
#include "toolkit/button.h"
#include "toolkit/edit.h"
#include "toolkit/msgbox.h"

namespace {

using sv::WindowType;

// Shared between the fixture and every PageClient the connection creates: log gets one line per
// page command, and result is what each of those commands returns, so a test sets it before a call
// to make the client refuse.
struct PageCalls {
    std::vector<std::string> log;
    std::vector<TTXTransmitPage> written;  // the pages of the last write, as given
    TTXCommErrorCode result = 0;
};

// Formats as uppercase hex without leading zeros, as the log lines print page numbers and options:
// 0x1A0 gives "1A0", options 0xA2 give "A2", and a negative value prints its 32-bit unsigned
// pattern.
std::string Hex(int32_t v) {
    char b[16];
    std::snprintf(b, sizeof b, "%X", unsigned(v));
    return b;
}

// Client double whose page commands only record one log line each and return calls.result.
class PageClient : public PagelessClient {
public:
    PageClient(TTXCommNotify& n, PageCalls& calls) : PagelessClient(n), calls(calls) {}
    TTXCommErrorCode WritePage(TTXTransmitPage& page, int32_t number, int16_t subpage, int16_t options) override {
        // assign replaces whatever an earlier write left, so written holds just the pages of the
        // last WritePage or WritePageSet.
        calls.written.assign(1, page);
        return Log("WritePage " + Hex(number) + " " + std::to_string(subpage) + " options " + Hex(options));
    }
    TTXCommErrorCode WritePageSet(MultiTTXTransmitPage& set, int32_t number, int16_t options) override {
        // Cleared first for the same reason, then each page of the set is copied in order, so
        // later checks see the pages as the communication handed them over, after any renumbering.
        calls.written.clear();
        for (uint16_t i = 0; i < set.Count(); ++i) calls.written.push_back(*set.TransmitPage(i));
        return Log("WritePageSet " + Hex(number) + " of " + std::to_string(set.Count()) + " options " + Hex(options));
    }
    TTXCommErrorCode ReadPage(int32_t number, int16_t subpage) override {
        return Log("ReadPage " + Hex(number) + " " + std::to_string(subpage));
    }
    TTXCommErrorCode ReadPageSet(int32_t number) override { return Log("ReadPageSet " + Hex(number)); }
    TTXCommErrorCode DeletePage(int32_t number, int16_t subpage, bool option) override {
        return Log("DeletePage " + Hex(number) + " " + std::to_string(subpage) + (option ? " true" : " false"));
    }
    TTXCommErrorCode DeletePageSet(int32_t number) override { return Log("DeletePageSet " + Hex(number)); }

private:
    // Shared tail of every page command: the line is appended before the result is returned, so a
    // refused command still shows in the log.
    TTXCommErrorCode Log(const std::string& line) {
        calls.log.push_back(line);
        return calls.result;
    }
    PageCalls& calls;
};

// What the operator enters in a page dialog.
struct Entry {
    // Typed as hex into the page field, edit 42.
    const char* page;
    const char* subpage;  // null: "~All Pages"
    // Ids clicked in this order after the subpage is set; each click toggles its box, so the
    // options value depends on which ids appear.
    std::vector<uint16_t> clicks = {};  // check boxes of the send dialog
};

class PageOperations : public ::testing::Test {
protected:
    // Headless mode comes first so the window and every dialog run without a display; attaching
    // the connection is what lets the page operations open their dialogs, as the disconnected part
    // of CancelledDialogsSendNothing shows.
    void SetUp() override {
        UseHeadless();
        window.Show();
        comm = std::make_unique<AttachedCommunication>(&window, nullptr);
        comm->Attach(&connection);
    }
    // Releases the communication while the window and connection it was given still exist.
    void TearDown() override { comm.reset(); }

    // The next run of dialog `resource` gets `entry` and OK.
    void Enter(uint32_t resource, const Entry& entry) {
        // The entry is captured by copy, since callers pass temporaries and the handler runs only
        // later, when the dialog is executed.
        sv::headless::OnDialog(resource, [entry](sv::ModalDialog& d) {
            FindControl<sv::Edit>(d, WindowType::Edit, 42)->UserType(entry.page);
            if (entry.subpage) {
                // Radio button 48 switches the dialog from all pages to the single subpage typed
                // into edit 44.
                FindControl<sv::RadioButton>(d, WindowType::RadioButton, 48)->UserClick();
                FindControl<sv::Edit>(d, WindowType::Edit, 44)->UserType(entry.subpage);
            }
            for (uint16_t id : entry.clicks) FindControl<sv::CheckBox>(d, WindowType::CheckBox, id)->UserClick();
            FindControl<sv::OKButton>(d, WindowType::OKButton, 1)->UserClick();
            // Clicking OK must have ended the modal run; a dialog still executing has not taken
            // the entry, and the page text names the failing case.
            EXPECT_FALSE(d.IsInExecute()) << entry.page;
        });
    }
    uint16_t State() const { return connection.state; }

    sv::WorkWindow window;
    PageCalls calls;
    // The connection builds its client through this factory, so every client it makes writes into
    // the same calls record.
    DoubleConnection connection{[this](TTXCommClient::TTXCommNotify& n) { return new PageClient(n, calls); }};
    std::unique_ptr<AttachedCommunication> comm;
    ListPageSource source;
};

}  // namespace

// Both source pages carry 0x2B0 and subcode 0x17, so any other number or subcode in what the
// client receives came from the dialog.
TEST_F(PageOperations, SendPassesNumbersAndOptionsFromTheDialog) {
    source.pages = {MakePage(0x2B0, 0x17, "first", true), MakePage(0x2B0, 0x17, "second", true)};
    // The subpage is typed in hex and the client gets one less, "3" giving 2 and "ff" (255) giving
    // 254, while the written page's subcode is the entry plus one, "ff" giving 0x100.
    struct Case {
        Entry entry;
        uint16_t index;
        const char* call;
        uint16_t subcode;  // of the single page written
    } cases[] = {
        {{"1a0", "3"}, 1, "WritePage 1A0 2 options 1", 4},
        {{"1a0", "1"}, 0, "WritePage 1A0 0 options 1", 2},
        {{"1a0", "ff", {50}}, 0, "WritePage 1A0 254 options 0", 0x100},
        {{"1a0", "1", {51}}, 0, "WritePage 1A0 0 options 3", 2},
        {{"1a0", "1", {52}}, 0, "WritePage 1A0 0 options 21", 2},
        {{"1a0", "1", {54}}, 0, "WritePage 1A0 0 options 81", 2},
        {{"1a0", "1", {50, 51, 52, 54}}, 0, "WritePage 1A0 0 options A2", 2},
        {{"1a0", nullptr, {51, 54}}, 0, "WritePageSet 1A0 of 2 options 83", 0},
    };
    // With no box clicked the options are 1; box 50 clears that bit, 51 adds 2, 52 adds 0x20 and
    // 54 adds 0x80, so all four give 0x80 + 0x20 + 2 = 0xA2, and 51 with 54 on a set give 0x83.
    for (const Case& c : cases) {
        calls.log.clear();
        Enter(SendDialog::kResource, c.entry);
        // The log is cleared at the top of each round, so it must hold exactly this case's one
        // command.
        EXPECT_EQ(comm->SendPage(&source, c.index), 1) << c.call;
        EXPECT_EQ(calls.log, std::vector<std::string>{c.call});
        // Only single-page sends are checked page by page; the set's pages are covered by
        // SendRenumbersASetAndDropsUnlinkedPackets.
        if (c.entry.subpage) {
            ASSERT_EQ(calls.written.size(), 1u);
            EXPECT_EQ(SubcodeOf(calls.written[0]), c.subcode) << c.call;
            // Row 1 of the written page shows which source index was taken: 1 picks "second", 0
            // picks "first".
            EXPECT_EQ(Packets(calls.written[0])[0], std::string(c.index ? "1:second row 1" : "1:first row 1"));
        }
    }
    // None of the sends showed a box or left the connection waiting.
    EXPECT_TRUE(Boxes().empty());
    EXPECT_EQ(State(), BrivelConnection::StateIdle);
    // The source's own pages are left as they were.
    EXPECT_EQ(source.pages[0].PageNumber(), 0x2B0);
    EXPECT_EQ(SubcodeOf(source.pages[0]), 0x17);
}

// The middle page, made with true, keeps rows 24 and 27/0 when written; the two made with false
// keep only row 1. All three get the typed page 0x3C0 and subcodes 1, 2, 3 in order.
TEST_F(PageOperations, SendRenumbersASetAndDropsUnlinkedPackets) {
    source.pages = {MakePage(0x2B0, 7, "a", false), MakePage(0x2B0, 7, "b", true), MakePage(0x2B0, 7, "c", false)};
    Enter(SendDialog::kResource, {"3c0", nullptr});
    ASSERT_EQ(comm->SendPage(&source, 0), 1);
    ASSERT_EQ(calls.written.size(), 3u);
    const std::vector<std::string> unlinked{"1:a row 1"};
    EXPECT_EQ(Packets(calls.written[0]), unlinked);
    EXPECT_EQ(Packets(calls.written[1]), (std::vector<std::string>{"1:b row 1", "24:b row 24", "27/0"}));
    EXPECT_EQ(Packets(calls.written[2]), (std::vector<std::string>{"1:c row 1"}));
    for (uint16_t i = 0; i < 3; ++i) {
        EXPECT_EQ(SubcodeOf(calls.written[i]), i + 1);
        EXPECT_EQ(calls.written[i].PageNumber(), 0x3C0);
    }
    // The source's first page still has rows 24 and 27/0, so the dropping happens on the copies.
    EXPECT_EQ(Packets(source.pages[0]), (std::vector<std::string>{"1:a row 1", "24:a row 24", "27/0"}));

    // One page alone is renumbered to subcode 0; a single page loses the packets too.
    source.pages.resize(1);
    Enter(SendDialog::kResource, {"3c0", nullptr});
    ASSERT_EQ(comm->SendPage(&source, 0), 1);
    ASSERT_EQ(calls.written.size(), 1u);
    EXPECT_EQ(SubcodeOf(calls.written[0]), 0);
    Enter(SendDialog::kResource, {"3c0", "2"});
    ASSERT_EQ(comm->SendPage(&source, 0), 1);
    EXPECT_EQ(Packets(calls.written[0]), unlinked);
}

// The page number goes into the pages only strictly between 100 and 8FF; the
// client is given it in every case.
TEST_F(PageOperations, SendAppliesThePageNumberOnlyInsideItsRange) {
    // The written page keeps 0x2B0 unless the typed value lands in range: "101" gives 0x101, while
    // "100" and "8ff" at the edges keep 0x2B0.
    source.pages = {MakePage(0x2B0, 0, "p", true)};
    struct Case {
        const char* page;
        uint16_t written;
    } cases[] = {{"100", 0x2B0}, {"101", 0x101}, {"1a0", 0x1A0}, {"8fe", 0x8FE},
                 {"8ff", 0x2B0}, {"900", 0x2B0}, {"ff", 0x2B0},  {"0", 0x2B0}};
    for (const Case& c : cases) {
        // Each number is tried as a set send (null subpage) and as a single send of subpage "1",
        // and the range rule holds for both.
        for (const char* subpage : {static_cast<const char*>(nullptr), "1"}) {
            calls.log.clear();
            Enter(SendDialog::kResource, {c.page, subpage});
            ASSERT_EQ(comm->SendPage(&source, 0), 1);
            ASSERT_EQ(calls.written.size(), 1u);
            EXPECT_EQ(calls.written[0].PageNumber(), c.written) << c.page;
            // The typed text is parsed as hex and reformatted with Hex, so "1a0" must appear as "
            // 1A0 " and "0" as " 0 " in the client's line, whether or not the pages took the
            // number.
            EXPECT_NE(calls.log.at(0).find(" " + Hex(int32_t(std::stoi(c.page, nullptr, 16))) + " "), std::string::npos)
                << calls.log[0];
        }
    }
}

// Each case makes the client answer with its code and expects a return of 0, one box whose prefix
// names the operation (23445 send, 23446 receive, 23447 delete), an idle connection and no pending
// receive target.
TEST_F(PageOperations, RefusalsShowTheirBoxAndLeaveNothingPending) {
    source.pages = {MakePage(0x100, 0, "p", true)};
    RecordingPageTarget target;
    target.window.SetText("before");
    struct Case {
        TTXCommErrorCode code;
        std::function<int16_t()> run;
        uint32_t dialog;
        Entry entry;
        const char* box;
    } cases[] = {
        {TTXCommBusy, [&] { return comm->SendPage(&source, 0); }, SendDialog::kResource, {"100", "1"},
         "23445: Could not send page: Busy"},
        {TTXCommNotSupported, [&] { return comm->SendPage(&source, 0); }, SendDialog::kResource, {"100", nullptr},
         "23445: Could not send page: Not supported"},
        {0, [&] { return comm->SendPage(&source, 5); }, SendDialog::kResource, {"100", "1"},
         "23445: Could not send page: No page"},
        {TTXCommBusy, [&] { return comm->ReceivePage(&target); }, ExtPageSelectDialog::kResource, {"100", "2"},
         "23446: Could not receive page: Busy"},
        {TTXCommNotSupported, [&] { return comm->DeletePage(); }, ExtPageSelectDialog::kResource, {"100", nullptr},
         "23447: Could not delete page: Not supported"},
    };
    for (const Case& c : cases) {
        // Clears earlier boxes so Boxes holds only this case's one box.
        sv::headless::ClearMessages();
        calls.result = c.code;
        Enter(c.dialog, c.entry);
        // The third case asks for index 5 of a source holding one page, which gives "No page" even
        // though the client's result is 0.
        EXPECT_EQ(c.run(), 0) << c.box;
        EXPECT_EQ(Boxes(), std::vector<std::string>{c.box});
        EXPECT_EQ(State(), BrivelConnection::StateIdle) << c.box;
        EXPECT_EQ(comm->GetReceiveTarget(), nullptr) << c.box;
    }
    // A refused read leaves its target shown.
    EXPECT_TRUE(target.window.IsVisible());
    // The refused read never reached the target's handlers.
    EXPECT_TRUE(target.trace.empty());
}

TEST_F(PageOperations, CancelledDialogsSendNothing) {
    RecordingPageTarget target;
    EXPECT_EQ(comm->SendPage(&source, 0), 0);  // no script: each dialog is cancelled
    // A cancelled read or delete still returns 1, unlike the cancelled send, and the target is not
    // visible afterwards.
    EXPECT_EQ(comm->ReceivePage(&target), 1);
    EXPECT_FALSE(target.window.IsVisible());
    EXPECT_EQ(comm->DeletePage(), 1);
    // One dialog per call: the send dialog's id first, then the page-select dialog's for both the
    // read and the delete.
    EXPECT_EQ(sv::headless::ExecutedDialogs(), (std::vector<uint32_t>{23448, 23447, 23447}));
    EXPECT_TRUE(calls.log.empty());
    EXPECT_EQ(comm->GetReceiveTarget(), nullptr);
    EXPECT_EQ(State(), BrivelConnection::StateIdle);

    // Without a connection no dialog opens.
    comm->Disconnect();
    EXPECT_EQ(comm->SendPage(&source, 0), 0);
    EXPECT_EQ(comm->ReceivePage(&target), 0);
    EXPECT_EQ(comm->DeletePage(), 0);
    // Still three, so none of the calls after Disconnect ran a dialog.
    EXPECT_EQ(sv::headless::ExecutedDialogs().size(), 3u);
}

// Single deletes pass the hex subpage minus one, "12" (0x12 = 18) giving 17, with true as option;
// no subpage deletes the whole set. The state stays DeletePending until OnDone returns it to idle.
TEST_F(PageOperations, DeleteMarksItsStateUntilDone) {
    struct Case {
        Entry entry;
        const char* call;
    } cases[] = {
        {{"1a0", "1"}, "DeletePage 1A0 0 true"},
        {{"1a0", "12"}, "DeletePage 1A0 17 true"},
        {{"8ff", nullptr}, "DeletePageSet 8FF"},
    };
    for (const Case& c : cases) {
        calls.log.clear();
        Enter(ExtPageSelectDialog::kResource, c.entry);
        EXPECT_EQ(comm->DeletePage(), 1);
        EXPECT_EQ(calls.log, std::vector<std::string>{c.call});
        EXPECT_EQ(State(), BrivelConnection::StateDeletePending);
        comm->OnDone();
        EXPECT_EQ(State(), BrivelConnection::StateIdle);
    }
}

// The target is hidden while the read is on its way; its pages arrive in the
// holder, it updates and shows itself, then its owner hears of it. The read is
// over with the pages, whether or not OnDone follows (the serial link sends none).
TEST_F(PageOperations, ReceiveHandsThePagesToTheTarget) {
    for (bool withDone : {true, false}) {
        RecordingPageTarget target;
        Enter(ExtPageSelectDialog::kResource, {"1a0", nullptr});
        ASSERT_EQ(comm->ReceivePage(&target), 1);
        EXPECT_EQ(calls.log.back(), "ReadPageSet 1A0");
        // The read titles the target's window after the page asked for, in Hex form, before any
        // page arrives.
        EXPECT_EQ(target.window.GetText(), "Page 1A0");
        EXPECT_FALSE(target.window.IsVisible());
        EXPECT_EQ(State(), BrivelConnection::StatePageReadPending);
        EXPECT_EQ(comm->GetReceiveTarget(), &target);

        MultiTTXTransmitPage pages;
        pages.AddTransmitPage(MakePage(0x1A0, 1, "one", true));
        pages.AddTransmitPage(MakePage(0x1A0, 2, "two", true));
        // param1 is set so its arrival in the holder along with the pages can be checked.
        pages.param1 = 5;
        comm->OnPage(pages);
        // Order matters: the holder is filled, update runs with the page count 2, and the owner is
        // told once the window is shown.
        EXPECT_EQ(target.trace, (std::vector<std::string>{"holder", "update 2", "owner told, shown"}));
        EXPECT_TRUE(target.window.IsVisible());
        ASSERT_EQ(target.holder.Count(), 2);
        EXPECT_EQ(Packets(*target.holder.Page(1))[0], "1:two row 1");
        EXPECT_EQ(target.holder.param1, 5);
        // The target is let go at OnPage itself, before any OnDone.
        EXPECT_EQ(comm->GetReceiveTarget(), nullptr);
        EXPECT_EQ(State(), BrivelConnection::StateIdle);
        if (withDone) comm->OnDone();
        // Pages that nothing asked for go nowhere.
        comm->OnPage(pages);
        // Still three lines, so the second OnPage reached nothing.
        EXPECT_EQ(target.trace.size(), 3u);
    }

    // One subpage, and a target without an owner.
    RecordingPageTarget target(false);
    Enter(ExtPageSelectDialog::kResource, {"8ff", "3"});
    ASSERT_EQ(comm->ReceivePage(&target), 1);
    // Subpage "3" is asked for as 2, as in a send.
    EXPECT_EQ(calls.log.back(), "ReadPage 8FF 2");
    EXPECT_EQ(target.window.GetText(), "Page 8FF");
    MultiTTXTransmitPage one;
    one.AddTransmitPage(MakePage(0x8FF, 3, "x", true));
    comm->OnPage(one);
    // Without an owner the trace ends after update, yet the window still shows itself.
    EXPECT_EQ(target.trace, (std::vector<std::string>{"holder", "update 1"}));
    EXPECT_TRUE(target.window.IsVisible());
}

// Three ways to end a pending read: a read error, a lost link, the operator disconnecting; each
// must let go of the target so that a late OnPage leaves its trace empty.
TEST_F(PageOperations, FailedOrCutOffReadLetsGoOfTheTarget) {
    MultiTTXTransmitPage late;
    late.AddTransmitPage(MakePage(0x100, 0, "late", true));
    for (int how = 0; how < 3; ++how) {
        RecordingPageTarget target;
        Enter(ExtPageSelectDialog::kResource, {"100", nullptr});
        ASSERT_EQ(comm->ReceivePage(&target), 1);
        if (how == 0) comm->OnError(TTXCommReadFailed);
        if (how == 1) comm->OnConnectionLost(0);
        if (how == 2) comm->Disconnect();
        EXPECT_EQ(comm->GetReceiveTarget(), nullptr) << how;
        comm->OnPage(late);
        EXPECT_TRUE(target.trace.empty()) << how;
        EXPECT_EQ(State(), BrivelConnection::StateIdle) << how;
        if (how == 2) comm->Attach(&connection);
    }
    // Over the three rounds only the read error showed a box; the lost link with code 0 and the
    // disconnect showed none.
    EXPECT_EQ(Boxes(), std::vector<std::string>{"23441: A communication error has occurred:\nCould not read page"});
}
