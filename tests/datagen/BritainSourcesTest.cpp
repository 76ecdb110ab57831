// The britain sources as a whole: enough places, views and panoramas; central London;
// every tour and every period of the timeline filled; a sensible "now"; the coast ring.
// The table is built with the program's own writer and queried with its own selections.
#include <gtest/gtest.h>

#include <cmath>
#include <set>

#include "Datatables.h"
#include "MapFrame.h"
#include "PlaceTableWriter.h"
#include "Sources.h"

namespace tourview::datagen {
namespace {

// Checks facts about the finished britain guide as a whole. The sources are read once, passed
// through the writer and parsed back from memory, so the tests query a real place table without a
// data folder being built. All tests share that one source set and one table. The tour and
// timeline tests run selections on the shared table, so each reads its result straight after its
// own run and relies on nothing an earlier test left there.
class BritainSources : public testing::Test {
  protected:
    static void SetUpTestSuite() {
        sources_ = new SourceSet;
        std::string error;
        ASSERT_TRUE(ReadSources(std::string(DATA_SRC_DIR) + "/britain", *sources_, error)) << error;
        PlaceTableWriter writer;
        for (const SourcePlace& p : sources_->places) {
            // The last braces are the still empty view list, which the loop below fills before the
            // description is moved into the writer.
            PlaceDescription d{p.name, p.region, ", ", p.x, p.y, p.beautiful, p.london, {}};
            for (const SourceView& v : p.views)
                d.views.push_back({v.caption, v.pictureCode, v.topics1, v.topics2, v.panorama,
                                   v.portrait, v.year});
            writer.AddPlace(std::move(d));
        }
        // The ring has to be handed over before Build, because that one call yields both the place
        // table and the coast data.
        writer.SetCoastOrder(sources_->coast);
        BuiltTable built;
        ASSERT_TRUE(writer.Build(built, &error)) << error;
        table_ = new PlaceTable;
        ASSERT_EQ(table_->ParsePlaceTable(built.btab, built.coast), LoadResult::Ok);
    }
    static void TearDownTestSuite() {
        delete sources_;
        delete table_;
    }
    // Static, because googletest makes a new fixture object for each test while these two must
    // last for the whole suite.
    static SourceSet* sources_;
    static PlaceTable* table_;
};
SourceSet* BritainSources::sources_ = nullptr;
PlaceTable* BritainSources::table_ = nullptr;

TEST_F(BritainSources, HaveTheCountsOfAFullGuide) {
    const PlaceTable& t = *table_;
    int panoramas = 0, portraits = 0;
    for (int v = 0; v < t.ViewCount; ++v) {
        panoramas += t.View(v).IsPanorama() ? 1 : 0;
        portraits += t.View(v).IsPortrait() ? 1 : 0;
    }
    EXPECT_GE(t.PlaceCount, 120);
    EXPECT_GE(t.ViewCount, 400);
    EXPECT_GE(panoramas, 60);
    EXPECT_GE(portraits, 20);
    // England, Scotland and Wales each have their share.
    int scotland = 0, wales = 0, england = 0;
    for (const SourcePlace& p : sources_->places) {
        scotland += p.region.find("Scotland") != std::string::npos;
        wales += p.region.find("Wales") != std::string::npos;
        england += p.region.find("England") != std::string::npos;
    }
    EXPECT_GE(scotland, 20);
    EXPECT_GE(wales, 15);
    EXPECT_GE(england, 60);
    // Ties the sums to the table: if one of 120 regions named none of the three, the sum would be
    // 119 and fail. A region naming two of them would be counted twice and fail the other way.
    EXPECT_EQ(scotland + wales + england, t.PlaceCount);
}

TEST_F(BritainSources, CentralLondonHasItsPlacesSpacedApart) {
    const PlaceTable& t = *table_;
    ASSERT_GE(t.LondonPlaces.size(), 12u);
    for (std::size_t i = 0; i < t.LondonPlaces.size(); ++i)
        for (std::size_t j = i + 1; j < t.LondonPlaces.size(); ++j) {
            const PlaceRecord& a = t.Place(t.LondonPlaces[i]);
            const PlaceRecord& b = t.Place(t.LondonPlaces[j]);
            // The distance is measured straight across: an offset of (3, 3) gives about 4.24 and
            // passes, (3, 2) gives about 3.6 and fails.
            EXPECT_GE(std::hypot(a.x - b.x, a.y - b.y), 4.0)
                << t.LondonPlaces[i] << " " << t.LondonPlaces[j];
        }
}

TEST_F(BritainSources, MarksOutsideLondonHaveRoomAroundThem) {
    const PlaceTable& t = *table_;
    for (int a = 0; a < t.PlaceCount; ++a)
        for (int b = a + 1; b < t.PlaceCount; ++b) {
            // One London place is enough to skip the pair, so the wider spacing is asked only
            // where both marks lie outside London. An offset of (6, 8) is exactly 10 and passes;
            // (7, 7) is about 9.9 and fails.
            if (t.IsLondonPlace(a) || t.IsLondonPlace(b)) continue;
            EXPECT_GE(std::hypot(t.Place(a).x - t.Place(b).x, t.Place(a).y - t.Place(b).y), 10.0)
                << t.View(t.Place(a).firstView).PlaceName() << " and "
                << t.View(t.Place(b).firstView).PlaceName();
        }
}

TEST_F(BritainSources, EveryTourVisitsAtLeastThreePlaces) {
    for (int tag = 0; tag < kTourCount; ++tag) {
        PlaceTable& t = *table_;
        EXPECT_GE(t.RunTourTag(tag), 3) << "tour " << tag;
    }
}

TEST_F(BritainSources, EveryPeriodOfTheTimelineHasViewsAndNowIsRecent) {
    PlaceTable& t = *table_;
    const int now = t.ComputeNowYear();
    EXPECT_GE(now, 2010);
    EXPECT_LE(now, 2025);
    // Eleven bounds make ten periods, each ending on the year where the next begins: period 0 is
    // -4000 to -55, period 9 is 1902 to now.
    const int bounds[11] = {-4000, -55, 410, 1066, 1154, 1485, 1603, 1714, 1811, 1902, now};
    for (int k = 0; k < 10; ++k) {
        ASSERT_GT(t.RunTimeline(bounds[k], bounds[k + 1]), 0) << "period " << k;
        int views = 0;
        // The found marks are counted here, between this period's run and the next one, because
        // they live in the shared table.
        for (int v = 0; v < t.ViewCount; ++v)
            views += t.View(v).Found() ? 1 : 0;
        EXPECT_GE(views, 3) << "period " << k;
    }
}

TEST_F(BritainSources, BeautifulBritainHasMembers) {
    PlaceTable& t = *table_;
    EXPECT_GE(t.BuildShowList(kShowBeautifulBritain, true, true), 20);
}

TEST_F(BritainSources, CoastRingRunsClockwiseFromTheNorthernmostPlace) {
    const PlaceTable& t = *table_;
    // An ASSERT, because the lines below index entry 0 and take a remainder by the size, which
    // must not be zero.
    ASSERT_GE(t.CoastOrder.size(), 40u);
    EXPECT_EQ(t.CoastOrder[0], 0);
    // On the map, with y growing southwards, a clockwise ring has a positive area sum.
    double area = 0;
    // The remainder joins the last place back to the first and so closes the ring. The sum is
    // twice the signed area, of which only the sign matters: (0,0), (1,0), (1,1) gives 0 + 1 + 0 =
    // 1, clockwise on the map. The casts make the products doubles, so they cannot overflow an
    // integer.
    for (std::size_t i = 0; i < t.CoastOrder.size(); ++i) {
        const PlaceRecord& a = t.Place(t.CoastOrder[i]);
        const PlaceRecord& b = t.Place(t.CoastOrder[(i + 1) % t.CoastOrder.size()]);
        area += static_cast<double>(a.x) * b.y - static_cast<double>(b.x) * a.y;
    }
    EXPECT_GT(area, 0);
    // The coast trip shows every ring place: each has a view on the Coast tour.
    for (std::int16_t p : t.CoastOrder) {
        // The range is half open, so r.end is not a view of this place. One view with bit 6 (value
        // 64) set in topics1 is enough.
        const ViewRange r = t.ViewsOfPlace(p);
        bool coast = false;
        for (int v = r.first; v < r.end; ++v)
            coast = coast || (t.View(v).topics1 & (1u << 6)) != 0;
        EXPECT_TRUE(coast) << t.View(r.first).PlaceName();
    }
}

TEST_F(BritainSources, PictureCodesAreUnique) {
    // insert reports false in its second member when the code is already in the set, so a repeat
    // fails at its second use and is printed.
    std::set<std::string> codes;
    for (const SourcePlace& p : sources_->places)
        for (const SourceView& v : p.views)
            EXPECT_TRUE(codes.insert(v.pictureCode).second) << v.pictureCode;
}

}  // namespace
}  // namespace tourview::datagen
