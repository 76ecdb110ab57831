// Nearest place and compass steps: the worked examples, ties, limits, and a comparison
// with plain exhaustive searches over random tables (which the pruning must never change).
#include <gtest/gtest.h>

#include <random>

#include "TableFixtures.h"

namespace tourview {
namespace {

using test::BuildOrFail;
using test::LoadOrFail;
using test::MakePlace;
using test::Still;

struct Point {
    int x;
    int y;
};

// Places in north-to-south order (ties keep the given order), so index = position.
PlaceTable TableOf(const std::vector<Point>& points, int rows = 4864) {
    PlaceTableWriter w;
    w.rowCount = rows;
    for (std::size_t i = 0; i < points.size(); ++i) {
        w.AddPlace(MakePlace("P" + std::to_string(i), points[i].x, points[i].y,
                             {Still("View " + std::to_string(i), 1500 + static_cast<int>(i % 2))}));
    }
    if (points.size() == 1) w.places[0].views.push_back(Still("Second view."));
    PlaceTable t;
    [&] { LoadOrFail(t, w); }();
    return t;
}

TEST(NearestPlaceTest, TiesKeepTheCandidateMetFirst) {
    // Same row: the row's first place wins over the one to the south of it in the list.
    PlaceTable row = TableOf({{990, 1000}, {1010, 1000}});
    EXPECT_EQ(row.NearestPlace(1000, 1000, -1), 0);
    // Halfway between two rows: the first place at or south of the point's row.
    PlaceTable rows = TableOf({{1000, 1000}, {1000, 1020}});
    EXPECT_EQ(rows.NearestPlace(1000, 1010, -1), 1);
    // North and south equally near, the row's own place farther: the northern one.
    PlaceTable three = TableOf({{1000, 990}, {1100, 1000}, {1000, 1010}});
    EXPECT_EQ(three.NearestPlace(1000, 1000, -1), 0);
}

TEST(NearestPlaceTest, MaxDistanceAndRowClamping) {
    PlaceTable t = TableOf({{1000, 1000}, {2000, 3000}});
    struct Case {
        int x, y, maxDistance, expected;
    };
    const Case cases[] = {
        {1011, 1000, 10, -1}, {1010, 1000, 10, 0},   {1006, 1008, 10, 0}, {1007, 1008, 10, -1},
        {1011, 1000, 11, 0},  {1011, 1000, -1, 0},   {1000, -500, -1, 0}, {2000, 90000, -1, 1},
        {2000, 4863, -1, 1},  {-30000, 1000, -1, 0}, {2000, 3000, 0, 1},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(t.NearestPlace(c.x, c.y, c.maxDistance), c.expected)
            << c.x << "," << c.y << " max " << c.maxDistance;
    }
}

std::int64_t Distance(const PlaceTable& t, int p, int x, int y) {
    const std::int64_t dx = t.Place(p).x - x;
    const std::int64_t dy = t.Place(p).y - y;
    return dx * dx + dy * dy;
}

PlaceTable RandomTable(std::mt19937& random, int count, int spread) {
    std::vector<Point> points;
    for (int i = 0; i < count; ++i) {
        points.push_back({1000 + static_cast<int>(random() % spread),
                          1000 + static_cast<int>(random() % spread)});
    }
    return TableOf(points);
}

TEST(NearestPlaceTest, AgreesWithAnExhaustiveSearch) {
    std::mt19937 random(7);
    // A small spread makes many equal rows, columns and distances.
    for (int spread : {40, 3000}) {
        PlaceTable t = RandomTable(random, 400, spread);
        for (int q = 0; q < 3000; ++q) {
            const int x = 900 + static_cast<int>(random() % (spread + 200));
            const int y = 900 + static_cast<int>(random() % (spread + 200));
            std::int64_t best = -1;
            for (int p = 0; p < t.PlaceCount; ++p) {
                const std::int64_t d = Distance(t, p, x, y);
                if (best == -1 || d < best) best = d;
            }
            const int found = t.NearestPlace(x, y, -1);
            ASSERT_NE(found, -1);
            ASSERT_EQ(Distance(t, found, x, y), best) << x << "," << y;
        }
    }
}

TEST(NearestFoundPlaceTest, OnlyMembersWithin8000Units) {
    PlaceTable t = TableOf({{0, 0}, {100, 50}, {200, 100}});  // years 1500, 1501, 1500
    EXPECT_EQ(t.NearestFoundPlace(0, 0, -1), -1);             // empty found set
    ASSERT_EQ(t.RunTimeline(1499, 1500), 2);                  // places 0 and 2
    EXPECT_EQ(t.NearestFoundPlace(100, 50, -1), 0);           // equally near: the first member
    EXPECT_EQ(t.NearestFoundPlace(160, 80, -1), 2);
    EXPECT_EQ(t.NearestFoundPlace(-7999, 0, -1), 0);
    EXPECT_EQ(t.NearestFoundPlace(8000 + 200, 100, -1), -1);  // exactly 8,000 units
    EXPECT_EQ(t.NearestFoundPlace(20, 0, 20), 0);
    EXPECT_EQ(t.NearestFoundPlace(21, 0, 20), -1);
}

TEST(CompassStepTest, WorkedExamples) {
    // p at (1000,1000); one place 10 north and 9 east (d 181), one 13 north (d 169).
    PlaceTable t = TableOf({{1000, 987}, {1009, 990}, {1000, 1000}});
    EXPECT_EQ(t.StepNorth(2, false), 0);
    EXPECT_EQ(t.StepNorth(0, false), -1);  // the northernmost place
    EXPECT_EQ(t.StepSouth(0, false), 2);   // 9 east and 3 south is outside the cone
    EXPECT_EQ(t.StepSouth(2, false), -1);
    // Both others are more north than east of p.
    EXPECT_EQ(t.StepEast(2, false), -1);
    EXPECT_EQ(t.StepWest(1, false), 0);  // 9 west and 3 north

    // An exact diagonal lies in both cones.
    PlaceTable d = TableOf({{1010, 990}, {1000, 1000}});
    EXPECT_EQ(d.StepNorth(1, false), 0);
    EXPECT_EQ(d.StepEast(1, false), 0);
    EXPECT_EQ(d.StepSouth(0, false), 1);
    EXPECT_EQ(d.StepWest(0, false), 1);
}

TEST(CompassStepTest, WithinAnEmptyFoundSetEverythingIsMinusOne) {
    PlaceTable t = TableOf({{1000, 900}, {900, 1000}, {1000, 1000}, {1100, 1000}, {1000, 1100}});
    ASSERT_EQ(t.RunTimeline(2000, 2001), 0);
    for (int p = 0; p < t.PlaceCount; ++p) {
        EXPECT_EQ(t.StepNorth(p, true), -1);
        EXPECT_EQ(t.StepSouth(p, true), -1);
        EXPECT_EQ(t.StepEast(p, true), -1);
        EXPECT_EQ(t.StepWest(p, true), -1);
        EXPECT_EQ(t.NearestFoundPlace(t.Place(p).x, t.Place(p).y, -1), -1);
        EXPECT_EQ(t.CoastNext(p), -1);
    }
    // Over all places the centre has all four neighbours.
    EXPECT_EQ(t.StepNorth(2, false), 0);
    EXPECT_EQ(t.StepWest(2, false), 1);
    EXPECT_EQ(t.StepEast(2, false), 3);
    EXPECT_EQ(t.StepSouth(2, false), 4);
    // A member steps only to members; a non-member has no steps at all.
    ASSERT_EQ(t.RunTimeline(1500, 1501), 5);
    ASSERT_EQ(t.RunTimeline(1499, 1500), 3);  // 0, 2, 4
    EXPECT_EQ(t.StepNorth(4, true), 2);
    EXPECT_EQ(t.StepEast(2, true), -1);
    EXPECT_EQ(t.StepNorth(3, true), -1);
}

// The nearest candidate inside the cone, ties to the first in visiting order.
int ExhaustiveStep(const PlaceTable& t, int p, const std::vector<int>& candidates,
                   bool northSouth) {
    int result = -1;
    std::int64_t best = 0;
    for (int c : candidates) {
        const std::int64_t dx = t.Place(c).x - t.Place(p).x;
        const std::int64_t dy = t.Place(c).y - t.Place(p).y;
        const bool inCone = northSouth ? dy * dy >= dx * dx : dx * dx >= dy * dy;
        if (inCone && (result == -1 || dx * dx + dy * dy < best)) {
            result = c;
            best = dx * dx + dy * dy;
        }
    }
    return result;
}

TEST(CompassStepTest, AgreesWithAnExhaustiveSearch) {
    std::mt19937 random(11);
    for (int spread : {30, 2500}) {
        PlaceTable t = RandomTable(random, 300, spread);
        for (bool within : {false, true}) {
            if (within) {
                ASSERT_GT(t.RunTimeline(1499, 1500), 0);  // every other place
            }
            for (int p = 0; p < t.PlaceCount; ++p) {
                std::vector<int> north, south, west, east;
                if (within && !t.IsFoundPlace(p)) {
                    EXPECT_EQ(t.StepNorth(p, true), -1);
                    continue;
                }
                for (int c = p - 1; c >= 0; --c) {
                    if (!within || t.IsFoundPlace(c)) north.push_back(c);
                }
                for (int c = p + 1; c < t.PlaceCount; ++c) {
                    if (!within || t.IsFoundPlace(c)) south.push_back(c);
                }
                for (int e = t.Place(p).eastPos - 1; e >= 0; --e) {
                    const int c = t.EastList[e].place;
                    if (!within || t.IsFoundPlace(c)) west.push_back(c);
                }
                for (int e = t.Place(p).eastPos + 1; e < t.PlaceCount; ++e) {
                    const int c = t.EastList[e].place;
                    if (!within || t.IsFoundPlace(c)) east.push_back(c);
                }
                ASSERT_EQ(t.StepNorth(p, within), ExhaustiveStep(t, p, north, true)) << p;
                ASSERT_EQ(t.StepSouth(p, within), ExhaustiveStep(t, p, south, true)) << p;
                ASSERT_EQ(t.StepWest(p, within), ExhaustiveStep(t, p, west, false)) << p;
                ASSERT_EQ(t.StepEast(p, within), ExhaustiveStep(t, p, east, false)) << p;
            }
        }
    }
}

TEST(CompassStepTest, StepsAlongTheCoastRingEnd) {
    // After the coast re-link the west-to-east links form a ring; a step within the set
    // must still come back.
    PlaceTableWriter w;
    std::vector<int> order;
    const Point ring[] = {{1500, 1000}, {1800, 1300}, {1500, 1600}, {1200, 1300}};
    for (int i = 0; i < 4; ++i) {
        ViewDescription v = Still("Shore.");
        v.topics1 = 1u << 6;
        order.push_back(w.AddPlace(MakePlace("C" + std::to_string(i), ring[i].x, ring[i].y, {v})));
    }
    w.SetCoastOrder(order);
    PlaceTable t;
    LoadOrFail(t, w);
    ASSERT_EQ(t.RunTourTag(kCoastTourTag), 4);
    ASSERT_TRUE(t.IsCoastTour());
    for (int p = 0; p < t.PlaceCount; ++p) {
        for (int r : {t.StepEast(p, true), t.StepWest(p, true), t.StepNorth(p, true),
                      t.StepSouth(p, true)}) {
            EXPECT_TRUE(r == -1 || (r != p && t.IsFoundPlace(r))) << p << " -> " << r;
        }
    }
}

}  // namespace
}  // namespace tourview
