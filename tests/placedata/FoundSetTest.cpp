// Found sets from the timeline and the tours, the coast order, the show lists and the
// "now" year.
#include <gtest/gtest.h>

#include <cmath>

#include "TableFixtures.h"
#include "TestSupport.h"
#include "Texts.h"

namespace tourview {
namespace {

using test::BuildOrFail;
using test::LoadOrFail;
using test::MakePlace;
using test::Pano;
using test::Still;

// Follows the north-to-south chain from its head. The chain must end in -1, or the walk does not
// stop.
std::vector<int> Members(const PlaceTable& t) {
    std::vector<int> members;
    for (int p = t.foundSet.headNS; p != -1; p = t.foundSet.links[p].nextNS)
        members.push_back(p);
    return members;
}

// The west-to-east chain is entered at the first member in EastList, since this walk uses no
// stored head. The length limit turns an accidental ring into an overlong result that fails the
// comparison, not an endless loop.
std::vector<int> WestToEast(const PlaceTable& t) {
    std::vector<int> order;
    int p = -1;
    for (const EastEntry& e : t.EastList) {
        if (t.IsFoundPlace(e.place)) {
            p = e.place;
            break;
        }
    }
    while (p != -1 && order.size() <= t.foundSet.links.size()) {
        order.push_back(p);
        p = t.foundSet.links[p].nextWE;
    }
    return order;
}

// --- Timeline --------------------------------------------------------------------------

TEST(TimelineTest, BothEndsInclusiveAndEqualYearsRefused) {
    // The years 1065 and 1155 lie just outside the range used first, 1066 and 1154 exactly on its
    // ends. Places are numbered by row from the north, not in the order added, so Hastings, added
    // first, becomes place 2.
    PlaceTableWriter w;
    w.AddPlace(MakePlace("Hastings", 2500, 4300, {Still("Battle.", 1066), Still("Pier.", 1872)}));
    w.AddPlace(MakePlace("Lincoln", 2200, 2900, {Still("Before.", 1065), Still("Castle.", 1068)}));
    w.AddPlace(MakePlace("Oxford", 2000, 3700, {Pano("Christ Church.", 1154)}));
    w.AddPlace(MakePlace("Rome", 1500, 4500, {Still("Villa.", -55), Still("After.", 1155)}));
    PlaceTable t;
    LoadOrFail(t, w);

    EXPECT_EQ(t.RunTimeline(1066, 1154), 3);
    std::vector<int> years;
    for (const ViewRecord& v : t.views) {
        if (v.Found()) years.push_back(v.year);
    }
    std::sort(years.begin(), years.end());
    EXPECT_EQ(years, (std::vector<int>{1066, 1068, 1154}));
    EXPECT_EQ(Members(t), (std::vector<int>{0, 1, 2}));  // Lincoln, Oxford, Hastings by row
    // With true, HasPanorama is asked about the found views: Oxford's only view is a found
    // panorama, while Lincoln has just stills.
    EXPECT_TRUE(t.HasPanorama(1, true));
    EXPECT_FALSE(t.HasPanorama(0, true));

    // A refused range returns -1 and must leave both the generation number and the members of the
    // earlier set untouched.
    const int id = t.FoundSetId();
    EXPECT_EQ(t.RunTimeline(1066, 1066), -1);
    EXPECT_EQ(t.RunTimeline(1200, 1100), -1);
    EXPECT_EQ(t.FoundSetId(), id);
    EXPECT_EQ(Members(t), (std::vector<int>{0, 1, 2}));

    EXPECT_EQ(t.RunTimeline(-100, 0), 1);  // BC years are negative
    // A valid range without matches is different from a refusal: it returns 0 and replaces the old
    // set with an empty one.
    EXPECT_EQ(t.RunTimeline(1900, 2000), 0);
    EXPECT_FALSE(t.FoundSetNonEmpty());
    EXPECT_EQ(t.foundSet.tailNS, -1);
}

// --- Tours -----------------------------------------------------------------------------

TEST(TourTest, EveryTagSelectsExactlyItsTopic) {
    // tag -> (mask1 bit, mask2 bits); -1 for none.
    struct Topic {
        int bit1;
        std::uint8_t bits2;
    };
    // Indexed by tour tag. Tag 22 has the value 6, which is two bits of the second mask, and
    // either of them is enough for a match.
    const Topic topics[kTourCount] = {
        {2, 0},  {-1, 1 << 5}, {4, 0},  {3, 0},  {5, 0},  {6, 0},  {19, 0},  {7, 0},  {16, 0},
        {9, 0},  {21, 0},      {11, 0}, {10, 0}, {0, 0},  {14, 0}, {13, 0},  {12, 0}, {15, 0},
        {18, 0}, {22, 0},      {20, 0}, {30, 0}, {-1, 6}, {23, 0}, {8, 0},   {25, 0}, {27, 0},
        {28, 0}, {26, 0},      {29, 0}, {31, 0}, {-1, 1}, {-1, 8}, {-1, 16},
    };
    PlaceTableWriter w;
    // Each place lies further south than the one before, so place number and tag are the same and
    // Members can be compared with the tag directly.
    for (int tag = 0; tag < kTourCount; ++tag) {
        ViewDescription v = Still("Topic " + std::to_string(tag));
        if (topics[tag].bit1 >= 0) v.topics1 = 1u << topics[tag].bit1;
        v.topics2 = topics[tag].bits2;
        w.AddPlace(
            MakePlace("Place " + std::to_string(tag), 1000 + 10 * tag, 1000 + 10 * tag, {v}));
    }
    // The unused first-mask bits and a view with only the portrait bit belong to no tour.
    ViewDescription unused = Still("Unused");
    unused.topics1 = (1u << 1) | (1u << 17) | (1u << 24);
    unused.portrait = true;
    w.AddPlace(MakePlace("Unused", 3000, 3000, {unused}));
    PlaceTable t;
    LoadOrFail(t, w);

    for (int tag = 0; tag < kTourCount; ++tag) {
        // Tag 22 is checked below with both bits, then with each one alone.
        if (tag == 22) continue;
        EXPECT_EQ(t.RunTourTag(tag), 1) << tag;
        EXPECT_EQ(Members(t), std::vector<int>{tag}) << tag;
    }
    // Oxford and Cambridge: either of the two bits.
    EXPECT_EQ(t.RunTourTag(22), 1);
    ViewRecord& oxbridge = t.views[t.Place(22).firstView];
    // The topics share their byte with marks, so only the bits under kTopics2Mask are replaced.
    oxbridge.topics2AndMarks = (oxbridge.topics2AndMarks & ~kTopics2Mask) | 2;
    EXPECT_EQ(t.RunTourTag(22), 1);
    oxbridge.topics2AndMarks = (oxbridge.topics2AndMarks & ~kTopics2Mask) | 4;
    EXPECT_EQ(t.RunTourTag(22), 1);
    EXPECT_EQ(Members(t), std::vector<int>{22});
    // A tag outside the table is "Beautiful Britain".
    EXPECT_EQ(t.RunTourTag(34), 1);
    EXPECT_EQ(Members(t), std::vector<int>{1});
    EXPECT_EQ(t.RunTourTag(-1), 1);
    EXPECT_EQ(Members(t), std::vector<int>{1});
    // Two empty masks select no topic at all. That is refused with -1, and the generation stays as
    // it was.
    const int id = t.FoundSetId();
    EXPECT_EQ(t.RunTour(0, 0), -1);
    EXPECT_EQ(t.FoundSetId(), id);
}

// --- West-to-east order and the coast --------------------------------------------------

TEST(FoundSetOrderTest, WestToEastLinksFollowTheEastList) {
    // Rows increase in the order added, so A to D are places 0 to 3, while their columns put them
    // in the order D, B, A, C. C is the easternmost and its year is out of range, so the chain has
    // to end at A.
    PlaceTableWriter w;
    w.AddPlace(MakePlace("A", 1500, 1000, {Still("x", 1500)}));
    w.AddPlace(MakePlace("B", 1200, 1100, {Still("x", 1500)}));
    w.AddPlace(MakePlace("C", 1800, 1200, {Still("x", 1200)}));
    w.AddPlace(MakePlace("D", 1100, 1300, {Still("x", 1500)}));
    PlaceTable t;
    LoadOrFail(t, w);
    ASSERT_EQ(t.RunTimeline(1400, 1600), 3);
    EXPECT_EQ(WestToEast(t), (std::vector<int>{3, 1, 0}));
    EXPECT_EQ(t.foundSet.links[3].prevWE, -1);
    EXPECT_EQ(t.foundSet.links[0].prevWE, 1);
    EXPECT_EQ(t.foundSet.links[2].nextWE, -1);  // non-member
    EXPECT_EQ(t.foundSet.links[2].prevWE, -1);
    EXPECT_FALSE(t.IsCoastTour());
}

// A ring of coast places round a circle, clockwise from the northernmost, and one inland.
class CoastTest : public ::testing::Test {
  protected:
    static constexpr int kCoastPlaces = 642;

    // Leaves out the coast topic at the first `missing` multiples of missingEvery, yet keeps those
    // places in the coast order, which makes the mismatch. Build(7) strips places 1 to 7 of the
    // ring, Build(25, 3) strips 3, 6 and so on to 75. Index 0 is spared so that the walks can
    // begin at a member.
    void Build(int missing, int missingEvery = 1) {
        PlaceTableWriter w;
        std::vector<int> order;
        for (int i = 0; i < kCoastPlaces; ++i) {
            // Rows grow southwards, so minus cosine puts index 0 at the top, at (1600, 900), and
            // sine sends the following ones east. That makes the ring clockwise.
            const double a = 2 * M_PI * i / kCoastPlaces;
            ViewDescription v = Still("Shore.");
            const bool isMissing = i > 0 && i % missingEvery == 0 && i / missingEvery <= missing;
            if (!isMissing) v.topics1 = 1u << 6;
            order.push_back(w.AddPlace(
                MakePlace("Coast " + std::to_string(i),
                          static_cast<int>(std::lround(1600 + 1500 * std::sin(a))),
                          static_cast<int>(std::lround(2400 - 1500 * std::cos(a))), {v})));
        }
        inland = w.AddPlace(MakePlace("Inland", 1600, 2400, {Still("Fields.")}));
        w.SetCoastOrder(order);
        built = BuildOrFail(w);
        // AddPlace gives the number of the description, but the table is sorted, so it is
        // translated to the place number before use.
        inland = built.placeOfDescription[inland];
        ASSERT_EQ(t.ParsePlaceTable(built.btab, built.coast), LoadResult::Ok);
        // Index 0 has the smallest row of all, so it must have become place 0 and still lead the
        // coast order.
        ASSERT_EQ(t.CoastOrder.front(), 0);
    }

    BuiltTable built;
    PlaceTable t;
    int inland = -1;
    // Collects the reports raised during the selection, so that tests can compare their text and
    // number.
    test::MessageBoxRecorder boxes;
};

TEST_F(CoastTest, FullRingWrapsBothWays) {
    Build(0);
    ASSERT_EQ(t.RunTourTag(kCoastTourTag), kCoastPlaces);
    EXPECT_TRUE(t.IsCoastTour());
    EXPECT_TRUE(boxes.boxes.empty());
    const int first = t.CoastOrder.front();
    const int last = t.CoastOrder.back();
    EXPECT_EQ(t.CoastNext(last), first);
    EXPECT_EQ(t.CoastPrevious(first), last);
    for (std::size_t i = 0; i + 1 < t.CoastOrder.size(); ++i) {
        ASSERT_EQ(t.CoastNext(t.CoastOrder[i]), t.CoastOrder[i + 1]);
        ASSERT_EQ(t.CoastPrevious(t.CoastOrder[i + 1]), t.CoastOrder[i]);
    }
    // From a place off the coast: the nearest member.
    const int nearest = t.NearestFoundPlace(t.Place(inland).x, t.Place(inland).y, -1);
    ASSERT_NE(nearest, -1);
    // A step from a place outside the ring joins it at the nearest member.
    EXPECT_EQ(t.CoastNext(inland), nearest);

    // Any other selection ends the coast steps.
    ASSERT_GT(t.RunTimeline(0, 3000), 0);
    EXPECT_FALSE(t.IsCoastTour());
    EXPECT_EQ(t.CoastNext(last), -1);
    EXPECT_EQ(t.CoastPrevious(first), -1);
    // The same places chosen by a plain RunTour have no coast order.
    ASSERT_EQ(t.RunTour(1u << 6, 0), kCoastPlaces);
    EXPECT_EQ(t.CoastNext(first), -1);
}

// Seven absences are within the tolerance of 20, so the count drops without a report.
TEST_F(CoastTest, SevenMissingPlacesPassQuietly) {
    Build(7);
    EXPECT_EQ(t.RunTourTag(kCoastTourTag), kCoastPlaces - 7);
    EXPECT_TRUE(boxes.boxes.empty());
    EXPECT_TRUE(t.IsCoastTour());
}

TEST_F(CoastTest, TwentyFiveMissingPlacesGiveFiveReports) {
    Build(25, 3);
    EXPECT_EQ(t.RunTourTag(kCoastTourTag), kCoastPlaces - 25);
    std::vector<std::string> expected;
    int missingSeen = 0;
    // Reports start with the 21st absent place in coast order, so 25 absences leave 5. Walking
    // CoastOrder here gives the expected lines in the same order as the reports.
    for (std::int16_t c : t.CoastOrder) {
        if (!t.IsFoundPlace(c) && ++missingSeen > 20) {
            expected.push_back(std::string(texts::kInternalErrorCaption) +
                               ": List mis-match: place " + std::to_string(c) +
                               " not in found set");
        }
    }
    EXPECT_EQ(expected.size(), 5u);
    EXPECT_EQ(boxes.Lines(), expected);
    // The members still form the clockwise ring, skipping the missing places.
    const int first = t.CoastOrder.front();
    // The step that returns to the start ends the loop before the counter is raised, so 617
    // members give 616 steps. The limit of 1000 stops a chain that never comes back to the start.
    int p = first;
    int steps = 0;
    do {
        ASSERT_TRUE(t.IsFoundPlace(p));
        p = t.CoastNext(p);
    } while (p != first && ++steps < 1000);
    EXPECT_EQ(steps, kCoastPlaces - 25 - 1);
}

// --- Show lists ------------------------------------------------------------------------

class ShowListTest : public ::testing::Test {
  protected:
    // The rows increase, so places are numbered as added. The data separates the conditions: Gamma
    // has a matching view but not the place flag, Epsilon's matching view is a panorama while its
    // still is off topic, and the coast order holds Alpha and Epsilon, which have no coast view.
    void SetUp() override {
        PlaceTableWriter w;
        ViewDescription bb = Still("Lovely.");
        bb.topics2 = 1 << 5;
        ViewDescription bbPano = Pano("Lovely all round.");
        bbPano.topics2 = 1 << 5;
        ViewDescription coast = Still("Shore.");
        coast.topics1 = 1u << 6;
        ViewDescription coastPano = Pano("Shore all round.");
        coastPano.topics1 = 1u << 6;

        PlaceDescription a = MakePlace("Alpha", 1000, 1000, {Still("Plain."), bb, bbPano});
        a.beautifulBritain = true;
        w.AddPlace(a);                                                       // 0
        w.AddPlace(MakePlace("Beta", 2000, 1100, {coast, Still("Town.")}));  // 1
        PlaceDescription c = MakePlace("Gamma", 1100, 1200, {bb});           // 2: flag not set
        w.AddPlace(c);
        w.AddPlace(MakePlace("Delta", 1900, 1300, {Pano("Hill."), coastPano}));  // 3
        PlaceDescription e = MakePlace("Epsilon", 1050, 1400, {bbPano, Still("Quay.")});
        e.beautifulBritain = true;
        w.AddPlace(e);  // 4
        w.SetCoastOrder({3, 0, 1, 4});
        LoadOrFail(t, w);
    }

    // The coast list is a ring, so the walk stops at the tail and not only at -1. The limit of 20
    // guards against a broken list.
    std::vector<int> ShowOrder() const {
        std::vector<int> order;
        for (int p = t.showList.head; p != -1 && order.size() < 20; p = t.showList.links[p].next) {
            order.push_back(p);
            if (p == t.showList.tail) break;
        }
        return order;
    }

    PlaceTable t;
};

TEST_F(ShowListTest, BuildsEachShowType) {
    struct Case {
        int type;
        bool images, panoramas;
        int count;
        std::vector<int> order;
    };
    // A place is listed only if one view fits both the show and a wanted kind. Epsilon drops out
    // of the stills-only Beautiful Britain show although it has a still, because that still is off
    // topic. An empty found set gives -1, not 0.
    const Case cases[] = {
        {kShowBeautifulBritain, true, true, 2, {0, 4}},
        {kShowBeautifulBritain, true, false, 1, {0}},
        {kShowBeautifulBritain, false, true, 2, {0, 4}},
        {kShowRoundCoast, true, true, 2, {3, 1}},
        {kShowRoundCoast, true, false, 1, {1}},
        {kShowEverywhere, true, true, 5, {0, 1, 2, 3, 4}},
        {kShowEverywhere, false, true, 3, {0, 3, 4}},
        {kShowLastFoundSet, true, true, -1, {}},  // the found set is empty
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "type " << c.type << " images " << c.images
                                        << " panoramas " << c.panoramas);
        EXPECT_EQ(t.BuildShowList(c.type, c.images, c.panoramas), c.count);
        EXPECT_EQ(ShowOrder(), c.order);
        EXPECT_EQ(t.ShowListNotEmpty(), c.count > 0);
    }
    // The coast show is a ring; the others end at both sides.
    t.BuildShowList(kShowRoundCoast, true, true);
    // With the order 3, 1 the tail's next is the head and the head's previous is the tail.
    EXPECT_EQ(t.showList.links[1].next, 3);
    EXPECT_EQ(t.showList.links[3].prev, 1);
    t.BuildShowList(kShowEverywhere, true, true);
    EXPECT_EQ(t.showList.links[0].prev, -1);
    EXPECT_EQ(t.showList.links[4].next, -1);
    // Neither kind: nothing to show.
    EXPECT_EQ(t.BuildShowList(kShowEverywhere, false, false), 0);
    EXPECT_FALSE(t.ShowListNotEmpty());
}

// The tour finds Alpha, Gamma and Epsilon, counted as places although Alpha has two matching
// views. Epsilon then drops out of the show because its found view is a panorama. Shows not made
// from the found set store -1 as their generation.
TEST_F(ShowListTest, LastFoundSetShowRemembersItsGeneration) {
    ASSERT_EQ(t.RunTour(0, 1u << 5), 3);
    EXPECT_EQ(t.BuildShowList(kShowLastFoundSet, true, false), 2);  // Alpha, Gamma stills
    EXPECT_EQ(ShowOrder(), (std::vector<int>{0, 2}));
    EXPECT_EQ(t.showList.builtForGeneration, t.FoundSetId());
    EXPECT_EQ(t.NextShowView(0, -1, true, true), t.Place(0).firstView + 1);  // found views only
    EXPECT_EQ(t.BuildShowList(kShowEverywhere, true, true), 5);
    EXPECT_EQ(t.showList.builtForGeneration, -1);
}

TEST_F(ShowListTest, ViewsOfTheShow) {
    const int alpha = t.Place(0).firstView;  // Plain, bb still, bb pano
    t.BuildShowList(kShowBeautifulBritain, true, true);
    // NextViewOfShowType looks at the topic alone, while NextShowView also applies the wanted
    // kinds. Both go on after the given view, and -1 starts at the first view of the place.
    EXPECT_EQ(t.NextViewOfShowType(0, -1), alpha + 1);
    EXPECT_EQ(t.NextViewOfShowType(0, alpha + 1), alpha + 2);
    EXPECT_EQ(t.NextViewOfShowType(0, alpha + 2), -1);
    EXPECT_EQ(t.NextShowView(0, -1, false, true), alpha + 2);
    EXPECT_EQ(t.NextShowView(0, -1, false, false), -1);

    // "Everywhere": only the first wanted view of each place.
    t.BuildShowList(kShowEverywhere, true, true);
    // The first wanted view depends on the kinds: with panoramas only, the two stills are passed
    // over and the third view is the one shown.
    EXPECT_EQ(t.NextShowView(0, -1, true, true), alpha);
    EXPECT_EQ(t.NextShowView(0, alpha, true, true), -1);
    EXPECT_EQ(t.NextShowView(0, -1, false, true), alpha + 2);
    const int delta = t.Place(3).firstView;
    EXPECT_EQ(t.NextShowView(3, -1, true, false), -1);  // panoramas only there

    t.BuildShowList(kShowRoundCoast, true, true);
    // Delta's first view is a panorama too, but without the coast topic, so the second is chosen.
    EXPECT_EQ(t.NextShowView(3, -1, true, true), delta + 1);

    // The data is copied without the show list, so the -1 can only come from no show having been
    // chosen.
    PlaceTable fresh;
    fresh.views = t.views;
    fresh.places = t.places;
    fresh.ViewCount = t.ViewCount;
    fresh.PlaceCount = t.PlaceCount;
    EXPECT_EQ(fresh.NextViewOfShowType(0, -1), -1);  // no show chosen
}

TEST_F(ShowListTest, NonCoastShowGoesToTheNearestRemainingPlace) {
    ASSERT_EQ(t.BuildShowList(kShowEverywhere, true, true), 5);
    // Set by hand to a place other than the list's head, so that the restart below can be told
    // from a plain return to the head.
    t.showList.startPlace = 2;
    // From Alpha (1000,1000): Gamma (1100,1200) is nearest, then Epsilon, then Delta, Beta.
    EXPECT_EQ(t.NextShowPlace(0), 2);
    EXPECT_EQ(t.showList.count, 4);
    EXPECT_EQ(t.NextShowPlace(2), 4);
    EXPECT_EQ(t.NextShowPlace(4), 3);
    EXPECT_EQ(t.NextShowPlace(3), 1);
    EXPECT_EQ(t.showList.count, 1);
    // Used up: rebuilt whole, and the show starts again where the user started it.
    EXPECT_EQ(t.NextShowPlace(1), 2);
    EXPECT_EQ(t.showList.count, 5);
    EXPECT_EQ(ShowOrder(), (std::vector<int>{0, 1, 2, 3, 4}));
}

TEST_F(ShowListTest, CoastShowGoesOnClockwiseAndRestartsAtOnePlace) {
    ASSERT_EQ(t.BuildShowList(kShowRoundCoast, true, true), 2);
    // Place 0 is not in this coast list. The step below still goes to 1, since the start place
    // matters only once the list is used up.
    t.showList.startPlace = 0;
    EXPECT_EQ(t.NextShowPlace(3), 1);
    EXPECT_EQ(t.showList.count, 1);
    EXPECT_EQ(t.showList.head, 1);
    EXPECT_EQ(t.showList.tail, 1);
    // A list that rebuilds to one place stays at that place.
    ASSERT_EQ(t.BuildShowList(kShowBeautifulBritain, true, false), 1);
    EXPECT_EQ(t.NextShowPlace(0), 0);
    // No show chosen yet.
    t.showList = {};
    // The links are indexed by place number, so they are sized for the five places again after the
    // reset.
    t.showList.links.resize(5);
    EXPECT_EQ(t.NextShowPlace(0), -1);
    EXPECT_EQ(t.NearestShowPlace(1000, 1000), -1);
}

// --- The "now" year --------------------------------------------------------------------

TEST(NowYearTest, ComputeNowYear) {
    struct Case {
        const char* name;
        std::vector<int> years;
        int now;
    };
    // In these cases the result is the latest dated year before the busiest year after 1997, and
    // not below 1997; 3000 stands for the present day. With 2005 and 2008 tied, the earlier one
    // counts as busiest and the answer is 2001, where 2008 would have given 2005.
    const Case cases[] = {
        {"most in 2004, then 2003 and fewer present-day",
         {2004, 2004, 2004, 2003, 3000, 3000},
         2003},
        {"nothing after 1997", {1066, 1500, 1996, 1997}, 1997},
        {"present day the most", {3000, 3000, 3000, 2001, 2001, 1800}, 2001},
        {"equal counts take the earlier year", {2005, 2005, 2008, 2008, 2001, 3000}, 2001},
        {"a busy year before 1997", {1995, 1995, 1995, 2010}, 1997},
    };
    for (const Case& c : cases) {
        PlaceTableWriter w;
        std::vector<ViewDescription> views;
        for (int y : c.years)
            views.push_back(Still("Dated.", y));
        w.AddPlace(MakePlace("Dated", 1000, 1000, views));
        PlaceTable t;
        LoadOrFail(t, w);
        // The year is both returned and stored in NowYear, and the two must agree.
        EXPECT_EQ(t.ComputeNowYear(), c.now) << c.name;
        EXPECT_EQ(t.NowYear, c.now) << c.name;
    }
}

}  // namespace
}  // namespace tourview
