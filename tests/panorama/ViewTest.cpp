// View state, limits, render sizes and the projection tables.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>

#include "PanoFixture.h"

namespace tourview::test {
namespace {

TEST(AngleTable, AngleOfDiagonalsAxisAndQuarterTurn) {
    AngleTable t;
    t.Build(3880);
    EXPECT_EQ(t[16384], 2 * 3880);  // an eighth of a turn
    for (std::int64_t x : {1, 700, 131072, 131073, 500000}) {
        EXPECT_EQ(t.AngleOf(x, x), t[16384]) << x;
        EXPECT_EQ(t.AngleOf(0, x), 0) << x;
        EXPECT_EQ(t.AngleOf(-x, x), -t[16384]) << x;
    }
    // Steep rays approach a quarter turn from either side, never past it.
    EXPECT_EQ(t.AngleOf(1 << 20, 1), 4 * 3880 - t[0]);
    EXPECT_EQ(t.AngleOf(-(1 << 20), 1), -4 * 3880);
    EXPECT_NEAR(t.AngleOf(1000, 1732), 3880 * 16 / 12, 2);  // 30 degrees
}

// The tables' definition, written out directly with integer division: the builders, which
// step quotients and divide in floating point, must give the same words.
int RefAngleOf(const AngleTable& t, std::int64_t y, std::int64_t x) {
    while (x > 131072 && (y > 131072 || y < -131072)) {
        x >>= 1;
        y >>= 1;
    }
    if (x < 0) {
        x = -x;
        y = -y;
    }
    const int quarter = 4 * t.Width();
    if (y >= 0) {
        if (x >= y) return x == 0 ? 0 : t[static_cast<int>(y * 16384 / x)];
        return quarter - t[static_cast<int>(x * 16384 / y)];
    }
    if (x >= -y) return -t[static_cast<int>(-y * 16384 / x)];
    return t[static_cast<int>(x * 16384 / -y)] - quarter;
}

std::vector<std::uint32_t> RefTable(const RadiusTable& radius, const AngleTable& t,
                                    const ViewGeometry& v, int w, int h) {
    const double pi = 3.14159265358979323846;
    const int hw = w / 2, H = v.panoHeight, W = v.panoWidth;
    std::vector<std::uint32_t> out(static_cast<std::size_t>(hw) * h);
    const double theta = (v.tilt - 8.0 * (H - 1)) * pi / (8.0 * W);
    const int g = NearestInt(h * std::tan(theta) * v.focal * 8.0 / v.clientHeight);
    const int c = NearestInt(h * v.focal / v.clientHeight);
    for (int i = 0; i < h; ++i) {
        const int y = 128 * i - 64 * h + 64;
        const int e = 16 * i - 8 * h + 8;
        const int phi = RefAngleOf(t, e, c);
        int rho = NearestInt(std::cos(phi * pi / (8.0 * W) + theta) *
                             radius.r[static_cast<std::size_t>(std::abs(e))]);
        rho = std::max(rho, 1);
        for (int j = 0; j < hw; ++j) {
            const int l = radius.r[static_cast<std::size_t>(16 * j + 8)];
            const int src = std::clamp(RefAngleOf(t, y, l) + RefAngleOf(t, g, l) + 8 * (H - 1), 0,
                                       16 * (H - 1));
            const int o = RefAngleOf(t, 128 * j + 64, rho);
            out[static_cast<std::size_t>(i) * hw + j] =
                static_cast<std::uint32_t>(src) | static_cast<std::uint32_t>(o) << 16;
        }
    }
    return out;
}

TEST(AngleTable, AngleOfEqualsItsIntegerDefinition) {
    AngleTable t;
    t.Build(3880);
    std::mt19937_64 rng(7);
    for (int n = 0; n < 200000; ++n) {
        // Magnitudes from tiny to far past the halving threshold, either sign of y.
        const std::int64_t x = static_cast<std::int64_t>(rng() >> (rng() % 64)) % (1ll << 40);
        const std::int64_t y =
            static_cast<std::int64_t>(rng() >> (rng() % 64)) % (1ll << 40) * (rng() & 1 ? 1 : -1);
        ASSERT_EQ(t.AngleOf(y, x), RefAngleOf(t, y, x)) << y << " " << x;
    }
}

TEST(ViewTables, BuildersEqualTheDefinitionBitForBit) {
    struct Case {
        int W, H, clientW, clientH, w, h;
    } cases[] = {
        {3880, 1125, 1920, 1080, 1920, 1080}, {3880, 1125, 3840, 2160, 3840, 2160},
        {3880, 1125, 3840, 2160, 1920, 1080}, {3880, 1125, 768, 512, 192, 128},
        {400, 200, 320, 240, 320, 240},       {5000, 2500, 1000, 700, 999, 701},
        {3600, 1000, 640, 480, 7, 3},         {1200, 300, 2560, 1440, 2560, 1440},
    };
    std::mt19937 rng(42);
    for (const Case& c : cases) {
        AngleTable angles;
        angles.Build(c.W);
        const int fovMax = c.H * 36000 / c.W;
        const int fovMin = fovMax * c.clientH / (6 * c.H);
        for (int trial = 0; trial < 4; ++trial) {
            // Random zoom and tilt within the limits, the extremes included.
            const int fov =
                trial == 0   ? fovMax
                : trial == 1 ? std::max(fovMin, 1)
                             : std::uniform_int_distribution<int>(std::max(fovMin, 1), fovMax)(rng);
            const int spare = c.H * (fovMax - fov) * 8 / fovMax;
            const int tilt = trial == 2 ? 8 * (c.H - 1) + spare
                                        : std::uniform_int_distribution<int>(
                                              8 * (c.H - 1) - spare, 8 * (c.H - 1) + spare)(rng);
            ViewGeometry v;
            v.panoWidth = c.W;
            v.panoHeight = c.H;
            v.tilt = tilt;
            v.clientHeight = c.clientH;
            v.focal = FocalLength(c.clientH, fov);
            RadiusTable radius;
            radius.Build(c.w, c.h, c.h * v.focal / c.clientH);
            const std::vector<std::uint32_t> expected = RefTable(radius, angles, v, c.w, c.h);
            for (bool vector : {false, true}) {
                ViewTable table;
                table.width = c.w;
                table.height = c.h;
                // Stale words that the builders must overwrite in full.
                table.entries.assign(static_cast<std::size_t>(c.w / 2) * c.h, 0xA5A5A5A5u);
                BuildRows(table, radius, angles, v, vector);
                BuildColumns(table, radius, angles, v, vector);
                ASSERT_TRUE(table.entries == expected)
                    << c.W << "x" << c.H << " at " << c.w << "x" << c.h << " fov " << fov
                    << " tilt " << tilt << (vector ? " vector" : " scalar");
            }
        }
    }
}

struct ViewFixture : PanoFixture {
    // A panorama of the given size, loaded through the engine.
    void LoadPano(int w, int h) {
        const std::string name = "/p/P" + std::to_string(w) + "x" + std::to_string(h) + ".JPG";
        ASSERT_TRUE(LoadPicture(name, FakePicture{w, h, [](int x, int) { return Grey(x & 255); }}));
    }
};

TEST_F(ViewFixture, TurnsMoveInHalfColumns) {
    Start(32, 640, 480);
    LoadPano(3600, 900);  // a half column is 5 hundredths of a degree
    struct Case {
        int heading, angle, remainder, after;
    } cases[] = {
        {16000, 2, 2, 16000},             // under a quarter column: nothing turns
        {16000, 5, 0, 16008},             // exactly half a column
        {16000, -5, 0, 15992},            //
        {0, -5, 0, 16 * 3600 - 8},        // left from 0 wraps
        {16 * 3600 - 8, 5, 0, 0},         // right past the end wraps
        {16000, 9000, 0, 16000 + 14400},  // 90 degrees, a quarter turn
        {16000, 7, 2, 16008},             // 7 = half a column + 2 left over
        {16000, 8, -2, 16016},            // to the nearer half column above
    };
    for (const Case& c : cases) {
        engine.Heading = c.heading;
        EXPECT_EQ(engine.PanoTurn(c.angle, true), c.remainder) << c.heading << " " << c.angle;
        EXPECT_EQ(engine.Heading, c.after) << c.heading << " " << c.angle;
        EXPECT_EQ(engine.Heading % 8, 0);
    }
}

TEST_F(ViewFixture, NewPanoramaResetsHeadingAndTilt) {
    Start(32, 640, 480);
    engine.Heading = 8;
    engine.Tilt = 3;
    LoadPano(3880, 1125);
    EXPECT_EQ(engine.Heading, (8 * 3880 + 8) & ~15);
    EXPECT_EQ(engine.Heading % 16, 0);
    EXPECT_EQ(engine.Tilt, 8 * 1124);
    EXPECT_EQ(engine.FovMax, 1125 * 36000 / 3880);
    EXPECT_EQ(engine.FovMin, engine.FovMax * 480 / (6 * 1125));
    // A second, smaller panorama resets again and rebuilds the angle table.
    LoadPano(2000, 600);
    EXPECT_EQ(engine.Heading, (8 * 2000 + 8) & ~15);
    EXPECT_EQ(engine.Tilt, 8 * 599);
    EXPECT_EQ(engine.angles.Width(), 2000);
    engine.PanoCentreHeading();
    EXPECT_EQ(engine.Heading, 16 * 1000);  // the middle column
}

TEST_F(ViewFixture, WidestViewCannotTiltAndReportsBothLimits) {
    Start(32, 640, 480);
    std::vector<int> reported;
    engine.onTiltLimitState = [&](int s) { reported.push_back(s); };
    LoadPano(3880, 1125);
    ASSERT_TRUE(engine.PanoSetZoom(engine.FovMax) || engine.FieldOfView == engine.FovMax);
    EXPECT_EQ(engine.TiltMin, 8 * 1124);
    EXPECT_EQ(engine.TiltMax, 8 * 1124);
    EXPECT_EQ(engine.TiltLimitState, 3);
    EXPECT_FALSE(engine.PanoTilt(500, false));
    EXPECT_FALSE(engine.PanoTilt(-500, false));
    EXPECT_EQ(engine.ZoomLimitState(), 2);
    ASSERT_FALSE(reported.empty());
    EXPECT_EQ(reported.back(), 3);
}

TEST_F(ViewFixture, TiltStopsAtItsLimitsAndNotifiesOnChange) {
    Start(32, 640, 480);
    LoadPano(3880, 1125);
    std::vector<int> reported;
    engine.onTiltLimitState = [&](int s) { reported.push_back(s); };
    EXPECT_EQ(engine.TiltLimitState, 0);
    engine.PanoRender(FullSize, true);
    EXPECT_TRUE(engine.PanoTilt(100, false));  // one degree down
    EXPECT_EQ(engine.Tilt, 8 * 1124 + 100 * 3880 * 16 / 36000);
    EXPECT_FALSE(engine.sizes[FullSize].table.rowsValid);
    EXPECT_TRUE(reported.empty());
    while (engine.PanoTilt(500, false)) {
    }
    EXPECT_EQ(engine.Tilt, engine.TiltMax);
    EXPECT_EQ(reported, std::vector<int>{1});
    while (engine.PanoTilt(-500, false)) {
    }
    EXPECT_EQ(engine.Tilt, engine.TiltMin);
    EXPECT_EQ(reported, (std::vector<int>{1, 0, 2}));
    EXPECT_TRUE(engine.PanoCentreTilt());
    EXPECT_EQ(engine.Tilt, 8 * 1124);
    EXPECT_FALSE(engine.PanoCentreTilt());
    // A forced tilt of nothing still rebuilds the tables.
    engine.PanoRender(FullSize, true);
    EXPECT_TRUE(engine.PanoTilt(0, true));
    EXPECT_FALSE(engine.sizes[FullSize].table.columnsValid);
}

TEST_F(ViewFixture, ZoomStopsAtFovMinAndFovMax) {
    Start(32, 640, 480);
    LoadPano(3880, 1125);
    int steps = 0;
    while (engine.PanoZoomBy(24, 25))
        ++steps;
    EXPECT_GT(steps, 10);
    EXPECT_EQ(engine.FieldOfView, engine.FovMin);
    EXPECT_EQ(engine.ZoomLimitState(), 1);
    EXPECT_FALSE(engine.PanoZoomBy(24, 25));
    EXPECT_FALSE(engine.PanoZoomBy(1, 0));
    EXPECT_FALSE(engine.sizes[FullSize].radius.valid);
    while (engine.PanoZoomBy(25, 24)) {
    }
    EXPECT_EQ(engine.FieldOfView, engine.FovMax);
    EXPECT_EQ(engine.ZoomLimitState(), 2);
    EXPECT_TRUE(engine.PanoSetZoom(6000));
    EXPECT_EQ(engine.ZoomLimitState(), 0);
}

TEST_F(ViewFixture, AFieldOfViewSetWithoutLimitsWaitsForThePanoramaItIsFor) {
    Start(32, 640, 480);
    LoadPano(3600, 300);  // a low panorama: FovMax 30 degrees
    ASSERT_EQ(engine.FovMax, 3000);
    // The viewer's default before the next panorama is not cut to this one's limits...
    engine.PanoSetFieldOfView(6000);
    LoadPano(3600, 1200);
    EXPECT_EQ(engine.FieldOfView, 6000);
    EXPECT_EQ(engine.ZoomLimitState(), 0);
    // ...and where it exceeds the panorama on show, that panorama's limits apply at once.
    engine.PanoSetFieldOfView(15000);
    ASSERT_TRUE(engine.PanoRender(FullSize, false));
    EXPECT_EQ(engine.FieldOfView, engine.FovMax);
    EXPECT_EQ(engine.TiltMin, engine.TiltMax);
}

TEST_F(ViewFixture, WindowSixTimesHigherThanPanoramaKeepsLimits) {
    Start(32, 640, 480);
    LoadPano(3600, 100);
    const int fov = engine.FieldOfView, fovMin = engine.FovMin, fovMax = engine.FovMax;
    const int tiltMin = engine.TiltMin, tiltMax = engine.TiltMax;
    display->SetClient(800, 700);  // FovMin would exceed FovMax
    engine.PanoSetupDisplay(nullptr, 800, 700, false);
    EXPECT_FALSE(engine.PanoResetLimits(false));
    EXPECT_EQ(engine.FieldOfView, fov);
    EXPECT_EQ(engine.FovMin, fovMin);
    EXPECT_EQ(engine.FovMax, fovMax);
    EXPECT_EQ(engine.TiltMin, tiltMin);
    EXPECT_EQ(engine.TiltMax, tiltMax);
}

TEST_F(ViewFixture, RenderSizesFollowTheLadder) {
    Start(32, 768, 512);
    int w = 0, h = 0;
    engine.PanoClientSize(w, h);
    EXPECT_EQ(w, 768);
    EXPECT_EQ(h, 512);
    // No ladder chosen yet: halves and quarters.
    EXPECT_EQ(engine.sizes[SpinSize].width, 384);
    EXPECT_EQ(engine.sizes[TiltSize].height, 128);

    engine.ChooseQualityLadder(32, true);
    engine.TiltQuality = 2;  // size field 16
    engine.SpinQuality = 6;  // size field 48
    ASSERT_TRUE(engine.PanoSetupDisplay(nullptr, 768, 512, false));
    EXPECT_EQ(engine.sizes[TiltSize].width, 192);
    EXPECT_EQ(engine.sizes[TiltSize].height, 128);
    EXPECT_EQ(engine.sizes[SpinSize].width, 576);
    EXPECT_EQ(engine.sizes[SpinSize].height, 384);
    EXPECT_EQ(display->SurfaceWidth(TiltSize), 192);

    // A tilt height that is no multiple of 4 is raised to one.
    display->SetClient(100, 90);
    ASSERT_TRUE(engine.PanoSetupDisplay(nullptr, 100, 90, false));
    EXPECT_EQ(engine.sizes[TiltSize].width, 25);
    EXPECT_EQ(engine.sizes[TiltSize].height, 24);

    // Test mode: one surface, sizes 1 and 2 empty.
    ASSERT_TRUE(engine.PanoSetupDisplay(nullptr, 320, 200, true));
    EXPECT_EQ(display->SurfaceCount(), 1);
    EXPECT_EQ(engine.sizes[SpinSize].width, 0);
    EXPECT_EQ(engine.sizes[FullSize].width, 320);
    EXPECT_FALSE(engine.PanoSetupDisplay(nullptr, 0, 200, false));
}

TEST_F(ViewFixture, TablesStayInRangeEvenAtStraightUpOrDown) {
    // A panorama half a turn high lets the view look straight down; every entry must
    // still address a valid row and an offset within a quarter turn.
    Start(32, 320, 240);
    LoadPano(400, 200);
    for (int tilt : {engine.TiltMin, engine.TiltMax, 0, 16 * 199}) {
        engine.Tilt = tilt;
        engine.sizes[FullSize].table.rowsValid = false;
        engine.sizes[FullSize].table.columnsValid = false;
        engine.BuildColumns(FullSize);
        const ViewTable& t = engine.sizes[FullSize].table;
        ASSERT_TRUE(t.columnsValid);
        for (int i = 0; i < t.height; ++i) {
            for (int j = 0; j < t.HalfWidth(); ++j) {
                const std::uint32_t e = t.Row(i)[j];
                ASSERT_LE(e & 0xFFFF, 16u * 199) << tilt;
                ASSERT_LE(e >> 16, 4u * 400) << tilt;
            }
        }
        EXPECT_TRUE(engine.PanoRender(FullSize, true));
    }
}

// Narrow dark stripes at known columns of a white panorama must appear where a pinhole
// camera at the heading puts them.
TEST_F(ViewFixture, StripesLandWherePinholeProjectionPutsThem) {
    const int W = 3600, H = 1000, cw = 640, ch = 480;
    Start(32, cw, ch);
    const int offsets[] = {-300, -170, -60, -9, 0, 13, 80, 210, 320};
    std::vector<int> stripe(W, 0);
    for (int d : offsets)
        stripe[static_cast<std::size_t>(1800 + d)] = 1;
    ASSERT_TRUE(LoadPicture("/p/S.JPG", FakePicture{W, H, [&](int x, int) {
                                                        return stripe[static_cast<std::size_t>(x)]
                                                                   ? 0u
                                                                   : 0xFFFFFFu;
                                                    }}));
    ASSERT_EQ(engine.Heading, 16 * 1800);
    const double pi = std::acos(-1.0);
    for (int fov : {6000, 3000}) {
        engine.PanoSetZoom(fov);
        ASSERT_EQ(engine.FieldOfView, fov);
        ASSERT_TRUE(engine.PanoRender(FullSize, true));
        const double f = (ch / 2.0) / std::tan(fov / 100.0 * pi / 360.0);
        const int y = ch / 2;
        for (int d : offsets) {
            const double alpha = d * 2 * pi / W;
            const double u = f * std::tan(alpha);
            if (std::abs(u) > cw / 2 - 6) continue;  // off screen at this zoom
            const double expected = cw / 2 + u - 0.5;
            // The centroid of darkness around the darkest pixel near the expectation.
            int darkest = static_cast<int>(expected);
            for (int x = static_cast<int>(expected) - 4; x <= static_cast<int>(expected) + 4; ++x) {
                if ((Pixel4(0, x, y) & 0xFF) < (Pixel4(0, darkest, y) & 0xFF)) darkest = x;
            }
            double sum = 0, weight = 0;
            for (int x = darkest - 2; x <= darkest + 2; ++x) {
                const double dark = 254 - static_cast<double>(Pixel4(0, x, y) & 0xFF);
                sum += dark * x;
                weight += dark;
            }
            ASSERT_GT(weight, 50) << "stripe " << d << " missing at fov " << fov;
            EXPECT_NEAR(sum / weight, expected, 1.0) << "stripe " << d << " fov " << fov;
        }
    }
}

}  // namespace
}  // namespace tourview::test
