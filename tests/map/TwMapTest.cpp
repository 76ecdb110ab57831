// The map window, the map key and the London inset on the offscreen platform, over the
// fixture's data folder, with a recording stand-in for the explore screen.
#include <QApplication>
#include <QDir>
#include <QKeyEvent>
#include <QPrinter>
#include <QTest>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>

#include "Datatables.h"
#include "MapFixtures.h"
#include "MapGeometry.h"
#include "PdfPages.h"
#include "Printing.h"
#include "Registry.h"
#include "Stage.h"
#include "Startup.h"
#include "TestShell.h"
#include "TestSupport.h"
#include "TwLon.h"
#include "TwMap.h"
#include "TwMapKey.h"

namespace tourview {
namespace {

// Stands in for the explore screen and only counts what the windows ask of it. It does not move
// the current place, so after a click the map stays where Arrive left it.
struct RecordingExplore : ExploreLink {
    std::vector<std::pair<int, bool>> goTos;
    int nextViews = 0, keysDown = 0, keysUp = 0, abouts = 0, helps = 0;
    std::function<void()> duringGoTo;
    // The call is recorded before the hook runs, so a hook can act as if it were inside a
    // GoToPlace that has not returned yet.
    void GoToPlace(int place, bool push) override {
        goTos.push_back({place, push});
        if (duringGoTo) duringGoTo();
    }
    void ClickNextView() override { ++nextViews; }
    void FormKeyDown(QKeyEvent*) override { ++keysDown; }
    void FormKeyUp(QKeyEvent*) override { ++keysUp; }
    void ShowAbout() override { ++abouts; }
    void ShowHelp() override { ++helps; }
};

// A window that only says it is visible: the slideshow, for the key forwarding.
struct VisibleWindow : AppWindow {
    void ShowWindow() override {}
    void HideWindow() override {}
    void SetWindowEnabled(bool) override {}
    bool IsWindowVisible() const override { return true; }
    void BringToFront() override {}
};

struct MapWindowsTest : ::testing::Test {
    // One data folder serves the whole suite, because writing a full set of tiles for each test
    // would be slow. Tests that damage the data must write a folder of their own.
    static inline test::TempDir* shared = nullptr;

    static void SetUpTestSuite() {
        shared = new test::TempDir;
        std::string error;
        ASSERT_TRUE(test::WriteMapFolder(shared->File("data"), test::FixturePlaces(), error))
            << error;
    }
    static void TearDownTestSuite() { delete shared; }

    // Unlike the shared data, this folder is new for each test: it holds the settings files, the
    // lock and printed output.
    test::TempDir dir;
    test::FakeSystemFacts facts;
    test::MessageBoxRecorder boxes;
    Registry registry{dir.File("machine.ini"), dir.File("user.ini")};
    std::unique_ptr<AppShell> shell;
    std::unique_ptr<Stage> stage;
    // These three are created with the stage as their parent and are never deleted here. They go
    // with stage.reset() in TearDown and must not be used after it.
    TMapWin* map = nullptr;
    TMapKey* key = nullptr;
    TTwLondon* london = nullptr;
    RecordingExplore explore;
    VisibleWindow slideshow;

    // Builds the shell, loads the table and lays the three windows out, as start-up does.
    void Start(int w = 800, int h = 600, std::string folder = {}) {
        // An empty name means the suite's shared folder; the tests of damaged data pass their own.
        if (folder.empty()) folder = shared->File("data");
        // The screen size has to be set before the shell is installed and its checks run. A test
        // that changes another fact, such as the memory, must likewise do so before calling Start.
        facts.screen = {w, h, 32};
        shell = test::InstallTestShell(facts, registry, dir.File("tourview"), folder + "/");
        shell->RunStartupChecks();
        TheExploreState() = ExploreState{};
        ASSERT_TRUE(LoadPlaceTable());
        stage = std::make_unique<Stage>(QSize(w, h), true);
        map = new TMapWin(stage.get(), &explore);
        key = new TMapKey(stage.get(), &explore);
        london = new TTwLondon(stage.get(), map, &explore);
        // The windows are linked to each other and registered with the shell before the second
        // stage, which lays them out and loads the map.
        map->SetMapKey(key);
        map->SetLondon(london);
        key->SetMapWin(map);
        shell->Windows.Set(WindowId::MapWin, map);
        shell->Windows.Set(WindowId::MapKey, key);
        shell->Windows.Set(WindowId::London, london);
        // When a diagonal tile is missing, start-up ends here: the windows exist, but they are not
        // laid out and mapReady stays false.
        if (!VerifyMapTiles()) return;
        shell->RunSecondStage();
        stage->show();
    }
    // Its own lock folder: other test programs take the instance lock meanwhile.
    void SetUp() override { ::setenv("XDG_RUNTIME_DIR", dir.Path().c_str(), 1); }
    // The windows go first, while the place table and the shell they work with still exist. Some
    // tests call this themselves between two rounds of Start, and the framework calls it once more
    // at the end, so it has to work twice in a row.
    void TearDown() override {
        stage.reset();
        ThePlaceTable().ReleasePlaceTable();
        TheExploreState() = ExploreState{};
        InstallShell(nullptr);
    }

    int Place(const char* name) const { return FindPlaceByName(name); }
    // Returned by value, so a record kept by a test does not depend on the table staying loaded.
    PlaceRecord At(int place) const { return ThePlaceTable().Place(place); }

    // What the explore screen does on the way to a place: the London bookkeeping of
    // leaving, then the map shows the new place.
    void Arrive(int place) {
        ExploreState& st = TheExploreState();
        // This has to be worked out before currentPlace changes, since it is about the place being
        // left. A currentPlace below zero means there is none yet, and is not looked up.
        st.londonPrevious = st.currentPlace >= 0 && IsLondonPlace(st.currentPlace);
        // The inset is closed only on the way out of London. From one London place to another it
        // is left as the user had it.
        if (st.londonPrevious && !IsLondonPlace(place)) map->HideLondonInset();
        st.currentPlace = place;
        map->ShowPlaceOnMap(place);
        map->ShowMapWindow();
    }
    // The map canvas colour at a map point.
    int CanvasAt(int x, int y) const {
        // Map points become canvas points by taking off the scroll position. A point outside the
        // window gives -1, which equals no 24-bit colour, so a comparison fails instead of reading
        // outside the picture.
        const int cx = x - map->ScrollX(), cy = y - map->ScrollY();
        if (cx < 0 || cy < 0 || cx >= map->Canvas().width() || cy >= map->Canvas().height())
            return -1;
        // The alpha byte is cut off so that the result compares directly with the mark and ground
        // colours.
        return static_cast<int>(map->Canvas().pixel(cx, cy) & 0xFFFFFFu);
    }
    // One map unit covers six pixels of the inset each way, so the default offset of 3 lands
    // inside the unit's square instead of on its edge.
    int InsetAt(MapPoint p, int dx = 3, int dy = 3) {
        const MapPoint at = LondonInsetPoint(p);
        return map->London().inset.Get(at.x + dx, at.y + dy);
    }
    // With TOURVIEW_MAP_SHOTS set, the stage is saved there as a PNG.
    void Shot(const char* name) {
        const char* folder = std::getenv("TOURVIEW_MAP_SHOTS");
        if (folder == nullptr) return;
        QDir().mkpath(folder);
        stage->grab().save(QString(folder) + "/" + name + ".png");
    }
};

TEST_F(MapWindowsTest, LayoutPlacesTheWindowsAndLoadsTheMap) {
    for (auto [w, h] : {std::pair{800, 600}, {1024, 768}}) {
        Start(w, h);
        ASSERT_TRUE(map->mapReady);
        EXPECT_EQ(map->geometry(), QRect(0, 0, PictureAreaWidth(w), PictureAreaHeight(h)));
        // The scroll step grows with the screen: 8 pixels at 800 x 600, and at 1024 x 768 it is 10
        // both ways, the fraction of 10.24 being dropped.
        EXPECT_EQ(map->HorzScrollBar->singleStep(), w * 8 / 800);
        EXPECT_EQ(map->VertScrollBar->singleStep(), h * 8 / 600);
        // Scrolled to the end, the map's last column and row lie just clear of the bars.
        const int visibleW = map->VertScrollBar->geometry().left();
        const int visibleH = map->HorzScrollBar->geometry().top();
        EXPECT_EQ(map->HorzScrollBar->maximum() + visibleW, 3072);
        EXPECT_EQ(map->VertScrollBar->maximum() + visibleH, 4864);
        EXPECT_LT(visibleW, PictureAreaWidth(w));
        EXPECT_TRUE(map->HorzScrollBar->hasTracking());
        EXPECT_EQ(map->Tiles().LoadedCount(), kTileCount);
        // These are the smallest scroll positions at which the right and bottom edges of the
        // London rectangle are still inside the window; one pixel less and the inset hides. At 800
        // x 600 they are 2406 - 768 = 1638 and 3916 - 512 = 3404.
        EXPECT_EQ(map->londonLimitX, 2406 - PictureAreaWidth(w));
        EXPECT_EQ(map->londonLimitY, 3916 - PictureAreaHeight(h));
        // At 800 x 600 the key is at 104, 512 and measures 400 x 88. The height is what remains
        // below its top, so rounding never leaves a gap at the bottom of the stage.
        EXPECT_EQ(key->geometry(), QRect(w * 104 / 800, h * 512 / 600, w / 2, h - h * 512 / 600));
        EXPECT_EQ(london->geometry(),
                  QRect(0, 0, 384, TTwLondon::kTitleHeight + kLondonInsetHeight));
        EXPECT_EQ(london->LonImage->size(), QSize(384, 276));
        // Layout alone shows nothing; the windows appear when the map is shown for a place.
        EXPECT_FALSE(map->isVisible() || key->isVisible() || london->isVisible());
        EXPECT_TRUE(boxes.boxes.empty());
        // Clears this size away before Start builds the next one over the same members.
        TearDown();
    }
}

TEST_F(MapWindowsTest, AMissingOrDamagedTileEndsTheProgram) {
    for (const char* damage : {"missing", "cut short"}) {
        test::TempDir data;
        std::string error;
        ASSERT_TRUE(test::WriteMapFolder(data.Path(), test::FixturePlaces(), error)) << error;
        const std::string tile = data.Path() + "/" + MapTileName(2, 7);  // not on the diagonal
        if (std::string(damage) == "missing") {
            std::filesystem::remove(tile);
        } else {
            // A tile has 512 * 256 = 131072 one-byte pixels, so a file of 3000 bytes is cut off
            // early in its pixel data.
            std::filesystem::resize_file(tile, 3000);
        }
        // The recorder belongs to the test, not to the round, so the message of the first round
        // must not count in the second.
        boxes.boxes.clear();
        Start(800, 600, data.Path());
        // Tile 2, 7 passes the diagonal check, so the fault only appears when the map is loaded.
        // The outcome for the user is the same single message and the end of the program.
        EXPECT_FALSE(map->mapReady) << damage;
        EXPECT_TRUE(shell->Quitting) << damage;
        EXPECT_EQ(boxes.Lines(),
                  std::vector<std::string>{"Rondavue Demo Error: Cannot read data files - is "
                                           "Rondavue Demo correctly installed?"})
            << damage;
        // Both calls must be harmless on a map that was never built.
        map->ShowPlaceOnMap(0);
        map->ShowMapWindow();
        EXPECT_FALSE(map->isVisible());
        TearDown();
    }
}

TEST_F(MapWindowsTest, AMissingDiagonalTileStopsStartUpBeforeTheMapIsBuilt) {
    test::TempDir data;
    std::string error;
    ASSERT_TRUE(test::WriteMapFolder(data.Path(), test::FixturePlaces(), error)) << error;
    std::filesystem::remove(data.Path() + "/" + MapTileName(3, 3));
    Start(800, 600, data.Path());
    EXPECT_TRUE(shell->Quitting);
    // Just one message: the failed check reports it, and Start returns before the second stage
    // could report it again.
    EXPECT_EQ(boxes.boxes.size(), 1u);
    EXPECT_FALSE(map->mapReady);
}

TEST_F(MapWindowsTest, WithOnePlaceNothingIsBuilt) {
    test::TempDir data;
    std::string error;
    // Only the table: a one-place folder has no map files to read.
    PlaceTableWriter writer;
    PlaceDescription bath = test::FixturePlace("Bath", 1700, 4000);
    bath.views.push_back(bath.views.front());
    writer.AddPlace(bath);
    ASSERT_TRUE(writer.WriteFolder(data.Path(), &error)) << error;
    // Start cannot be used here: this folder has no tiles, so its tile check would fail and report
    // an error. The layout steps are called by hand instead.
    facts.screen = {800, 600, 32};
    shell = test::InstallTestShell(facts, registry, dir.File("tourview"), data.Path() + "/");
    shell->RunStartupChecks();
    ASSERT_TRUE(LoadPlaceTable());
    stage = std::make_unique<Stage>(QSize(800, 600), true);
    map = new TMapWin(stage.get(), &explore);
    key = new TMapKey(stage.get(), &explore);
    london = new TTwLondon(stage.get(), map, &explore);
    map->SetMapKey(key);
    map->SetLondon(london);
    map->MapLayout();
    key->MapKeyLayout();
    london->LondonLayout();
    EXPECT_FALSE(map->mapReady);
    EXPECT_TRUE(boxes.boxes.empty());
    // With nothing built, these calls may neither show a window nor start the flashing, and the
    // key keeps its name field empty.
    map->ShowPlaceOnMap(0);
    map->ShowMapWindow();
    EXPECT_FALSE(map->isVisible());
    EXPECT_FALSE(map->FlashTimer.isActive());
    EXPECT_TRUE(key->Placename->toPlainText().isEmpty());
}

TEST_F(MapWindowsTest, ArrivalScrollsNamesAndFlashesThePlace) {
    Start();
    const int lands = Place("Lands End");
    Arrive(lands);
    const PlaceRecord p = At(lands);
    // The expected position comes from the same rule the map uses, starting from scroll position
    // 0, 0, where the map stands before the first arrival.
    const ScrollDecision d = DecideMapScroll(p.x, p.y, 0, 0, 768, 512, 3072, 4864);
    EXPECT_EQ(map->ScrollX(), d.sx);
    EXPECT_EQ(map->ScrollY(), d.sy);
    EXPECT_TRUE(map->isVisible() && key->isVisible());
    EXPECT_EQ(key->Placename->toPlainText(), "Now at: Lands End");
    // A name of one line gets two thirds of the full 38 pixels, that is 25, and sits at the bottom
    // of the key.
    EXPECT_EQ(key->Placename->height(), 38 * 2 / 3);
    EXPECT_EQ(key->Placename->geometry().bottom(), key->height() - 1);

    // 50 ms after the arrival the mark turns dark, then alternates every 700 ms.
    EXPECT_EQ(map->FlashTimer.interval(), 50);
    EXPECT_EQ(CanvasAt(p.x, p.y), kMarkRed);
    // Only this first change waits for the real timer. The later ones call the handler directly,
    // which avoids waits of 700 ms.
    ASSERT_TRUE(QTest::qWaitFor([&] { return map->flashPhase; }, 1000));
    EXPECT_EQ(CanvasAt(p.x, p.y), kMarkDark);
    // The mark is a disc of points with dx * dx + dy * dy <= 10, so 3 to the side, giving 9, is
    // still part of it and must have changed as well.
    EXPECT_EQ(CanvasAt(p.x + 3, p.y), kMarkDark);
    EXPECT_EQ(map->FlashTimer.interval(), 700);
    Shot("flash-dark");
    map->FlashTimerTimer();
    EXPECT_FALSE(map->flashPhase);
    EXPECT_EQ(CanvasAt(p.x, p.y), kMarkRed);
    Shot("flash-colour");
    map->FlashTimerTimer();
    EXPECT_EQ(CanvasAt(p.x, p.y), kMarkDark);
    // Stopping while dark restores the colour.
    map->StopMapFlash();
    EXPECT_FALSE(map->FlashTimer.isActive());
    EXPECT_FALSE(map->flashPhase);
    EXPECT_EQ(CanvasAt(p.x, p.y), kMarkRed);

    // A long name takes two lines and the full height.
    Arrive(Place(test::kFixtureLongName));
    EXPECT_EQ(key->PlaceLineCount(), 2);
    EXPECT_EQ(key->Placename->height(), 38);

    map->HideMapWindow();
    EXPECT_FALSE(map->isVisible() || key->isVisible() || london->isVisible());
    EXPECT_FALSE(map->FlashTimer.isActive());
}

TEST_F(MapWindowsTest, ANearbyPlaceDoesNotScroll) {
    Start();
    Arrive(Place("Bath"));
    const int sx = map->ScrollX(), sy = map->ScrollY();
    Arrive(Place("Wells"));  // 60 units away: still well inside
    EXPECT_EQ(map->ScrollX(), sx);
    EXPECT_EQ(map->ScrollY(), sy);
    // The flashing moves to the new place even though the map stays put.
    EXPECT_EQ(map->flashPlace, Place("Wells"));
}

TEST_F(MapWindowsTest, HintsNameEachPlaceOnce) {
    Start();
    Arrive(Place("Bath"));
    const PlaceRecord bath = At(Place("Bath"));
    // Five units off each way is near enough for a hint; 30 further to the right is not.
    const QPoint near(bath.x - map->ScrollX() + 5, bath.y - map->ScrollY() + 5);
    const QPoint away(near.x() + 30, near.y());
    // A hint is given once per visit: asking again near the same place gives an empty text until
    // the pointer has been somewhere without a place. That is why each new check below is preceded
    // by a call at the far point.
    EXPECT_EQ(map->MapHint(TMapWin::HintControl::Map, near), "Bath");
    EXPECT_EQ(map->MapHint(TMapWin::HintControl::Map, near), "");  // the reshow
    EXPECT_EQ(map->MapHint(TMapWin::HintControl::Map, near + QPoint(1, 0)), "");
    EXPECT_EQ(map->MapHint(TMapWin::HintControl::Map, away), "");
    EXPECT_EQ(map->MapHint(TMapWin::HintControl::Map, near), "Bath");
    // Nine units off is too far.
    EXPECT_EQ(map->MapHint(TMapWin::HintControl::Map, away), "");
    // The pointer was away just before, so the empty text here comes from the distance, 9 and 8
    // units, and not from the rule against repeating.
    EXPECT_EQ(map->MapHint(TMapWin::HintControl::Map, near + QPoint(4, 3)), "");
    // The inset's points are map points enlarged six times.
    const MapPoint pauls =
        LondonInsetPoint({At(Place("St Pauls Cathedral")).x, At(Place("St Pauls Cathedral")).y});
    // Dividing by the enlargement of six drops the 3, so this is exactly the map point of the
    // cathedral.
    EXPECT_EQ(map->MapHint(TMapWin::HintControl::LondonPicture, {pauls.x + 3, pauls.y + 3}),
              "St Pauls Cathedral");
}

TEST_F(MapWindowsTest, ClicksGoToTheNearestPlace) {
    Start();
    Arrive(Place("Bath"));
    // However far: the nearest place to the window's top-left corner.
    const int sx = map->ScrollX(), sy = map->ScrollY();
    QTest::mouseClick(map, Qt::LeftButton, {}, QPoint(1, 1));
    ASSERT_EQ(explore.goTos.size(), 1u);
    // The nearest place is sought from the map point, which is the window point plus the scroll
    // position. The true asks for the place to be pushed.
    EXPECT_EQ(explore.goTos[0], (std::pair{NearestPlace(sx + 1, sy + 1, -1), true}));
    EXPECT_EQ(map->clickPoint, QPoint(1, 1));

    // Within the found set only found places count.
    ASSERT_EQ(RunTimeline(test::kFixtureFoundFrom, test::kFixtureFoundTo), 3);
    TheExploreState().withinSet = true;
    const PlaceRecord bath = At(Place("Bath"));
    // FormMouseDown stores the point and FormClick uses it, so the order matters. The click falls
    // exactly on Bath, yet Wells is expected, because the choice is limited to the found set.
    map->FormMouseDown(QPoint(bath.x - sx, bath.y - sy));
    map->FormClick();
    EXPECT_EQ(explore.goTos.back(), (std::pair{Place("Wells"), true}));

    // The inset's points work on the map point under the pointer.
    TheExploreState().withinSet = false;
    const PlaceRecord tower = At(Place("Tower of London"));
    const MapPoint inset = LondonInsetPoint({tower.x, tower.y});
    // Offsets of 2 and 4 are within the six pixels of one map unit, so the point still counts as
    // the Tower's.
    london->LonImageMouseDown({inset.x + 2, inset.y + 4});
    london->LonImageClick();
    EXPECT_EQ(explore.goTos.back(), (std::pair{Place("Tower of London"), true}));
    EXPECT_EQ(explore.nextViews, 0);
}

TEST_F(MapWindowsTest, ADoubleClickShowsTheFirstView) {
    Start();
    Arrive(Place("Bath"));
    map->FormMouseDown(QPoint(300, 200));
    map->FormClick();
    map->FormDblClick();
    // The double click asks for the next view but does not go to the place a second time.
    EXPECT_EQ(explore.goTos.size(), 1u);
    EXPECT_EQ(explore.nextViews, 1);
    // A double click that arrives while the click is still handled (a nested message loop
    // inside GoToPlace) shows the first view once the click is done, instead of waiting
    // for it inside the click.
    explore.duringGoTo = [&] {
        // At this moment clickInProgress is set, so the double click is only remembered. The count
        // still being 1 shows that the view is not shown from within the click.
        map->FormDblClick();
        EXPECT_EQ(explore.nextViews, 1);
    };
    map->FormClick();
    EXPECT_EQ(explore.nextViews, 2);
    EXPECT_FALSE(map->clickInProgress);
    // The inset double click is the map's.
    explore.duringGoTo = nullptr;
    // The hook is gone, so this click is an ordinary one, and the inset's double click then
    // reaches the explore screen by way of the map.
    london->LonImageClick();
    london->LonImageDblClick();
    EXPECT_EQ(explore.nextViews, 3);
}

TEST_F(MapWindowsTest, KeysGoToTheExploreScreenUnlessTheSlideshowShows) {
    Start();
    Arrive(Place("Bath"));
    // Each keyClick is a press and a release, so it adds one to both counts when a window passes
    // everything on.
    QTest::keyClick(map, Qt::Key_Right);
    QTest::keyClick(london, Qt::Key_5);
    QTest::keyClick(key, Qt::Key_Shift);
    EXPECT_EQ(explore.keysDown, 3);
    EXPECT_EQ(explore.keysUp, 3);
    // From here on a slideshow counts as visible, and the three windows differ: the map holds back
    // presses and releases, the inset holds back presses only, and the key holds back nothing.
    shell->Windows.Set(WindowId::ShowWin, &slideshow);
    QTest::keyClick(map, Qt::Key_Right);
    EXPECT_EQ(explore.keysDown, 3);
    EXPECT_EQ(explore.keysUp, 3);
    QTest::keyClick(london, Qt::Key_Right);
    EXPECT_EQ(explore.keysDown, 3);
    EXPECT_EQ(explore.keysUp, 4);         // the inset passes key releases on
    QTest::keyClick(key, Qt::Key_Right);  // the key always passes its keys on
    EXPECT_EQ(explore.keysDown, 4);
    EXPECT_EQ(explore.keysUp, 5);
    // The slideshow is declared after the shell and so is destroyed before it; the entry must not
    // stay behind.
    shell->Windows.Set(WindowId::ShowWin, nullptr);
}

TEST_F(MapWindowsTest, TheSharedPopupMenu) {
    Start();
    struct Item {
        QAction* action;
        const char* caption;
        bool visible;
    } items[] = {
        {map->MMinimise, "Mi&nimise", false},    {map->About, "&About...", true},
        {map->Help, "&Help...", true},           {map->MCopyMap, "&Copy Map", false},
        {map->PrintMapItem, "Print &Map", true}, {map->PrintSetupItem, "Print Set&up...", true},
    };
    // Two of the actions are in the menu but hidden, so a missing caption and a wrongly shown item
    // both turn up here.
    for (const Item& i : items) {
        EXPECT_EQ(i.action->text(), i.caption);
        EXPECT_EQ(i.action->isVisible(), i.visible) << i.caption;
    }
    EXPECT_EQ(map->Help->shortcut(), QKeySequence(Qt::Key_F1));
    map->About->trigger();
    map->Help->trigger();
    EXPECT_EQ(explore.abouts, 1);
    EXPECT_EQ(explore.helps, 1);
}

TEST_F(MapWindowsTest, TheLondonInsetShowsOnArrivalAndStaysClosedAmongLondonPlaces) {
    Start();
    Arrive(Place("Bath"));
    EXPECT_FALSE(TheExploreState().londonWanted);
    EXPECT_FALSE(london->isVisible());

    // Coming from outside London, londonPrevious is false, and the arrival asks for the inset.
    Arrive(Place("Westminster Abbey"));
    EXPECT_TRUE(TheExploreState().londonWanted);
    EXPECT_TRUE(LondonRectangleInView(map->ScrollX(), map->ScrollY(), 768, 512));
    EXPECT_TRUE(london->isVisible());
    Shot("london-arrival");

    // Closing the inset clears londonWanted, and the next London place leaves it cleared because
    // the place before it was in London too.
    london->FormClose();
    EXPECT_FALSE(TheExploreState().londonWanted);
    EXPECT_FALSE(london->isVisible());
    Arrive(Place("St Pauls Cathedral"));
    EXPECT_FALSE(TheExploreState().londonWanted);
    EXPECT_FALSE(london->isVisible());

    // One stop outside London is enough to forget the closing: the next arrival in London opens
    // the inset again.
    Arrive(Place("Windsor"));
    Arrive(Place("Tower of London"));
    EXPECT_TRUE(london->isVisible());

    // Part of the rectangle scrolled out of the window hides it; back in, it shows.
    const int sx = map->ScrollX(), sy = map->ScrollY();
    // One pixel short of the limit, the right edge of the rectangle falls outside the window.
    // Scrolling hides the inset without clearing londonWanted, so it returns as soon as the whole
    // rectangle is in view.
    map->ScrollTo(map->londonLimitX - 1, sy);
    EXPECT_FALSE(london->isVisible());
    map->ScrollTo(sx, sy);
    EXPECT_TRUE(london->isVisible());
    map->ScrollTo(sx, kLondonTop + kLondonHeight - 512 - 1);
    EXPECT_FALSE(london->isVisible());
    map->ScrollTo(sx, sy);
    EXPECT_TRUE(london->isVisible());

    // A repaint of the hidden map (the found-set toggle) leaves the inset hidden too.
    map->HideMapWindow();
    // Repainting decides anew whether the inset shows, and it has to take into account that the
    // map itself is hidden.
    map->RepaintMap();
    EXPECT_FALSE(london->isVisible());
    map->ShowMapWindow();
    EXPECT_TRUE(london->isVisible());

    // Leaving central London hides it.
    Arrive(Place("Greenwich"));
    EXPECT_FALSE(TheExploreState().londonWanted);
    EXPECT_FALSE(london->isVisible());
}

TEST_F(MapWindowsTest, TheRingFlashesWithTheMarkAndTheCloseBoxRemovesIt) {
    Start();
    const int abbey = Place("Westminster Abbey");
    Arrive(abbey);
    // A copy of the inset without the ring, against which every later phase is compared.
    const std::vector<std::uint32_t> plain = map->London().inset.pixels;
    const MapPoint at{At(abbey).x, At(abbey).y};
    map->FlashTimerTimer();  // dark phase: ring drawn
    EXPECT_TRUE(map->flashPhase);
    EXPECT_NE(map->London().inset.pixels, plain);
    // The ring is combined with the picture by exclusive or, so drawing it a second time removes
    // it. The centre therefore shows the mark's yellow combined with the ring colour.
    EXPECT_EQ(InsetAt(at, 0, 0), kMarkYellow ^ kRingYellow);
    map->FlashTimerTimer();  // colour phase: ring gone
    EXPECT_EQ(map->London().inset.pixels, plain);
    map->FlashTimerTimer();
    EXPECT_NE(map->London().inset.pixels, plain);
    // The close box, clicked in the title bar.
    QTest::mouseClick(london, Qt::LeftButton, {}, london->CloseBox().center());
    EXPECT_FALSE(london->isVisible());
    EXPECT_EQ(map->London().inset.pixels, plain);
    // Further ticks leave the inset alone.
    map->FlashTimerTimer();
    map->FlashTimerTimer();
    EXPECT_EQ(map->London().inset.pixels, plain);
}

TEST_F(MapWindowsTest, FoundSetBlotsAndLondonMarks) {
    Start();
    // Three places are found. Reading, the place shown, keeps all the points read below inside the
    // window; CanvasAt would give -1 for a point out of view.
    ASSERT_EQ(RunTimeline(test::kFixtureFoundFrom, test::kFixtureFoundTo), 3);
    TheExploreState().withinSet = true;
    Arrive(Place("Reading"));
    // The inset and the map canvas are marked separately, so both calls are needed after each
    // change of withinSet.
    map->MarkLondonInset(true);
    map->RepaintMap();
    const PlaceRecord oxford = At(Place("Oxford")), windsor = At(Place("Windsor"));
    const PlaceRecord pauls = At(Place("St Pauls Cathedral"));
    const PlaceRecord abbey = At(Place("Westminster Abbey"));
    // On the main map a place outside the found set is covered with a blot, while in London its
    // mark is painted over with the ground colour.
    EXPECT_EQ(CanvasAt(windsor.x, windsor.y), kBlotColour);
    EXPECT_EQ(CanvasAt(oxford.x, oxford.y), kBlotColour);
    EXPECT_EQ(CanvasAt(pauls.x, pauls.y), kLondonGround);  // erased in the small picture
    EXPECT_EQ(CanvasAt(abbey.x, abbey.y), kMarkRed);
    EXPECT_EQ(InsetAt({pauls.x, pauls.y}), kLondonGround);
    EXPECT_EQ(InsetAt({abbey.x, abbey.y}), kMarkRed);
    Shot("found-set");
    // Leaving the found set must bring back the marks that were painted over, in both pictures.
    TheExploreState().withinSet = false;
    map->MarkLondonInset(false);
    map->RepaintMap();
    EXPECT_EQ(CanvasAt(windsor.x, windsor.y), kMarkYellow);
    EXPECT_EQ(CanvasAt(pauls.x, pauls.y), kMarkYellow);
    EXPECT_EQ(InsetAt({pauls.x, pauls.y}), kMarkYellow);
}

TEST_F(MapWindowsTest, LowMemoryLoadsAndFreesTilesWhileScrolling) {
    // Set before Start, because lowMemory is decided while the shell starts up.
    facts.memory = 50'000'000;  // below 60,000,000 bytes
    Start();
    ASSERT_TRUE(shell->env.lowMemory);
    // Without tracking, the bar reports its new value only when it is released, so tiles are not
    // read from disk for every position dragged past.
    EXPECT_FALSE(map->HorzScrollBar->hasTracking());
    EXPECT_EQ(map->Tiles().LoadedCount(), 2 * 3);  // columns 0..1, rows 0..2
    EXPECT_EQ(map->Tiles().LoadedWindow(), (TileRange{0, 1, 0, 2}));

    // The far corner, 2304, 4352, with a window of 768 x 512: columns 2304 / 512 = 4 to 3071 / 512
    // = 5 and rows 4352 / 256 = 17 to 4863 / 256 = 18.
    map->ScrollTo(3072 - 768, 4864 - 512);
    const TileRange corner{4, 5, 17, 18};
    EXPECT_EQ(map->Tiles().LoadedWindow(), corner);
    EXPECT_EQ(map->Tiles().LoadedCount(), 4);
    for (int c = 0; c < kTileColumns; ++c)
        for (int r = 0; r < kTileRows; ++r)
            EXPECT_EQ(!map->Tiles().Tile(c, r).Empty(), corner.Contains(c, r));
    // The ground colour of the fixture at this point shows that the new tiles were not only loaded
    // but also painted.
    EXPECT_EQ(CanvasAt(3000, 4800), test::FixtureGroundAt(3000, 4800));
    EXPECT_EQ(map->failedTileLoads, 0);

    Arrive(Place("Lands End"));
    // The far edges are inclusive, hence 767 and 511 for a window of 768 x 512.
    EXPECT_EQ(map->Tiles().LoadedWindow(), TilesUnder(map->ScrollX(), map->ScrollY(),
                                                      map->ScrollX() + 767, map->ScrollY() + 511));
    EXPECT_EQ(CanvasAt(At(Place("Lands End")).x, At(Place("Lands End")).y), kMarkRed);
}

TEST_F(MapWindowsTest, TheMileScaleAlternatesOutlinedAndFilled) {
    Start();
    const QImage& scale = key->scaleImage;
    ASSERT_EQ(scale.width(), 400);
    const QRgb white = qRgb(255, 255, 255), blue = qRgb(0, 40, 64);
    // Segments start 73 pixels apart, at 17, 90 and 163, so 36 further on is the middle of one.
    // Five of them end at 17 + 5 * 73 = 382, where the last check begins. Row 5 lies inside the
    // bar and row 0 on its top edge, which is how outlined and filled are told apart.
    EXPECT_EQ(scale.pixel(17 + 36, 5), blue);   // segment 0: outlined
    EXPECT_EQ(scale.pixel(17 + 36, 0), white);  // its top edge
    EXPECT_EQ(scale.pixel(90 + 36, 5), white);  // segment 1: filled
    EXPECT_EQ(scale.pixel(163 + 36, 5), blue);  // segment 2: outlined
    EXPECT_EQ(scale.pixel(382 + 10, 5), blue);  // beyond the last segment
    EXPECT_EQ(scale.pixel(5, 5), blue);         // before the first
    Shot("map-key");
}

// Screenshots of the real data for looking at: TOURVIEW_MAP_DATA (a built data folder) and
// TOURVIEW_MAP_SHOTS (where the PNGs go).
TEST_F(MapWindowsTest, ScreenshotsOfRealData) {
    const char* data = std::getenv("TOURVIEW_MAP_DATA");
    // Both folders are needed: without the second one Shot does nothing, and the test would load
    // the real data for no result.
    if (data == nullptr || std::getenv("TOURVIEW_MAP_SHOTS") == nullptr)
        GTEST_SKIP() << "set TOURVIEW_MAP_DATA and TOURVIEW_MAP_SHOTS";
    Start(1024, 768, data);
    ASSERT_TRUE(map->mapReady);
    // Looks for the first place outside London that has a panorama and lies below 3000 on the map.
    int pano = -1;
    for (int p = 0; p < ThePlaceTable().PlaceCount && pano < 0; ++p)
        if (!IsLondonPlace(p) && HasPanorama(p, false) && At(p).y > 3000) pano = p;
    Arrive(pano);
    // Right after an arrival the first tick gives the dark phase and the second the colour, so the
    // two pictures can be taken without waiting.
    map->FlashTimerTimer();
    Shot("real-flash-dark");
    map->FlashTimerTimer();
    Shot("real-flash-colour");
    Arrive(LondonPlaces().front());
    map->MarkLondonInset(false);
    map->FlashTimerTimer();
    Shot("real-london");
    ASSERT_GT(RunTourTag(2), 0);
    TheExploreState().withinSet = true;
    int found = -1;
    for (int p = 0; p < ThePlaceTable().PlaceCount && found < 0; ++p)
        if (IsFoundPlace(p) && IsLondonPlace(p)) found = p;
    // A found place in London is preferred, as it shows the inset too; when there is none, the
    // found place nearest to this map point is taken.
    if (found < 0) found = NearestFoundPlace(2375, 3893, -1);
    Arrive(found);
    map->MarkLondonInset(true);
    map->RepaintMap();
    Shot("real-found-set");
}

TEST_F(MapWindowsTest, PrintMapPutsTheMapAsShownOnAPageUnderItsJobTitle) {
    Start();
    Arrive(Place("Bath"));
    const std::string pdf = dir.File("map.pdf");
    // Takes the place of the print dialog: it sets the printer up for a PDF file and returns true,
    // as if the user had accepted.
    SharedPrintBoxes().runPrintDialog = [&](QPrinter& printer) {
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(QString::fromStdString(pdf));
        printer.setPageOrientation(QPageLayout::Landscape);
        return true;
    };
    // Taken before printing, so the page is compared with the map as it stood when the command was
    // given.
    const QImage shown = map->Canvas().convertToFormat(QImage::Format_RGB32);
    map->PrintMapItem->trigger();
    // The print boxes are shared by the whole program, and the hook refers to a local variable of
    // this test, so it must be removed before the test ends.
    SharedPrintBoxes().runPrintDialog = nullptr;
    EXPECT_TRUE(boxes.boxes.empty()) << ::testing::PrintToString(boxes.Lines());
    EXPECT_EQ(test::PdfTitle(pdf), "Tarnwick: Map");

    // The same resolution, 40, has to be given here and to PaintArea below, or the cut would not
    // match the page picture.
    const std::vector<QImage> pages = test::PdfPages(pdf, 40);
    ASSERT_EQ(pages.size(), 1u);
    const QImage page =
        pages[0].copy(test::PaintArea(SharedPrintBoxes().Printer().pageLayout(), 40));
    // As large as the page allows, centred, the window's shape kept.
    const double scale =
        std::min(double(page.width()) / shown.width(), double(page.height()) / shown.height());
    // Half of the space left over goes on each side. The side that limits the scale has nothing
    // left over, so its margin is about 0.
    const int left = static_cast<int>((page.width() - shown.width() * scale) / 2);
    const int top = static_cast<int>((page.height() - shown.height() * scale) / 2);
    // Each quarter of the printed map has the colours of that quarter on screen.
    for (int q = 0; q < 4; ++q) {
        SCOPED_TRACE(q);
        // The quarters are numbered by row: q % 2 chooses left or right and q / 2 top or bottom,
        // so 1 is the top right and 2 the bottom left.
        const QRect part(q % 2 * shown.width() / 2, q / 2 * shown.height() / 2, shown.width() / 2,
                         shown.height() / 2);
        // The printed quarter is taken two pixels smaller on every side, because rounding and
        // smoothing at its edges would mix in colours of the neighbouring quarters or the paper.
        const QRect printed(left + static_cast<int>(part.left() * scale) + 2,
                            top + static_cast<int>(part.top() * scale) + 2,
                            static_cast<int>(part.width() * scale) - 4,
                            static_cast<int>(part.height() * scale) - 4);
        const QColor expected = test::MeanColour(shown, part);
        const QColor got = test::MeanColour(page, printed);
        // Means are compared, with some room, because scaling the map to the page changes single
        // pixels but hardly the average of a quarter.
        EXPECT_NEAR(got.red(), expected.red(), 8);
        EXPECT_NEAR(got.green(), expected.green(), 8);
        EXPECT_NEAR(got.blue(), expected.blue(), 8);
    }
    EXPECT_EQ(test::InkBox(page),
              QRect(left, top, page.width() - 2 * left, page.height() - 2 * top))
        << "the map covers exactly its part of the page";
}

}  // namespace
}  // namespace tourview
