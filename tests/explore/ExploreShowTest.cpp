// The local slideshow, a step while it runs, and a table of one place.
#include <QElapsedTimer>

#include "ExploreFixture.h"

namespace tourview {
namespace {

using test::ExploreFixture;

// ---- the local slideshow ----

TEST_F(ExploreFixture, SlideshowStoppedBeforeItsFirstLapResumesThere) {
    AddPlace("Bath", 1700, 3900, Pictures(4));
    AddPlace("Wells", 1800, 3900, Pictures(2));
    ASSERT_NO_FATAL_FAILURE(Open());
    ShowAt(Place("Bath"));
    st.showInterval = 150;

    explore->SShowButton->click();
    EXPECT_FALSE(st.showStopped);
    EXPECT_EQ(st.currentTab, 1);
    EXPECT_EQ(st.showLaps, 1);
    EXPECT_TRUE(explore->ShowTimer.isActive());
    ASSERT_TRUE(QTest::qWaitFor([&] { return st.currentTab == 2; }, 5000));

    // Stopped at tab 2 in the first lap: the next start resumes at tab 2.
    explore->SShowButton->click();
    EXPECT_TRUE(st.showStopped);
    EXPECT_FALSE(explore->ShowTimer.isActive());
    EXPECT_EQ(st.showStartTab, 2);
    QTest::keyClick(explore.get(), Qt::Key_F5);
    EXPECT_FALSE(st.showStopped);
    EXPECT_EQ(st.currentTab, 2);

    // Once round (3, 4, 1, 2): a stop now starts the next show at tab 1.
    ASSERT_TRUE(QTest::qWaitFor([&] { return st.showLaps == 2; }, 10000));
    EXPECT_EQ(st.currentTab, 2);
    QTest::keyClick(explore.get(), Qt::Key_F5);
    EXPECT_TRUE(st.showStopped);
    EXPECT_EQ(st.showStartTab, 1);
    explore->SShowButton->click();
    EXPECT_EQ(st.currentTab, 1);
    explore->SShowButton->click();
}

TEST_F(ExploreFixture, PictureStillLoadingDelaysTheSlideshowStep) {
    AddPlace("Bath", 1700, 3900, Pictures(3));
    AddPlace("Wells", 1800, 3900, Pictures(2));
    ASSERT_NO_FATAL_FAILURE(Open());
    const int bath = Place("Bath");
    ShowAt(bath);
    st.showInterval = 400;
    explore->SShowButton->click();
    ASSERT_EQ(st.currentTab, 1);
    ASSERT_TRUE(WaitIdle());

    // The read-ahead of tab 2 is still running (held here, since a real one ends at once).
    cache->LoadingPictureIndex = FirstView(bath) + 1;
    explore->ShowTimer.stop();
    explore->AdvanceShow();  // the timer's tick
    EXPECT_EQ(st.currentTab, 1);
    EXPECT_TRUE(explore->ShowTimer.isActive());
    EXPECT_GT(explore->ShowTimer.remainingTime(), 300);  // tried again a whole interval on

    cache->LoadingPictureIndex = -1;
    ASSERT_TRUE(QTest::qWaitFor([&] { return st.currentTab == 2; }, 5000));
    explore->SShowButton->click();
}

TEST_F(ExploreFixture, CompassStepDuringTheSlideshowRestartsItAtTheNextPlace) {
    AddPlace("Bath", 1700, 3900, Pictures(3));
    AddPlace("Wells", 1800, 3900, Pictures(3));
    ASSERT_NO_FATAL_FAILURE(Open());
    const int bath = Place("Bath");
    const int wells = Place("Wells");
    ShowAt(bath);
    st.showInterval = 300;
    explore->SShowButton->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return st.currentTab == 2; }, 5000));

    QElapsedTimer clock;
    clock.start();
    QTest::keyClick(explore.get(), Qt::Key_Right);
    EXPECT_EQ(st.currentPlace, wells);
    EXPECT_EQ(map.placesShown.back(), wells);
    EXPECT_TRUE(map.visible);
    EXPECT_EQ(st.currentTab, 0);
    EXPECT_EQ(st.arrivalMode, ArrivalMode::AutoShow);
    EXPECT_FALSE(st.showStopped);  // running again, waiting for its first tick
    EXPECT_EQ(st.showStartTab, 1);
    EXPECT_EQ(st.showLaps, 0);
    // Tab 1 is read ahead after a third of the interval; the show starts after all of it.
    EXPECT_EQ(st.prefetchView, FirstView(wells));
    EXPECT_TRUE(explore->ToCacheTimer.isActive());
    EXPECT_EQ(explore->ToCacheTimer.interval(), 100);
    EXPECT_TRUE(explore->ShowTimer.isActive());
    EXPECT_EQ(explore->ShowTimer.interval(), 300);

    ASSERT_TRUE(QTest::qWaitFor([&] { return st.currentTab == 1; }, 5000));
    EXPECT_GE(clock.elapsed(), 250);
    EXPECT_EQ(st.currentPlace, wells);
    EXPECT_EQ(st.showLaps, 1);
    EXPECT_FALSE(map.visible);
    EXPECT_EQ(explore->back->Count(), 1);
    explore->SShowButton->click();
}

TEST_F(ExploreFixture, PeekDuringTheSlideshowRestartsTheShow) {
    AddPlace("Bath", 1700, 3900, Pictures(3));
    AddPlace("Wells", 1800, 3900, Pictures(3));
    ASSERT_NO_FATAL_FAILURE(Open());
    const int bath = Place("Bath");
    const int wells = Place("Wells");
    ShowAt(bath);
    st.showInterval = 60000;  // no step of its own during the test
    explore->SShowButton->click();
    ASSERT_EQ(st.currentTab, 1);
    ASSERT_TRUE(WaitIdle());
    explore->AdvanceShow();
    ASSERT_EQ(st.currentTab, 2);
    ASSERT_TRUE(WaitIdle());

    // Back to the same view: the show runs on from the saved tab.
    QTest::keyPress(explore.get(), Qt::Key_Control);
    EXPECT_TRUE(st.showStopped);
    EXPECT_EQ(st.currentTab, 0);
    EXPECT_TRUE(map.visible);
    EXPECT_EQ(st.arrivalMode, ArrivalMode::PeekFromShow);
    QTest::keyRelease(explore.get(), Qt::Key_Control);
    EXPECT_FALSE(st.showStopped);
    EXPECT_EQ(st.currentTab, 2);
    EXPECT_EQ(st.showStartTab, 2);
    EXPECT_EQ(st.showLaps, 1);
    EXPECT_EQ(st.arrivalMode, ArrivalMode::AutoShow);
    EXPECT_TRUE(explore->ShowTimer.isActive());

    // Another place chosen on the map meanwhile: the show starts there at once, at tab 1.
    ASSERT_TRUE(WaitIdle());
    QTest::keyPress(explore.get(), Qt::Key_Shift);
    explore->GoToPlace(wells, true);
    ASSERT_TRUE(WaitIdle());
    QTest::keyRelease(explore.get(), Qt::Key_Shift);
    EXPECT_EQ(st.currentPlace, wells);
    EXPECT_FALSE(st.showStopped);
    EXPECT_EQ(st.currentTab, 1);
    EXPECT_EQ(st.arrivalMode, ArrivalMode::AutoShow);
    explore->SShowButton->click();
}

// ---- one place ----

TEST_F(ExploreFixture, OnePlaceShowsTab1AtOnceAndNeverShowsTheMap) {
    AddPlace("Tarnwick", 1700, 3900, Pictures(3));
    ASSERT_NO_FATAL_FAILURE(Open());
    ShowAt(0);
    // Tab 1 without an arrival pause.
    EXPECT_EQ(st.currentTab, 1);
    EXPECT_TRUE(explore->LanPicture->isVisible());
    for (QPushButton* b : {explore->NorthButton, explore->SouthButton, explore->EastButton,
                           explore->WestButton, explore->BackButton})
        EXPECT_FALSE(b->isEnabled()) << b->objectName().toStdString();
    EXPECT_FALSE(explore->WithinSet->isEnabled());

    const int mapShows = map.shows;
    QTest::keyClick(explore.get(), Qt::Key_Home);
    EXPECT_TRUE(explore->isVisible());
    QTest::mousePress(explore->MapButton, Qt::LeftButton);
    QTest::mouseRelease(explore->MapButton, Qt::LeftButton);
    QTest::keyClick(explore.get(), Qt::Key_0);
    QTest::keyPress(explore.get(), Qt::Key_Shift);
    QTest::keyRelease(explore.get(), Qt::Key_Shift);
    EXPECT_EQ(st.currentTab, 1);
    EXPECT_EQ(map.shows, mapShows);

    // Next view wraps from the last tab to tab 1.
    explore->TabBtnClick(3);
    QTest::keyClick(explore.get(), Qt::Key_Return);
    EXPECT_EQ(st.currentTab, 1);
    EXPECT_EQ(map.shows, mapShows);

    // Every showing starts at tab 1 again.
    explore->TabBtnClick(2);
    explore->hide();
    ASSERT_TRUE(WaitIdle());  // a read-ahead cancelled by the hide has ended
    explore->ShowWindow();
    EXPECT_EQ(st.currentTab, 1);
}

}  // namespace
}  // namespace tourview
