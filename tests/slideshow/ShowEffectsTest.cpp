// The zoom's frames and exclusive-or drawing, and the title scroll's range and pacing, as
// plain arithmetic and pixels.
#include <QImage>

#include <gtest/gtest.h>

#include <cstdlib>

#include "ShowEffects.h"

namespace tourview {
namespace {

QImage BlackCanvas(int w = 800, int h = 600) {
    QImage canvas(w, h, QImage::Format_RGB32);
    canvas.fill(Qt::black);
    return canvas;
}

// ---- explode frames ----

struct ExplodeCase {
    const char* name;
    QPoint dot;
    QRect area;
};

class PlanExplodeTest : public ::testing::TestWithParam<ExplodeCase> {};

TEST_P(PlanExplodeTest, GrowsFromTheDotToThirteenFourteenthsOfTheArea) {
    const ExplodeCase& c = GetParam();
    const ExplodeFrames f = PlanExplode(c.dot, c.area);
    ASSERT_EQ(f.count, 14);

    // Frame 0 is the dot itself, of no size.
    EXPECT_EQ(f.frame[0].width, 0);
    EXPECT_EQ(f.frame[0].height, 0);
    EXPECT_EQ(f.frame[0].centreX, c.dot.x());
    EXPECT_EQ(f.frame[0].centreY, c.dot.y());

    // Frame 13: 13/14 of the area, its centre as far of the way from the dot to the area's
    // centre as the frame is of the area (13/14, but for the whole-pixel size).
    const ExplodeFrame& last = f.frame[13];
    EXPECT_EQ(last.width, c.area.width() * 13 / 14);
    EXPECT_EQ(last.height, c.area.height() * 13 / 14);
    const double cx = c.area.left() + c.area.width() / 2;
    const double cy = c.area.top() + c.area.height() / 2;
    const double fx = double(last.width) / c.area.width();
    const double fy = double(last.height) / c.area.height();
    EXPECT_NEAR(last.centreX, c.dot.x() + (cx - c.dot.x()) * fx, 1.0);
    EXPECT_NEAR(last.centreY, c.dot.y() + (cy - c.dot.y()) * fy, 1.0);
    EXPECT_NEAR(fx, 13.0 / 14, 0.01);

    for (int i = 1; i < 14; ++i) {
        EXPECT_GT(f.frame[i].width, f.frame[i - 1].width) << i;
        EXPECT_GT(f.frame[i].height, f.frame[i - 1].height) << i;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Areas, PlanExplodeTest,
    ::testing::Values(ExplodeCase{"LandscapeDotAboveLeft", {199, 199}, {0, 0, 768, 512}},
                      // Right of and below the area's centre: the offsets are negative.
                      ExplodeCase{"PortraitDotBelowRight", {700, 590}, {152, 0, 360, 540}},
                      ExplodeCase{"DotAtTheCentre", {384, 256}, {0, 0, 768, 512}}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- exclusive-or drawing ----

TEST(XorDrawing, FocusRectangleInvertsEveryOtherOutlinePixelAndTwiceRestores) {
    QImage canvas(40, 30, QImage::Format_RGB32);
    for (int y = 0; y < canvas.height(); ++y)
        for (int x = 0; x < canvas.width(); ++x)
            canvas.setPixel(x, y, qRgb(x * 6, y * 8, (x * y) & 0xFF));
    const QImage before = canvas;
    const QRect r(5, 4, 20, 10);

    XorFocusRect(canvas, r);
    int changed = 0;
    for (int y = 0; y < canvas.height(); ++y)
        for (int x = 0; x < canvas.width(); ++x) {
            if (canvas.pixel(x, y) == before.pixel(x, y)) continue;
            ++changed;
            const bool onOutline =
                (x == r.left() || x == r.right() || y == r.top() || y == r.bottom()) &&
                r.contains(x, y);
            EXPECT_TRUE(onOutline) << x << "," << y;
            EXPECT_EQ(canvas.pixel(x, y) & 0xFFFFFF, (before.pixel(x, y) ^ 0xFFFFFF) & 0xFFFFFF);
        }
    EXPECT_EQ(changed, (2 * r.width() + 2 * r.height() - 4) / 2);
    EXPECT_NE(canvas.pixel(r.topLeft()), before.pixel(r.topLeft()));
    EXPECT_EQ(canvas.pixel(r.left() + 1, r.top()), before.pixel(r.left() + 1, r.top()));

    XorFocusRect(canvas, r);
    EXPECT_EQ(canvas, before);
}

TEST(XorDrawing, LineInvertsFromItsStartUpToButNotIncludingItsEnd) {
    QImage canvas = BlackCanvas(20, 20);
    XorLine(canvas, {2, 3}, {12, 8});
    EXPECT_EQ(canvas.pixel(2, 3) & 0xFFFFFF, 0xFFFFFFu);
    EXPECT_EQ(canvas.pixel(12, 8) & 0xFFFFFF, 0u);
    int white = 0;
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 20; ++x)
            if ((canvas.pixel(x, y) & 0xFFFFFF) != 0) ++white;
    EXPECT_EQ(white, 10);  // one pixel per step of the longer axis

    // Off the canvas nothing is drawn and nothing breaks.
    XorLine(canvas, {-50, -50}, {-10, -40});
    XorLine(canvas, {2, 3}, {12, 8});
    EXPECT_EQ(canvas, BlackCanvas(20, 20));
}

// What the zoom leaves: every corner line of every step, and only the last frame's focus
// rectangle; the earlier rectangles have been erased by drawing them again.
QImage Funnel(const ExplodeFrames& f, int last) {
    QImage canvas = BlackCanvas();
    for (int i = 1; i <= last; ++i) {
        const QRect a = f.frame[i - 1].Rect();
        const QRect b = f.frame[i].Rect();
        const int aw = f.frame[i - 1].width, ah = f.frame[i - 1].height;
        const int bw = f.frame[i].width, bh = f.frame[i].height;
        XorLine(canvas, a.topLeft(), b.topLeft());
        XorLine(canvas, {a.left() + aw, a.top()}, {b.left() + bw, b.top()});
        XorLine(canvas, {a.left() + aw, a.top() + ah}, {b.left() + bw, b.top() + bh});
        XorLine(canvas, {a.left(), a.top() + ah}, {b.left(), b.top() + bh});
    }
    XorFocusRect(canvas, f.frame[last].Rect());
    return canvas;
}

TEST(ExplodeDrawing, FramesOneToThirteenLeaveTheFunnelAndTheLastRectangle) {
    const ExplodeFrames f = PlanExplode({150, 420}, {0, 0, 768, 512});
    QImage canvas = BlackCanvas();
    for (int i = 1; i <= 13; ++i)
        DrawExplodeFrame(canvas, f, i);
    EXPECT_EQ(canvas, Funnel(f, 13));

    // The funnel reaches the last frame's corners and its rectangle is there.
    const QRect r13 = f.frame[13].Rect();
    EXPECT_NE(canvas.pixel(r13.topLeft()) & 0xFFFFFF, 0u);
    // Frame 12's outline is gone away from the lines (its top edge's middle).
    const QRect r12 = f.frame[12].Rect();
    EXPECT_EQ(canvas.pixel(r12.center().x(), r12.top()) & 0xFFFFFF, 0u);
    EXPECT_EQ(canvas.pixel(r12.center().x() + 1, r12.top()) & 0xFFFFFF, 0u);

    // Frame 0 and frames past the end draw nothing.
    QImage untouched = BlackCanvas();
    DrawExplodeFrame(untouched, f, 0);
    DrawExplodeFrame(untouched, f, 14);
    EXPECT_EQ(untouched, BlackCanvas());
}

// ---- title scroll ----

struct ScrollCase {
    const char* name;
    int textWidth, boxWidth, screenWidth, duration;
    int margin, range;
};

class TitleScrollStart : public ::testing::TestWithParam<ScrollCase> {};

TEST_P(TitleScrollStart, PlacesTheTextAndItsRange) {
    const ScrollCase& c = GetParam();
    TitleScroll s;
    s.Start(c.textWidth, c.boxWidth, c.screenWidth, c.duration, 1234);
    EXPECT_EQ(s.margin, c.margin);
    EXPECT_EQ(s.range, c.range);
    EXPECT_EQ(s.position, 0);
    EXPECT_EQ(s.ticks, 0);
    // Where the text's end stands once the whole range is scrolled.
    if (c.duration != -1 && c.textWidth + 2 * (c.boxWidth / 16) >= c.boxWidth) {
        EXPECT_EQ(s.margin - s.range + c.textWidth, c.boxWidth - c.boxWidth / 16);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, TitleScrollStart,
    ::testing::Values(
        // Short titles: centred, then 20 pixels of drift on 800 (19 for an odd remainder).
        ScrollCase{"ShortEven", 300, 800, 800, 6000, 260, 20},
        ScrollCase{"ShortOdd", 301, 800, 800, 6000, 259, 19},
        ScrollCase{"ShortWide", 300, 1024, 1024, 6000, 374, 24},
        // Long titles start a sixteenth of the box in and end as far from the right edge.
        ScrollCase{"Long", 1000, 800, 800, 6000, 50, 300},
        ScrollCase{"JustFits", 700, 800, 800, 6000, 50, 0},
        // Constant speed: in from the right edge, out past the left.
        ScrollCase{"ConstantSpeed", 100, 800, 800, -1, 800, 900}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(TitleScrollPacing, ClockWhileUnmeasuredTicksOnceMeasuredStepsAtConstantSpeed) {
    TitleScroll s;
    s.Start(1000, 800, 800, 6000, 0xFFFFF000u);  // the clock wraps during the scroll
    EXPECT_EQ(s.NextPosition(0xFFFFF000u + 1500, -1, 1), 75);
    EXPECT_EQ(s.NextPosition(0xFFFFF000u + 3000, -1, 1), 150);
    EXPECT_EQ(s.NextPosition(0xFFFFF000u + 9000, -1, 1), 300);  // never past the range
    EXPECT_EQ(s.ticks, 3);

    s.Start(1000, 800, 800, 6000, 0);
    EXPECT_EQ(s.NextPosition(0, 4, 1), 75);  // the clock plays no part now
    EXPECT_EQ(s.NextPosition(0, 4, 1), 150);
    EXPECT_EQ(s.NextPosition(99999, 4, 1), 225);

    s.Start(100, 800, 1024, -1, 0);
    s.position = 898;
    EXPECT_EQ(s.NextPosition(0, 4, 2), 900);
    s.position = 899;
    EXPECT_EQ(s.NextPosition(0, 4, 2), 900);
}

}  // namespace
}  // namespace tourview
