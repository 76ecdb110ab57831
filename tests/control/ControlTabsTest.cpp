// The Search, Timeline, Tour and Slideshow tabs of the control screen.
#include <QMenu>
#include <QWheelEvent>

#include <unistd.h>

#include <filesystem>

#include "ControlFixture.h"
#include "Texts.h"
#include "TimelineSteps.h"

namespace tourview {
namespace {

using test::ControlFixture;

// Works the Search, Timeline, Tour and Slideshow tabs and the music menu through clicks, keys and
// direct handler calls on an opened screen. The tabs share one found set, and FoundSetId goes up
// by one with each new selection, so the tests use it to count how often a tab selected. A tab
// keeps the id of the set it made, as in timelineGeneration and tourGeneration. Timer handlers are
// called by hand where a tick matters, so no test has to wait for real time to pass.
struct ControlTabs : ControlFixture {};

// ---- Search ----

TEST_F(ControlTabs, EnterInAnyEditSearchesAndAnEmptyRequestOnlyBeeps) {
    ASSERT_NO_FATAL_FAILURE(Open());
    ShowTab(TTwHomeWin::kSearchTab);
    EXPECT_FALSE(home->FSetCheckBox->isEnabled());  // no found set yet

    // All edits are empty, so Enter only beeps and no set is made: the id stays 0.
    QTest::keyClick(home->FText0, Qt::Key_Return);
    EXPECT_EQ(boxes.beeps, 1);
    EXPECT_EQ(home->FoundReport->text(), "0 places found");
    EXPECT_EQ(FoundSetId(), 0);

    // Only the panoramas' captions say "round".
    home->FText3->setText("round");
    QTest::keyClick(home->FText3, Qt::Key_Return);
    EXPECT_EQ(home->FoundReport->text(), "3 places found");
    EXPECT_EQ(home->lastSearchCount, 3);
    EXPECT_TRUE(IsFoundPlace(PlaceNamed("Lands End")));
    EXPECT_TRUE(home->FSetCheckBox->isEnabled());
    EXPECT_TRUE(home->MMFlashTimer.isActive());
    const int id = FoundSetId();

    home->FText3->clear();
    // Enter is pressed in another edit while all of them are empty. The beep must leave the
    // earlier report and found set as they were.
    QTest::keyClick(home->FText2, Qt::Key_Return);
    EXPECT_EQ(boxes.beeps, 2);
    EXPECT_EQ(home->FoundReport->text(), "3 places found");
    EXPECT_EQ(FoundSetId(), id);

    // Back on the tab later: the count starts again from 0; the found set stays.
    ShowTab(TTwHomeWin::kGoToTab);
    // The flashing of found places belongs to the tab that started it and stops when another tab
    // is shown.
    EXPECT_FALSE(home->MMFlashTimer.isActive());
    ShowTab(TTwHomeWin::kSearchTab);
    EXPECT_EQ(home->FoundReport->text(), "0 places found");
    EXPECT_EQ(home->lastSearchCount, 0);
    EXPECT_EQ(FoundSetId(), id);
}

TEST_F(ControlTabs, OneCaptionKindAlwaysStaysOnAndNewSearchResetsTheRequest) {
    ASSERT_NO_FATAL_FAILURE(Open());
    ShowTab(TTwHomeWin::kSearchTab);
    home->SearchImageCheckBox->click();
    EXPECT_FALSE(home->SearchImageCheckBox->isChecked());
    // Panoramas were the last kind left on, so switching them off turns pictures back on; a search
    // with neither kind could find nothing.
    home->SearchPanoramaCheckBox->click();
    EXPECT_FALSE(home->SearchPanoramaCheckBox->isChecked());
    EXPECT_TRUE(home->SearchImageCheckBox->isChecked());

    // Each of these moves one part of the request away from its default, so that the reset of
    // every part can be seen.
    home->FText0->setText("place");
    home->CaseCheckBox->click();
    home->TitleOnlyButton->click();
    home->ClearButton->click();
    EXPECT_TRUE(home->FText0->text().isEmpty());
    EXPECT_FALSE(home->CaseCheckBox->isChecked());
    EXPECT_TRUE(home->AllTextButton->isChecked());
    EXPECT_TRUE(home->SearchImageCheckBox->isChecked());
    EXPECT_TRUE(home->SearchPanoramaCheckBox->isChecked());
}

// ---- Timeline ----

TEST_F(ControlTabs, TimelinePositionsShowTheirYears) {
    ASSERT_NO_FATAL_FAILURE(Open());
    ShowTab(TTwHomeWin::kTimeTab);
    EXPECT_EQ(home->TimeScrollBar->value(), 1800);
    EXPECT_EQ(home->DateFrom->text(), "1902");
    EXPECT_EQ(home->DateTo->text(), "now");
    struct Case {
        int position;
        const char* from;
        // Position 0 is open at the early end and shows dashes. Only 25 further along, the span is
        // already another one, 3014 BC to 61.
        const char* to;
    } cases[] = {{0, "---", "55 BC"}, {25, "3014 BC", "61"}, {1600, "1811", "1902"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.position);
        // Holding the slider down, moving it and letting go imitates a drag with the mouse. The
        // dates change at the release, not during the move.
        home->TimeScrollBar->setSliderDown(true);
        home->TimeScrollBar->setSliderPosition(c.position);
        home->TimeScrollBar->setSliderDown(false);
        EXPECT_EQ(home->DateFrom->text(), c.from);
        EXPECT_EQ(home->DateTo->text(), c.to);
    }
    // Up to 55 BC: York's stone-age view and Bath's Roman panorama.
    home->TimeScrollBar->triggerAction(QAbstractSlider::SliderToMinimum);
    EXPECT_TRUE(IsFoundPlace(PlaceNamed("York")));
    EXPECT_TRUE(IsFoundPlace(PlaceNamed("Bath")));
    // Dover's earliest view is from 1066, well after 55 BC.
    EXPECT_FALSE(IsFoundPlace(PlaceNamed("Dover")));
    EXPECT_EQ(home->timelineGeneration, FoundSetId());
}

TEST_F(ControlTabs, DraggingSelectsOnceOnReleaseAndArrowStepsOnceAfterTheLast) {
    ASSERT_NO_FATAL_FAILURE(Open());
    ShowTab(TTwHomeWin::kTimeTab);
    QScrollBar* bar = home->TimeScrollBar;
    const int before = FoundSetId();

    bar->setSliderDown(true);
    // Sixteen positions from 1750 down to 1000, all while the thumb is held.
    for (int p = 1750; p >= 1000; p -= 50)
        bar->setSliderPosition(p);
    EXPECT_EQ(FoundSetId(), before);  // only the strip follows the thumb
    EXPECT_EQ(home->DateFrom->text(), "1902");
    // The strip moved once and then waits for its throttle.
    EXPECT_TRUE(home->ScrollBlockTimer.isActive());
    // The first move shifts the strip and starts the throttle timer. Later moves only note that an
    // update is due, which spares the strip a redraw at each position.
    EXPECT_TRUE(home->stripUpdatePending);
    bar->setSliderDown(false);
    // The release selects exactly once and leaves no selection timer running, so a second
    // selection can't follow it.
    EXPECT_EQ(FoundSetId(), before + 1);
    EXPECT_FALSE(home->SearchTimer.isActive());
    // Running the tick by hand applies the pending update. The strip then stands at the bar's
    // 1000, or at its own end if it can't scroll that far.
    home->ScrollBlockTimerTimer();
    QScrollBar* strip = home->TimeScrollBox->horizontalScrollBar();
    EXPECT_EQ(strip->value(), std::min(1000, strip->maximum()));

    // Ten arrow steps: no selection until the timer runs out after the last.
    for (int i = 0; i < 10; ++i)
        QTest::keyClick(bar, Qt::Key_Left);
    // Ten steps of 20 each take the bar from 1000 to 800.
    EXPECT_EQ(bar->value(), 800);
    EXPECT_EQ(FoundSetId(), before + 1);
    EXPECT_TRUE(home->SearchTimer.isActive());
    // In milliseconds. The delay lets a held arrow key pass over many positions without a
    // selection for each.
    EXPECT_EQ(home->SearchTimer.interval(), 1000);
    home->SearchTimerTimer();  // what the timer's tick runs
    EXPECT_EQ(FoundSetId(), before + 2);
    EXPECT_EQ(home->DateFrom->text(), "1154");

    // A page step selects at once; Enter in the bar selects again.
    QTest::keyClick(bar, Qt::Key_PageUp);
    // One page is 200, from 800 to 600, and a step that large does not wait for the timer.
    EXPECT_EQ(bar->value(), 600);
    EXPECT_EQ(FoundSetId(), before + 3);
    QTest::keyClick(bar, Qt::Key_Return);
    // Enter selects again though the position has not changed, so the timeline can take back the
    // found set from another tab.
    EXPECT_EQ(FoundSetId(), before + 4);
}

TEST_F(ControlTabs, AWheelStepOnTheBarSelectsAsAnArrowStepDoes) {
    ASSERT_NO_FATAL_FAILURE(Open());
    ShowTab(TTwHomeWin::kTimeTab);
    QScrollBar* bar = home->TimeScrollBar;
    const int before = FoundSetId();
    // Qt counts wheel turns in eighths of a degree and an ordinary notch is 120, so the sign of
    // the argument gives the direction.
    auto wheel = [bar](int notches) {
        const QPointF at(bar->width() / 2.0, bar->height() / 2.0);
        QWheelEvent event(at, bar->mapToGlobal(at), QPoint(), QPoint(0, 120 * notches),
                          Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(bar, &event);
    };

    // A few steps of the wheel: the dates follow at once, the selection after the
    // selection timer.
    for (int i = 0; i < 4; ++i)
        wheel(-1);
    // Read from the bar instead of assumed, because how far a notch scrolls depends on the
    // application's wheel setting.
    const int position = bar->value();
    // If the wheel had not moved the bar, the date checks below would only confirm the starting
    // position.
    ASSERT_NE(position, 1800);
    // The expected dates come from the same step functions for whatever position was reached, with
    // the table's NowYear for the open end.
    const TimelineSpan span = TimelineSpanOfStep(TimelineStep(position), ThePlaceTable().NowYear);
    EXPECT_EQ(home->DateFrom->text().toStdString(), DateFromText(span.from));
    EXPECT_EQ(home->DateTo->text().toStdString(), DateToText(span.to, ThePlaceTable().NowYear));
    EXPECT_NE(home->DateFrom->text(), "1902");
    EXPECT_EQ(FoundSetId(), before);
    EXPECT_TRUE(home->SearchTimer.isActive());
    EXPECT_EQ(home->SearchTimer.interval(), 1000);
    home->SearchTimerTimer();
    EXPECT_EQ(FoundSetId(), before + 1);
    EXPECT_EQ(home->timelineGeneration, FoundSetId());
    EXPECT_EQ(home->timeStep, TimelineStep(position));
    // The strip follows the bar once its throttle has run.
    home->ScrollBlockTimerTimer();
    QScrollBar* strip = home->TimeScrollBox->horizontalScrollBar();
    EXPECT_EQ(strip->value(), std::min(position, strip->maximum()));
}

// ---- Tour ----

TEST_F(ControlTabs, TourKeysMoveWithinTheGrid) {
    ASSERT_NO_FATAL_FAILURE(Open());
    ShowTab(TTwHomeWin::kTourTab);
    // The grid has five panels in a row and 34 in all, 0 to 33. Down from 28 gives 33, but from 29
    // it would give 34, which doesn't exist, so the choice stays. Left and Right stop at the row's
    // ends and don't wrap: 4, 9 and 29 stay on Right, 5 on Left. The case with -1 must come first,
    // as later ones leave a panel chosen.
    struct Case {
        int from;  // -1: nothing chosen yet
        Qt::Key key;
        int to;
    } cases[] = {
        {-1, Qt::Key_Up, 0},     {0, Qt::Key_Left, 0},    {0, Qt::Key_Up, 0},
        {7, Qt::Key_Up, 2},      {12, Qt::Key_Left, 11},  {28, Qt::Key_Down, 33},
        {29, Qt::Key_Down, 29},  {33, Qt::Key_Down, 33},  {4, Qt::Key_Right, 4},
        {9, Qt::Key_Right, 9},   {29, Qt::Key_Right, 29}, {33, Qt::Key_Right, 33},
        {32, Qt::Key_Right, 33}, {5, Qt::Key_Left, 5},    {6, Qt::Key_Space, 6},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.from << " key " << c.key);
        if (c.from >= 0) home->TourPanelClick(c.from);
        QTest::keyClick(home->TabToDummy, c.key);
        EXPECT_EQ(home->selectedTour, c.to);
        // Holds for keys that can't move as well: the chosen tour's set is still the current one.
        EXPECT_EQ(home->tourGeneration, FoundSetId());
        // The chosen panel is sunken and darker; the one before has its colour back.
        const ChoicePanel* panel = home->TP[static_cast<std::size_t>(c.to)];
        EXPECT_EQ(panel->palette().color(QPalette::Window), ColourOfBgr(panel->colour - 9252));
        // When the choice did not move, the panel is still sunken, so its plain colour can't be
        // expected. Plain colours alternate between even and odd panels.
        if (c.from >= 0 && c.from != c.to) {
            EXPECT_EQ(home->TP[static_cast<std::size_t>(c.from)]->palette().color(QPalette::Window),
                      ColourOfBgr(c.from % 2 == 0 ? 15527148 : 13553358));
        }
    }
}

TEST_F(ControlTabs, TabLeavesTheGridsAndBringsTheChoiceBack) {
    ASSERT_NO_FATAL_FAILURE(Open());
    // hasFocus() is true only in the active window, so the focus checks need the stage to be
    // active first.
    ASSERT_TRUE(QTest::qWaitForWindowActive(stage.get()));
    ShowTab(TTwHomeWin::kTourTab);
    home->TourPanelClick(9);
    ASSERT_TRUE(home->TabToDummy->hasFocus());
    QTest::keyClick(home->TabToDummy, Qt::Key_Tab);
    EXPECT_FALSE(home->TabToDummy->hasFocus());
    EXPECT_EQ(home->selectedTour, 9);

    // Coming back into the grid with the Tab key runs the chosen tour again.
    home->setFocus();
    const int id = FoundSetId();
    // The reason has to be given, because it is how the grid can tell entry by the Tab key from
    // other focus changes.
    home->TabToDummy->setFocus(Qt::TabFocusReason);
    EXPECT_EQ(FoundSetId(), id + 1);
    EXPECT_EQ(home->tourGeneration, FoundSetId());
}

TEST_F(ControlTabs, CoastTourOrdersTheSetAlongTheCoastAndOthersDoNot) {
    ASSERT_NO_FATAL_FAILURE(Open());
    ShowTab(TTwHomeWin::kTourTab);
    home->TourPanelClick(kCoastTourTag);
    EXPECT_TRUE(IsCoastTour());
    // The fixture's coast order is places 0, 4 and 6, so Dover follows Aberdeen although other
    // places lie between them in the table.
    EXPECT_EQ(CoastNext(PlaceNamed("Aberdeen")), PlaceNamed("Dover"));
    EXPECT_TRUE(home->MMFlashTimer.isActive());
    home->TourPanelClick(4);
    EXPECT_FALSE(IsCoastTour());
    // Any other tour clears the coast order, so there is no next place even for one that is on the
    // coast.
    EXPECT_EQ(CoastNext(PlaceNamed("Aberdeen")), -1);
}

// ---- Slideshow ----

TEST_F(ControlTabs, LastFoundSetPanelNeedsAFoundSetAndShowsACoastTourRoundTheCoast) {
    ASSERT_NO_FATAL_FAILURE(Open());
    ShowTab(TTwHomeWin::kShowTab);
    EXPECT_FALSE(home->ShowPanels[3]->isEnabled());
    EXPECT_FALSE(home->ShowPanels[3]->Picture->isVisible());
    // Calls the handler directly, past the disabled panel, to show that the handler itself refuses
    // when there is no found set.
    home->ShowPanelClick(3);
    EXPECT_EQ(home->selectedShow, -1);
    EXPECT_FALSE(ShowListNotEmpty());

    QTest::keyClick(home->TabToDummy2, Qt::Key_Down);  // nothing chosen yet: show 0
    EXPECT_EQ(home->selectedShow, 0);
    EXPECT_EQ(ThePlaceTable().showList.showType, kShowBeautifulBritain);
    EXPECT_TRUE(home->MMFlashTimer.isActive());
    EXPECT_TRUE(home->flashShowList);
    QTest::keyClick(home->TabToDummy2, Qt::Key_Right);
    EXPECT_EQ(home->selectedShow, 1);
    // The panels stand two in a row, so Down from 1 aims at 3. The refusal keeps the old choice
    // instead of clearing it.
    QTest::keyClick(home->TabToDummy2, Qt::Key_Down);  // show 3 refused: no found set
    EXPECT_EQ(home->selectedShow, 1);

    ShowTab(TTwHomeWin::kTourTab);
    home->TourPanelClick(kCoastTourTag);
    ShowTab(TTwHomeWin::kShowTab);
    EXPECT_TRUE(home->ShowPanels[3]->isEnabled());
    home->ShowPanelClick(3);
    EXPECT_EQ(home->selectedShow, 3);
    // The panel is the same one, but the found set now comes from the coast tour, so the show
    // takes the coast type. Its three places are Aberdeen, Dover and Lands End.
    EXPECT_EQ(ThePlaceTable().showList.showType, kShowRoundCoast);
    EXPECT_EQ(ThePlaceTable().showList.count, 3);
}

TEST_F(ControlTabs, ImagesAndPanoramasFallBackToBothWhenTheShowNeedsIt) {
    ASSERT_NO_FATAL_FAILURE(Open());
    ShowTab(TTwHomeWin::kShowTab);
    // "Everywhere" with panoramas alone: the three places that have one.
    home->ShowPanelClick(2);
    // Panoramas go on before pictures go off. In the other order neither kind would be on in
    // between.
    home->ShowPanoramas->click();
    home->ShowImages->click();
    EXPECT_FALSE(home->ShowImages->isChecked());
    EXPECT_TRUE(home->ShowPanoramas->isChecked());
    EXPECT_EQ(boxes.beeps, 0);
    EXPECT_EQ(ThePlaceTable().showList.count, 3);

    // "Beautiful Britain" has no panorama: both kinds come back, with a beep.
    home->ShowImages->click();
    home->ShowPanelClick(0);
    EXPECT_EQ(boxes.beeps, 0);
    home->ShowImages->click();
    EXPECT_TRUE(home->ShowImages->isChecked());
    EXPECT_TRUE(home->ShowPanoramas->isChecked());
    EXPECT_EQ(boxes.beeps, 1);
    // Bath and Edinburgh. Bath does have a panorama, but only its picture view carries the
    // Beautiful Britain topic.
    EXPECT_EQ(ThePlaceTable().showList.count, 2);
}

TEST_F(ControlTabs, SpinEditsGiveTheImageTimeAndThePanoramaSpeed) {
    ASSERT_NO_FATAL_FAILURE(Open());
    // The edit counts seconds and the screen keeps milliseconds, so 6 s is the starting value.
    EXPECT_EQ(home->imageTime, 6000);
    EXPECT_EQ(home->CSpinEdit1->maximum(), 20);
    EXPECT_TRUE(home->CSpinEdit1->findChild<QLineEdit*>()->isReadOnly());
    // Any value other than -1 will do; it shows that changing the time resets the title count.
    TheSlideshowState().titleTicks = 40;
    home->CSpinEdit1->setValue(0);
    // Zero seconds becomes half a second, so the show never runs with no pause at all.
    EXPECT_EQ(home->imageTime, 500);
    EXPECT_EQ(st.showInterval, 500);
    EXPECT_EQ(TheSlideshowState().titleTicks, -1);
    home->CSpinEdit1->setValue(9);
    EXPECT_EQ(st.showInterval, 9000);

    int reported = 0;
    home->panoramaSpinSpeedChanged = [&](int speed) { reported = speed; };
    struct Case {
        int seconds;
        int speed;
    } cases[] = {{45, 844}, {12, 3166}, {120, 316}, {11, 3166}, {121, 316}};
    for (const Case& c : cases) {
        home->PanoSpeedSpinEdit->setValue(c.seconds);  // the edit keeps 12..120
        EXPECT_EQ(home->PanoramaSpinSpeed(), c.speed) << c.seconds;
    }
    // The last change was to 120 seconds, and the callback gets the speed, not the seconds.
    EXPECT_EQ(reported, 316);
}

// ---- music ----

TEST_F(ControlTabs, MusicMenuFollowsTheUserMusicFile) {
    ASSERT_NO_FATAL_FAILURE(Open());
    const std::string userMusic = dir.File("data/000/UserMusic.mid");
    dir.Write("music/tune.mid", "MThd one");
    QString offeredFolder;
    // Takes the place of the file dialog and keeps the folder it was asked to start in.
    home->chooseMusicFile = [&](const QString& folder) {
        offeredFolder = folder;
        return QString::fromStdString(dir.File("music/tune.mid"));
    };
    home->LoadNewMusicFile->trigger();
    EXPECT_EQ(offeredFolder, "/");  // nothing chosen before: the root of the data folder
    EXPECT_EQ(dir.Read("data/000/UserMusic.mid"), "MThd one");
    EXPECT_TRUE(home->MusicIHaveLoaded->isChecked());
    // The second load starts in the folder of the last chosen file and has to replace the copy
    // already there.
    home->LoadNewMusicFile->trigger();
    EXPECT_EQ(offeredFolder, QString::fromStdString(dir.File("music/")));

    std::filesystem::remove(userMusic);
    // Opening the menu is what makes it look for the file again. popup() returns at once, so the
    // test can hide it straight away.
    home->MusicPopupMenu->popup(QPoint(0, 0));
    home->MusicPopupMenu->hide();
    EXPECT_TRUE(home->StandardMusic->isChecked());
    EXPECT_FALSE(home->MusicIHaveLoaded->isEnabled());
    EXPECT_TRUE(boxes.boxes.empty());
}

// A packaged install's data folder is the system's: the music goes to the user's own folder,
// made on the first load, and the data folder is left as it was.
TEST_F(ControlTabs, PackagedInstallLoadsMusicIntoTheUsersFolder) {
    // Must be set before Open, which hands the folder to the shell when creating it.
    userFilesFolder = dir.File("home/.local/share/tourview/");
    ASSERT_NO_FATAL_FAILURE(Open());
    dir.Write("music/tune.mid", "MThd three");
    home->chooseMusicFile = [&](const QString&) {
        return QString::fromStdString(dir.File("music/tune.mid"));
    };
    home->LoadNewMusicFile->trigger();
    // In the user's folder the file lies at the top, without the 000 folder used under the data
    // folder.
    EXPECT_EQ(dir.Read("home/.local/share/tourview/UserMusic.mid"), "MThd three");
    EXPECT_FALSE(std::filesystem::exists(dir.File("data/000/UserMusic.mid")));
    EXPECT_TRUE(home->MusicIHaveLoaded->isChecked());
    home->MusicPopupMenu->popup(QPoint(0, 0));
    home->MusicPopupMenu->hide();
    // The menu looks for the file in the same folder the load wrote to; otherwise the item would
    // be greyed out here.
    EXPECT_TRUE(home->MusicIHaveLoaded->isEnabled());
    EXPECT_TRUE(boxes.boxes.empty());
}

TEST_F(ControlTabs, FailedMusicCopyShowsTheDestinationAndKeepsTheChoice) {
    ASSERT_NO_FATAL_FAILURE(Open());
    dir.Write("music/tune.mid", "MThd two");
    home->chooseMusicFile = [&](const QString&) {
        return QString::fromStdString(dir.File("music/tune.mid"));
    };
    // A read-only music folder, holding the music loaded before. Root writes there all the
    // same, so for root something that is not a file stands where the copy must go.
    const std::string userMusic = dir.File("data/000/UserMusic.mid");
    const bool root = ::geteuid() == 0;
    if (root) {
        // Creates a directory with the music file's own name, which makes the copy fail even for
        // root.
        std::filesystem::create_directories(userMusic);
    } else {
        dir.Write("data/000/UserMusic.mid", "MThd earlier");
        // Read and execute let the folder be listed and entered, but no file can be created or
        // renamed in it.
        std::filesystem::permissions(dir.File("data/000"), std::filesystem::perms::owner_read |
                                                               std::filesystem::perms::owner_exec);
    }
    home->LoadNewMusicFile->trigger();
    if (!root) {
        // Write access comes back before anything is checked, so the temporary folder can be
        // removed even when a check fails.
        std::filesystem::permissions(dir.File("data/000"), std::filesystem::perms::owner_all);
        EXPECT_EQ(dir.Read("data/000/UserMusic.mid"), "MThd earlier");
    }
    EXPECT_EQ(boxes.Lines(), std::vector<std::string>{
                                 std::string(texts::kErrorCaption) +
                                 ": Error: failed to copy music file to destination " + userMusic +
                                 " - check this directory is not write-protected, then "
                                 "try again.\n"});
    // The failed load must not switch to user music, even though an earlier music file may be
    // there.
    EXPECT_TRUE(home->StandardMusic->isChecked());
    EXPECT_FALSE(home->MusicIHaveLoaded->isChecked());
    // No half-written copy is left behind.
    int files = 0;
    // rfind with start 0 tests for a prefix, and each match adds one to the count.
    for (const auto& entry : std::filesystem::directory_iterator(dir.File("data/000")))
        files += entry.path().filename().string().rfind("UserMusic.mid.tmp", 0) == 0;
    EXPECT_EQ(files, 0);
}

}  // namespace
}  // namespace tourview
