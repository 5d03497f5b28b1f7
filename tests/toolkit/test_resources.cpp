// The program's resources: strings and message boxes with their exact texts, and
// the pictures.
#include <gtest/gtest.h>

#include <set>

#include "toolkit_fixture.h"

using namespace sv;

namespace {

class ResourceTest : public ToolkitTest {};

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
        MessBox& box = b.kind == MessKind::Error ? static_cast<MessBox&>(error) : warning;
        ASSERT_TRUE(box.IsResourceLoaded()) << b.id;
        EXPECT_EQ(box.GetMessText(), b.text) << b.id;
        EXPECT_EQ(box.GetStyle() & WB_OK, WB_OK);
    }
    EXPECT_FALSE(WarningBox(nullptr, ResId(2000)).IsResourceLoaded());
}

TEST_F(ResourceTest, PicturesAreFilledAndDistinct) {
    const Icon icon(ResId(500));
    ASSERT_FALSE(icon.IsEmpty());
    EXPECT_EQ(icon.GetSizePixel(), Size(32, 32));
    for (uint32_t id : {257u, 258u}) {
        const Bitmap bmp{ResId(id)};
        ASSERT_FALSE(bmp.IsEmpty()) << id;
        const auto px = bmp.GetResource()->pixels;
        ASSERT_EQ(px.size(), 17u * 17u);
        std::set<uint32_t> colours(px.begin(), px.end());
        EXPECT_EQ(colours.size(), 2u) << id;  // a glyph on a transparent ground
        EXPECT_TRUE(colours.count(bmp.GetResource()->transparent));
    }
    EXPECT_NE(std::vector<uint32_t>(Bitmap(ResId(257)).GetResource()->pixels.begin(), Bitmap(ResId(257)).GetResource()->pixels.end()),
              std::vector<uint32_t>(Bitmap(ResId(258)).GetResource()->pixels.begin(), Bitmap(ResId(258)).GetResource()->pixels.end()));
}

}  // namespace
