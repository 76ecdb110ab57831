// The exit credits in the whole program: the tune ends the program unless the user touches
// the credits, and Esc brings back the screen with everything that was on it.
#include <QApplication>
#include <QElapsedTimer>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>
#include <set>

#include "Application.h"
#include "MapFixtures.h"
#include "MusicPlayer.h"
#include "PlaceTableWriter.h"
#include "Registry.h"
#include "TestSupport.h"
#include "TwExitInfo.h"
#include "TwExplor.h"
#include "TwHome.h"
#include "TwStart.h"

namespace tourview {
namespace {

// Runs the whole program against a temporary folder that serves as home, settings and data. The
// order of the members matters: registry takes its paths from dir, and app, declared last, is
// destroyed before the facts and registry it holds pointers to. Each test calls
// StartOnControlScreen first, then queues its steps with During, and only then clicks the button
// that opens the credits.
struct ExitCreditsGui : ::testing::Test {
    test::TempDir dir;
    test::FakeSystemFacts facts;
    test::MessageBoxRecorder boxes;
    Registry registry{dir.File("machine.ini"), dir.File("user.ini")};
    std::unique_ptr<TourviewApp> app;

    void SetUp() override {
        ::setenv("XDG_RUNTIME_DIR", dir.Path().c_str(), 1);
        ::setenv("HOME", dir.Path().c_str(), 1);
        ::unsetenv("TOURVIEW_MESSAGE_BOXES");
        // No sound device is needed, yet a tune must still last its full length here, since the
        // tests time the credits by it.
        SetMusicOutput({"none", ""});
        dir.Write("data/000/J1.dat", test::SilentTune(1));
        std::vector<PlaceDescription> places;
        // Two places are needed because with a single one the map is never shown, and the Esc test
        // requires it among the visible windows.
        for (const char* name : {"Bath", "York"}) {
            PlaceDescription place;
            place.name = name;
            place.region = "England";
            place.x = name[0] == 'B' ? 1700 : 2300;
            place.y = name[0] == 'B' ? 3900 : 2600;
            place.views.push_back(ViewDescription{.caption = "A view."});
            places.push_back(place);
        }
        std::string error;
        ASSERT_TRUE(test::WriteMapFolder(dir.File("data"), places, error)) << error;
    }

    // The program on the control screen, with a signature tune of `tuneSeconds`.
    void StartOnControlScreen(int tuneSeconds) {
        // Written here and not in SetUp because each test picks its own length; it must exist
        // before the program starts.
        dir.Write("data/000/J0.dat", test::SilentTune(tuneSeconds));
        facts.screen = {800, 600, 32};
        AppOptions options;
        options.dataFolder = QString::fromStdString(dir.File("data"));
        options.screen = {800, 600};
        app = std::make_unique<TourviewApp>(options, "/opt/tourview/tourview", &facts, &registry);
        // Set before Start. A test can then read Shell().Quitting after the credits have ended the
        // program.
        app->Shell().Hooks.terminateApplication = [](int) {};  // the test's loops go on
        ASSERT_TRUE(app->Start());
        // Start returns before initialisation is complete; the rest happens while events are
        // processed, so the click has to wait for it.
        ASSERT_TRUE(WaitFor([&] { return !app->Shell().NotYetInitialised; }));
        QTest::mouseClick(app->StartWin(), Qt::LeftButton);
        ASSERT_TRUE(app->HomeWin()->isVisible());
    }

    std::set<WindowId> VisibleWindows() const {
        std::set<WindowId> visible;
        for (WindowId id : kWindowCreationOrder)
            if (app->Shell().Windows.Visible(id)) visible.insert(id);
        return visible;
    }

    // Runs `step` inside the credits' modal loop after `ms`.
    void During(int ms, std::function<void()> step) {
        // Must be called before the click that opens the credits, as that click doesn't return
        // until they close. The dialog is the timer's context, so a step still pending is dropped
        // if the dialog is destroyed.
        QTimer::singleShot(ms, app->ExitInfoDlg(), std::move(step));
    }

    template <class Pred>
    static bool WaitFor(Pred pred, int ms = 8000) {
        QElapsedTimer timer;
        timer.start();
        while (!pred() && timer.elapsed() < ms) {
            QApplication::processEvents(QEventLoop::AllEvents, 20);
            QTest::qWait(10);
        }
        // Asked once more, so a condition that came true during the last wait still counts.
        return pred();
    }
};

TEST_F(ExitCreditsGui, UntouchedTheyEndTheProgramWhenTheTuneEnds) {
    ASSERT_NO_FATAL_FAILURE(StartOnControlScreen(2));
    std::set<WindowId> during;
    During(300, [&] { during = VisibleWindows(); });
    QElapsedTimer clock;
    clock.start();
    app->HomeWin()->CloseBtn->click();
    EXPECT_TRUE(app->Shell().Quitting);
    // The click blocks for as long as the credits are up, so the clock measures them: a tune of 2
    // s, with 200 ms allowed for timer inaccuracy.
    EXPECT_GE(clock.elapsed(), 1800);
    EXPECT_LT(clock.elapsed(), 6000);
    EXPECT_EQ(during, std::set<WindowId>{WindowId::ExitInfoDlg});
    EXPECT_TRUE(boxes.boxes.empty()) << ::testing::PrintToString(boxes.Lines());
}

TEST_F(ExitCreditsGui, TouchingTheCreditsKeepsThemAfterTheTuneUntilAButton) {
    ASSERT_NO_FATAL_FAILURE(StartOnControlScreen(1));
    TExitInfoDlg* credits = app->ExitInfoDlg();
    const struct {
        const char* what;
        std::function<void()> touch;
    } cases[] = {
        {"a click into the text",
         [&] { QTest::mouseClick(credits->TextDisplay->viewport(), Qt::LeftButton); }},
        {"a click on the dialog",
         [&] {
             QTest::mouseClick(credits, Qt::LeftButton, {}, {4, 300});
         }},
        {"the text taking the focus", [&] { credits->TextDisplay->setFocus(Qt::TabFocusReason); }},
    };
    // The cases share one running program. Each ends back on the control screen, so the next also
    // proves that an earlier touch doesn't keep the credits open for good.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        bool waitingAfterTune = false;
        During(200, c.touch);
        // The touch comes at 200 ms, the tune ends at about 1000 ms, and this looks at 2000 ms.
        // Had the touch not counted, the credits would be gone by now and the flag would stay
        // false.
        During(2000, [&] {
            waitingAfterTune = credits->isVisible() && !credits->autoExit;
            credits->CancelBtn->click();
        });
        app->HomeWin()->CloseBtn->click();
        EXPECT_TRUE(waitingAfterTune);
        EXPECT_FALSE(app->Shell().Quitting);
        EXPECT_TRUE(app->HomeWin()->isVisible());
    }
}

TEST_F(ExitCreditsGui, EscReturnsToTheExploreScreenWithEverythingThatWasShown) {
    // At 30 s the tune can't end during the test, so only Esc can close the credits.
    ASSERT_NO_FATAL_FAILURE(StartOnControlScreen(30));
    QTest::keyClick(app->HomeWin(), Qt::Key_Home);
    ASSERT_TRUE(app->ExploreWin()->isVisible());
    const std::set<WindowId> before = VisibleWindows();
    ASSERT_TRUE(before.count(WindowId::MapWin));

    std::set<WindowId> during;
    During(300, [&] {
        during = VisibleWindows();
        QTest::keyClick(app->ExitInfoDlg(), Qt::Key_Escape);
    });
    app->ExploreWin()->CloseBtn->click();
    EXPECT_FALSE(app->Shell().Quitting);
    EXPECT_EQ(during, std::set<WindowId>{WindowId::ExitInfoDlg});
    // Polled because windows may come back through events handled after the click returns. The
    // whole set is compared, so an extra window fails as well as a lost one.
    EXPECT_TRUE(WaitFor([&] { return VisibleWindows() == before; }, 2000));
    // Most of the tune was still to come, so closing the credits has to stop it.
    EXPECT_FALSE(app->ExitInfoDlg()->JinglePlayer.IsOpen());
    EXPECT_EQ(app->GetStage()->CurrentPage(), app->ExploreWin());
}

}  // namespace
}  // namespace tourview
