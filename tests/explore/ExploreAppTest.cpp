// The first screen of the real program: the control screen for a table of several places
// (which goes on to the place "StartHere.txt" names), the explore screen for one place.
#include "Application.h"
#include "Ddrawdisplay.h"
#include "ExploreFixture.h"
#include "KeyStream.h"
#include "MapFixtures.h"
#include "MusicPlayer.h"
#include "Panoviewer.h"
#include "State.h"
#include "TwHome.h"
#include "TwStart.h"

namespace tourview {
namespace {

// Every test writes a data folder first and starts the program after, since the table's size and
// StartHere.txt decide which screen comes up.
struct FirstScreen : ::testing::Test {
    // Must stay the first member: registry is built from its paths, and members are built in order
    // of declaration and destroyed in reverse.
    test::TempDir dir;
    test::FakeSystemFacts facts;
    test::MessageBoxRecorder boxes;
    // It belongs to the fixture and not to the program, so a second program started in the same
    // test finds the settings of the first.
    Registry registry{dir.File("machine.ini"), dir.File("user.ini")};

    void SetUp() override {
        ::setenv("XDG_RUNTIME_DIR", dir.Path().c_str(), 1);
        // The explore state is global to the process. It is reset here and again in TearDown, so
        // neither an earlier test nor this one leaks its place or tab.
        TheExploreState() = ExploreState{};
        // A tune longer than any test waits, played silently.
        dir.Write("data/000/J0.dat", test::SilentTune(60));
        dir.Write("data/000/J1.dat", test::SilentTune(1));  // the slideshow's music
        SetMusicOutput({"none", ""});
    }
    // Runs after the test body, when the local program object is already gone, so the table is
    // released only once nothing shows it.
    void TearDown() override {
        TheExploreState() = ExploreState{};
        ThePlaceTable().ReleasePlaceTable();
    }
    // The ASSERT at the end leaves only this helper, not the test, so callers wrap the call in
    // ASSERT_NO_FATAL_FAILURE.
    void WriteTable(const std::vector<const char*>& names) {
        std::vector<PlaceDescription> places;
        int n = 0;
        for (const char* name : names) {
            PlaceDescription place;
            place.name = name;
            place.region = "England";
            place.x = 1700 + 100 * n;
            place.y = 3900 - 300 * n;
            for (int v = 0; v < 2; ++v) {
                char code[16];
                // Two codes a place, with no gaps: place 0 gets AB00 and AB01, place 2 gets AB04
                // and AB05.
                std::snprintf(code, sizeof code, "AB%02d", n * 2 + v);
                place.views.push_back(ViewDescription{.caption = "A view.", .pictureCode = code});
                const std::string relative = PicturePathFromCode(code);
                // The scrambling takes the bare file name, so the folders are cut off. With no
                // slash, npos + 1 is 0 and the whole name is kept.
                dir.Write("data/" + relative, test::ScrambledSolidJpeg(
                                                  relative.substr(relative.rfind('/') + 1),
                                                  kLandscapeWidth, kLandscapeHeight, 90, 120, 150));
            }
            places.push_back(place);
            ++n;
        }
        // The table with the map files that a table of several places needs.
        std::string error;
        ASSERT_TRUE(test::WriteMapFolder(dir.File("data"), places, error)) << error;
    }
    // Starts the program and ends the intro with a click.
    std::unique_ptr<TourviewApp> StartAndEndIntro() {
        facts.screen = {800, 600, 32};
        AppOptions options;
        options.dataFolder = QString::fromStdString(dir.File("data"));
        options.screen = QSize(800, 600);
        // The program gets plain pointers to facts and registry, which the fixture keeps alive for
        // longer.
        auto app =
            std::make_unique<TourviewApp>(options, "/opt/tourview/tourview", &facts, &registry);
        // EXPECT and not ASSERT, here and below: ASSERT returns without a value, which a function
        // returning the program cannot do.
        EXPECT_TRUE(app->Start()) << ::testing::PrintToString(boxes.Lines());
        EXPECT_TRUE(QTest::qWaitFor([&] { return app->StartWin()->isVisible(); }, 8000));
        // The intro is clicked away only after initialising has ended, not as soon as its window
        // shows.
        EXPECT_TRUE(QTest::qWaitFor([&] { return !app->Shell().NotYetInitialised; }, 8000));
        QTest::mouseClick(app->StartWin(), Qt::LeftButton);
        return app;
    }
};

TEST_F(FirstScreen, StartHereNamesThePlaceTheExploreScreenOpensAt) {
    ASSERT_NO_FATAL_FAILURE(WriteTable({"Bath", "Wells", "York"}));
    dir.Write("data/StartHere.txt", "Wells");
    auto app = StartAndEndIntro();
    // The control screen puts the name into its Go To box and presses Go once painted.
    ASSERT_TRUE(QTest::qWaitFor([&] { return app->ExploreWin()->isVisible(); }, 5000));
    EXPECT_EQ(app->GetStage()->CurrentPage(), app->ExploreWin());
    EXPECT_FALSE(app->HomeWin()->isVisible());
    EXPECT_EQ(app->HomeWin()->GoToEdit->text(), "Wells");
    const ExploreState& st = TheExploreState();
    // The look-up text has a comma after the name, while the Go To box holds the bare "Wells".
    EXPECT_EQ(st.currentPlace, ThePlaceTable().FindPlaceByName("Wells,"));
    // Index 0 is where a one-place table opens, so another index shows that the name chose the
    // place.
    EXPECT_NE(st.currentPlace, 0);
    EXPECT_EQ(st.currentTab, 0);                          // the map shows the place
    EXPECT_FALSE(ThePlaceTable().StartHere.has_value());  // used once
    EXPECT_TRUE(boxes.boxes.empty());
    app->Shell().Shutdown();
}

TEST_F(FirstScreen, OnePlaceOpensTheExploreScreenAtTab1) {
    ASSERT_NO_FATAL_FAILURE(WriteTable({"Tarnwick"}));
    auto app = StartAndEndIntro();
    // No waiting here, unlike the test above: the explore screen must already be up when the click
    // returns.
    ASSERT_TRUE(app->ExploreWin()->isVisible());
    EXPECT_FALSE(app->HomeWin()->isVisible());
    const ExploreState& st = TheExploreState();
    EXPECT_EQ(st.currentPlace, 0);
    EXPECT_EQ(st.currentTab, 1);
    EXPECT_TRUE(app->ExploreWin()->LanPicture->isVisible());
    EXPECT_TRUE(boxes.boxes.empty());
    app->Shell().Shutdown();
}

TEST_F(FirstScreen, PanoramaHintsSwitchedOffStayOffAfterARestart) {
    ASSERT_NO_FATAL_FAILURE(WriteTable({"Tarnwick"}));
    // Run 0 switches the hints off; run 1 is a new program on the same registry and must find them
    // off without a click.
    for (int run = 0; run < 2; ++run) {
        SCOPED_TRACE(run);
        auto app = StartAndEndIntro();
        TPanoViewWin* viewer = app->PanoViewWin();
        ASSERT_NE(viewer, nullptr);
        if (run == 0) {
            EXPECT_TRUE(viewer->HelpHintOn->isChecked());
            viewer->HelpHintOnClick();
        }
        EXPECT_FALSE(viewer->HelpHintOn->isChecked());
        app->Shell().Shutdown();
        // The stored bit has the opposite sense to the check box: set means hints off. Reading it
        // after Shutdown in both runs shows that the restart did not clear it.
        EXPECT_TRUE(app->Shell().Settings.ReadStateBit(kPanoramaHintsOff));
    }
}

// A guide's panorama that is a whole sphere (2:1) opens in the panorama tab as one: the
// tilt-up button held reaches the zenith, where it greys out and the view is all sky.
TEST_F(FirstScreen, AGuideSphereTiltsToTheZenithInThePanoramaTab) {
    constexpr int kWidth = 1024, kHeight = 512;
    constexpr std::uint8_t sky[3] = {0x20, 0x50, 0xE0};
    std::vector<std::uint8_t> rgb(static_cast<std::size_t>(kWidth) * kHeight * 3);
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x) {
            std::uint8_t* px = &rgb[(static_cast<std::size_t>(y) * kWidth + x) * 3];
            const bool stripe = (x / 32) % 2 != 0;
            // With 512 rows, 0 to 191 are sky, 192 to 319 stripes and 320 to 511 green ground
            // (0x30, 0x70, 0x30), so a view that stops short of the zenith shows other colours.
            for (int c = 0; c < 3; ++c)
                // Sky above 22.5 degrees: the whole of a view straight up, corners too.
                px[c] = y < 3 * kHeight / 8    ? sky[c]
                        : y >= 5 * kHeight / 8 ? static_cast<std::uint8_t>(0x30 + 0x40 * (c == 1))
                                               : static_cast<std::uint8_t>(stripe ? 0x80 : 0xE0);
        }
    PlaceDescription place;
    place.name = "Tarnwick";
    place.region = "England";
    place.x = 1700;
    place.y = 3900;
    place.views.push_back(ViewDescription{.caption = "A view.", .pictureCode = "AB00"});
    place.views.push_back(
        ViewDescription{.caption = "All round.", .pictureCode = "AB01", .panorama = true});
    for (const ViewDescription& v : place.views) {
        const std::string relative = PicturePathFromCode(v.pictureCode);
        const std::string name = relative.substr(relative.rfind('/') + 1);
        std::string bytes =
            v.panorama
                ? test::EncodeJpeg(kWidth, kHeight, rgb)
                : test::EncodeJpeg(kLandscapeWidth, kLandscapeHeight,
                                   test::SolidRgb(kLandscapeWidth, kLandscapeHeight, 90, 120, 150));
        // Scrambled in place under the same bare name it is stored by, and only then written.
        ScrambleBytes(name, bytes);
        dir.Write("data/" + relative, bytes);
    }
    std::string error;
    ASSERT_TRUE(test::WriteMapFolder(dir.File("data"), {place}, error)) << error;

    auto app = StartAndEndIntro();
    TTwExplore* explore = app->ExploreWin();
    ASSERT_TRUE(explore->isVisible());
    explore->TabBtnClick(2);
    TPanoViewWin* viewer = app->PanoViewWin();
    PanoEngine& engine = Pano();
    // The width is part of the condition so that the wait ends on this panorama, 1024 pixels wide,
    // and not merely on a started engine.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            return viewer->isVisible() && engine.engineStarted && !viewer->initialising &&
                   engine.panoWidth == kWidth;
        },
        20000));
    ASSERT_TRUE(engine.IsSphere());
    // Spinning is stopped first, so that the held button is the only thing moving the view.
    if (viewer->AutoSpin->isChecked()) viewer->AutoSpinClick();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !viewer->Motion().spinning; }, 5000));
    EXPECT_TRUE(explore->TiltUpButton->isEnabled());

    QTest::mousePress(explore->TiltUpButton, Qt::LeftButton);
    // Tilting up lowers Tilt, so the zenith is TiltMin. The result is kept and asserted after the
    // release, so a failure does not leave the button held.
    const bool reached = QTest::qWaitFor([&] { return engine.Tilt == engine.TiltMin; }, 20000);
    QTest::mouseRelease(explore->TiltUpButton, Qt::LeftButton);
    ASSERT_TRUE(reached) << engine.Tilt << " of " << engine.TiltMin;
    // The movement may outlast the release, so the buttons are looked at only once it has ended.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !viewer->Motion().KeyOrDragRunning(); }, 5000));
    EXPECT_FALSE(explore->TiltUpButton->isEnabled());
    EXPECT_TRUE(explore->TiltDownButton->isEnabled());
    QTest::qWait(100);
    const QImage shown = static_cast<DDrawDisplay&>(*engine.display).Primary()->grab().toImage();
    ASSERT_FALSE(shown.isNull());
    // The corners lie farthest from the zenith, so they would be the first to show stripes if the
    // tilt fell short.
    for (const QPoint at :
         {QPoint(shown.width() / 2, 1), QPoint(1, 1), QPoint(shown.width() - 2, 1),
          QPoint(shown.width() / 2, shown.height() / 2)}) {
        const QRgb p = shown.pixel(at);
        // A margin of 6 a channel, because JPEG does not keep colours exactly.
        EXPECT_NEAR(qRed(p), sky[0], 6) << at.x() << "," << at.y();
        EXPECT_NEAR(qGreen(p), sky[1], 6) << at.x() << "," << at.y();
        EXPECT_NEAR(qBlue(p), sky[2], 6) << at.x() << "," << at.y();
    }
    EXPECT_TRUE(boxes.boxes.empty()) << ::testing::PrintToString(boxes.Lines());
    app->Shell().Shutdown();
}

}  // namespace
}  // namespace tourview
