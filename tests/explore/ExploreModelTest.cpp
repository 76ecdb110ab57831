// The explore screen's plain parts: the Back ring and the caption texts and links, over
// writer-built tables.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "BackHistory.h"
#include "CaptionText.h"
#include "Datatables.h"
#include "TableFixtures.h"

namespace tourview {
namespace {

using test::LoadOrFail;
using test::MakePlace;
using test::Still;

TEST(BackHistoryTest, KeepsTheLast512PlacesNewestFirst) {
    BackHistory back;
    EXPECT_EQ(back.PopBack(), -1);
    EXPECT_TRUE(back.PushBack(0));  // the first push enables Back
    for (int p = 1; p <= 512; ++p)
        EXPECT_FALSE(back.PushBack(p));
    EXPECT_EQ(back.Count(), 512);
    // 513 places were left: place 0 has been overwritten.
    for (int p = 512; p >= 1; --p)
        ASSERT_EQ(back.PopBack(), p);
    EXPECT_EQ(back.Count(), 0);
    EXPECT_EQ(back.PopBack(), -1);
    EXPECT_EQ(back.Count(), 0);
    // Empty again: the next push enables Back again and is the only entry.
    EXPECT_TRUE(back.PushBack(7));
    EXPECT_EQ(back.PopBack(), 7);
    EXPECT_EQ(back.PopBack(), -1);
}

TEST(BackHistoryTest, ClearForgetsEverything) {
    BackHistory back;
    for (int p = 0; p < 600; ++p)
        back.PushBack(p % 50);
    back.ClearBack();
    EXPECT_EQ(back.Count(), 0);
    EXPECT_EQ(back.PopBack(), -1);
    EXPECT_TRUE(back.PushBack(3));
    EXPECT_EQ(back.PopBack(), 3);
}

// Places whose names test the link lookup; the view text of each is "Name, Region".
struct CaptionLinks : ::testing::Test {
    PlaceTable table;
    PlaceTableWriter writer;

    void SetUp() override {
        writer.AddPlace(MakePlace("London Gov", 2375, 3893, {Still("Whitehall.")}, "London"));
        // No place is named London alone: the lookup walks titles in the order of the
        // names, so "London, ..." would stop it before "London Gov, ...".
        writer.AddPlace(MakePlace("Londesborough", 2380, 2700, {Still("A hall.")}, "England"));
        writer.AddPlace(MakePlace("Bathampton", 1710, 3905, {Still("Canal.")}));
        writer.AddPlace(MakePlace("Bath", 1700, 3900,
                                  {Still("Roman baths and a castle."), Still("Pulteney Bridge.")}));
        writer.AddPlace(MakePlace("York", 2300, 2600, {Still("Minster and castle.")},
                                  "North Yorkshire, England"));
        LoadOrFail(table, writer);
    }
    int Named(const char* name) const { return table.FindPlaceByName(std::string(name) + ","); }
};

TEST_F(CaptionLinks, SelectionNamesThePlaceWithThatWholeName) {
    const int londonGov = table.FindPlaceByName("London Gov");
    ASSERT_GE(londonGov, 0);
    struct Case {
        const char* selection;
        bool landscape;
        int expected;
    } cases[] = {
        // The word London leads to London Gov from a landscape caption, in any case ...
        {"London", true, londonGov},
        {"LONDON", true, londonGov},
        {"lOnDoN", true, londonGov},
        // ... but from a portrait caption it is looked up as a whole name.
        {"London", false, -1},
        {"london", false, -1},
        {"London Gov", false, londonGov},
        {"Londesborough", true, Named("Londesborough")},
        // Whole names only: a prefix of a longer name finds nothing.
        {"Bath", true, Named("Bath")},
        {"bathampton", false, Named("Bathampton")},
        {"Bat", true, -1},
        {"Bathamp", false, -1},
        {"Londo", true, -1},
        // Selections that cannot begin a place name.
        {"", true, -1},
        {"B", true, -1},
        {"1066", true, -1},
        {"2Bath", false, -1},
        {"'Bath", true, -1},
        {" Bath", true, -1},
        // A name with the text after it in the caption is not a name.
        {"Bath and", true, -1},
        {"York", false, Named("York")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.selection) + (c.landscape ? " landscape" : " portrait"));
        EXPECT_EQ(CaptionLinkTarget(table, c.selection, c.landscape, false), c.expected);
    }
}

TEST_F(CaptionLinks, SelectionLongerThanAnyTitleMatchesNothing) {
    const std::string longer = "Bath" + std::string(kViewTextBytes, 'x');
    EXPECT_EQ(CaptionLinkTarget(table, longer, true, false), -1);
    EXPECT_EQ(CaptionLinkTarget(table, longer.substr(0, kViewTextBytes + 1), false, false), -1);
}

TEST_F(CaptionLinks, WithinTheFoundSetOnlyFoundPlacesAreTargets) {
    SearchRequest castles;
    castles.texts[0] = "castle";
    ASSERT_EQ(table.RunSearch(castles), 2);  // Bath and York
    EXPECT_EQ(CaptionLinkTarget(table, "York", true, true), Named("York"));
    EXPECT_EQ(CaptionLinkTarget(table, "Bath", true, true), Named("Bath"));
    EXPECT_EQ(CaptionLinkTarget(table, "Bathampton", true, true), -1);
    EXPECT_EQ(CaptionLinkTarget(table, "London", true, true), -1);
    // Outside the found set every place is a target again.
    EXPECT_EQ(CaptionLinkTarget(table, "Bathampton", true, false), Named("Bathampton"));
}

TEST_F(CaptionLinks, CaptionTextsHaveTheTitleBoldThenTheBody) {
    const int bath = Named("Bath");
    const int view = table.Place(bath).firstView + 1;
    ASSERT_EQ(table.View(view).Caption(), "Pulteney Bridge.");

    const CaptionText lan = BuildCaption(table, view, true);
    EXPECT_EQ(lan.text, "Bath, Somerset, England\nPulteney Bridge.");
    EXPECT_EQ(lan.boldLength, static_cast<int>(std::string("Bath, Somerset, England\n").size()));
    EXPECT_EQ(lan.bodyLength, static_cast<int>(std::string("Pulteney Bridge.").size()));

    // Portrait: the name with its first separator character, the region, an empty line.
    const CaptionText port = BuildCaption(table, view, false);
    EXPECT_EQ(port.text, "Bath,\nSomerset, England\n\nPulteney Bridge.");
    EXPECT_EQ(port.boldLength,
              static_cast<int>(std::string("Bath,\nSomerset, England\n\n").size()));
    EXPECT_EQ(port.bodyLength, lan.bodyLength);
}

}  // namespace
}  // namespace tourview
