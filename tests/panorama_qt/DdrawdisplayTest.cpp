/*
 * Drives the display through a real window: surfaces are created for it, locked for writing
 * through row pointers, unlocked and then presented in four horizontal strips. Surface 0 takes the
 * window's own size and surfaces 1 and 2 the sizes passed in, except in test mode, which has a
 * single surface. Pixel results are read back by grabbing the primary widget. Timing is checked
 * without real waiting, because the beam position, sleep, clock and vertical blank are replaceable
 * callbacks that the tests script.
 */
#include "Ddrawdisplay.h"

#include <QApplication>
#include <QWidget>

#include <deque>
#include <vector>

#include <gtest/gtest.h>

namespace tourview {
namespace {

// Each test gets a fresh 640 x 480 window in the screen's corner and builds its own display on it.
struct DisplayTest : ::testing::Test {
    QWidget window;
    void SetUp() override {
        window.setFixedSize(640, 480);
        window.move(0, 0);
        window.show();
        // Lets the move and show take effect before a test creates surfaces from the window's
        // geometry.
        QApplication::processEvents();
    }
};

TEST_F(DisplayTest, SurfacesTakeTheClientAndRenderSizesInTheScreensFormat) {
    struct Case {
        int bits, bytes;
        QImage::Format format;
    } cases[] = {{16, 2, QImage::Format_RGB16},
                 {24, 3, QImage::Format_BGR888},
                 {32, 4, QImage::Format_RGB32}};
    for (const Case& c : cases) {
        DDrawDisplay display(c.bits, 768);
        // The first pair of sizes goes to surface 1 and the second to surface 2; surface 0 is 640
        // x 480 from the window on an unscaled screen. Calling this again below on the same
        // display replaces all three.
        ASSERT_TRUE(display.CreateSurfaces(&window, false, 320, 240, 160, 120));
        EXPECT_EQ(display.SurfaceBytes(), c.bytes);
        EXPECT_EQ(display.SurfaceCount(), 3);
        const int sizes[3][2] = {{640, 480}, {320, 240}, {160, 120}};
        for (int s = 0; s < 3; ++s) {
            EXPECT_EQ(display.SurfaceWidth(s), sizes[s][0]);
            EXPECT_EQ(display.SurfaceHeight(s), sizes[s][1]);
            EXPECT_EQ(display.SurfaceImage(s).format(), c.format);
            EXPECT_EQ(display.SurfaceReady(s), 1);
        }
        EXPECT_EQ(display.SurfaceReady(3), 0);

        // Test mode: one surface of the first size.
        ASSERT_TRUE(display.CreateSurfaces(&window, true, 200, 100, 50, 50));
        EXPECT_EQ(display.SurfaceCount(), 1);
        EXPECT_EQ(display.SurfaceWidth(0), 200);
        EXPECT_EQ(display.SurfaceHeight(0), 100);
        // Larger than any surface needs here, so the null result comes from surface 1 not existing
        // in test mode.
        std::vector<std::uint8_t*> rows(480);
        EXPECT_EQ(display.LockSurface(1, rows.data()), nullptr);
        EXPECT_FALSE(display.Present(1));
    }
}

TEST_F(DisplayTest, LockingALockedSurfaceFailsWithoutTouchingIt) {
    DDrawDisplay display(32, 768);
    ASSERT_TRUE(display.CreateSurfaces(&window, false, 320, 240, 160, 120));
    // Locking fills one pointer per surface row, so the array must hold at least the surface's
    // height, 240 here.
    std::vector<std::uint8_t*> rows(240, nullptr);
    std::uint8_t* first = display.LockSurface(1, rows.data());
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(rows[0], first);
    // Rows are a full image stride apart, which may include padding beyond the visible pixels.
    EXPECT_EQ(rows[239] - rows[238], display.SurfaceImage(1).bytesPerLine());
    rows[5][0] = 0x5A;

    // The refused lock must leave the caller's array as it was, hence the null entries to compare
    // with.
    std::vector<std::uint8_t*> again(240, nullptr);
    EXPECT_EQ(display.LockSurface(1, again.data()), nullptr);
    EXPECT_EQ(again[0], nullptr);
    EXPECT_EQ(display.SurfaceImage(1).constScanLine(5)[0], 0x5A);
    EXPECT_EQ(display.LockSurface(1, nullptr), nullptr);

    // One unlock releases the surface, a second finds nothing locked and reports false, and after
    // that it can be locked again.
    EXPECT_TRUE(display.UnlockSurface(1));
    EXPECT_FALSE(display.UnlockSurface(1));
    EXPECT_NE(display.LockSurface(1, rows.data()), nullptr);
}

TEST_F(DisplayTest, StripsCoverTheClientAndWholeQuartersOfEachSurface) {
    window.setFixedSize(648, 488);  // the viewer keeps client sizes a multiple of 8
    QApplication::processEvents();
    DDrawDisplay display(32, 768);
    ASSERT_TRUE(display.CreateSurfaces(&window, false, 322, 243, 161, 122));
    const auto& screen = display.ScreenStrips();
    const QPoint origin = window.mapToGlobal(QPoint(0, 0));
    EXPECT_EQ(screen[0].topLeft(), origin);
    // The strips are in screen coordinates and QRect's bottom is the last row inside, so the
    // origin is subtracted and 1 added to get the height: 4 strips of 122 rows make 488.
    EXPECT_EQ(screen[3].bottom() + 1 - origin.y(), 488);
    for (int k = 0; k < 4; ++k)
        EXPECT_EQ(screen[k].height(), 122);
    // 243 rows: only the first 240 are shown.
    const auto& source = display.SourceStrips(1);
    // 243 / 4 gives 60 whole rows a strip, so the third strip starts at 2 * 60 = 120 and the
    // fourth ends at 240.
    EXPECT_EQ(source[3].bottom() + 1, 240);
    EXPECT_EQ(source[2], QRect(0, 120, 322, 60));
}

TEST_F(DisplayTest, PresentStretchesTheSurfaceOntoTheWindow) {
    DDrawDisplay display(16, 768);
    ASSERT_TRUE(display.CreateSurfaces(&window, false, 320, 240, 160, 120));
    std::vector<std::uint8_t*> rows(120);
    ASSERT_NE(display.LockSurface(2, rows.data()), nullptr);
    // Left half red, right half blue, in 5-6-5.
    for (int y = 0; y < 120; ++y) {
        auto* px = reinterpret_cast<std::uint16_t*>(rows[y]);
        for (int x = 0; x < 160; ++x)
            px[x] = x < 80 ? 0xF800 : 0x001F;
    }
    ASSERT_TRUE(display.UnlockSurface(2));
    ASSERT_TRUE(display.Present(2));
    // The stretch is fourfold, so the colour edge at column 80 lands at 320; the samples at 310
    // and 330 stay ten pixels clear of it.
    const QImage shown = display.Primary()->grab().toImage();
    ASSERT_EQ(shown.size(), QSize(640, 480));
    EXPECT_EQ(QColor(shown.pixel(10, 10)), QColor(Qt::red));
    EXPECT_EQ(QColor(shown.pixel(310, 470)), QColor(Qt::red));
    EXPECT_EQ(QColor(shown.pixel(330, 470)), QColor(Qt::blue));
    EXPECT_EQ(QColor(shown.pixel(630, 5)), QColor(Qt::blue));
}

// Run again on screens scaled by 2 and by 1.5: the client surface has the window's device
// size, and a full-size frame of the finest detail lands on the screen pixel for pixel, with
// no row between the four strips left out or drawn twice.
TEST_F(DisplayTest, TheClientSurfaceIsInDevicePixelsAndShownPixelForPixel) {
    const qreal scale = window.devicePixelRatioF();
    if (qEnvironmentVariableIsSet("QT_SCALE_FACTOR")) {
        ASSERT_EQ(scale, qEnvironmentVariable("QT_SCALE_FACTOR").toDouble());
    }
    // At a scale of 1.5 this is 960 x 720, while the render sizes passed below stay as given.
    const QSize device(qRound(640 * scale), qRound(480 * scale));
    DDrawDisplay display(32, 768);
    ASSERT_TRUE(display.CreateSurfaces(&window, false, 320, 240, 160, 120));
    ASSERT_EQ(display.SurfaceImage(0).size(), device);
    std::vector<std::uint8_t*> rows(static_cast<std::size_t>(device.height()));
    ASSERT_NE(display.LockSurface(0, rows.data()), nullptr);
    // A checkerboard with green rising down the picture: a shift by one pixel swaps white and
    // green everywhere, and smoothing would mix them, so either shows up in the count below.
    for (int y = 0; y < device.height(); ++y) {
        auto* px = reinterpret_cast<std::uint32_t*>(rows[y]);
        for (int x = 0; x < device.width(); ++x)
            px[x] = (x + y) % 2 != 0 ? 0xFFFFFFu : (y * 255 / device.height()) << 8;
    }
    ASSERT_TRUE(display.UnlockSurface(0));
    ASSERT_TRUE(display.Present(0));
    const QImage shown = display.Primary()->grab().toImage().convertToFormat(QImage::Format_RGB32);
    ASSERT_EQ(shown.size(), device);
    const auto& strips = display.DeviceStrips();
    for (int k = 1; k < 4; ++k)
        EXPECT_EQ(strips[k].top(), strips[k - 1].bottom() + 1);
    const QImage& surface = display.SurfaceImage(0);
    int wrong = 0;
    // Stops at the last strip's end, since rows beyond four whole quarters are not shown. The mask
    // leaves out the fourth byte, which carries no colour.
    for (int y = 0; y <= strips[3].bottom(); ++y) {
        for (int x = 0; x < device.width(); ++x)
            wrong += (shown.pixel(x, y) & 0xFFFFFF) != (surface.pixel(x, y) & 0xFFFFFF);
    }
    EXPECT_EQ(wrong, 0);
}

// A scripted beam: each query takes the next line from the queue, and an entry of 10000 or more
// reports the vertical blank. An empty queue reports failure. Sleeps are recorded instead of
// slept, and the callbacks point into this object, so it must outlive their use.
struct FakeBeam {
    std::deque<int> lines;
    std::vector<int> sleeps;
    int blanks = 0;
    void Attach(DDrawDisplay& display) {
        display.beam.scanLine = [this](int& line) {
            if (lines.empty()) {
                line = 0;
                return static_cast<int>(kDisplayFailed);
            }
            line = lines.front();
            lines.pop_front();
            return line >= 10000 ? static_cast<int>(kDisplayVerticalBlank)
                                 : static_cast<int>(kDisplayOk);
        };
        display.beam.sleep = [this](int ms) { sleeps.push_back(ms); };
        display.beam.verticalBlank = [this] {
            ++blanks;
            return static_cast<int>(kDisplayOk);
        };
    }
};

TEST_F(DisplayTest, BeamRacingWaitsForTheBeamToEnterAndLeaveTheLowestStrip) {
    DDrawDisplay display(32, 600);
    ASSERT_TRUE(display.CreateSurfaces(&window, false, 320, 240, 160, 120));
    FakeBeam beam;
    beam.Attach(display);
    const QRect strip(0, 300, 640, 50);  // lines 300..349; a sixth of the screen is 100

    // Inside already: let it leave (5 ms); below it: 5 ms; vertical blank and far above:
    // 1 ms; within a sixth of the screen: poll without sleeping.
    beam.lines = {320, 360, 10000, 100, 260, 290, 300};
    display.WaitBeamInStrip(strip);
    EXPECT_TRUE(beam.lines.empty());
    EXPECT_EQ(beam.sleeps, (std::vector<int>{5, 5, 1, 1}));

    // 349 is the strip's last line, so the wait goes on past it and ends at 350, leaving 123
    // unread.
    beam.lines = {320, 349, 350, 123};
    display.WaitBeamLeaveStrip(strip);
    EXPECT_EQ(beam.lines, std::deque<int>{123});

    // A strip at the bottom of the screen waits for the vertical blank instead.
    beam.lines = {5};
    display.WaitBeamInStrip(QRect(0, 595, 640, 5));
    EXPECT_EQ(beam.blanks, 1);
}

TEST_F(DisplayTest, WithoutBeamPositionPresentingWaitsOnlyForAFrameInTheSameRefresh) {
    DDrawDisplay display(32, 600);
    int sleeps = 0;
    display.beam.sleep = [&](int) { ++sleeps; };
    EXPECT_EQ(display.WaitVerticalBlank(), kDisplayWasStillDrawing);  // nothing created yet
    ASSERT_TRUE(display.CreateSurfaces(&window, false, 320, 240, 160, 120));
    std::int64_t now = 1000;
    int blanks = 0;
    display.beam.clock = [&] { return now; };
    display.beam.refreshMs = 16;
    display.beam.verticalBlank = [&] {
        ++blanks;
        // Advances to the next multiple of 16, where a refresh begins: 1003 becomes 1008.
        now += 16 - now % 16;
        return static_cast<int>(kDisplayOk);
    };
    EXPECT_TRUE(display.Present(0));
    EXPECT_EQ(sleeps, 0);
    EXPECT_EQ(blanks, 0);
    // A second frame within the same refresh waits for the next one; one in a later
    // refresh goes at once.
    now += 3;
    EXPECT_TRUE(display.Present(1));
    EXPECT_EQ(blanks, 1);
    EXPECT_EQ(now, 1008);
    // 1028 lies in the refresh from 1024 to 1039, later than the one the last frame used, so the
    // blank count stays at 1.
    now += 20;
    EXPECT_TRUE(display.Present(0));
    EXPECT_EQ(blanks, 1);
}

}  // namespace
}  // namespace tourview
