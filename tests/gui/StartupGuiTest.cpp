// The real start window, stage and control screen, started in-process.
#include <QApplication>
#include <QElapsedTimer>
#include <QPushButton>
#include <QTest>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTimer>
#include <QToolButton>

#include <gtest/gtest.h>

#include "Application.h"
#include "Datatables.h"
#include "MapFixtures.h"
#include "MusicPlayer.h"
#include "PlaceTableWriter.h"
#include "Stage.h"
#include "State.h"
#include "TestSupport.h"
#include "Texts.h"
#include "Ticker.h"
#include "TwAbout.h"
#include "TwAnim.h"
#include "TwExitInfo.h"
#include "TwExplor.h"
#include "TwHelp.h"
#include "TwHome.h"
#include "TwShow.h"
#include "TwStart.h"
#include "TwUpgrade.h"

namespace tourview {
namespace {

struct StartupGui : ::testing::Test {
    test::TempDir dir;
    test::FakeSystemFacts facts;
    test::MessageBoxRecorder boxes;
    Registry registry{dir.File("machine.ini"), dir.File("user.ini")};

    void SetUp() override {
        ::setenv("XDG_RUNTIME_DIR", dir.Path().c_str(), 1);
        ::unsetenv("TOURVIEW_MESSAGE_BOXES");
        // A tune longer than any test waits, played silently.
        dir.Write("data/000/J0.dat", test::SilentTune(60));
        dir.Write("data/000/J1.dat", test::SilentTune(1));  // the slideshow's music
        SetMusicOutput({"none", ""});
        std::vector<PlaceDescription> places;
        for (const char* name : {"Bath", "York"}) {
            PlaceDescription place;
            place.name = name;
            place.region = "England";
            place.x = name[0] == 'B' ? 1700 : 2300;
            place.y = name[0] == 'B' ? 3900 : 2600;
            place.views.push_back(ViewDescription{.caption = "A view."});
            places.push_back(place);
        }
        // The table and the map files a table of more than one place needs.
        std::string error;
        ASSERT_TRUE(test::WriteMapFolder(dir.File("data"), places, error)) << error;
    }

    // onStage: the placed windows held by the stage, as where windows cannot be placed.
    std::unique_ptr<TourviewApp> MakeApp(QSize screen, bool onStage = false) {
        facts.screen = {screen.width(), screen.height(), 32};
        AppOptions options;
        options.dataFolder = QString::fromStdString(dir.File("data"));
        options.screen = screen;
        options.windowsOnStage = onStage;
        auto app =
            std::make_unique<TourviewApp>(options, "/opt/tourview/tourview", &facts, &registry);
        // A shutdown must not end the test program's event loops: the next program's
        // modal dialogs run in them.
        app->Shell().Hooks.terminateApplication = [](int) {};
        return app;
    }

    template <class Pred>
    static bool WaitFor(Pred pred, int ms = 8000) {
        QElapsedTimer timer;
        timer.start();
        while (!pred() && timer.elapsed() < ms) {
            QApplication::processEvents(QEventLoop::AllEvents, 20);
            QTest::qWait(10);
        }
        return pred();
    }
};

TEST_F(StartupGui, StartWindowIsSizedFromTheScreenThenHandsOverToTheControlScreen) {
    struct Case {
        QSize screen;
        QRect startWin;  // relative to the stage
    } cases[] = {
        {{800, 600}, {(800 - 362) / 2, 240 - 100, 362, 201}},
        {{1024, 768}, {(1024 - 463) / 2, 307 - 128, 463, 257}},
        // Wide: the vertical factor keeps the logo's shape.
        {{1280, 720}, {(1280 - 434) / 2, 288 - 120, 434, 241}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.screen.width());
        auto app = MakeApp(c.screen);
        ASSERT_TRUE(app->Start());
        const QPoint origin = app->GetStage()->pos();
        EXPECT_EQ(app->StartWin()->geometry(), c.startWin.translated(origin));
        EXPECT_EQ(app->GetStage()->size(), c.screen);

        ASSERT_TRUE(WaitFor([&] { return app->StartWin()->isVisible(); }));
        ASSERT_TRUE(WaitFor([&] { return !app->Shell().NotYetInitialised; }));
        EXPECT_FALSE(app->Shell().IntroDone);

        // A click after the second stage ends the intro at once.
        QTest::mouseClick(app->StartWin(), Qt::LeftButton);
        EXPECT_TRUE(app->Shell().IntroDone);
        EXPECT_FALSE(app->StartWin()->isVisible());
        // A table of more than one place opens on the control screen.
        EXPECT_TRUE(app->HomeWin()->isVisible());
        EXPECT_FALSE(app->ExploreWin()->isVisible());
        EXPECT_EQ(app->GetStage()->CurrentPage(), app->HomeWin());
        EXPECT_TRUE(boxes.boxes.empty());
        EXPECT_EQ(ThePlaceTable().PlaceCount, 2);

        // Exit, then Exit in the credits: the shutdown follows and saves the options.
        app->HomeWin()->RadioButton2->click();  // "Scrolling titles"
        QTimer::singleShot(0, app->ExitInfoDlg(), [&] { app->ExitInfoDlg()->ExitBtn->click(); });
        app->HomeWin()->CloseBtn->click();
        EXPECT_TRUE(app->Shell().Quitting);
        EXPECT_FALSE(app->HomeWin()->isVisible());
        EXPECT_TRUE(SettingsStore(registry, texts::kSettingsKey).ReadStateBit(kScrollingTitles));
        EXPECT_EQ(ThePlaceTable().PlaceCount, 0);  // released by the shutdown
    }
}

TEST_F(StartupGui, AClickOnTheLogoBeforeTheSecondStageDoesNothing) {
    auto app = MakeApp({800, 600});
    ASSERT_TRUE(app->Start());
    app->StartWin()->show();  // what the first turn of the event loop does
    ASSERT_TRUE(app->Shell().NotYetInitialised);
    QTest::mouseClick(app->StartWin(), Qt::LeftButton);
    EXPECT_FALSE(app->Shell().IntroDone);
    ASSERT_TRUE(WaitFor([&] { return !app->Shell().NotYetInitialised; }));
    EXPECT_FALSE(app->Shell().IntroDone);
    EXPECT_TRUE(app->StartWin()->isVisible());
    EXPECT_FALSE(app->HomeWin()->isVisible());
    app->Shell().Shutdown();
}

TEST_F(StartupGui, ClosingTheWindowOnTheExploreScreenExitsAsItsExitButtonDoes) {
    auto app = MakeApp({800, 600});
    ASSERT_TRUE(app->Start());
    ASSERT_TRUE(WaitFor([&] { return !app->Shell().NotYetInitialised; }));
    QTest::mouseClick(app->StartWin(), Qt::LeftButton);
    QTest::keyClick(app->HomeWin(), Qt::Key_Home);
    ASSERT_TRUE(app->ExploreWin()->isVisible());
    QTimer::singleShot(300, app->ExitInfoDlg(), [&] { app->ExitInfoDlg()->ExitBtn->click(); });
    app->GetStage()->close();
    ASSERT_TRUE(WaitFor([&] { return app->Shell().Quitting; }));
    // A cancelled exit would come back to the explore screen, not the control screen.
    EXPECT_EQ(app->Shell().ExitReturnScreen, kReturnExplore);
}

TEST_F(StartupGui, HomeGoesToTheControlScreenAndBackToTheSamePlace) {
    auto app = MakeApp({800, 600});
    ASSERT_TRUE(app->Start());
    ASSERT_TRUE(WaitFor([&] { return !app->Shell().NotYetInitialised; }));
    QTest::mouseClick(app->StartWin(), Qt::LeftButton);
    ASSERT_TRUE(app->HomeWin()->isVisible());
    QTest::keyClick(app->HomeWin(), Qt::Key_Home);
    ASSERT_TRUE(app->ExploreWin()->isVisible());
    app->ExploreWin()->GoToPlace(1, true);

    QTest::keyClick(app->ExploreWin(), Qt::Key_Home);
    EXPECT_TRUE(app->HomeWin()->isVisible());
    EXPECT_FALSE(app->ExploreWin()->isVisible());
    QTest::keyClick(app->HomeWin(), Qt::Key_Home);
    EXPECT_TRUE(app->ExploreWin()->isVisible());
    EXPECT_FALSE(app->HomeWin()->isVisible());
    EXPECT_EQ(TheExploreState().currentPlace, 1);
    EXPECT_EQ(app->GetStage()->CurrentPage(), app->ExploreWin());
}

TEST_F(StartupGui, TheHelpWindowTogglesWithF1AndHandsOtherKeysToTheScreenBeneath) {
    auto app = MakeApp({800, 600});
    ASSERT_TRUE(app->Start());
    ASSERT_TRUE(WaitFor([&] { return !app->Shell().NotYetInitialised; }));
    QTest::mouseClick(app->StartWin(), Qt::LeftButton);
    TTwHelpWin* help = app->HelpWin();
    ASSERT_TRUE(app->HomeWin()->isVisible());
    // Shown at the end of the intro, with the guide's title lines and headings set off.
    ASSERT_TRUE(help->isVisible());
    EXPECT_TRUE(help->HelpVisible);
    EXPECT_EQ(help->pos(), app->GetStage()->pos() + QPoint(50, 50));
    QTextDocument* guide = help->HelpText->document();
    const QTextBlock title = guide->firstBlock();
    EXPECT_EQ(title.text(), QString::fromUtf8("Using Rondavue\u2122 Panoramas"));
    EXPECT_EQ(title.blockFormat().alignment() & Qt::AlignHorizontal_Mask, Qt::AlignHCenter);
    QTextCursor at(title);
    at.movePosition(QTextCursor::NextCharacter);
    EXPECT_EQ(at.charFormat().fontWeight(), QFont::Bold);
    for (const char* line : {"from Tarnwick Software", "   Getting Started"}) {
        const QTextCursor found = guide->find(line);
        ASSERT_FALSE(found.isNull()) << line;
        EXPECT_EQ(found.charFormat().fontWeight(), QFont::Bold) << line;
        EXPECT_GT(found.charFormat().fontPointSize(), 10.0) << line;
    }
    const QTextCursor plain = guide->find("Rondavue panoramas show");
    EXPECT_NE(plain.charFormat().fontWeight(), QFont::Bold);

    // Home typed into the help window works the control screen beneath it.
    QTest::keyClick(help, Qt::Key_Home);
    EXPECT_TRUE(app->ExploreWin()->isVisible());
    EXPECT_TRUE(help->isVisible());
    // F1 there hides it; F1 on a screen shows it again.
    QTest::keyClick(help, Qt::Key_F1);
    EXPECT_FALSE(help->isVisible());
    EXPECT_FALSE(help->HelpVisible);
    QTest::keyClick(app->ExploreWin(), Qt::Key_F1);
    EXPECT_TRUE(help->isVisible());

    // During a slideshow, Esc typed into the help window stops the show.
    TheSlideshowState().currentPlace = 0;
    BuildShowList(kShowEverywhere, true, true);
    app->ShowWin()->ShowWindow();
    ASSERT_TRUE(app->ShowWin()->isVisible());
    QTest::keyClick(help, Qt::Key_Escape);
    EXPECT_FALSE(app->ShowWin()->isVisible());
    EXPECT_TRUE(app->ExploreWin()->isVisible());

    // "Don't show this at startup" is stored when the window goes, and kept at the next start.
    help->NoHelpBox->click();
    QTest::keyClick(help, Qt::Key_F1);
    EXPECT_TRUE(SettingsStore(registry, texts::kSettingsKey).ReadStateBit(kNoHelpAtStartup));
    app->Shell().Shutdown();
    app.reset();
    auto again = MakeApp({800, 600});
    ASSERT_TRUE(again->Start());
    ASSERT_TRUE(WaitFor([&] { return !again->Shell().NotYetInitialised; }));
    QTest::mouseClick(again->StartWin(), Qt::LeftButton);
    EXPECT_TRUE(again->HomeWin()->isVisible());
    EXPECT_FALSE(again->HelpWin()->isVisible());
    EXPECT_TRUE(again->HelpWin()->NoHelpBox->isChecked());
}

TEST_F(StartupGui, ABadPlaceTableEndsStartUpBeforeAnythingIsShown) {
    struct Case {
        const char* what;
        std::string btab;  // empty: no file
        const char* message;
    } cases[] = {
        {"missing", "", texts::kCannotReadData},
        {"not a table", "This is not a place table at all.", texts::kDataNotUnderstood},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::remove(dir.File("data/BTab.dat").c_str());
        if (!c.btab.empty()) dir.Write("data/BTab.dat", c.btab);
        boxes.boxes.clear();
        auto app = MakeApp({1024, 768});
        EXPECT_FALSE(app->Start());
        EXPECT_EQ(app->ExitCode(), 1);
        EXPECT_EQ(boxes.Lines(),
                  std::vector<std::string>{std::string(texts::kErrorCaption) + ": " + c.message});
        EXPECT_EQ(ThePlaceTable().PlaceCount, 0);
    }
}

TEST_F(StartupGui, AMissingTuneEndsStartUpWithTheDataMessage) {
    // The signature tune is looked for when the start window opens, the slideshow's music
    // when the second stage lays out the slideshow.
    for (const char* tune : {"000/J0.dat", "000/J1.dat"}) {
        SCOPED_TRACE(tune);
        dir.Write("data/000/J0.dat", test::SilentTune(60));
        dir.Write("data/000/J1.dat", test::SilentTune(1));
        std::remove(dir.File(std::string("data/") + tune).c_str());
        boxes.boxes.clear();
        auto app = MakeApp({1024, 768});
        ASSERT_TRUE(app->Start());
        ASSERT_TRUE(WaitFor([&] { return app->Shell().Quitting; }));
        EXPECT_EQ(boxes.Lines(), std::vector<std::string>{std::string(texts::kErrorCaption) + ": " +
                                                          texts::kCannotReadData});
        EXPECT_TRUE(app->Shell().IntroDone);
        EXPECT_FALSE(app->HomeWin()->isVisible());
    }
}

TEST_F(StartupGui, TheIntroEndsAtTheEndOfTheTuneOrWithoutOne) {
    const std::string tunePath = dir.File("data") + "/000/J0.dat";
    const struct {
        const char* what;
        std::string tune;
        int endsAfterMs;
        std::vector<std::string> boxes;
    } cases[] = {
        {"a tune of two seconds", test::SilentTune(2), 2000, {}},
        // The error is shown and the intro goes on, as long as a short tune would last.
        {"not music",
         "MThd",
         TTwStartWin::kJingleLengthMs,
         {std::string(texts::kApplicationTitle) + ": The music file \"" + tunePath +
          "\" is not a MIDI file."}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        dir.Write("data/000/J0.dat", c.tune);
        boxes.boxes.clear();
        auto app = MakeApp({800, 600});
        ASSERT_TRUE(app->Start());
        QElapsedTimer shown;
        shown.start();
        ASSERT_TRUE(WaitFor([&] { return app->Shell().IntroDone; }));
        EXPECT_GT(shown.elapsed(), c.endsAfterMs - 300);
        EXPECT_LT(shown.elapsed(), c.endsAfterMs + 1500);
        EXPECT_FALSE(app->StartWin()->isVisible());
        EXPECT_TRUE(app->HomeWin()->isVisible());
        // A tune shorter than twelve seconds ends before the title would start.
        EXPECT_EQ(app->AnimWin()->grow.stepsLeft, GrowFrame::kSteps);
        EXPECT_FALSE(app->StartWin()->StartAnimTimer.isActive());
        EXPECT_EQ(boxes.Lines(), c.boxes);
        app->Shell().Shutdown();
    }
}

TEST_F(StartupGui, TheTitleGrowsItsFrameThenBringsInTwoCentredLinesUntilAClickEndsTheIntro) {
    for (QSize screen : {QSize(800, 600), QSize(1280, 720)}) {
        SCOPED_TRACE(screen.width());
        auto app = MakeApp(screen);
        ASSERT_TRUE(app->Start());
        ASSERT_TRUE(WaitFor([&] { return !app->Shell().NotYetInitialised; }));
        TTwAnimWin* title = app->AnimWin();
        ASSERT_FALSE(title->isVisible());
        // What twelve seconds of the tune would bring.
        app->StartWin()->StartAnimTimer.start(0);
        ASSERT_TRUE(WaitFor([&] { return title->movingLine == 1; }, 5000));
        EXPECT_TRUE(title->isVisible());
        EXPECT_EQ(title->grow.frame, QRect(QPoint(0, 0), screen));
        EXPECT_EQ(title->Canvas().pixel(screen.width() - 1, screen.height() - 1), kDarkBlue.rgb());
        EXPECT_EQ(title->titlePeriodMs, screen.width() > 800 ? 13 : 19);

        // The lines, stepped here one tick at a time, come to rest centred.
        StopTicker();
        TitleLine* first = title->TextScrollBox;
        for (int i = 0; title->movingLine == 1 && i < 10000; ++i)
            title->TitleStep();
        StopTicker();
        EXPECT_EQ(title->movingLine, 2);
        EXPECT_NEAR(first->TextLeft(), (screen.width() - first->TextWidth()) / 2, 2);
        EXPECT_FALSE(title->PELabel->isVisible());
        TitleLine* second = title->TextScrollBox2;
        int ticks = 0;
        while (!title->titleDone && ticks < 10000) {
            title->TitleStep();
            ++ticks;
        }
        EXPECT_EQ(ticks, second->TicksNeeded());
        EXPECT_TRUE(title->titleDone);
        EXPECT_NEAR(second->TextLeft(), (screen.width() - second->TextWidth()) / 2, 2);
        EXPECT_TRUE(title->PELabel->isVisible());

        // A left click on the title ends the intro like one on the logo.
        QTest::mouseClick(title, Qt::LeftButton);
        EXPECT_TRUE(app->Shell().IntroDone);
        EXPECT_FALSE(title->isVisible());
        EXPECT_FALSE(app->StartWin()->isVisible());
        EXPECT_TRUE(app->HomeWin()->isVisible());
        app->Shell().Shutdown();
    }
}

TEST_F(StartupGui, HeldOnTheStageTheLogoTitleAndHelpKeepTheirPlacesAboveTheScreens) {
    struct Case {
        QSize screen;
        QRect startWin;  // in the stage
    } cases[] = {
        {{800, 600}, {(800 - 362) / 2, 240 - 100, 362, 201}},
        {{1280, 720}, {(1280 - 434) / 2, 288 - 120, 434, 241}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.screen.width());
        auto app = MakeApp(c.screen, true);
        ASSERT_TRUE(app->Start());
        Stage* stage = app->GetStage();
        TTwStartWin* logo = app->StartWin();
        // The stage comes up for the logo, which stands in it where it stands on a screen.
        ASSERT_TRUE(WaitFor([&] { return logo->isVisible(); }));
        EXPECT_TRUE(stage->isVisible());
        EXPECT_EQ(logo->parentWidget(), stage);
        EXPECT_EQ(logo->geometry(), c.startWin);
        ASSERT_TRUE(WaitFor([&] { return !app->Shell().NotYetInitialised; }));

        // The title covers the stage from its corner, the logo in front of it.
        app->StartWin()->StartAnimTimer.start(0);
        ASSERT_TRUE(WaitFor([&] { return app->AnimWin()->isVisible(); }));
        EXPECT_EQ(app->AnimWin()->geometry(), QRect(QPoint(0, 0), c.screen));
        EXPECT_EQ(stage->childAt(c.startWin.center()), logo);
        EXPECT_EQ(app->AnimWin()->grow.frame.topLeft(), c.startWin.topLeft());

        // The help window's frame at (50, 50), its inside of 592 x 400 under a caption.
        QTest::mouseClick(logo, Qt::LeftButton);
        ASSERT_TRUE(app->HomeWin()->isVisible());
        TTwHelpWin* help = app->HelpWin();
        ASSERT_TRUE(help->isVisible());
        EXPECT_EQ(help->parentWidget(), stage);
        EXPECT_EQ(help->pos(), QPoint(50, 50));
        const QRect inside = help->ToolBar->geometry().united(help->HelpText->geometry());
        EXPECT_EQ(inside.size(), QSize(592, 400));
        EXPECT_EQ(inside.bottom(), help->height() - 1);
        EXPECT_GT(inside.top(), 0);

        // It stays in front of whatever comes up on the stage later, and takes keys.
        auto* later = new QWidget(stage);
        later->setGeometry(stage->rect());
        later->show();
        later->raise();
        const QPoint inHelp = help->mapTo(stage, inside.center());
        EXPECT_TRUE(help->isAncestorOf(stage->childAt(inHelp)));
        EXPECT_EQ(stage->childAt(QPoint(20, 20)), later);
        EXPECT_EQ(stage->focusWidget(), help);
        delete later;

        // The caption's close button closes it as a frame's would.
        auto* close = help->findChild<QToolButton*>("CaptionClose");
        ASSERT_NE(close, nullptr);
        close->click();
        EXPECT_FALSE(help->isVisible());
        EXPECT_FALSE(help->HelpVisible);
        app->Shell().Shutdown();
    }
}

TEST_F(StartupGui, HeldOnTheStageABoxIsCentredAndKeepsTheMouseFromTheScreenBeneath) {
    auto app = MakeApp({1024, 768}, true);
    ASSERT_TRUE(app->Start());
    ASSERT_TRUE(WaitFor([&] { return !app->Shell().NotYetInitialised; }));
    QTest::mouseClick(app->StartWin(), Qt::LeftButton);
    Stage* stage = app->GetStage();
    const QPoint corner(5, 760);  // on the control screen, clear of the help window
    ASSERT_TRUE(app->HomeWin()->isAncestorOf(stage->childAt(corner)));

    struct Case {
        const char* name;
        AppWindow* window;
        QDialog* box;
        QPushButton* button;  // the default button, pressed to end the box
        bool captioned;
        bool focusComesBack;  // the credits hide the window that had it
    } cases[] = {
        {"about", app->AboutBox(), app->AboutBox(), app->AboutBox()->OKButton, true, true},
        {"upgrade", app->UpgradeBox(), app->UpgradeBox(), app->UpgradeBox()->OKButton, true, true},
        // Last: the credits hide the screens, and alone (not from Exit) do not bring them back.
        {"credits", app->ExitInfoDlg(), app->ExitInfoDlg(), app->ExitInfoDlg()->ExitBtn, false,
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        bool seen = false;
        QWidget* const focusBefore = stage->focusWidget();
        QTimer::singleShot(0, c.box, [&] {
            seen = true;
            EXPECT_EQ(c.box->parentWidget(), stage);
            EXPECT_LE((c.box->geometry().center() - stage->rect().center()).manhattanLength(), 1);
            const QWidget* under = stage->childAt(corner);
            EXPECT_TRUE(under != nullptr && under->objectName() == "ModalShield");
            // The help window, brought forward as the map's painting does, stays behind it.
            app->HelpWin()->BringToFront();
            const QWidget* inHelp = stage->childAt(QPoint(60, 300));
            EXPECT_TRUE(inHelp != nullptr && inHelp->objectName() == "ModalShield");
            EXPECT_EQ(stage->focusWidget(), c.button);
            // The box's contents lie inside it, under its caption when it has one.
            const QWidget* caption = c.box->findChild<QWidget*>("CaptionBar");
            EXPECT_EQ(caption != nullptr, c.captioned);
            for (QWidget* w : c.box->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
                if (w == caption || w->isWindow()) continue;
                EXPECT_GE(w->y(), caption != nullptr ? caption->height() : 0)
                    << w->metaObject()->className();
                EXPECT_TRUE(c.box->rect().contains(w->geometry()));
            }
            c.button->click();
        });
        EXPECT_EQ(c.window->ShowModal(), MsgResult::Ok);
        EXPECT_TRUE(seen);
        EXPECT_FALSE(c.box->isVisible());
        if (c.focusComesBack) {
            EXPECT_EQ(stage->focusWidget(), focusBefore);
        }
        const QWidget* under = stage->childAt(corner);
        EXPECT_TRUE(under == nullptr || under->objectName() != "ModalShield");
        if (app->HomeWin()->isVisible()) {
            EXPECT_TRUE(app->HomeWin()->isAncestorOf(under));
        }
    }
    EXPECT_FALSE(app->HomeWin()->isVisible());  // the credits hid it
    app->Shell().Shutdown();
}

TEST_F(StartupGui, TooSmallScreenStopsBeforeAnyWindowIsShown) {
    auto app = MakeApp({799, 600});
    EXPECT_FALSE(app->Start());
    EXPECT_EQ(app->ExitCode(), 1);
    EXPECT_EQ(boxes.Lines(), std::vector<std::string>{std::string(texts::kErrorCaption) + ": " +
                                                      texts::kScreenTooSmall});
    EXPECT_EQ(app->HomeWin(), nullptr);
}

}  // namespace
}  // namespace tourview
