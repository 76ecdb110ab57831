// SameColour, the mark fill, the blot and the London ring on 32-bit pixels. The pictures sit
// inside larger buffers whose outer pixels hold a guard value, so a read or write outside
// a picture shows up.
#include <gtest/gtest.h>

#include <algorithm>

#include "MapFixtures.h"
#include "MapPixels.h"

namespace tourview {
namespace {

constexpr std::uint32_t kGuard = 0xFF123456u;

// A w x h picture inside a buffer with a 3-pixel guard frame.
struct Guarded {
    int w, h;
    std::vector<std::uint32_t> buffer;
    Guarded(int width, int height, int rgb)
        : w(width), h(height), buffer(static_cast<std::size_t>((w + 6) * (h + 6)), kGuard) {
        PixelCanvas c = Canvas();
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                c.Set(x, y, rgb);
    }
    PixelCanvas Canvas() { return {buffer.data() + 3 * (w + 6) + 3, w, h, w + 6}; }
    bool GuardIntact() const {
        for (int y = 0; y < h + 6; ++y)
            for (int x = 0; x < w + 6; ++x) {
                const bool inside = x >= 3 && y >= 3 && x < w + 3 && y < h + 3;
                if (!inside && buffer[static_cast<std::size_t>(y * (w + 6) + x)] != kGuard)
                    return false;
            }
        return true;
    }
    int Count(int rgb) {
        PixelCanvas c = Canvas();
        int n = 0;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                n += c.Get(x, y) == rgb ? 1 : 0;
        return n;
    }
};

TEST(SameColour, ToleranceAndPointsOutside) {
    struct Case {
        int a, b, tolerance;
        bool same;
    } cases[] = {
        {kMarkYellow, kMarkYellow, 15, true}, {0xFFFF80, 0xF0FF80, 15, true},  // red 15 apart
        {0xFFFF80, 0xEFFF80, 15, false},                                       // red 16 apart
        {0xFFFF80, 0xFFF080, 15, true},                                        // green 15 apart
        {0xFFFF80, 0xFFFF70, 15, false},                                       // blue 16 apart
        {0x000010, 0x000000, 15, false},      {0x000010, 0x000001, 15, true},
        {-1, kMarkYellow, 15, false},         {kMarkYellow, -1, 255, false},
        {0x000000, 0xFFFFFF, 255, true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(SameColour(c.a, c.b, c.tolerance), c.same) << std::hex << c.a << " " << c.b;
}

TEST(FillMark, RecoloursAWholeBuilderMarkAndNothingElse) {
    // Two marks of the data builder's shape, as close as the builder puts them, on land
    // of a colour that differs from yellow by just over the tolerance.
    Guarded g(40, 24, 0xFFEF80);
    PixelCanvas c = g.Canvas();
    test::DrawBuilderMark(c, 10, 11);
    test::DrawBuilderMark(c, 19, 12);
    const int yellowBefore = g.Count(kMarkYellow);
    const int painted = FillMark(c, 10, 11, kMarkYellow, kMarkRed);
    EXPECT_EQ(painted, 37);  // the whole disc: dx * dx + dy * dy <= 10
    EXPECT_EQ(g.Count(kMarkRed), 37);
    EXPECT_EQ(g.Count(kMarkYellow), yellowBefore - 37);
    for (int dy = -3; dy <= 3; ++dy)
        for (int dx = -3; dx <= 3; ++dx) {
            const bool disc = dx * dx + dy * dy <= 10;
            EXPECT_EQ(c.Get(10 + dx, 11 + dy) == kMarkRed, disc) << dx << "," << dy;
            EXPECT_EQ(c.Get(19 + dx, 12 + dy) == kMarkYellow, disc) << dx << "," << dy;
        }
    // And back, as the flashing does.
    EXPECT_EQ(FillMark(c, 10, 11, kMarkRed, kMarkDark), 37);
    EXPECT_EQ(FillMark(c, 10, 11, kMarkDark, kMarkRed), 37);
    EXPECT_TRUE(g.GuardIntact());
}

TEST(FillMark, StopsAtTheDepthLimit) {
    // Along a line the fill gains two pixels each way per level: 200 levels paint
    // x0 - 399 .. x0 + 399 and no further.
    Guarded g(1001, 1, kMarkYellow);
    PixelCanvas c = g.Canvas();
    EXPECT_EQ(FillMark(c, 500, 0, kMarkYellow, kMarkRed), 799);
    EXPECT_EQ(c.Get(500 - 399, 0), kMarkRed);
    EXPECT_EQ(c.Get(500 + 399, 0), kMarkRed);
    EXPECT_EQ(c.Get(500 - 400, 0), kMarkYellow);
    EXPECT_EQ(c.Get(500 + 400, 0), kMarkYellow);
}

TEST(FillMark, NeverLeavesThePicture) {
    for (auto [x, y] : {std::pair{0, 0}, {4, 0}, {0, 4}, {4, 4}, {2, 2}}) {
        Guarded g(5, 5, kMarkYellow);
        PixelCanvas c = g.Canvas();
        EXPECT_EQ(FillMark(c, x, y, kMarkYellow, kMarkRed), 25) << x << "," << y;
        EXPECT_TRUE(g.GuardIntact());
    }
    Guarded g(5, 5, kMarkYellow);
    PixelCanvas c = g.Canvas();
    for (auto [x, y] : {std::pair{-1, 0}, {5, 0}, {0, -1}, {0, 5}})
        EXPECT_EQ(FillMark(c, x, y, kMarkYellow, kMarkRed), 0);
    EXPECT_EQ(g.Count(kMarkYellow), 25);
    EXPECT_TRUE(g.GuardIntact());
}

TEST(FillMark, ATargetThatStillMatchesTheSourceEndsAtOnce) {
    // Each painted pixel would match again: the eightfold branching would never finish.
    Guarded g(300, 300, kMarkYellow);
    PixelCanvas c = g.Canvas();
    EXPECT_EQ(FillMark(c, 150, 150, kMarkYellow, 0xFFFF81), 0);
    EXPECT_EQ(g.Count(kMarkYellow), 300 * 300);
}

TEST(FillBlot, CoversTheBuilderMarkAndItsRing) {
    Guarded g(30, 30, 0x102030);
    PixelCanvas c = g.Canvas();
    test::DrawBuilderMark(c, 15, 15);
    FillBlot(c, 15 - 5, 15 - 5, 15 + 4, 15 + 4, kBlotColour);
    EXPECT_EQ(g.Count(kMarkYellow), 0);
    EXPECT_EQ(c.Get(15, 15), kBlotColour);
    EXPECT_EQ(c.Get(15, 15 - 12), 0x102030);
    // At a corner it is cut by the picture's edges.
    FillBlot(c, -5, -5, 4, 4, kBlotColour);
    EXPECT_EQ(c.Get(0, 0), kBlotColour);
    EXPECT_TRUE(g.GuardIntact());
}

TEST(XorRing, DrawnTwiceRestoresThePicture) {
    Guarded g(40, 30, kLondonGround);
    PixelCanvas c = g.Canvas();
    test::DrawBuilderMark(c, 20, 15);
    const std::vector<std::uint32_t> before = g.buffer;
    XorRing(c, 20, 15, kRingYellow);
    EXPECT_EQ(c.Get(20, 15), kMarkYellow ^ kRingYellow);
    EXPECT_EQ(c.Get(20 + 10, 15), kLondonGround ^ kRingYellow);
    EXPECT_EQ(c.Get(20 + 11, 15), kLondonGround);
    XorRing(c, 20, 15, kRingYellow);
    EXPECT_EQ(g.buffer, before);
    // Near a corner the ring is cut, and still undoes itself.
    XorRing(c, 0, 0, kRingYellow);
    XorRing(c, 0, 0, kRingYellow);
    EXPECT_EQ(g.buffer, before);
}

}  // namespace
}  // namespace tourview
