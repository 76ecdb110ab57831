// The slideshow's cycle of map, zoom and views, its titles and product texts, and the
// user's ways out of it.
#include <QFontMetrics>
#include <QLabel>
#include <QTextDocumentFragment>
#include <QToolButton>

#include <map>

#include "ShowFixture.h"

namespace tourview {
namespace {

using test::kCoast;
using test::ShowFixture;

// The caption space's text without its markup.
struct ShowWithCaptions : ShowFixture {
    std::string CapText() const {
        return QTextDocumentFragment::fromHtml(show->CapSpace->text()).toPlainText().toStdString();
    }
};

// Two places round the coast: Ashford with two stills, then Beer with one.
struct CoastShow : ShowWithCaptions {
    int ashford = -1;
    int beer = -1;
    void OpenCoast() {
        const int a = AddPlace("Ashford", 1700, 3900,
                               {Still("The quay.", kCoast), Still("The cliffs.", kCoast)});
        const int b = AddPlace("Beer", 1800, 4000, {Still("The beach.", kCoast)});
        writer.SetCoastOrder({a, b});
        ASSERT_NO_FATAL_FAILURE(Open());
        ashford = Place("Ashford");
        beer = Place("Beer");
    }
};

TEST_F(ShowFixture, LayoutWithoutTheStandardMusicEndsTheProgram) {
    AddPlace("Ashford", 1700, 3900, {Still("The quay."), Still("The cliffs.")});
    standardMusic = false;
    ASSERT_NO_FATAL_FAILURE(Open());
    EXPECT_FALSE(show->layoutDone);
    EXPECT_TRUE(shell->Quitting);
    EXPECT_EQ(boxes.Lines(), std::vector<std::string>{
                                 "Rondavue Demo Error: Cannot read data file - is Rondavue Demo "
                                 "correctly installed?"});
}

// ---- the cycle ----

TEST_F(CoastShow, PlaceCycleRunsMapZoomStillsAndBackAtTheImageTime) {
    options.imageTime = 6000;
    map.scrollX = 1500;
    map.scrollY = 3700;
    ASSERT_NO_FATAL_FAILURE(OpenCoast());
    ASSERT_NO_FATAL_FAILURE(Start(kShowRoundCoast, ashford));

    // Map phase at the start: the place marked and its heading, the zoom T away.
    EXPECT_TRUE(show->FirstPicTimer.isActive());
    EXPECT_EQ(show->FirstPicTimer.interval(), 6000);
    EXPECT_TRUE(map.visible);
    EXPECT_FALSE(map.inputEnabled);
    EXPECT_EQ(map.placesShown, std::vector<int>{ashford});
    EXPECT_EQ(st.mapPlace, ashford);
    EXPECT_TRUE(show->CapSpace->isVisible());
    EXPECT_EQ(CapText(), "Ashford, Devon, England");
    EXPECT_EQ(st.nextView, FirstView(ashford));

    // The zoom draws frames 1 to 13 from the dot (map scroll and the one-pixel offset
    // taken off) over the map, then the first still replaces the map.
    ASSERT_NO_FATAL_FAILURE(RunZoom());
    std::vector<int> frames(13);
    for (int i = 0; i < 13; ++i)
        frames[static_cast<std::size_t>(i)] = i + 1;
    EXPECT_EQ(show->explodeDrawn, frames);
    const QRect area = show->LanPicture->geometry();
    EXPECT_EQ(show->explode.frame[0].centreX, 1700 - 1500 - 1);
    EXPECT_EQ(show->explode.frame[0].centreY, 3900 - 3700 - 1);
    EXPECT_EQ(show->explode.frame[13].width, area.width() * 13 / 14);
    EXPECT_EQ(show->explode.frame[13].height, area.height() * 13 / 14);
    const QRect last = show->explode.frame[13].Rect();
    EXPECT_EQ(map.canvas.pixel(last.topLeft()) & 0xFFFFFF, 0xFFFFFFu);

    EXPECT_FALSE(map.visible);
    EXPECT_TRUE(show->LanPicture->isVisible());
    EXPECT_EQ(st.shownView, FirstView(ashford));
    EXPECT_TRUE(show->NextPicTimer.isActive());
    EXPECT_EQ(show->NextPicTimer.interval(), 6000);
    EXPECT_FALSE(show->BackToMapTimer.isActive());

    // The last still of the place: T until the map comes back.
    ASSERT_NO_FATAL_FAILURE(NextPic());
    EXPECT_EQ(st.shownView, FirstView(ashford) + 1);
    EXPECT_EQ(st.nextView, -1);
    EXPECT_FALSE(show->NextPicTimer.isActive());
    EXPECT_TRUE(show->BackToMapTimer.isActive());
    EXPECT_EQ(show->BackToMapTimer.interval(), 6000);

    // Back on the map with the old place still marked for T/3, then the new place for 2T/3.
    show->BackToMapTimerTimer();
    EXPECT_TRUE(map.visible);
    EXPECT_EQ(map.placesShown.back(), ashford);
    EXPECT_EQ(st.currentPlace, beer);
    EXPECT_EQ(st.nextView, FirstView(beer));
    EXPECT_TRUE(show->NewMapPlaceTimer.isActive());
    EXPECT_EQ(show->NewMapPlaceTimer.interval(), 2000);

    show->NewMapPlaceTimerTimer();
    EXPECT_EQ(map.placesShown.back(), beer);
    EXPECT_EQ(st.mapPlace, beer);
    EXPECT_EQ(CapText(), "Beer, Devon, England");
    EXPECT_TRUE(show->FirstPicTimer.isActive());
    EXPECT_EQ(show->FirstPicTimer.interval(), 4000);
    EXPECT_FALSE(show->NewMapPlaceTimer.isActive());
}

TEST_F(CoastShow, StillLoadingDelaysTheZoomAndTheNextViewIn200MsSteps) {
    ASSERT_NO_FATAL_FAILURE(OpenCoast());
    ASSERT_NO_FATAL_FAILURE(Start(kShowRoundCoast, ashford));
    ASSERT_TRUE(WaitIdle());

    // The first still is still being read: the zoom waits, nothing else moves.
    const std::vector<int> marked = map.placesShown;
    cache->LoadingPictureIndex = st.nextView;
    for (int poll = 0; poll < 2; ++poll) {
        show->FirstPicTimerTimer();
        EXPECT_TRUE(show->FirstPicTimer.isActive());
        EXPECT_EQ(show->FirstPicTimer.interval(), 200);
        EXPECT_TRUE(show->explodeDrawn.empty());
        EXPECT_FALSE(show->ExplodeTimer.isActive());
        EXPECT_TRUE(map.visible);
        EXPECT_EQ(map.placesShown, marked);
        EXPECT_EQ(st.nextView, FirstView(ashford));
        EXPECT_EQ(st.shownView, -1);
    }
    cache->LoadingPictureIndex = -1;
    ASSERT_NO_FATAL_FAILURE(RunZoom());
    EXPECT_EQ(show->explodeDrawn.size(), 13u);
    EXPECT_EQ(st.shownView, FirstView(ashford));

    // The same for the next still.
    ASSERT_TRUE(WaitIdle());
    cache->LoadingPictureIndex = st.nextView;
    show->NextPicTimerTimer();
    EXPECT_TRUE(show->NextPicTimer.isActive());
    EXPECT_EQ(show->NextPicTimer.interval(), 200);
    EXPECT_EQ(st.shownView, FirstView(ashford));
    EXPECT_EQ(st.nextView, FirstView(ashford) + 1);
    EXPECT_FALSE(show->BackToMapTimer.isActive());
    cache->LoadingPictureIndex = -1;
    ASSERT_NO_FATAL_FAILURE(NextPic());
    EXPECT_EQ(st.shownView, FirstView(ashford) + 1);
    EXPECT_TRUE(show->BackToMapTimer.isActive());
}

TEST_F(ShowFixture, PanoramaTurnDoneMovesOnAndKeepsTheViewerForAnotherPanorama) {
    const int a = AddPlace("Ashford", 1700, 3900, {Panorama("All round the quay.", kCoast)});
    const int b = AddPlace("Beer", 1800, 4000,
                           {Panorama("The beach.", kCoast), Panorama("The cove.", kCoast),
                            Still("The boats.", kCoast)});
    writer.SetCoastOrder({a, b});
    ASSERT_NO_FATAL_FAILURE(Open());
    const int ashford = Place("Ashford");
    const int beer = Place("Beer");
    ASSERT_NO_FATAL_FAILURE(Start(kShowRoundCoast, ashford));

    // A place with one panorama: it turns, and nothing waits on a timer meanwhile.
    ASSERT_NO_FATAL_FAILURE(RunZoom());
    EXPECT_EQ(viewer.turned, std::vector<int>{FirstView(ashford)});
    EXPECT_TRUE(viewer.visible);
    EXPECT_FALSE(show->LanPicture->isVisible());
    EXPECT_FALSE(show->BackToMapTimer.isActive());
    EXPECT_FALSE(show->NextPicTimer.isActive());

    // Its turn done: the viewer goes and the map comes back at once, at the next place.
    TurnDone();
    EXPECT_FALSE(viewer.visible);
    EXPECT_TRUE(map.visible);
    EXPECT_EQ(st.currentPlace, beer);
    EXPECT_FALSE(show->BackToMapTimer.isActive());
    EXPECT_TRUE(show->NewMapPlaceTimer.isActive());
    EXPECT_EQ(show->NewMapPlaceTimer.interval(), 2000);

    // Two panoramas in a row: the viewer stays up from one to the other.
    show->NewMapPlaceTimerTimer();
    ASSERT_NO_FATAL_FAILURE(RunZoom());
    const int hides = viewer.hides;
    TurnDone();
    EXPECT_EQ(viewer.hides, hides);
    EXPECT_TRUE(viewer.visible);
    EXPECT_EQ(viewer.turned,
              (std::vector<int>{FirstView(ashford), FirstView(beer), FirstView(beer) + 1}));
    EXPECT_FALSE(show->NextPicTimer.isActive());

    // A still after a panorama: the viewer goes and the still has its time.
    ASSERT_TRUE(WaitIdle());
    TurnDone();
    EXPECT_EQ(viewer.hides, hides + 1);
    EXPECT_FALSE(viewer.visible);
    EXPECT_EQ(st.shownView, FirstView(beer) + 2);
    EXPECT_TRUE(show->LanPicture->isVisible());
    EXPECT_TRUE(show->BackToMapTimer.isActive());
    EXPECT_EQ(show->BackToMapTimer.interval(), 6000);
}

TEST_F(ShowFixture, HidingTheShowWhileAPanoramaTurnsPutsTheViewerAway) {
    const int a = AddPlace("Ashford", 1700, 3900, {Panorama("All round the quay.", kCoast)});
    const int b = AddPlace("Beer", 1800, 4000, {Still("The boats.", kCoast)});
    writer.SetCoastOrder({a, b});
    ASSERT_NO_FATAL_FAILURE(Open());
    ASSERT_NO_FATAL_FAILURE(Start(kShowRoundCoast, Place("Ashford")));
    ASSERT_NO_FATAL_FAILURE(RunZoom());
    ASSERT_TRUE(viewer.visible);

    // Hidden by something other than its own buttons (another screen shown over it).
    show->hide();
    EXPECT_FALSE(viewer.visible);
    // The turn that ends afterwards belongs to nobody.
    TurnDone();
    EXPECT_FALSE(viewer.visible);
    EXPECT_EQ(st.currentPlace, Place("Ashford"));
    EXPECT_FALSE(show->NewMapPlaceTimer.isActive());
}

TEST_F(ShowFixture, EverywhereShowsTheFirstAdmittedViewOfEachPlace) {
    AddPlace("Ashford", 1700, 3900, {Still("The quay."), Still("The cliffs.")});
    // Panoramas are off: the first admitted view here is the second.
    AddPlace("Beer", 1800, 3950, {Panorama("The beach."), Still("The boats."), Still("Nets.")});
    AddPlace("Clovelly", 1900, 4000, {Still("The steep street.")});
    options.showPanoramas = false;
    ASSERT_NO_FATAL_FAILURE(Open());
    const int ashford = Place("Ashford");
    const int beer = Place("Beer");
    const int clovelly = Place("Clovelly");
    ASSERT_NO_FATAL_FAILURE(Start(kShowEverywhere, ashford));

    std::map<int, int> shown;  // place -> view
    for (int n = 0; n < 3; ++n) {
        ASSERT_NO_FATAL_FAILURE(RunZoom());
        shown[st.currentPlace] = st.shownView;
        EXPECT_EQ(st.nextView, -1);
        EXPECT_FALSE(show->NextPicTimer.isActive());
        EXPECT_TRUE(show->BackToMapTimer.isActive());
        show->BackToMapTimerTimer();
        show->NewMapPlaceTimerTimer();
    }
    EXPECT_TRUE(viewer.turned.empty());
    EXPECT_EQ(shown, (std::map<int, int>{{ashford, FirstView(ashford)},
                                         {beer, FirstView(beer) + 1},
                                         {clovelly, FirstView(clovelly)}}));
}

// ---- titles ----

TEST_F(ShowFixture, ScrollingTitleIsPacedByTheClockOnceAndThenByTheMeasuredTicks) {
    const int a = AddPlace("Llanfairpwllgwyngyllgogerychwyrndrobwllllantysiliogogogoch", 1700, 3900,
                           {Still("The station.", kCoast), Still("The column.", kCoast)},
                           "Isle of Anglesey, Wales");
    writer.SetCoastOrder({a});
    options.titleMode = TitleMode::ScrollingTitles;
    ASSERT_NO_FATAL_FAILURE(Open());
    ASSERT_NO_FATAL_FAILURE(Start(kShowRoundCoast, 0));
    EXPECT_TRUE(show->CapSpace->isVisible());  // the heading during the map phase
    EXPECT_FALSE(show->TextScrollBox->isVisible());

    ASSERT_NO_FATAL_FAILURE(RunZoom());
    StopTicker();  // the test delivers the ticks
    EXPECT_FALSE(show->CapSpace->isVisible());
    EXPECT_TRUE(show->TextScrollBox->isVisible());
    const int box = show->TextScrollBox->width();
    ASSERT_GT(show->scroll.textWidth, box);  // a title longer than the line
    const int range = show->scroll.range;
    QWidget* text = show->TextPaintBox_;
    EXPECT_EQ(text->x(), box / 16);
    EXPECT_EQ(st.titleTicks, -1);

    now += 3000;  // half the image time
    show->TitleTick();
    EXPECT_EQ(show->scroll.position, range / 2);
    EXPECT_EQ(text->x(), box / 16 - range / 2);
    now += 3000;
    show->TitleTick();
    EXPECT_EQ(text->x() + text->width(), box - box / 16);
    EXPECT_FALSE(TheTicker().Running());
    EXPECT_EQ(st.titleTicks, 2);  // the first timed scroll is measured

    // The next title goes by the ticks, whatever the clock says.
    ASSERT_NO_FATAL_FAILURE(NextPic());
    StopTicker();
    EXPECT_EQ(text->x(), box / 16);
    show->TitleTick();
    EXPECT_EQ(show->scroll.position, range / 2);
    show->TitleTick();
    EXPECT_EQ(show->scroll.position, range);
    EXPECT_EQ(st.titleTicks, 2);
}

// The product texts in turn: the general one, the show's own, the extra line if any.
struct ProductTexts : ShowFixture, ::testing::WithParamInterface<bool> {};

const char kGeneral[] =
    "Explore Britain by armchair travel with the Tarnwick Britain PC CD-ROM. See anywhere for "
    "yourself - with 950 full screen panoramas and 10,000 photos of 3,000 places - every map "
    "dot has views to see.";
const char kCoastText[] =
    "Here we take Tarnwick Britain's 6 hour trip around the entire coast - in steps of about 10 "
    "miles.";

TEST_P(ProductTexts, AlternateWithTheExtraTextWhenThereIsOne) {
    const bool extra = GetParam();
    const int a =
        AddPlace("Ashford", 1700, 3900, {Still("The quay.", kCoast), Still("The cliffs.", kCoast)});
    writer.SetCoastOrder({a});
    if (extra) dir.Write("data/ExtraText.txt", "Cream teas at the harbour all summer.\r\n");
    options.titleMode = TitleMode::ProductText;
    ASSERT_NO_FATAL_FAILURE(Open());
    ASSERT_EQ(ThePlaceTable().ExtraText.has_value(), extra);
    ASSERT_NO_FATAL_FAILURE(Start(kShowRoundCoast, 0));
    EXPECT_FALSE(show->CapSpace->isVisible());  // no heading in this mode

    // Which text scrolls is told by its width in the line's font.
    const QFontMetrics metrics(show->TextPaintBox_->font());
    auto width = [&](const QString& s) { return metrics.horizontalAdvance(s); };
    const int general = width(QString::fromUtf8(kGeneral));
    const int coast = width(QString::fromUtf8(kCoastText));
    std::vector<int> expected = {general, coast, general, coast};
    if (extra) {
        const int line = width(QString::fromLatin1(ThePlaceTable().ExtraText->c_str()));
        expected = {general, coast, line, general};
    }
    std::vector<int> scrolled;
    for (int n = 0; n < 4; ++n) {
        StopTicker();
        EXPECT_EQ(show->scroll.duration, -1);
        EXPECT_TRUE(show->TextScrollBox->isVisible());
        scrolled.push_back(show->scroll.textWidth);
        // Two ticks from the end; the text leaves the line at its last one.
        show->scroll.position = show->scroll.range - 2 * st.scrollStep;
        show->TitleTick();
        ASSERT_EQ(show->scroll.textWidth, scrolled.back());
        show->TitleTick();
    }
    EXPECT_EQ(scrolled, expected);

    // The view's title goes to the name panel meanwhile; the scroll runs on.
    ASSERT_NO_FATAL_FAILURE(RunZoom());
    EXPECT_TRUE(show->PlacenamePanel->isVisible());
    EXPECT_EQ(show->PlacenamePanel->text().toStdString(), "Ashford, Devon, England");
    EXPECT_FALSE(show->CapSpace->isVisible());
    EXPECT_EQ(show->scroll.duration, -1);
}

INSTANTIATE_TEST_SUITE_P(Extra, ProductTexts, ::testing::Bool(),
                         [](const auto& info) { return info.param ? "WithExtraText" : "None"; });

TEST_F(ShowFixture, ShowTextFollowsTheShowKind) {
    AddPlace("Ashford", 1700, 3900, {Still("The quay."), Still("The cliffs.")});
    ASSERT_NO_FATAL_FAILURE(Open());
    const std::vector<std::pair<int, const char*>> cases = {
        {kShowNone, "We sample Tarnwick Britain's huge variety of topics and scenes."},
        {kShowBeautifulBritain, "We sample Tarnwick Britain's huge variety of topics and scenes."},
        {kShowRoundCoast, kCoastText},
        {kShowEverywhere, "Here we step between over 3,000 places covered by Tarnwick Britain."},
        {kShowLastFoundSet,
         "Here we step among a user-chosen set of Tarnwick Britain's places and views."},
    };
    for (const auto& [kind, text] : cases) {
        ThePlaceTable().showList.showType = kind;
        EXPECT_EQ(show->ProductText(1).toStdString(), text) << kind;
        EXPECT_EQ(show->ProductText(0).toStdString(), kGeneral) << kind;
    }
}

// ---- leaving ----

TEST_F(CoastShow, ExitCancelledRestartsWithAMapPhaseAtTheCurrentPlace) {
    exitDialog.answer = MsgResult::Cancel;
    ASSERT_NO_FATAL_FAILURE(OpenCoast());
    shell->Windows.Set(WindowId::ExitInfoDlg, &exitDialog);
    ASSERT_NO_FATAL_FAILURE(Start(kShowRoundCoast, ashford));
    ASSERT_NO_FATAL_FAILURE(RunZoom());
    ASSERT_NO_FATAL_FAILURE(NextPic());
    show->BackToMapTimerTimer();  // on the map, Beer next
    ASSERT_EQ(st.currentPlace, beer);
    ASSERT_EQ(st.mapPlace, ashford);

    show->SpeedButton1->click();
    EXPECT_EQ(exitDialog.modals, 1);
    EXPECT_FALSE(shell->Quitting);
    EXPECT_TRUE(show->isVisible());
    EXPECT_FALSE(st.stopping);
    EXPECT_TRUE(map.visible);
    EXPECT_EQ(map.placesShown.back(), beer);
    EXPECT_EQ(st.mapPlace, beer);
    EXPECT_EQ(CapText(), "Beer, Devon, England");
    EXPECT_EQ(st.nextView, FirstView(beer));
    EXPECT_FALSE(show->NewMapPlaceTimer.isActive());
    EXPECT_FALSE(show->BackToMapTimer.isActive());
    EXPECT_TRUE(show->FirstPicTimer.isActive());
    EXPECT_EQ(show->FirstPicTimer.interval(), 6000);
}

TEST_F(ShowWithCaptions, ExitCancelledDuringATurnIgnoresThatTurnsLateEnd) {
    const int a = AddPlace("Ashford", 1700, 3900,
                           {Panorama("All round the quay.", kCoast), Still("The quay.", kCoast)});
    const int b = AddPlace("Beer", 1800, 4000, {Panorama("The beach.", kCoast)});
    writer.SetCoastOrder({a, b});
    exitDialog.answer = MsgResult::Cancel;
    ASSERT_NO_FATAL_FAILURE(Open());
    shell->Windows.Set(WindowId::ExitInfoDlg, &exitDialog);
    const int ashford = Place("Ashford");
    ASSERT_NO_FATAL_FAILURE(Start(kShowRoundCoast, ashford));
    ASSERT_NO_FATAL_FAILURE(RunZoom());
    ASSERT_EQ(viewer.turned, std::vector<int>{FirstView(ashford)});
    const int oldTurn = 1;

    // Exit, then Cancel while the panorama turns: a fresh map phase at Ashford.
    show->SpeedButton1->click();
    ASSERT_TRUE(show->isVisible());
    EXPECT_FALSE(viewer.visible);
    EXPECT_TRUE(map.visible);
    EXPECT_EQ(st.nextView, FirstView(ashford));
    EXPECT_TRUE(show->FirstPicTimer.isActive());

    // The old turn ends afterwards: nothing moves on.
    TurnDone(oldTurn);
    EXPECT_EQ(st.currentPlace, ashford);
    EXPECT_EQ(st.nextView, FirstView(ashford));
    EXPECT_EQ(st.shownView, FirstView(ashford));
    EXPECT_TRUE(map.visible);
    EXPECT_TRUE(show->FirstPicTimer.isActive());
    EXPECT_FALSE(show->NextPicTimer.isActive() || show->BackToMapTimer.isActive() ||
                 show->NewMapPlaceTimer.isActive());
    EXPECT_EQ(viewer.turned.size(), 1u);
    EXPECT_EQ(CapText(), "Ashford, Devon, England");

    // The panorama turns again; a late end of the old turn does not cut it short, its own
    // end brings the still.
    ASSERT_NO_FATAL_FAILURE(RunZoom());
    ASSERT_EQ(viewer.turned, (std::vector<int>{FirstView(ashford), FirstView(ashford)}));
    TurnDone(oldTurn);
    EXPECT_TRUE(viewer.visible);
    EXPECT_EQ(st.shownView, FirstView(ashford));
    ASSERT_TRUE(WaitIdle());
    TurnDone();
    EXPECT_FALSE(viewer.visible);
    EXPECT_EQ(st.shownView, FirstView(ashford) + 1);
    EXPECT_TRUE(show->BackToMapTimer.isActive());
}

// Esc and Home leave the show even while a panorama is up; F1 and F2 then go to the viewer.
struct ShowKeys : CoastShow, ::testing::WithParamInterface<int> {};

TEST_P(ShowKeys, ViewerTakesF1AndF2WhileUpAndTheShowStillLeaves) {
    const int key = GetParam();
    ASSERT_NO_FATAL_FAILURE(OpenCoast());
    ASSERT_NO_FATAL_FAILURE(Start(kShowRoundCoast, ashford));
    ASSERT_NO_FATAL_FAILURE(RunZoom());

    QTest::keyClick(show.get(), Qt::Key_F1);  // no viewer up: the help
    EXPECT_EQ(help.shows, 1);
    viewer.visible = true;
    QTest::keyClick(show.get(), Qt::Key_F1);
    QTest::keyClick(show.get(), Qt::Key_F2);
    EXPECT_EQ(viewer.keys, (std::vector<int>{Qt::Key_F1, Qt::Key_F2}));
    EXPECT_EQ(help.shows, 1);
    EXPECT_TRUE(show->isVisible());

    ExploreState& e = TheExploreState();
    e.withinSet = true;
    e.arrivalMode = ArrivalMode::AutoView;
    QTest::keyClick(show.get(), static_cast<Qt::Key>(key));
    EXPECT_FALSE(show->isVisible());
    EXPECT_TRUE(st.stopping);
    EXPECT_FALSE(viewer.visible);
    EXPECT_TRUE(map.inputEnabled);
    EXPECT_FALSE(show->FirstPicTimer.isActive() || show->NextPicTimer.isActive() ||
                 show->BackToMapTimer.isActive());
    if (key == Qt::Key_Escape) {
        // Explore the place last shown on the map, afresh.
        EXPECT_EQ(explore.shows, 1);
        EXPECT_EQ(home.shows, 0);
        EXPECT_EQ(e.currentPlace, ashford);
        EXPECT_EQ(e.arrivalMode, ArrivalMode::Fresh);
        EXPECT_FALSE(e.withinSet);
        EXPECT_EQ(map.keyShows, 1);
        EXPECT_EQ(map.placesShown.back(), ashford);
    } else {
        EXPECT_EQ(home.shows, 1);
        EXPECT_EQ(explore.shows, 0);
        EXPECT_FALSE(map.visible);
    }
}

INSTANTIATE_TEST_SUITE_P(Keys, ShowKeys, ::testing::Values(Qt::Key_Escape, Qt::Key_Home),
                         [](const auto& info) {
                             return info.param == Qt::Key_Escape ? "Escape" : "Home";
                         });

}  // namespace
}  // namespace tourview
