// Scrolling to a place, the mile scale, the map key's sizes and the London point mappings.
#include <gtest/gtest.h>

#include "MapGeometry.h"

namespace tourview {
namespace {

// An 800 x 600 screen: the window is 768 x 512, its margin 64, a quarter step 192 / 128.
constexpr int kW = 768, kH = 512, kColumns = 3072, kRows = 4864;

// One decision: the place (x, y), the scroll position before it (sx, sy), and the direction and
// position expected after it. The text names the case when it fails.
struct ScrollCase {
    const char* what;
    int x, y, sx, sy;
    MapScroll direction;
    int newSx, newSy;
};

// Being too near one edge moves the window a quarter of its size; being near two edges, or
// outside, centres the place. New positions go to the nearest multiple of 16, halves upward: 1003
// + 192 = 1195 becomes 1200, and centring y 2200 gives 2200 - 256 = 1944, which becomes 1952. The
// right and bottom cases use 65 because the last visible pixel is at kW - 1 or kH - 1.
TEST(MapScrollDecision, KeepsThePlaceWellInsideTheWindow) {
    constexpr int s = 1008;  // a multiple of 16: only a scroll moves it
    const ScrollCase cases[] = {
        {"64 inside every edge", s + 64, 2000 + 64, s, 2000, MapScroll::None, s, 2000},
        {"64 inside right and bottom", s + kW - 65, 2000 + kH - 65, s, 2000, MapScroll::None, s,
         2000},
        {"63 inside the left edge", s + 63, 2200, s, 2000, MapScroll::Left, s - 192, 2000},
        {"10 from the right edge", s + kW - 10, 2200, s, 2000, MapScroll::Right, s + 192, 2000},
        {"10 from the right edge, snapped", 1003 + kW - 10, 2200, 1003, 2000, MapScroll::Right,
         1200, 2000},
        {"near the top", 1300, 2000 + 20, s, 2000, MapScroll::Up, s, 2000 - 128},
        {"near the bottom", 1300, 2000 + kH - 30, s, 2000, MapScroll::Down, s, 2000 + 128},
        {"300 left of the window", s - 300, 2200, s, 2000, MapScroll::Centre, 320, 1952},
        {"far below", 1300, 4600, s, 2000, MapScroll::Centre, 912, 4352},
        {"near a corner: left and up both", s + 10, 2000 + 10, s, 2000, MapScroll::Centre, 640,
         1760},
        {"centring near the top-left corner", 5, 7, s, 2000, MapScroll::Centre, 0, 0},
        {"centring near the bottom-right corner", kColumns - 3, kRows - 2, 0, 0, MapScroll::Centre,
         kColumns - kW, kRows - kH},
    };
    for (const ScrollCase& c : cases) {
        const ScrollDecision d = DecideMapScroll(c.x, c.y, c.sx, c.sy, kW, kH, kColumns, kRows);
        EXPECT_EQ(d.direction, c.direction) << c.what;
        EXPECT_EQ(d.sx, c.newSx) << c.what;
        EXPECT_EQ(d.sy, c.newSy) << c.what;
    }
}

// Sweeps places over the whole map from one fixed scroll position, so that every kind of decision
// is held to the same limits.
TEST(MapScrollDecision, ResultsAreMultiplesOf16InsideTheRange) {
    for (int x = 0; x < kColumns; x += 37)
        for (int y = 0; y < kRows; y += 53) {
            const ScrollDecision d = DecideMapScroll(x, y, 1200, 2400, kW, kH, kColumns, kRows);
            // Without a scroll the old position is kept, whether or not it is a multiple of 16.
            if (d.direction == MapScroll::None) continue;
            EXPECT_GE(d.sx, 0);
            EXPECT_GE(d.sy, 0);
            EXPECT_LE(d.sx, kColumns - kW);
            EXPECT_LE(d.sy, kRows - kH);
            // A position held at the far limit is excused, since map size less window size need
            // not be a multiple of 16. Here both limits are: 2304 = 144 * 16 and 4352 = 272 * 16.
            if (d.sx != kColumns - kW) {
                EXPECT_EQ(d.sx % 16, 0) << x << "," << y;
            }
            if (d.sy != kRows - kH) {
                EXPECT_EQ(d.sy % 16, 0) << x << "," << y;
            }
            // After the scroll the place is inside the window.
            EXPECT_TRUE(x >= d.sx && x < d.sx + kW && y >= d.sy && y < d.sy + kH) << x << "," << y;
        }
}

// Map less window is negative here (700 - 768 and 500 - 512), so the upper limit must not pull the
// position below zero. The place is chosen at y 450, within 64 of the window's bottom, so that
// staying put is not simply the result of needing no scroll.
TEST(MapScrollDecision, AMapSmallerThanTheWindowStaysAtZero) {
    const ScrollDecision d = DecideMapScroll(600, 450, 0, 0, kW, kH, 700, 500);
    EXPECT_EQ(d.sx, 0);
    EXPECT_EQ(d.sy, 0);
}

// A segment is 73 pixels for ten miles, and the scale is centred: (400 - 5 * 73) / 2 = 17 and (512
// - 6 * 73) / 2 = 37. At 512 the count is six, although seven segments would take only 511 pixels.
TEST(MileScale, SegmentsOffsetAndLabels) {
    const MileScaleGeometry s800 = MileScaleFor(800 / 2);
    EXPECT_EQ(s800.segments, 5);
    EXPECT_EQ(s800.offset, 17);
    ASSERT_EQ(s800.labels.size(), 6u);
    // Labels sit on the segment ends, 17 + 73 * i, so there is one more label than segments.
    const int centres[] = {17, 90, 163, 236, 309, 382};
    for (std::size_t i = 0; i < 6; ++i) {
        EXPECT_EQ(s800.labels[i].centreX, centres[i]);
        EXPECT_EQ(s800.labels[i].text, std::to_string(10 * i));
    }
    const MileScaleGeometry s1024 = MileScaleFor(1024 / 2);
    EXPECT_EQ(s1024.segments, 6);
    EXPECT_EQ(s1024.offset, 37);
    ASSERT_EQ(s1024.labels.size(), 7u);
    EXPECT_EQ(s1024.labels.back().text, "60");
    EXPECT_EQ(s1024.labels.back().centreX, 37 + 6 * 73);
}

// The key stands on the screen's bottom edge, 512 + 88 = 600. Its parts fill the height exactly: 3
// above the title, 20 of title, 27 of scale and 38 of place line.
TEST(MapKeyGeometry, WindowAndPlaceLine) {
    const MapKeyGeometry g = MapKeyLayoutFor(800, 600);
    EXPECT_EQ(g.left, 104);
    EXPECT_EQ(g.top, 512);
    EXPECT_EQ(g.width, 400);
    EXPECT_EQ(g.height, 88);
    EXPECT_EQ(g.placeLineHeight, 38);
    EXPECT_EQ(g.titleTop, 3);
    EXPECT_EQ(g.titleHeight, 20);
    EXPECT_EQ(g.scaleTop, 23);
    EXPECT_EQ(g.scaleHeight, 88 - 38 - 3 - 20);
    EXPECT_EQ(g.fontHeight, 13);
    // A second text line adds the font height, 25 + 13 = 38; a third is held to the maximum passed
    // in.
    EXPECT_EQ(PlaceLineHeightFor(38, 1), 25);
    EXPECT_EQ(PlaceLineHeightFor(38, 2), 38);
    EXPECT_EQ(PlaceLineHeightFor(38, 3), 38);
}

// The inset enlarges the map six times: (2405 - 2342) * 6 = 378. Going back rounds down, so all 36
// pixels of a block name one map point: 47 / 6 = 7 gives 2349, and the last pixel, 383, gives
// 2405.
TEST(LondonPoints, MapInsetAndClickPoints) {
    EXPECT_EQ(LondonInsetPoint({2342, 3870}), (MapPoint{0, 0}));
    EXPECT_EQ(LondonInsetPoint({2405, 3915}), (MapPoint{378, 270}));
    EXPECT_EQ(MapPointOfInset({0, 0}), (MapPoint{2342, 3870}));
    EXPECT_EQ(MapPointOfInset({383, 275}), (MapPoint{2405, 3915}));
    EXPECT_EQ(MapPointOfInset({47, 11}), (MapPoint{2349, 3871}));
    // The map's click handler adds the scroll position to the click point.
    const MapPoint click = ClickPointOfInset({47, 11}, 2000, 3600);
    // The scroll position must already be taken off, giving (349, 271) here, or the handler would
    // count it twice.
    EXPECT_EQ((MapPoint{click.x + 2000, click.y + 3600}), (MapPoint{2349, 3871}));
}

// In view means the whole rectangle, columns 2342 to 2405 and rows 3870 to 3915, while a single
// shared pixel is enough to meet it. Each false case misses by one column or row.
TEST(LondonPoints, RectangleInViewAndMet) {
    // 768 x 512 window: sx from 2406 - 768 to 2342, sy from 3916 - 512 to 3870.
    EXPECT_TRUE(LondonRectangleInView(2342, 3870, kW, kH));
    EXPECT_TRUE(LondonRectangleInView(2406 - kW, 3916 - kH, kW, kH));
    EXPECT_FALSE(LondonRectangleInView(2343, 3870, kW, kH));
    EXPECT_FALSE(LondonRectangleInView(2405 - kW, 3870, kW, kH));
    EXPECT_FALSE(LondonRectangleInView(2000, 3871, kW, kH));
    EXPECT_FALSE(LondonRectangleInView(2000, 3915 - kH, kW, kH));
    EXPECT_TRUE(MeetsLondonRectangle(2405, 3915, 2500, 4000));
    EXPECT_FALSE(MeetsLondonRectangle(2406, 3870, 2500, 4000));
    EXPECT_FALSE(MeetsLondonRectangle(2000, 3000, 2341, 4000));
    EXPECT_FALSE(MeetsLondonRectangle(2000, 3000, 2500, 3869));
}

}  // namespace
}  // namespace tourview
