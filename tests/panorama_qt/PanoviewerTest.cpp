// The viewer on the offscreen platform: shown on a synthetic panorama, spun, keyed and
// clicked, with the real display and the quality test on the real clock.
#include <QApplication>
#include <QElapsedTimer>
#include <QMouseEvent>
#include <QTest>
#include <QTimer>
#include <QToolTip>

#include <gtest/gtest.h>

#include <set>

#include "../panorama/PanoFixture.h"
#include "Ddrawdisplay.h"
#include "Panorama.h"
#include "Panoviewer.h"
#include "Startup.h"
#include "State.h"
#include "TestShell.h"
#include "TestSupport.h"
#include "TwOpenThread.h"

namespace tourview {
namespace {

// Counts what the viewer asks of the explore screen.
struct RecordingExplore : PanoExploreLink {
    int nextViews = 0;
    int autoSpinReports = 0;
    void NextView() override { ++nextViews; }
    void ShowAutoSpin(bool) override { ++autoSpinReports; }
};

// The slideshow's side: the keys the viewer passes to it, and whether it is up.
struct RecordingShow : PanoExploreLink, AppWindow {
    std::vector<int> keys;
    bool visible = true;
    void KeyDown(QKeyEvent* e) override { keys.push_back(e->key()); }
    void ShowWindow() override { visible = true; }
    void HideWindow() override { visible = false; }
    void SetWindowEnabled(bool) override {}
    bool IsWindowVisible() const override { return visible; }
    void BringToFront() override {}
};

struct ViewerTest : ::testing::Test {
    test::TempDir dir;
    test::FakeSystemFacts facts;
    test::MessageBoxRecorder boxes;
    Registry registry{dir.File("machine.ini"), dir.File("user.ini")};
    std::unique_ptr<AppShell> shell;
    PanoEngine engine;
    std::unique_ptr<QtPanoQualityServices> quality;
    QWidget stage;
    std::unique_ptr<TPanoViewWin> viewer;
    RecordingExplore explore;

    void SetUp() override {
        shell = test::InstallTestShell(facts, registry, dir.File("tourview"));
        registry.CreateKey(Hive::LocalMachine, shell->Settings.Key());
        registry.CreateKey(Hive::CurrentUser, shell->Settings.Key());
        InstallPanoEngine(&engine);
        engine.SetDisplayFactory([] { return std::make_unique<DDrawDisplay>(32, 768); });
        quality = std::make_unique<QtPanoQualityServices>(shell->Settings, QSize(1024, 768), true);
        engine.SetQualityServices(quality.get());
        stage.resize(1024, 768);
        stage.show();
        viewer = std::make_unique<TPanoViewWin>(&stage, QSize(1024, 768), false, shell->Settings);
        viewer->SetExploreLink(&explore);
    }
    void TearDown() override {
        viewer->ClosePanoramaViewer();
        viewer.reset();
        InstallPanoEngine(nullptr);
        InstallShell(nullptr);
    }

    template <class Pred>
    static bool WaitFor(Pred pred, int ms = 10000) {
        QElapsedTimer timer;
        timer.start();
        while (!pred() && timer.elapsed() < ms)
            QTest::qWait(10);
        return pred();
    }
    QImage Shown() const {
        auto& display = static_cast<DDrawDisplay&>(*engine.display);
        return display.Primary()->grab().toImage();
    }
    // The viewer with the fill-colour panorama replaced by a striped one.
    void StartStriped() {
        // A panorama in the buffer already: the quality test times it instead of loading.
        ASSERT_TRUE(engine.PanoLoad("", 0x808080));
        viewer->ShowFirstPanorama("/nowhere/P001.JPG", false);
        ASSERT_TRUE(WaitFor([&] { return engine.engineStarted && !viewer->initialising; }));
        // Loaded before the window had a size: set the view limits now.
        ASSERT_TRUE(engine.PanoResetLimits(true));
        // Stripes, so that turning shows.
        for (int y = 0; y < engine.panoHeight; ++y) {
            std::uint32_t* row = engine.buffers[engine.currentBuffer].Row(y);
            for (int x = 0; x < engine.panoWidth; ++x)
                row[x] = (x / 97) % 2 != 0 ? 0x00FFFFFFu : 0x00202020u;
        }
    }
};

TEST_F(ViewerTest, ShowsAtTheWindowedSizeAndSpinsVisibly) {
    EXPECT_EQ(viewer->size(), QSize(984, 656));  // (1024 x 768/800 + 3) down to 8, ...
    StartStriped();
    EXPECT_TRUE(PanoViewerVisible);
    EXPECT_FALSE(viewer->caption.empty());  // the test's summary
    std::string text;
    EXPECT_TRUE(engine.QualityText(text, 984, 656));

    engine.StepMode = false;
    // The spin loop runs inside the posted message until it is stopped, so the checks
    // run from timers inside it.
    const int heading = engine.Heading;
    QImage first, second;
    int headingWhileSpinning = heading;
    QTimer::singleShot(300, [&] { first = Shown(); });
    QTimer::singleShot(600, [&] {
        second = Shown();
        headingWhileSpinning = engine.Heading;
        viewer->HandlePanoramaKey(Qt::Key_F3);
    });
    viewer->AutoSpinClick();
    EXPECT_TRUE(viewer->AutoSpin->isChecked());
    ASSERT_TRUE(WaitFor([&] { return !second.isNull() && !viewer->Motion().spinning; }));
    EXPECT_NE(headingWhileSpinning, heading);
    EXPECT_NE(first, second);
    EXPECT_FALSE(viewer->AutoSpin->isChecked());
    QTest::qWait(50);
    EXPECT_EQ(engine.lastRenderedSize, FullSize);
    EXPECT_GE(explore.autoSpinReports, 2);
}

TEST_F(ViewerTest, MenuHasEveryItemWithItsCaptionShortcutAndVisibility) {
    struct Item {
        const char* name;
        const char* text;
        const char* key;
        bool visible;
    } items[] = {{"Minimise1", "Mi&nimise", "", false},
                 {"ViewFullScreen", "View Full Screen", "F2", true},
                 {"AutoSpin", "Auto-Spin", "F3", true},
                 {"ZoomIn", "Zoom In", "A", true},
                 {"ZoomOut", "Zoom Out", "Z", true},
                 {"SmoothPanoramaSpin", "Spin rather than Step", "", true},
                 {"", "", "", true},
                 {"About1", "&About...", "", true},
                 {"Help", "&Help...", "F1", true},
                 {"HelpHintOn", "Help Hints on Panorama", "H", true},
                 {"", "", "", true},
                 {"CopyPanoView", "&Copy View of Panorama", "", false},
                 {"CopyCaption1", "Copy Caption", "", false},
                 {"PrintViewofPanorama", "Print View of Panoram&a", "", true},
                 {"PrintSetup1", "Print Set&up...", "", true},
                 {"", "", "", false},
                 {"LoadJPEG2", "Load JPEG...", "", false},
                 {"SystemTest2", "System Test", "", false},
                 {"ToggleMemoryType2", "Toggle Memory Type", "", false},
                 {"", "", "", false},  // the viewer alone adds "Close"
                 {"CloseViewer", "&Close", "Ctrl+Q", false}};
    const QList<QAction*> actions = viewer->PopupMenu1->actions();
    ASSERT_EQ(actions.size(), static_cast<qsizetype>(std::size(items)));
    for (int i = 0; i < actions.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(actions[i]->objectName().toStdString(), items[i].name);
        EXPECT_EQ(actions[i]->text().toStdString(), items[i].text);
        EXPECT_EQ(actions[i]->shortcut().toString().toStdString(), items[i].key);
        EXPECT_EQ(actions[i]->isVisible(), items[i].visible);
    }
    EXPECT_TRUE(viewer->SmoothPanoramaSpin->isChecked());
    EXPECT_TRUE(viewer->HelpHintOn->isChecked());
    EXPECT_FALSE(viewer->LoadJPEG2->isEnabled());

    // Spin is offered as the engine allows.
    engine.SpinAllowed = false;
    engine.StepMode = true;
    viewer->PopupMenu1Popup();
    EXPECT_FALSE(viewer->SmoothPanoramaSpin->isEnabled());
    EXPECT_FALSE(viewer->SmoothPanoramaSpin->isChecked());
    engine.SpinAllowed = true;
    viewer->PopupMenu1Popup();
    viewer->SmoothPanoramaSpin->trigger();  // the user picks spinning
    EXPECT_FALSE(engine.StepMode);
    EXPECT_FALSE(shell->Settings.ReadStateBit(kStepRound));
    viewer->SmoothPanoramaSpin->trigger();
    EXPECT_TRUE(engine.StepMode);
    EXPECT_TRUE(shell->Settings.ReadStateBit(kStepRound));
}

TEST_F(ViewerTest, EdgeClickAsksForTheNextViewAndACentrePressDrags) {
    StartStriped();
    const QPoint edge(10, 10), centre(viewer->width() / 2, viewer->height() / 2);
    QTest::mousePress(viewer.get(), Qt::LeftButton, {}, edge);
    QTest::mouseRelease(viewer.get(), Qt::LeftButton, {}, edge);
    EXPECT_EQ(explore.nextViews, 1);
    EXPECT_TRUE(viewer->edgeClicked);

    // The press posts the drag; the release ends its loop.
    QTest::mousePress(viewer.get(), Qt::LeftButton, {}, centre);
    EXPECT_TRUE(viewer->Motion().dragging);
    // The drag loop runs until the button comes up.
    QTimer::singleShot(100, [&] { QTest::mouseRelease(viewer.get(), Qt::LeftButton, {}, centre); });
    ASSERT_TRUE(WaitFor([&] { return !viewer->Motion().dragging; }));
    EXPECT_EQ(explore.nextViews, 1);
}

// A compositor that blends (Wayland) takes the fourth byte of the frame as alpha: the
// frame drawn into a window buffer with alpha must come out opaque and in the surface's
// colours bit for bit.
TEST_F(ViewerTest, FramesAreOpaqueAndKeepTheirColoursBitForBit) {
    StartStriped();
    for (int y = 0; y < engine.panoHeight; ++y) {
        std::uint32_t* row = engine.buffers[engine.currentBuffer].Row(y);
        for (int x = 0; x < engine.panoWidth; ++x)
            row[x] = PackHalved(x * 7 & 255, y & 255, (x / 97) % 2 != 0 ? 255 : 3);
    }
    for (int level : {0, 1, 7}) {
        engine.StillQuality = level;
        ASSERT_TRUE(engine.PanoRender(FullSize, false));
        auto& display = static_cast<DDrawDisplay&>(*engine.display);
        const QImage& surface = display.SurfaceImage(FullSize);
        // On a scaled screen the frame has the window's device pixels.
        ASSERT_EQ(surface.size(), DDrawDisplay::DeviceSize(viewer.get()));
        QImage shown(surface.size(), QImage::Format_ARGB32_Premultiplied);
        shown.setDevicePixelRatio(viewer->devicePixelRatioF());
        shown.fill(Qt::transparent);
        display.Primary()->render(&shown);
        int wrong = 0;
        for (int y = 0; y < shown.height(); ++y) {
            const auto* drawn = reinterpret_cast<const std::uint32_t*>(surface.constScanLine(y));
            const auto* got = reinterpret_cast<const std::uint32_t*>(shown.constScanLine(y));
            for (int x = 0; x < shown.width(); ++x)
                wrong += (drawn[x] >> 24) != 0xFF || got[x] != drawn[x];
        }
        EXPECT_EQ(wrong, 0) << "level " << level << ", first pixel shown " << std::hex
                            << shown.pixel(0, 0);
    }
}

TEST_F(ViewerTest, FullScreenAndResizeKeepMultiplesOfEightAndRetest) {
    StartStriped();
    viewer->HandlePanoramaKey(Qt::Key_F2);
    EXPECT_TRUE(viewer->ViewFullScreen->isChecked());
    EXPECT_EQ(viewer->geometry(), QRect(0, 0, 1024, 768));
    EXPECT_EQ(engine.lastTestWidth, 1024);
    viewer->HandlePanoramaKey(Qt::Key_Escape);
    EXPECT_EQ(viewer->geometry(), QRect(0, 0, 984, 656));

    viewer->resize(803, 605);
    QApplication::processEvents();
    EXPECT_EQ(viewer->size(), QSize(800, 600));
    EXPECT_EQ(engine.lastTestWidth, 800);
    EXPECT_EQ(engine.display->SurfaceWidth(0), 800);
}

// Keys go to the window's focus widget, whether the window is active or not (no window
// manager): redrawing at the new size disables the viewer for a moment, and the focus must
// come back to it so that a second F2 leaves full screen.
TEST_F(ViewerTest, F2FromTheKeyboardEntersAndLeavesFullScreen) {
    StartStriped();
    const struct {
        Qt::Key key;
        bool fullScreen;
        QSize size;
    } steps[] = {{Qt::Key_F2, true, {1024, 768}},
                 {Qt::Key_F2, false, {984, 656}},
                 {Qt::Key_F2, true, {1024, 768}},
                 {Qt::Key_Escape, false, {984, 656}}};
    for (bool active : {false, true}) {
        QWidget other;
        other.show();
        QApplication::setActiveWindow(active ? &stage : &other);
        viewer->setFocus();
        ASSERT_EQ(QApplication::activeWindow() == &stage, active);
        for (const auto& step : steps) {
            QWidget* target = stage.focusWidget();
            ASSERT_EQ(target, viewer.get()) << "active " << active;
            QTest::keyClick(target, step.key);
            EXPECT_EQ(viewer->ViewFullScreen->isChecked(), step.fullScreen);
            EXPECT_EQ(viewer->size(), step.size);
        }
    }
}

TEST_F(ViewerTest, ZoomKeysAndTheWheelStepTheFieldOfView) {
    StartStriped();
    const int fov = engine.FieldOfView;
    viewer->HandlePanoramaKey(Qt::Key_A);
    EXPECT_EQ(engine.FieldOfView, fov * 24 / 25);
    QWheelEvent out(QPointF(100, 100), viewer->mapToGlobal(QPointF(100, 100)), QPoint(),
                    QPoint(0, -120), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(viewer.get(), &out);
    EXPECT_EQ(engine.FieldOfView, fov * 24 / 25 * 25 / 24);
}

TEST_F(ViewerTest, ClosingStoresTheHintChoice) {
    StartStriped();
    viewer->HandlePanoramaKey(Qt::Key_H);
    EXPECT_FALSE(viewer->HelpHintOn->isChecked());
    viewer->ClosePanoramaViewer();
    EXPECT_TRUE(shell->Settings.ReadStateBit(kPanoramaHintsOff));
}

TEST_F(ViewerTest, AHeldArrowIsForgottenWhenTheFocusGoesElsewhere) {
    StartStriped();
    struct Case {
        const char* name;
        QEvent::Type type;
    } cases[] = {{"focus out", QEvent::FocusOut}, {"window deactivated", QEvent::WindowDeactivate}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QKeyEvent press(QEvent::KeyPress, Qt::Key_Right, Qt::NoModifier);
        QApplication::sendEvent(viewer.get(), &press);
        EXPECT_TRUE(viewer->TurnHeld(+1));
        // The release goes to another window; this one only learns that it lost the focus.
        if (c.type == QEvent::FocusOut) {
            QFocusEvent out(QEvent::FocusOut, Qt::ActiveWindowFocusReason);
            QApplication::sendEvent(viewer.get(), &out);
        } else {
            QEvent out(c.type);
            QApplication::sendEvent(viewer.get(), &out);
        }
        EXPECT_FALSE(viewer->TurnHeld(+1));
        // The turn then ends as a tap; a late release changes nothing.
        QKeyEvent release(QEvent::KeyRelease, Qt::Key_Right, Qt::NoModifier);
        QApplication::sendEvent(viewer.get(), &release);
        ASSERT_TRUE(WaitFor([&] { return !viewer->Motion().KeyOrDragRunning(); }));
    }
}

TEST_F(ViewerTest, ActivationTimesTheNextFrameFromNow) {
    StartStriped();
    viewer->Motion().lastFrame = 0;  // as after a long modal box
    QEvent activate(QEvent::WindowActivate);
    QApplication::sendEvent(viewer.get(), &activate);
    EXPECT_GE(viewer->Motion().lastFrame + 50, viewer->NowMs());
    // The program restored from the minimised state re-activates a visible viewer.
    shell->Windows.Set(WindowId::PanoViewWin, viewer.get());
    shell->RestoreHandlerInstalled = true;
    viewer->Motion().lastFrame = 0;
    shell->RestoreApplication();
    EXPECT_GE(viewer->Motion().lastFrame + 50, viewer->NowMs());
    shell->Windows.Set(WindowId::PanoViewWin, nullptr);
}

TEST_F(ViewerTest, TheWindowHintFollowsTheHintsSwitch) {
    StartStriped();
    viewer->HandlePanoramaKey(Qt::Key_H);
    ASSERT_FALSE(viewer->HelpHintOn->isChecked());
    QHelpEvent help(QEvent::ToolTip, QPoint(10, 10), viewer->mapToGlobal(QPoint(10, 10)));
    QApplication::sendEvent(viewer.get(), &help);
    EXPECT_FALSE(QToolTip::isVisible());
    QTest::qWait(700);  // past the hint delay
    EXPECT_FALSE(QToolTip::isVisible());
}

// Over a running show the viewer keeps none of its own keys: Esc and Home are the show's
// (which hands F1 and F2 back to the viewer's key handler).
TEST_F(ViewerTest, OverARunningShowEveryKeyGoesToTheShow) {
    StartStriped();
    RecordingShow show;
    viewer->SetShowLink(&show);
    shell->Windows.Set(WindowId::ShowWin, &show);
    viewer->setFocus();
    const int fov = engine.FieldOfView;
    const int heading = engine.Heading;
    // F3 last: taken by the viewer it would start a spin that runs the later keys.
    const std::vector<int> keys = {Qt::Key_Escape, Qt::Key_Home, Qt::Key_Left, Qt::Key_Up,
                                   Qt::Key_A,      Qt::Key_Z,    Qt::Key_H,    Qt::Key_F2,
                                   Qt::Key_F1,     Qt::Key_F3};
    for (int key : keys)
        QTest::keyClick(viewer.get(), static_cast<Qt::Key>(key));
    EXPECT_EQ(show.keys, keys);
    EXPECT_FALSE(viewer->ViewFullScreen->isChecked());
    EXPECT_EQ(viewer->size(), QSize(984, 656));
    EXPECT_EQ(engine.FieldOfView, fov);
    EXPECT_TRUE(viewer->HelpHintOn->isChecked());
    EXPECT_FALSE(viewer->AutoSpin->isChecked());
    EXPECT_FALSE(viewer->Motion().KeyOrDragRunning());
    EXPECT_EQ(engine.Heading, heading);

    // With the show gone the viewer's keys are its own again.
    show.visible = false;
    QTest::keyClick(viewer.get(), Qt::Key_Escape);
    EXPECT_TRUE(viewer->ViewFullScreen->isChecked());
    EXPECT_EQ(show.keys.size(), keys.size());
    shell->Windows.Set(WindowId::ShowWin, nullptr);
    viewer->SetShowLink(nullptr);
}

// The viewer alone: a "Close" item, Q and Ctrl+Q close it; Esc first leaves full screen.
TEST_F(ViewerTest, AloneEscLeavesFullScreenThenCloses) {
    EXPECT_FALSE(viewer->CloseViewer->isVisible());  // not in the program's own viewer
    int closes = 0;
    viewer->SetCloseHandler([&] { ++closes; });
    EXPECT_TRUE(viewer->CloseViewer->isVisible());
    EXPECT_EQ(viewer->CloseViewer->text(), "&Close");
    StartStriped();
    viewer->setFocus();
    viewer->FullScreen1Click();
    ASSERT_TRUE(viewer->ViewFullScreen->isChecked());

    QTest::keyClick(viewer.get(), Qt::Key_Escape);
    EXPECT_FALSE(viewer->ViewFullScreen->isChecked());
    EXPECT_EQ(closes, 0);
    QTest::keyClick(viewer.get(), Qt::Key_Escape);
    EXPECT_EQ(closes, 1);
    QTest::keyClick(viewer.get(), Qt::Key_Q);
    EXPECT_EQ(closes, 2);
    QTest::keyClick(viewer.get(), Qt::Key_Q, Qt::ControlModifier);
    EXPECT_EQ(closes, 3);
    viewer->CloseViewer->trigger();
    EXPECT_EQ(closes, 4);
    // Other keys keep their meaning.
    QTest::keyClick(viewer.get(), Qt::Key_F2);
    EXPECT_TRUE(viewer->ViewFullScreen->isChecked());
    EXPECT_EQ(closes, 4);
}

// A 2:1 picture that its source serves as a sphere: the viewer opens it whole, turns it
// with a key, tilts to the zenith with Up held and shows the sky there.
TEST_F(ViewerTest, ASphereOpensTurnsAndTiltsToTheZenith) {
    constexpr std::uint32_t sky = 0x2050E0, ground = 0x20A020;
    test::FakeServices services;
    test::FakePicture sphere{2048, 1024, [](int x, int y) -> std::uint32_t {
                                 if (y < 64) return sky;
                                 if (y >= 1024 - 64) return ground;
                                 return (x / 64) % 2 != 0 ? 0x808080u : 0xE0C060u;
                             }};
    sphere.sphere = true;
    services.source.files["/p/sphere.jpg"] = sphere;
    engine.SetServices(&services);
    viewer->ShowFirstPanorama("/p/sphere.jpg", false);
    ASSERT_TRUE(WaitFor([&] { return engine.engineStarted && !viewer->initialising; }));
    ASSERT_TRUE(engine.IsSphere());
    EXPECT_TRUE(boxes.boxes.empty());
    const auto centre = [&](const QImage& image) {
        return image.pixel(image.width() / 2, image.height() / 2) & 0xFFFFFFu;
    };
    QTest::qWait(50);
    const QImage horizon = Shown();
    ASSERT_FALSE(horizon.isNull());
    std::set<QRgb> across;
    for (int x = 0; x < horizon.width(); ++x)
        across.insert(horizon.pixel(x, horizon.height() / 2));
    EXPECT_GE(across.size(), 2u) << "stripes, not a blank frame";
    EXPECT_NE(centre(horizon), sky);

    const int heading = engine.Heading;
    viewer->HandlePanoramaKey(Qt::Key_Right);
    ASSERT_TRUE(WaitFor([&] { return !viewer->Motion().KeyOrDragRunning(); }));
    EXPECT_NE(engine.Heading, heading);
    EXPECT_NE(Shown(), horizon);

    // Held, Up tilts until the view looks straight up, where the loop stops by itself.
    QKeyEvent press(QEvent::KeyPress, Qt::Key_Up, Qt::NoModifier);
    QApplication::sendEvent(viewer.get(), &press);
    const bool reached = WaitFor([&] { return engine.Tilt == engine.TiltMin; });
    QKeyEvent release(QEvent::KeyRelease, Qt::Key_Up, Qt::NoModifier);
    QApplication::sendEvent(viewer.get(), &release);
    ASSERT_TRUE(reached) << engine.Tilt << " of " << engine.TiltMin;
    ASSERT_TRUE(WaitFor([&] { return !viewer->Motion().KeyOrDragRunning(); }));
    EXPECT_EQ(engine.TiltLimitState, 2);
    QTest::qWait(50);
    EXPECT_EQ(engine.lastRenderedSize, FullSize);
    EXPECT_EQ(centre(Shown()), sky);
    EXPECT_TRUE(boxes.boxes.empty());
    engine.SetServices(nullptr);
}

}  // namespace
}  // namespace tourview
