// The text search: pairs of alternatives, the four matchers, view kinds, titles only, and
// narrowing within the last found set.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>

#include "TableFixtures.h"

namespace tourview {
namespace {

using test::LoadOrFail;
using test::MakePlace;
using test::Pano;
using test::Still;

// The five places share words on purpose, so that one search hits several of them and the near
// misses matter: Windsor has "Ruined" and "Castle" in different views, Corfe has "Castle ruin" in
// one. SetUp builds a fresh table for each test, so found sets and their ids don't carry over from
// one test to the next.
class SearchTest : public ::testing::Test {
  protected:
    void SetUp() override {
        PlaceTableWriter w;
        // The two numbers are x, growing eastwards, and y, growing southwards. North to south the
        // places run Ely, Cambridge, Tintern, Windsor, Corfe, whatever the order they are added
        // in.
        w.AddPlace(MakePlace("Cambridge", 2600, 3500,
                             {Still("King's College chapel and Great St Mary's."),
                              Pano("River Cam, Cambridge backs from the bridge.")},
                             "Cambridgeshire, England"));
        w.AddPlace(MakePlace("Corfe", 1700, 4300,
                             {Still("Castle ruin on the hill."), Still("The village square."),
                              Pano("Abbey, Castle and the Purbeck hills.")},
                             "Dorset, England"));
        w.AddPlace(MakePlace("Tintern", 1250, 3700,
                             {Still("Abbey ruin by the Wye."), Still("Caf\xe9 by the river.")},
                             "Monmouthshire, Wales"));
        w.AddPlace(MakePlace(
            "Windsor", 2200, 3950,
            {Still("Castle and royal home."), Pano("The Long Walk."), Still("Ruined gate house.")},
            "Berkshire, England"));
        w.AddPlace(MakePlace("Ely", 2650, 3350, {Still("Cathedral, ship of the fens.")},
                             "Cambridgeshire, England"));
        // A failed load is a fatal failure inside SetUp, and GoogleTest then skips the test body,
        // so no test runs on an unloaded table.
        LoadOrFail(table, w);
    }

    // "Place: caption" of every found view, sorted.
    std::vector<std::string> FoundViews() const {
        std::vector<std::string> found;
        for (const ViewRecord& v : table.views) {
            if (v.Found())
                found.push_back(std::string(v.PlaceName()) + ": " + std::string(v.Caption()));
        }
        // Sorting frees the expected lists from the order of the views in the table.
        std::sort(found.begin(), found.end());
        return found;
    }
    // Names of the found set's members, north to south.
    std::vector<std::string> Members() const {
        std::vector<std::string> names;
        // The links are place indexes and -1 ends the chain. An empty found set must therefore
        // have -1 as its head, which the cases that find nothing rely on.
        for (int p = table.foundSet.headNS; p != -1; p = table.foundSet.links[p].nextNS) {
            names.emplace_back(table.View(table.Place(p).firstView).PlaceName());
        }
        return names;
    }

    PlaceTable table;
};

// Boxes 0 and 1 form one pair, boxes 2 and 3 the other: texts within a pair are alternatives, and
// both pairs must match the same view. An empty box is ignored, and so is a pair with both boxes
// empty.
SearchRequest Request(std::string t0, std::string t1 = "", std::string t2 = "",
                      std::string t3 = "") {
    SearchRequest r;
    r.texts[0] = std::move(t0);
    r.texts[1] = std::move(t1);
    r.texts[2] = std::move(t2);
    r.texts[3] = std::move(t3);
    return r;
}

TEST_F(SearchTest, MatchersPairsAndKinds) {
    struct Case {
        const char* name;
        SearchRequest request;
        std::vector<std::string> found;
    };
    // Takes the request by value and returns the edited copy, so a case can set its options inside
    // the initializer list.
    auto with = [](SearchRequest r, auto edit) {
        edit(r);
        return r;
    };
    const std::string cambridgeStill = "Cambridge: King's College chapel and Great St Mary's.";
    const std::string cambridgePano = "Cambridge: River Cam, Cambridge backs from the bridge.";
    const std::string corfeRuin = "Corfe: Castle ruin on the hill.";
    const std::string corfeAbbey = "Corfe: Abbey, Castle and the Purbeck hills.";
    const std::string tinternRuin = "Tintern: Abbey ruin by the Wye.";
    const std::string tinternCafe = "Tintern: Caf\xe9 by the river.";
    const std::string windsorCastle = "Windsor: Castle and royal home.";
    const std::string windsorGate = "Windsor: Ruined gate house.";
    const std::string ely = "Ely: Cathedral, ship of the fens.";
    // A view matches by its title, which includes the region, or by its caption. Ely is found for
    // "cam" through "Cambridgeshire" alone; as a whole word, "cam" is left with "River Cam". Two
    // full pairs, (ruin or gate) and (castle or house), pass "Ruined gate house." but not "Abbey
    // ruin by the Wye.", which has nothing from the second pair.
    const Case cases[] = {
        {"substring, any case: titles count", Request("cam"), {ely, cambridgeStill, cambridgePano}},
        {"whole words: Cambridge alone is not cam",
         with(Request("cam"), [](SearchRequest& r) { r.wholeWords = true; }),
         {cambridgePano}},
        {"case sensitive substring",
         with(Request("cam"), [](SearchRequest& r) { r.caseSensitive = true; }),
         {}},
        {"case sensitive whole word",
         with(Request("Castle"), [](SearchRequest& r) { r.caseSensitive = r.wholeWords = true; }),
         {windsorCastle, corfeRuin, corfeAbbey}},
        {"a word after a comma and space",
         with(Request("castle"), [](SearchRequest& r) { r.wholeWords = true; }),
         {windsorCastle, corfeRuin, corfeAbbey}},
        {"surrounding spaces are trimmed",
         with(Request("   castle "), [](SearchRequest& r) { r.wholeWords = true; }),
         {windsorCastle, corfeRuin, corfeAbbey}},
        {"castle AND ruin", Request("castle", "", "ruin"), {corfeRuin}},
        {"castle OR abbey",
         Request("castle", "abbey"),
         {tinternRuin, windsorCastle, corfeRuin, corfeAbbey}},
        {"only the third box", Request("", "", "abbey"), {tinternRuin, corfeAbbey}},
        {"only the fourth box", Request("", "", "", "abbey"), {tinternRuin, corfeAbbey}},
        {"one text AND either of two",
         Request("ruin", "", "castle", "wye"),
         {tinternRuin, corfeRuin}},
        {"the same with the pairs swapped",
         Request("castle", "wye", "ruin"),
         {tinternRuin, corfeRuin}},
        {"two texts AND two texts",
         Request("ruin", "gate", "castle", "house"),
         {windsorGate, corfeRuin}},
        {"titles only", with(Request("fens"), [](SearchRequest& r) { r.titlesOnly = true; }), {}},
        {"all caption text", Request("fens"), {ely}},
        {"titles only still sees the region",
         with(Request("wales"), [](SearchRequest& r) { r.titlesOnly = true; }),
         {tinternRuin, tinternCafe}},
        {"still pictures only",
         with(Request("castle"), [](SearchRequest& r) { r.panoramaCaptions = false; }),
         {windsorCastle, corfeRuin}},
        {"panoramas only",
         with(Request("castle"), [](SearchRequest& r) { r.imageCaptions = false; }),
         {corfeAbbey}},
        {"a byte above 127 separates words",
         with(Request("caf"), [](SearchRequest& r) { r.wholeWords = true; }),
         {tinternCafe}},
        {"only a..z are upper-cased", Request("caf\xc9"), {}},
        {"a pattern longer than any text", Request(std::string(300, 'a')), {}},
    };
    // The cases run one after another on the same table, so a found mark left behind by an earlier
    // search would show up as an extra view in a later case.
    for (const Case& c : cases) {
        const int before = table.FoundSetId();
        // The count is of places, not views: "castle" finds three views but returns 2, for Corfe
        // and Windsor.
        const int count = table.RunSearch(c.request);
        std::vector<std::string> expected = c.found;
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(FoundViews(), expected) << c.name;
        std::vector<std::string> places;
        // Reduces the expected views to distinct place names. The list is sorted, so the names
        // come out sorted too and can be compared with the sorted members.
        for (const std::string& v : expected) {
            const std::string place = v.substr(0, v.find(':'));
            if (std::find(places.begin(), places.end(), place) == places.end())
                places.push_back(place);
        }
        std::vector<std::string> members = Members();
        std::sort(members.begin(), members.end());
        EXPECT_EQ(count, static_cast<int>(places.size())) << c.name;
        EXPECT_EQ(members, places) << c.name;
        // A search that runs takes a new id even when it finds nothing, and exactly one per
        // search.
        EXPECT_EQ(table.FoundSetId(), before + 1) << c.name;
    }
}

TEST_F(SearchTest, RequestsThatCannotRunChangeNothing) {
    // Sets up a non-empty found set, so that a refused request which cleared or replaced it would
    // be noticed.
    ASSERT_EQ(table.RunSearch(Request("castle")), 2);
    const std::vector<std::string> before = FoundViews();
    const int id = table.FoundSetId();

    // This request has a text, but with both view kinds switched off no view could qualify, so it
    // is refused like a blank one.
    SearchRequest neither = Request("abbey");
    neither.imageCaptions = neither.panoramaCaptions = false;
    // Boxes holding nothing but spaces are trimmed to empty and count as not filled in.
    const SearchRequest cases[] = {Request(""), Request("   ", " ", "  ", "    "), neither};
    for (const SearchRequest& r : cases) {
        EXPECT_EQ(table.RunSearch(r), -1);
        EXPECT_EQ(FoundViews(), before);
        EXPECT_EQ(table.FoundSetId(), id);
    }

    // Finding nothing is not a refusal: the search returns 0 rather than -1 and leaves an empty
    // found set. Narrowing that set is then refused, although "castle" would match in the whole
    // table.
    ASSERT_EQ(table.RunSearch(Request("nowhere at all")), 0);
    EXPECT_FALSE(table.FoundSetNonEmpty());
    SearchRequest narrow = Request("castle");
    narrow.onlyLastFoundSet = true;
    EXPECT_EQ(table.RunSearch(narrow), -1);
}

TEST_F(SearchTest, OnlyLastFoundSetCanOnlyNarrow) {
    // Three places but four views: both "Castle" views of Corfe, the castle at Windsor and the
    // abbey ruin at Tintern.
    ASSERT_EQ(table.RunSearch(Request("castle", "abbey")), 3);
    SearchRequest narrow = Request("ruin");
    narrow.onlyLastFoundSet = true;
    // Windsor's "Ruined gate house." matches but was not found before, so it stays out.
    EXPECT_EQ(table.RunSearch(narrow), 2);
    // Narrowing works on views, not whole places: Corfe stays a member, but its panorama, found
    // before, drops out because it lacks "ruin".
    EXPECT_EQ(FoundViews(), (std::vector<std::string>{"Corfe: Castle ruin on the hill.",
                                                      "Tintern: Abbey ruin by the Wye."}));
    EXPECT_EQ(Members(), (std::vector<std::string>{"Tintern", "Corfe"}));

    // The west-to-east order is rebuilt for the narrower set.
    const int tintern = table.foundSet.headNS;
    // With two members, head and tail are the whole set. Tintern is both north and west of Corfe,
    // so it comes first in either order.
    const int corfe = table.foundSet.tailNS;
    EXPECT_EQ(table.foundSet.links[tintern].nextWE, corfe);
    EXPECT_EQ(table.foundSet.links[corfe].prevWE, tintern);
    // Windsor lies east of Corfe and was a member before, so a link left over from the wider set
    // would lead there instead of ending.
    EXPECT_EQ(table.foundSet.links[corfe].nextWE, -1);

    // A fresh search sees every view again.
    EXPECT_EQ(table.RunSearch(Request("ruin")), 3);
}

// With true as the second argument the question covers found views only, with false all views of
// the place. "castle" finds a still at Windsor, so its panorama doesn't count until "walk" finds
// "The Long Walk."; Corfe goes the other way.
TEST_F(SearchTest, FoundPanoramaBitFollowsTheFoundViews) {
    const int corfe = table.FindPlaceByName("Corfe");
    const int windsor = table.FindPlaceByName("Windsor");
    ASSERT_EQ(table.RunSearch(Request("castle")), 2);
    EXPECT_TRUE(table.HasPanorama(corfe, true));  // "Abbey, Castle ..." is a panorama
    EXPECT_FALSE(table.HasPanorama(windsor, true));
    ASSERT_EQ(table.RunSearch(Request("walk")), 1);
    EXPECT_FALSE(table.HasPanorama(corfe, true));
    EXPECT_TRUE(table.HasPanorama(windsor, true));
    EXPECT_TRUE(table.HasPanorama(corfe, false));
}

// Every position tried one by one, as the matching rules read.
bool ReferenceMatch(std::string_view s, const std::string& t, bool fold, bool whole) {
    // Folds the searched text only, so the pattern must come in already upper-cased when fold is
    // set. The range check matters: '`' and '@' are 32 apart just like 'a' and 'A', yet must stay
    // different.
    auto up = [fold](char c) {
        return fold && c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : c;
    };
    auto word = [](char c) {
        return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
    };
    // Written as a sum because the sizes are unsigned: s.size() - t.size() would wrap round for a
    // pattern longer than the text, whereas here the loop simply doesn't run.
    for (std::size_t i = 0; i + t.size() <= s.size(); ++i) {
        bool same = true;
        for (std::size_t k = 0; k < t.size() && same; ++k)
            same = up(s[i + k]) == t[k];
        if (!same) continue;
        // The neighbours on both sides must not be letters or digits, and the ends of the text
        // count as edges. A hit that fails here doesn't end the search: in "Cambridge, Cam" the
        // first "Cam" is followed by 'b', the second one matches.
        if (!whole ||
            ((i == 0 || !word(s[i - 1])) && (i + t.size() == s.size() || !word(s[i + t.size()])))) {
            return true;
        }
    }
    return false;
}

TEST(SearchMatcherTest, AgreesWithTryingEveryPosition) {
    // A small alphabet of letters in both cases, separators and a byte above 127, so that
    // near misses, repeats and word edges are common in long and short texts alike.
    const char alphabet[] = {'a', 'A', 'b', 'B', 'z', ' ', ',', '1', '@', '`', '\xe9'};
    // The fixed seed and plain remainders give the same texts on each run, so a failure can be
    // repeated.
    std::mt19937 random(5);
    auto text = [&](std::size_t length) {
        std::string s;
        for (std::size_t i = 0; i < length; ++i)
            s += alphabet[random() % sizeof alphabet];
        return s;
    };
    PlaceTableWriter w;
    for (int p = 0; p < 60; ++p) {
        std::vector<ViewDescription> views;
        for (int v = 0; v < 4; ++v)
            views.push_back(Still(text(random() % 150)));
        w.AddPlace(
            MakePlace("P" + std::to_string(p), 1000 + p, 1000 + p, views, text(random() % 40)));
    }
    PlaceTable t;
    LoadOrFail(t, w);
    for (int round = 0; round < 400; ++round) {
        SearchRequest r;
        // One to four characters keep matches frequent; longer random patterns would hardly ever
        // be found.
        r.texts[0] = text(1 + random() % 4);
        // A pattern of spaces alone would be refused and leave the previous round's marks in
        // place, so there would be nothing to compare.
        if (r.texts[0].find_first_not_of(' ') == std::string::npos) continue;
        r.caseSensitive = random() % 2;
        r.wholeWords = random() % 2;
        r.titlesOnly = random() % 4 == 0;
        // RunSearch gets the raw text and must trim and fold by itself, while the reference needs
        // the finished pattern: " aB " becomes "aB", and "AB" when case is ignored.
        std::string pattern = r.texts[0];
        pattern.erase(0, pattern.find_first_not_of(' '));
        pattern.erase(pattern.find_last_not_of(' ') + 1);
        if (!r.caseSensitive) {
            for (char& c : pattern)
                c = c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : c;
        }
        t.RunSearch(r);
        for (const ViewRecord& v : t.views) {
            // With a single box filled, a hit in either text is enough, but the pattern has to lie
            // wholly within the title or wholly within the caption.
            const bool expected =
                ReferenceMatch(v.Title(), pattern, !r.caseSensitive, r.wholeWords) ||
                (!r.titlesOnly &&
                 ReferenceMatch(v.Caption(), pattern, !r.caseSensitive, r.wholeWords));
            ASSERT_EQ(v.Found(), expected) << "pattern \"" << pattern << "\" in \"" << v.Title()
                                           << "\" / \"" << v.Caption() << "\"";
        }
    }
}

}  // namespace
}  // namespace tourview
