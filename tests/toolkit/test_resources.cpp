// The program's resources: strings and message boxes with their exact texts, and
// the pictures.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "toolkit_fixture.h"

using namespace sv;

namespace {

// Adds nothing to ToolkitTest, whose SetUp installs the program's resources and the headless
// backend before each test, so every ResId lookup below reads that installed set.
class ResourceTest : public ToolkitTest {};

// Each listed id must give exactly its text. Id 4711 is not in the table and must come back as an
// empty string rather than failing the lookup.
TEST_F(ResourceTest, StringsHoldTheProgramsTexts) {
    const std::pair<uint32_t, const char*> strings[] = {
        {500, "Orvik Remote Administration"},       {510, "Orvik Remote Administration 1.0"},
        {520, "1.0"},                               {530, "Exit Orvik Remote Administration"},
        {540, "About Orvik Remote Administration"}, {550, "pelura.ini"},
        {23441, "ORVIK Brivel (NET)"},              {23442, "ORVIK Brivel (ZORVAT)"},
        {23444, "Command: "},                       {23445, "Reply: "},
        {23446, "Progress: "},                      {23447, "Communication: "},
        {23448, "Warning: "},
    };
    for (const auto& [id, text] : strings)
        EXPECT_EQ(String(ResId(id)), text) << id;
    EXPECT_EQ(String(ResId(4711)), "");
}

// Error and warning boxes are told apart by kind as well as id. Id 23441 exists as both, with
// different texts, and a box of one kind may exist with an empty text, as the warning 23441 and
// the error 23442 do.
TEST_F(ResourceTest, MessageBoxesHoldTheirKindAndText) {
    using res::MessKind;
    const struct {
        MessKind kind;
        uint32_t id;
        const char* text;
    } boxes[] = {
        {MessKind::Error, 2000, "Time-out while updating value"},
        {MessKind::Error, 2001, "Time-out while reading items"},
        {MessKind::Error, 23441, "A communication error has occurred:\n"},
        {MessKind::Warning, 23441, ""},
        {MessKind::Error, 23442, ""},
        {MessKind::Error, 23443, "Disconnect from teletext generator before removing it"},
        {MessKind::Error, 23444, "Could not logon: "},
        {MessKind::Error, 23445, "Could not send page: "},
        {MessKind::Error, 23446, "Could not receive page: "},
        {MessKind::Error, 23447, "Could not delete page: "},
        {MessKind::Error, 23448, "Could not execute command: "},
    };
    for (const auto& b : boxes) {
        ErrorBox error(nullptr, ResId(b.id));
        WarningBox warning(nullptr, ResId(b.id));
        // Both boxes are built for every row, but only the one whose kind the row names is
        // checked. The cast gives the two arms of the conditional a common type, MessBox&, through
        // which the shared queries run.
        MessBox& box = b.kind == MessKind::Error ? static_cast<MessBox&>(error) : warning;
        // ASSERT ends the test at the first box that failed to load, because reading the text of
        // an unloaded box would make the following checks meaningless.
        ASSERT_TRUE(box.IsResourceLoaded()) << b.id;
        EXPECT_EQ(box.GetMessText(), b.text) << b.id;
        // Every box of either kind must carry the OK button bit. Masking with WB_OK and comparing
        // to it ignores any other style bits.
        EXPECT_EQ(box.GetStyle() & WB_OK, WB_OK);
    }
    // Id 2000 exists only as an error box, so a warning box asked for by the same id must report
    // that nothing was loaded.
    EXPECT_FALSE(WarningBox(nullptr, ResId(2000)).IsResourceLoaded());
}

// Icon 500 must be 32 x 32. Bitmaps 257 and 258 are each 17 x 17, use exactly two colours, one of
// them the transparent colour, and must not be the same picture.
TEST_F(ResourceTest, PicturesAreFilledAndDistinct) {
    const Icon icon(ResId(500));
    ASSERT_FALSE(icon.IsEmpty());
    EXPECT_EQ(icon.GetSizePixel(), Size(32, 32));
    for (uint32_t id : {257u, 258u}) {
        const Bitmap bmp{ResId(id)};
        ASSERT_FALSE(bmp.IsEmpty()) << id;
        const auto px = bmp.GetResource()->pixels;
        // A 17 x 17 picture has 17 * 17 = 289 pixels, one entry per pixel.
        ASSERT_EQ(px.size(), 17u * 17u);
        // Gathering the pixels into a set keeps one entry per distinct colour, so its size is the
        // number of colours used.
        std::set<uint32_t> colours(px.begin(), px.end());
        EXPECT_EQ(colours.size(), 2u) << id;  // a glyph on a transparent ground
        // The transparent colour recorded with the bitmap must be one of the two colours found,
        // which leaves the other as the glyph.
        EXPECT_TRUE(colours.count(bmp.GetResource()->transparent));
    }
    // The pixel lists of 257 and 258 are compared as vectors so that a failure prints both.
    EXPECT_NE(std::vector<uint32_t>(Bitmap(ResId(257)).GetResource()->pixels.begin(), Bitmap(ResId(257)).GetResource()->pixels.end()),
              std::vector<uint32_t>(Bitmap(ResId(258)).GetResource()->pixels.begin(), Bitmap(ResId(258)).GetResource()->pixels.end()));
}

// The dialogs as the program's own tables give them: id, title, size and help id,
// then each control's kind, id, text and place (dialog units), typed from those
// tables independently of the resource file.
struct ControlRow {
    res::ControlKind kind;
    uint16_t id;
    const char* text;  // null: none
    // Place and size in dialog units. They are compared together as one four-value vector.
    int16_t x, y, w, h;
};
// One row per dialog, compared field by field with the dialog found under its id.
struct DialogRow {
    uint16_t id;
    const char* title;
    int16_t w, h;
    // Help id of the dialog. The help button inside it must carry this same id.
    uint32_t helpId;
    // Controls may be listed in any order because each one is looked up by kind and id. The same
    // id may therefore repeat across kinds, as 1 does for the OK, Cancel and Help buttons and for
    // a fixed text.
    std::vector<ControlRow> controls;
};

TEST_F(ResourceTest, DialogsHoldTheirControlsAndPlaces) {
    using K = res::ControlKind;
    // A null title means the dialog has none; 23443, 23444, 23447 and 23448 are of that sort.
    const DialogRow dialogs[] = {
        {23441, "Communication Setup", 187, 119, 23440,
         {{K::ListBox, 16, "IDC_BRIVELS", 14, 12, 86, 97}, {K::OKButton, 1, "~Close", 115, 13, 58, 14},
          {K::PushButton, 10, "~Add", 115, 33, 58, 14}, {K::PushButton, 14, "~Settings", 115, 54, 58, 14},
          {K::PushButton, 12, "~Remove", 115, 74, 58, 14}, {K::HelpButton, 1, nullptr, 115, 94, 58, 14}}},
        {23442, "Generator", 170, 83, 23441,
         {{K::ListBox, 16, nullptr, 10, 7, 94, 68}, {K::OKButton, 1, nullptr, 115, 7, 45, 14},
          {K::CancelButton, 1, nullptr, 115, 28, 45, 14}, {K::HelpButton, 1, nullptr, 115, 48, 45, 14}}},
        {23443, nullptr, 168, 112, 23442,
         {{K::FixedText, 1, "~Name:", 8, 12, 47, 10}, {K::Edit, 24, nullptr, 65, 9, 82, 12},
          {K::FixedText, 2, "~IP Address:", 8, 36, 50, 10}, {K::Edit, 22, nullptr, 65, 33, 82, 12},
          {K::FixedText, 3, "~Port:", 8, 58, 50, 10}, {K::NumericField, 18, nullptr, 65, 55, 40, 12},
          {K::OKButton, 1, nullptr, 7, 90, 45, 14}, {K::CancelButton, 1, nullptr, 58, 90, 45, 14},
          {K::HelpButton, 1, nullptr, 110, 90, 45, 14}}},
        {23444, nullptr, 187, 145, 23443,
         {{K::FixedText, 1, "~Name:", 14, 8, 26, 10}, {K::Edit, 24, nullptr, 72, 6, 91, 12},
          {K::FixedText, 2, "~Port:", 14, 30, 40, 10}, {K::ListBox, 18, nullptr, 103, 28, 60, 42},
          {K::FixedText, 3, "~Baud Rate:", 14, 50, 58, 10}, {K::ListBox, 20, nullptr, 103, 50, 60, 42},
          {K::CheckBox, 30, "~Fixed Line", 14, 72, 62, 12}, {K::FixedText, 28, "P~hone Number:", 14, 96, 72, 10},
          {K::Edit, 26, nullptr, 84, 94, 79, 12}, {K::OKButton, 1, nullptr, 14, 120, 46, 14},
          {K::CancelButton, 1, nullptr, 72, 120, 46, 14}, {K::HelpButton, 1, nullptr, 127, 120, 46, 14}}},
        {23445, "Connect", 170, 68, 23444,
         {{K::FixedText, 1, "~Teletext Generator:", 6, 14, 73, 10}, {K::ListBox, 34, nullptr, 89, 11, 70, 40},
          {K::OKButton, 1, nullptr, 5, 46, 46, 14}, {K::CancelButton, 1, nullptr, 60, 46, 46, 14},
          {K::HelpButton, 1, nullptr, 115, 46, 46, 14}}},
        {23446, "Select Page", 175, 67, 23445,
         {{K::FixedText, 1, "~Page Number:", 10, 17, 56, 10}, {K::Edit, 42, nullptr, 74, 15, 40, 12},
          {K::OKButton, 1, nullptr, 6, 44, 46, 14}, {K::CancelButton, 1, nullptr, 62, 44, 46, 14},
          {K::HelpButton, 1, nullptr, 120, 44, 46, 14}}},
        {23447, nullptr, 180, 113, 23446,
         {{K::FixedText, 1, "~Page Number:", 12, 17, 56, 10}, {K::Edit, 42, nullptr, 98, 13, 40, 12},
          {K::FixedText, 2, "~Subpage Number:", 12, 37, 73, 10}, {K::Edit, 44, nullptr, 98, 33, 41, 12},
          {K::RadioButton, 46, "~All Pages", 12, 54, 73, 13}, {K::RadioButton, 48, "~Single Subpage", 12, 68, 87, 12},
          {K::OKButton, 1, nullptr, 7, 92, 46, 14}, {K::CancelButton, 1, nullptr, 62, 92, 46, 14},
          {K::HelpButton, 1, nullptr, 122, 92, 46, 14}}},
        {23448, nullptr, 180, 181, 23447,
         {{K::FixedText, 1, "~Page Number:", 12, 17, 56, 10}, {K::Edit, 42, nullptr, 98, 13, 40, 12},
          {K::FixedText, 2, "~Subpage Number:", 12, 37, 73, 10}, {K::Edit, 44, nullptr, 98, 33, 41, 12},
          {K::RadioButton, 46, "~All Pages", 12, 54, 73, 13}, {K::RadioButton, 48, "~Single Subpage", 12, 68, 87, 12},
          {K::GroupBox, 1, nullptr, 5, 4, 168, 79}, {K::GroupBox, 2, nullptr, 5, 83, 168, 71},
          {K::CheckBox, 50, "~Include", 12, 90, 118, 14}, {K::CheckBox, 52, "~Don't renumber subpages", 12, 105, 118, 14},
          {K::CheckBox, 54, "~Row adaptive transmission", 12, 120, 146, 13}, {K::CheckBox, 51, "In~terrupted", 12, 135, 70, 14},
          {K::OKButton, 1, nullptr, 7, 161, 46, 14}, {K::CancelButton, 1, nullptr, 65, 161, 46, 14},
          {K::HelpButton, 1, nullptr, 122, 161, 46, 14}}},
        {23449, "Connect", 187, 104, 23448,
         {{K::FixedText, 1, "~User Name:", 8, 12, 62, 10}, {K::Edit, 32, nullptr, 76, 10, 70, 12},
          {K::FixedText, 2, "~Password", 8, 32, 40, 10}, {K::Edit, 36, nullptr, 76, 30, 70, 12},
          {K::CheckBox, 40, "~Remember user name and password", 6, 52, 162, 12},
          {K::OKButton, 1, nullptr, 6, 80, 46, 14}, {K::CancelButton, 1, nullptr, 67, 79, 46, 14},
          {K::HelpButton, 1, nullptr, 130, 79, 46, 14}}},
        {23450, "Generator Command", 166, 46, 23449,
         {{K::ComboBox, 56, nullptr, 6, 6, 156, 46}, {K::PushButton, 58, "~Execute", 65, 26, 46, 14},
          {K::CancelButton, 1, "~Close", 7, 26, 46, 14}}},
    };
    for (const DialogRow& d : dialogs) {
        // FindDialog gives null for an unknown id, hence the ASSERT before dereferencing.
        const res::Dialog* dlg = ResMgr::FindDialog(d.id);
        ASSERT_NE(dlg, nullptr) << d.id;
        EXPECT_EQ(std::string(dlg->title ? dlg->title : "<none>"), d.title ? d.title : "<none>") << d.id;
        EXPECT_EQ(dlg->w, d.w) << d.id;
        EXPECT_EQ(dlg->h, d.h) << d.id;
        EXPECT_EQ(dlg->helpId, d.helpId) << d.id;
        // Equal counts together with every row being found mean the dialog holds no control beyond
        // the table, as long as no two rows share a kind and id.
        EXPECT_EQ(dlg->controls.size(), d.controls.size()) << d.id;
        for (const ControlRow& c : d.controls) {
            // The lookup needs the kind as well as the id, because ids such as 1 repeat across
            // kinds within one dialog.
            const res::Control* got = ResMgr::FindControl(*dlg, c.kind, c.id);
            ASSERT_NE(got, nullptr) << d.id << " control " << c.id;
            EXPECT_EQ(std::string(got->text ? got->text : "<none>"), c.text ? c.text : "<none>") << d.id << "/" << c.id;
            // Packing the four values into vectors lets one comparison cover them and print all
            // four on a mismatch.
            EXPECT_EQ((std::vector<int16_t>{got->x, got->y, got->w, got->h}),
                      (std::vector<int16_t>{c.x, c.y, c.w, c.h}))
                << d.id << "/" << c.id;
            // A help button carries the help id of its dialog; in dialog 23441, for example, that
            // is 23440.
            if (c.kind == K::HelpButton) {
                EXPECT_EQ(got->helpId, d.helpId) << d.id;
            }
        }
    }
    // Roles that the kinds alone do not carry.
    auto style = [](uint16_t dialog, res::ControlKind kind, uint16_t id) {
        // This dereferences both lookups without null checks. It relies on the loop above having
        // asserted every dialog and control it is asked for.
        return ResMgr::FindControl(*ResMgr::FindDialog(dialog), kind, id)->style;
    };
    EXPECT_TRUE(style(23441, K::PushButton, 14) & WB_DEFBUTTON);  // Settings, not Close, is the default
    EXPECT_FALSE(style(23441, K::OKButton, 1) & WB_DEFBUTTON);
    EXPECT_FALSE(style(23441, K::ListBox, 16) & WB_DROPDOWN);
    // Only the generator list in dialog 23445 drops down. The list in 23441, checked just above,
    // is a plain list.
    EXPECT_TRUE(style(23445, K::ListBox, 34) & WB_DROPDOWN);
    // In dialog 23449 the password field 36 hides its input and the user name field 32 does not.
    EXPECT_TRUE(style(23449, K::Edit, 36) & WB_PASSWORD);
    EXPECT_FALSE(style(23449, K::Edit, 32) & WB_PASSWORD);
    EXPECT_TRUE(style(23450, K::PushButton, 58) & WB_DEFBUTTON);
    // The OK button is the default in each dialog from 23442 to 23449. In 23441 Settings is the
    // default, and 23450 has no OK button, so its Execute button is the default.
    for (uint16_t id : {23442, 23443, 23444, 23445, 23446, 23447, 23448, 23449})
        EXPECT_TRUE(style(id, K::OKButton, 1) & WB_DEFBUTTON) << id;
    // The kind list in dialog 23442 offers the same two texts as strings 23441 and 23442, in that
    // order.
    const auto kinds = ResMgr::FindControl(*ResMgr::FindDialog(23442), K::ListBox, 16)->entries;
    ASSERT_EQ(kinds.size(), 2u);
    EXPECT_STREQ(kinds[0], "ORVIK Brivel (NET)");
    EXPECT_STREQ(kinds[1], "ORVIK Brivel (ZORVAT)");
    const auto bauds = ResMgr::FindControl(*ResMgr::FindDialog(23444), K::ListBox, 20)->entries;
    // Comparing as vectors of strings checks the count, the order and each text of the baud rates,
    // which run upward from 300 to 57600.
    EXPECT_EQ(std::vector<std::string>(bauds.begin(), bauds.end()),
              (std::vector<std::string>{"300", "1200", "4800", "9600", "19200", "38400", "57600"}));
    const auto ports = ResMgr::FindControl(*ResMgr::FindDialog(23444), K::ListBox, 18)->entries;
    EXPECT_EQ(std::vector<std::string>(ports.begin(), ports.end()),
              (std::vector<std::string>{"COM1", "COM2", "COM3", "COM4"}));
    // In both page dialogs, 23447 and 23448, the page number field 42 accepts at most 3 characters
    // and the subpage field 44 at most 4.
    for (uint16_t id : {42, 44}) {
        EXPECT_EQ(ResMgr::FindControl(*ResMgr::FindDialog(23447), K::Edit, id)->maxLen, id == 42 ? 3 : 4);
        EXPECT_EQ(ResMgr::FindControl(*ResMgr::FindDialog(23448), K::Edit, id)->maxLen, id == 42 ? 3 : 4);
    }
    EXPECT_EQ(ResMgr::FindControl(*ResMgr::FindDialog(23446), K::Edit, 42)->maxLen, 3);

    // The About box: its controls by kind and id, and the texts the program completes.
    const res::Dialog* about = ResMgr::FindDialog(2500);
    ASSERT_NE(about, nullptr);
    // The About box is checked only for the presence of its controls by kind and id, not for their
    // places.
    EXPECT_NE(ResMgr::FindControl(*about, K::OKButton, 1), nullptr);
    EXPECT_NE(ResMgr::FindControl(*about, K::FixedIcon, 1), nullptr);
    for (uint16_t id : {1, 2, 3, 100, 101}) EXPECT_NE(ResMgr::FindControl(*about, K::FixedText, id), nullptr) << id;
    EXPECT_STREQ(ResMgr::FindControl(*about, K::FixedText, 100)->text, "Release: ");
    EXPECT_STREQ(ResMgr::FindControl(*about, K::FixedText, 101)->text, "Date: ");
}

// Menu 1000 is flattened into one list, bar items first and then each popup's items in bar order,
// and compared row by row with the table.
TEST_F(ResourceTest, MenuBarHoldsItsItemsInOrder) {
    struct Row {
        uint16_t popup;  // 0: the bar itself
        uint16_t id;     // 0: a separator
        const char* text;
        const char* help;
        uint32_t helpId;
    };
    // The table follows the bar order, so View (1300) precedes Setup (1200). Setup opens no popup,
    // which makes the popups run 1100, 1300, 1400.
    const Row rows[] = {
        {0, 1100, "~Communication", nullptr, 0},
        {0, 1300, "~View", nullptr, 0},
        {0, 1200, "~Setup", "Setup communication parameters", 21616},
        {0, 1400, "~Help", nullptr, 0},
        {1100, 1110, "~Connect...", "Connect to a teletext generator", 21600},
        {1100, 1120, "~Disconnect", "Disconnect from the teletext generator", 21602},
        {1100, 1130, "~Logon...", "Logon to a teletext generator", 21604},
        {1100, 1140, "L~ogoff", "Logoff from the teletext generator", 21606},
        {1100, 1150, "~Generator Command...", "Send a command line to the teletext generator", 21610},
        {1300, 1310, "~Refresh", "Refresh item list", 21608},
        {1400, 1410, "~Contents", "Help for this application", 0},
        {1400, 1420, "~Search", "Search for help", 0},
        {1400, 0, nullptr, nullptr, 0},
        {1400, 1430, "~About", nullptr, 0},
    };
    const res::Menu* bar = ResMgr::FindMenu(1000);
    ASSERT_NE(bar, nullptr);
    std::vector<const res::MenuItem*> seen;
    for (const res::MenuItem& item : bar->items) {
        seen.push_back(&item);
        if (item.popup) {
            // A popup must carry the same id as the bar item that opens it.
            EXPECT_EQ(item.popup->id, item.id);
        }
    }
    // This second pass appends the popup items only after all bar items are in, which gives the
    // order the rows use.
    for (const res::MenuItem& item : bar->items)
        if (item.popup)
            for (const res::MenuItem& sub : item.popup->items) seen.push_back(&sub);
    // The total is 4 bar items plus 5, 1 and 4 popup items, 14 in all, so no popup item goes
    // unchecked.
    ASSERT_EQ(seen.size(), std::size(rows));
    for (size_t i = 0; i < seen.size(); ++i) {
        const Row& r = rows[i];
        const res::MenuItem& got = *seen[i];
        EXPECT_EQ(got.id, r.id) << i;
        EXPECT_EQ(std::string(got.text ? got.text : "<none>"), r.text ? r.text : "<none>") << i;
        EXPECT_EQ(std::string(got.helpText ? got.helpText : "<none>"), r.help ? r.help : "<none>") << i;
        EXPECT_EQ(got.helpId, r.helpId) << i;
        // Each bar row except Setup (1200) has a popup, and no popup item opens one of its own.
        EXPECT_EQ(got.popup != nullptr, r.popup == 0 && r.id != 1200) << i;
        // Only Refresh (1310) has an accelerator, F5; every other item's key code is 0.
        EXPECT_EQ(got.accel.GetCode(), r.id == 1310 ? KEY_F5 : 0) << i;
    }
    // Image buttons 8547 and 8548 draw bitmaps 257 and 258 at 17 x 17, the size the picture test
    // above found.
    const res::ImageButton* ok = ResMgr::FindImageButton(8547);
    const res::ImageButton* cancel = ResMgr::FindImageButton(8548);
    ASSERT_TRUE(ok && cancel);
    EXPECT_EQ((std::vector<uint16_t>{ok->bitmapId, ok->width, ok->height, cancel->bitmapId, cancel->width, cancel->height}),
              (std::vector<uint16_t>{257, 17, 17, 258, 17, 17}));
}

}  // namespace
