// The control screen as a whole: layout, mini map, Go To, the mini-map click, the stored
// options.
#include <cstdio>
#include <filesystem>

#include "ControlFixture.h"
#include "JpegFixtures.h"
#include "Pictures.h"
#include "State.h"
#include "Texts.h"

namespace tourview {
namespace {

using test::ControlFixture;

// Opens the real control screen over the fixture's eight places, drives it through its own
// widgets, and reads the results from those widgets, the mini-map canvas, the shared ExploreState
// and the counters of the stub windows. A test calls Open, or WriteData and CreateScreen directly
// when start-up is expected to fail. Handing over to the explore screen hides this one, so a test
// that goes on after a map click must call ShowWindow again. Found-set ids tie a tab to the set it
// made, and that decides whether a map click explores the set or all places.
struct ControlScreen : ControlFixture {};

// Across each screen the left column, the mini map and the right column add up to the full width:
// 356 + 384 + 60 = 800. At 1280x720 the map is only 460 wide where 1280x1024 gives it 614 from x
// 569; half the spare 154 is 77, so it starts at 646.
TEST_F(ControlScreen, LayoutFollowsTheScreenAndPicksTheMiniMapForIt) {
    struct Case {
        QSize screen;
        const char* unusedMiniMap;  // removed: the screen must not need it
        QRect miniMap, prodTitle, closeBtn, homeTabs, iconImage;
    } cases[] = {
        {{800, 600},
         "mimi.bmp",
         {356, 0, 384, 600},
         {0, 0, 356, 43},
         {740, 0, 60, 43},
         {12, 60, 335, 480},
         {12, 552, 68, 36}},
        {{1280, 1024},
         "mimimi.bmp",
         {569, 0, 614, 1024},
         {0, 0, 569, 53},
         {1183, 0, 97, 53},
         {19, 102, 530, 819},
         {19, 976, 68, 36}},
        // Wide: the mini map keeps its shape and is centred in the extra width.
        {{1280, 720},
         "mimimi.bmp",
         {646, 0, 460, 720},
         {0, 0, 646, 46},
         {1106, 0, 174, 46},
         {19, 72, 530, 576},
         {19, 672, 68, 36}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.screen.width() * 10000 + c.screen.height());
        // The data is written before the bitmap is removed. Open calls WriteData again, but that
        // returns at once while written is true, so the removed file stays away.
        ASSERT_NO_FATAL_FAILURE(WriteData());
        std::filesystem::remove(dir.File(std::string("data/") + c.unusedMiniMap));
        ASSERT_NO_FATAL_FAILURE(Open(c.screen));
        EXPECT_EQ(home->MiniMap->geometry(), c.miniMap);
        EXPECT_EQ(home->ProdTitle->geometry(), c.prodTitle);
        EXPECT_EQ(home->CloseBtn->geometry(), c.closeBtn);
        EXPECT_EQ(home->HomeTabs->geometry(), c.homeTabs);
        EXPECT_EQ(home->IconImage->geometry(), c.iconImage);
        EXPECT_EQ(home->LeftBBar->y(), c.screen.height() - 35);
        // QRect::right() is x + width - 1, so for 800x600 this is 739 + 1 = 740, the same x as the
        // close button.
        EXPECT_EQ(home->RightBBar->x(), c.miniMap.right() + 1);
        // The country is drawn over the whole mini map.
        const QImage& canvas = home->MiniMap->canvas;
        EXPECT_EQ(canvas.size(), c.miniMap.size());
        // The mask drops the alpha byte, so only the colour is compared.
        EXPECT_NE(canvas.pixel(canvas.width() / 2, canvas.height() / 2) & 0xFFFFFF, 0x002840u);
        EXPECT_TRUE(boxes.boxes.empty()) << ::testing::PrintToString(boxes.Lines());
        // One test body runs several screens, so each pass takes its own screen and shell down.
        // The framework calls TearDown once more at the end, which is harmless because the
        // pointers are already empty by then.
        TearDown();
        // Makes the next pass write the folder again. Without it the second case would lack
        // mimi.bmp, removed by the first, as well as mimimi.bmp.
        written = false;
    }
}

TEST_F(ControlScreen, MissingMiniMapEndsStartUpWithTheDataMessage) {
    ASSERT_NO_FATAL_FAILURE(WriteData());
    std::filesystem::remove(dir.File("data/mimimi.bmp"));
    // CreateScreen is called instead of Open because Open asserts that the shell is not quitting,
    // which is the outcome wanted here.
    CreateScreen({800, 600});
    EXPECT_TRUE(shell->Quitting);
    EXPECT_EQ(boxes.Lines(), std::vector<std::string>{std::string(texts::kErrorCaption) + ": " +
                                                      texts::kCannotReadData});
}

TEST_F(ControlScreen, GoToMarksAsTheUserTypesAndGoesOnlyToAPlace) {
    ASSERT_NO_FATAL_FAILURE(Open());
    const int cambridge = PlaceNamed("Cambridge");
    const QPoint at = home->PixelOfPlace(cambridge);
    // The untouched map colour is kept so that removing the mark can be checked as a true restore
    // of the pixel, not just as a change of colour.
    const QRgb ground = CanvasAt(at);
    ASSERT_EQ(home->GoToList->count(), 8);
    EXPECT_EQ(home->GoToList->item(0)->text(), "Aberdeen");

    // Both Cambridge and Canterbury begin with "Ca"; the mark goes to the one that comes first in
    // the table.
    QTest::keyClicks(home->GoToEdit, "Ca");
    EXPECT_EQ(home->markedPlace, cambridge);  // the first place beginning with Ca
    EXPECT_EQ(CanvasAt(at), 0xFFFF80u);
    EXPECT_EQ(CanvasAt(at + QPoint(4, 0)), 0x008000u);  // the green ring
    // The text is now "Cax", which begins no place name, so the mark is taken off and the map
    // under it comes back.
    QTest::keyClicks(home->GoToEdit, "x");
    EXPECT_EQ(home->markedPlace, -1);
    EXPECT_EQ(CanvasAt(at), ground);

    // With no place matching the text, Enter beeps and stays on this screen.
    QTest::keyClick(home->GoToEdit, Qt::Key_Return);
    EXPECT_EQ(boxes.beeps, 1);
    EXPECT_EQ(explore.shows, 0);
    EXPECT_TRUE(home->isVisible());

    // Choosing in the list fills the edit line and marks the place.
    home->GoToList->setCurrentRow(1);
    EXPECT_EQ(home->GoToEdit->text(), "Bath");
    EXPECT_EQ(home->markedPlace, PlaceNamed("Bath"));

    // Both fields are set to values Go To must overwrite, so the checks below can't pass on
    // leftovers from SetUp.
    st.withinSet = true;
    st.arrivalMode = ArrivalMode::Stay;
    // Lower case on purpose: the name is matched without regard to case. The beep count staying at
    // 1 shows that this Enter was accepted.
    home->GoToEdit->setText("york");
    QTest::keyClick(home->GoToEdit, Qt::Key_Return);
    EXPECT_EQ(boxes.beeps, 1);
    EXPECT_EQ(explore.shows, 1);
    EXPECT_FALSE(home->isVisible());
    EXPECT_EQ(st.currentPlace, PlaceNamed("York"));
    EXPECT_FALSE(st.withinSet);
    EXPECT_EQ(st.arrivalMode, ArrivalMode::Fresh);
}

TEST_F(ControlScreen, MarkAllPlacesDrawsEveryPlaceUntilTheGoToBoxTakesTheFocus) {
    ASSERT_NO_FATAL_FAILURE(Open());
    const int york = PlaceNamed("York");
    const QPoint at = home->PixelOfPlace(york);
    const QRgb ground = CanvasAt(at);
    // Bath is the control pixel. York keeps its colour when the single mark replaces the dots, so
    // only another place can show that the dots were erased.
    const QPoint bath = home->PixelOfPlace(PlaceNamed("Bath"));
    const QRgb bathGround = CanvasAt(bath);
    home->MarkCheckBox->click();
    for (int p = 0; p < ThePlaceTable().PlaceCount; ++p)
        EXPECT_EQ(CanvasAt(home->PixelOfPlace(p)), 0xFFFF80u) << p;
    home->GoToEdit->setText("York");
    // The enter and exit handlers are called directly, so the test does not depend on the platform
    // delivering real focus changes.
    home->GoToComboEnter();
    EXPECT_FALSE(home->MarkCheckBox->isChecked());
    EXPECT_FALSE(home->MarkCheckBox->isEnabled());
    EXPECT_EQ(home->markedPlace, york);
    EXPECT_EQ(CanvasAt(bath), bathGround);  // the dots are gone, the mark is there
    EXPECT_EQ(CanvasAt(at), 0xFFFF80u);
    home->GoToComboExit();
    EXPECT_TRUE(home->MarkCheckBox->isEnabled());
    EXPECT_EQ(home->markedPlace, -1);
    // Leaving the box removes the mark but does not bring the dots back: the tick was cleared on
    // entering and the check box is only enabled again.
    EXPECT_EQ(CanvasAt(at), ground);
}

TEST_F(ControlScreen, MapClickExploresTheFoundSetOnlyWhenTheShowingTabMadeIt) {
    ASSERT_NO_FATAL_FAILURE(Open());
    const int york = PlaceNamed("York");
    const int aberdeen = PlaceNamed("Aberdeen");

    // A search that found nothing: all places.
    ShowTab(TTwHomeWin::kSearchTab);
    home->FText0->setText("nowhere at all");
    home->SearchButton->click();
    ASSERT_EQ(home->FoundReport->text(), "0 places found");
    // Preset to true so that the click has to clear it: an empty search result must not confine
    // the explore screen to a set.
    st.withinSet = true;
    ClickMap(york);
    EXPECT_EQ(explore.shows, 1);
    EXPECT_FALSE(st.withinSet);
    EXPECT_EQ(st.currentPlace, york);
    EXPECT_EQ(st.arrivalMode, ArrivalMode::Fresh);

    // The timeline's own selection is explored; after a search it is not.
    home->ShowWindow();
    ShowTab(TTwHomeWin::kTimeTab);
    home->TimeScrollBar->triggerAction(QAbstractSlider::SliderToMinimum);  // up to 55 BC
    ASSERT_EQ(home->DateTo->text(), "55 BC");
    ClickMap(aberdeen);
    EXPECT_TRUE(st.withinSet);
    // Up to 55 BC only York (-3500) and Bath (-100) are found. From Aberdeen (1900, 900), York is
    // 1900 down and 300 across, while Bath is 3100 down, so York wins.
    EXPECT_EQ(st.currentPlace, york);  // the found place nearest Aberdeen
    home->ShowWindow();
    ShowTab(TTwHomeWin::kSearchTab);
    // The word "place" is in both caption texts, so this search finds views everywhere and
    // replaces the timeline's set with a larger one.
    home->FText0->setText("place");
    home->SearchButton->click();
    ASSERT_TRUE(FoundSetNonEmpty());
    ShowTab(TTwHomeWin::kTimeTab);
    ClickMap(aberdeen);
    // Returning to the Timeline tab does not select again, so the current set is still the
    // search's and the click falls back to all places.
    EXPECT_FALSE(st.withinSet);
    EXPECT_EQ(st.currentPlace, aberdeen);

    // Coming back to the Tour tab after a search brings the tour's set back.
    home->ShowWindow();
    ShowTab(TTwHomeWin::kTourTab);
    home->TourPanelClick(4);  // "Castles"
    ShowTab(TTwHomeWin::kSearchTab);
    home->FText0->setText("place");
    home->SearchButton->click();
    EXPECT_TRUE(IsFoundPlace(york));
    ShowTab(TTwHomeWin::kTourTab);
    EXPECT_FALSE(IsFoundPlace(york));
    EXPECT_EQ(FoundSetId(), home->tourGeneration);
    ClickMap(york);
    EXPECT_TRUE(st.withinSet);
    // York has no castle view. Edinburgh is 500 across and 1200 up from it, nearer than Aberdeen
    // or Dover, the other places with one.
    EXPECT_EQ(st.currentPlace, PlaceNamed("Edinburgh"));
    EXPECT_EQ(explore.shows, 4);
}

TEST_F(ControlScreen, MapClickOnTheSlideshowTabStartsAtTheNearestPlaceOfTheShow) {
    ASSERT_NO_FATAL_FAILURE(Open());
    // Open registers only the home and explore windows, so the slideshow stub has to be added
    // before the click that hands over to it.
    shell->Windows.Set(WindowId::ShowWin, &slideshow);
    int fullScreenLeft = 0;
    home->leaveViewerFullScreen = [&] { ++fullScreenLeft; };
    ShowTab(TTwHomeWin::kShowTab);
    ClickMap(PlaceNamed("York"));
    // No show was chosen: "Beautiful Britain", whose places are Bath and Edinburgh.
    EXPECT_EQ(ThePlaceTable().showList.showType, kShowBeautifulBritain);
    // Bath and Edinburgh both lie 500 across and 1200 up or down from York in map units, so this
    // also pins which of the two the click settles on.
    EXPECT_EQ(TheSlideshowState().currentPlace, PlaceNamed("Edinburgh"));
    EXPECT_EQ(fullScreenLeft, 1);
    EXPECT_EQ(slideshow.shows, 1);
    EXPECT_EQ(explore.shows, 0);
    EXPECT_FALSE(home->isVisible());
}

TEST_F(ControlScreen, ExploreButtonStartsInTheMiddleOfTheCountry) {
    ASSERT_NO_FATAL_FAILURE(Open());
    QTest::keyClick(home.get(), Qt::Key_Home);
    EXPECT_EQ(explore.shows, 1);
    // The expected place is worked out by the same search from a fixed map point; with these
    // places it is York.
    EXPECT_EQ(st.currentPlace, NearestPlace(1476, 2510, -1));
    EXPECT_FALSE(home->isVisible());
}

TEST_F(ControlScreen, MenuAndF1ReachTheWindowsThatExist) {
    // Counts modal calls and answers Ok at once, so the About item returns without waiting for a
    // user.
    struct Box : test::StubWindow {
        int modals = 0;
        MsgResult ShowModal() override {
            ++modals;
            return MsgResult::Ok;
        }
    } help, about;
    struct Map : MapLink {
        int setups = 0;
        void PrinterSetup() override { ++setups; }
    } map;
    ASSERT_NO_FATAL_FAILURE(Open());
    // Before the windows exist the items do nothing.
    home->About->trigger();
    QTest::keyClick(home->FText0, Qt::Key_F1);
    home->HomePrintSetup->trigger();
    shell->Windows.Set(WindowId::HelpWin, &help);
    shell->Windows.Set(WindowId::AboutBox, &about);
    home->SetMapLink(&map);
    QTest::keyClick(home->FText0, Qt::Key_F1);  // the form sees the key first
    home->HomeHelp->trigger();
    home->About->trigger();
    home->HomePrintSetup->trigger();
    // Two is the second F1 and the Help item. The F1 pressed before the window was registered
    // would make it three if it had been kept or queued.
    EXPECT_EQ(help.shows, 2);
    EXPECT_EQ(about.modals, 1);
    EXPECT_EQ(map.setups, 1);
}

TEST_F(ControlScreen, PanelsShowAViewOfTheirTourAndPeriodOnceReadInTheBackground) {
    ASSERT_NO_FATAL_FAILURE(WriteData());
    int n = 0;
    for (const PlaceDescription& p : Places())
        for (const ViewDescription& v : p.views) {
            const std::string relative = PicturePathFromCode(v.pictureCode);
            // The number advances before panoramas are skipped, because Places() numbers them too.
            // Otherwise the colours would drift from the codes after Bath's panorama, AB02.
            const QColor c = PictureColour(n++);
            if (v.panorama) continue;  // panoramas never make a panel's picture
            dir.Write("data/" + relative,
                      test::ScrambledSolidJpeg(std::string(FileNameOfPath(relative)), 80, 60,
                                               static_cast<std::uint8_t>(c.red()),
                                               static_cast<std::uint8_t>(c.green()),
                                               static_cast<std::uint8_t>(c.blue())));
        }
    // The pictures must be on disk before this, since the screen starts reading them in the
    // background by itself.
    ASSERT_NO_FATAL_FAILURE(Open());
    auto colourOf = [](const QLabel* picture) {
        const QImage image = picture->pixmap().toImage();
        return image.isNull() ? QColor()
                              : QColor(image.pixel(image.width() / 2, image.height() / 2));
    };
    // JPEG is lossy, so a solid colour comes back slightly off. PictureColour steps by 20 in red
    // and 15 in green, so a tolerance under 10 still tells neighbouring pictures apart.
    auto near = [](QColor a, QColor b) {
        return std::abs(a.red() - b.red()) < 10 && std::abs(a.green() - b.green()) < 10 &&
               std::abs(a.blue() - b.blue()) < 10;
    };
    // Castles: Aberdeen's and Edinburgh's pictures carry the topic (the middle one is taken);
    // 1154 to 1485: Aberdeen (1200) and Cambridge (1300).
    ASSERT_TRUE(QTest::qWaitFor([&] { return !home->TP[4]->Picture->pixmap().isNull(); }, 5000));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !home->TimeImage[4]->pixmap().isNull(); }, 5000));
    // Number 7 is Edinburgh's view, AB07. Dover's castle view is a panorama, which leaves Aberdeen
    // and Edinburgh, and the middle of two is the second.
    EXPECT_TRUE(near(colourOf(home->TP[4]->Picture), PictureColour(7)));
    EXPECT_TRUE(near(colourOf(home->TimeImage[4]), PictureColour(3)));
    EXPECT_EQ(home->TimeImage[4]->pixmap().size(), QSize(200, 200));
    EXPECT_TRUE(home->TP[19]->Picture->pixmap().isNull());  // no view shows a maze
    EXPECT_TRUE(boxes.boxes.empty());
}

TEST_F(ControlScreen, StoredOptionsAreRestoredAndReportedForTheShutdown) {
    registry.CreateKey(Hive::CurrentUser, texts::kSettingsKey);
    SettingsStore settings(registry, texts::kSettingsKey);
    settings.WriteStateBit(kMusicOff, true, true);
    settings.WriteStateBit(kProductText, true, true);
    settings.WriteStateBit(kUserMusicChosen, true, true);
    // The settings are written before the screen exists, because the stored bits are turned into
    // button states while it starts.
    ASSERT_NO_FATAL_FAILURE(Open());
    EXPECT_TRUE(home->RadioButton1->isChecked());
    EXPECT_FALSE(home->RadioButton3->isChecked());
    EXPECT_FALSE(home->MusicOn->isChecked());
    EXPECT_TRUE(home->MusicIHaveLoaded->isChecked());
    home->RadioButton2->click();
    home->MusicOn->click();
    // Asks through the shell's hook, the way the shutdown gets the options, so it shows that the
    // clicks reach it. The user-music choice was not touched and must come through unchanged.
    const ControlOptions o = shell->Hooks.controlOptions();
    EXPECT_TRUE(o.scrollingTitles);
    EXPECT_FALSE(o.productText);
    EXPECT_FALSE(o.musicOff);
    EXPECT_TRUE(o.userMusic);
}

}  // namespace
}  // namespace tourview
