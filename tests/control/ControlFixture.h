// The control screen on the offscreen platform: a shell for a fake machine, a writer-built
// data folder with its map files and a coast order, a windowed stage with the screen on it,
// and recording stand-ins for the explore screen and the slideshow it hands over to.
#pragma once

#include <QApplication>
#include <QTest>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "Datatables.h"
#include "ExploreLinks.h"
#include "MapFixtures.h"
#include "PlaceTableWriter.h"
#include "Registry.h"
#include "SlideshowState.h"
#include "Stage.h"
#include "Startup.h"
#include "TestShell.h"
#include "TestSupport.h"
#include "TwHome.h"

namespace tourview::test {

// A window the control screen shows, recording what it is asked.
struct StubWindow : AppWindow {
    int shows = 0;
    bool visible = false;
    void ShowWindow() override {
        ++shows;
        visible = true;
    }
    void HideWindow() override { visible = false; }
    void SetWindowEnabled(bool) override {}
    bool IsWindowVisible() const override { return visible; }
    void BringToFront() override {}
};

// Bits of the fixture's views.
inline constexpr std::uint32_t kCastles = 1u << 5;
inline constexpr std::uint32_t kCoast = 1u << 6;
inline constexpr std::uint32_t kFamousSights = 1u << 16;
inline constexpr std::uint8_t kOxbridge = 1u << 1;
inline constexpr std::uint8_t kWorship = 1u << 3;
inline constexpr std::uint8_t kBeautiful = 1u << 5;

struct ControlFixture : ::testing::Test {
    TempDir dir;
    FakeSystemFacts facts;
    MessageBoxRecorder boxes;
    Registry registry{dir.File("machine.ini"), dir.File("user.ini")};
    std::unique_ptr<AppShell> shell;
    std::string userFilesFolder;  // empty: the user's files go in the data folder
    std::unique_ptr<Stage> stage;
    std::unique_ptr<TTwHomeWin> home;
    StubWindow explore;
    StubWindow slideshow;
    ExploreState& st = TheExploreState();
    bool written = false;

    void SetUp() override {
        ::setenv("XDG_RUNTIME_DIR", dir.Path().c_str(), 1);
        ::unsetenv("TOURVIEW_MESSAGE_BOXES");  // the recorder answers the boxes
        st = ExploreState{};
        TheSlideshowState() = SlideshowState{};
        ThePlaceTable().ReleasePlaceTable();
    }

    void TearDown() override {
        home.reset();
        stage.reset();
        ThePlaceTable().ReleasePlaceTable();
        InstallShell(nullptr);
        shell.reset();
        st = ExploreState{};
    }

    static ViewDescription View(int year, std::uint32_t topics1, std::uint8_t topics2 = 0,
                                bool panorama = false) {
        ViewDescription v;
        v.caption = panorama ? "All round the place." : "A view of the place.";
        v.year = year;
        v.topics1 = topics1;
        v.topics2 = topics2;
        v.panorama = panorama;
        return v;
    }
    static PlaceDescription Place(const char* name, int x, int y,
                                  std::vector<ViewDescription> views, bool beautiful = false) {
        PlaceDescription p;
        p.name = name;
        p.region = "England";
        p.x = x;
        p.y = y;
        p.beautifulBritain = beautiful;
        p.views = std::move(views);
        return p;
    }

    // Eight places; the coast runs Aberdeen, Dover, Lands End. "Beautiful Britain" has no
    // panorama, Lands End has nothing else.
    std::vector<PlaceDescription> Places() const {
        std::vector<PlaceDescription> places = {
            Place("Aberdeen", 1900, 900, {View(1200, kCoast | kCastles)}),
            Place("Bath", 1700, 4000,
                  {View(3000, kFamousSights, kBeautiful), View(-100, kFamousSights, 0, true)},
                  true),
            Place("Cambridge", 2500, 3600, {View(1300, 0, kOxbridge)}),
            Place("Canterbury", 2800, 4000, {View(1100, 0, kWorship)}),
            Place("Dover", 2900, 4100, {View(1800, kCoast), View(1066, kCastles, 0, true)}),
            Place("Edinburgh", 1700, 1600, {View(1500, kCastles, kBeautiful)}, true),
            Place("Lands End", 579, 4598, {View(3000, kCoast, 0, true)}),
            Place("York", 2200, 2800, {View(-3500, 0)}),
        };
        // Each view its own picture file.
        int n = 0;
        for (PlaceDescription& p : places)
            for (ViewDescription& v : p.views) {
                char code[16];
                std::snprintf(code, sizeof code, "AB%02d", n++);
                v.pictureCode = code;
            }
        return places;
    }
    // The colour of the solid picture written for a view code's number.
    static QColor PictureColour(int n) { return QColor(20 * n, 200 - 15 * n, 90); }

    void WriteData() {
        if (written) return;
        const std::vector<PlaceDescription> places = Places();
        std::string error;
        ASSERT_TRUE(WriteMapFolder(dir.File("data"), places, error)) << error;
        PlaceTableWriter writer;
        for (const PlaceDescription& p : places)
            writer.AddPlace(p);
        writer.SetCoastOrder({0, 4, 6});
        ASSERT_TRUE(writer.WriteFolder(dir.File("data"), &error)) << error;
        written = true;
    }

    // The shell of a machine with that screen, the stage, and the screen on it (whose
    // creation loads the table).
    void CreateScreen(QSize screen) {
        facts.screen = {screen.width(), screen.height(), 32};
        shell = test::InstallTestShell(facts, registry, dir.File("tourview"), dir.File("data"),
                                       userFilesFolder);
        stage = std::make_unique<Stage>(screen, true);
        home = std::make_unique<TTwHomeWin>(stage.get());
    }

    // Creates the screen and shows it.
    void Open(QSize screen = {800, 600}) {
        ASSERT_NO_FATAL_FAILURE(WriteData());
        CreateScreen(screen);
        shell->Windows.Set(WindowId::HomeWin, home.get());
        shell->Windows.Set(WindowId::Explore, &explore);
        ASSERT_FALSE(shell->Quitting) << ::testing::PrintToString(boxes.Lines());
        home->ShowWindow();
        ASSERT_TRUE(home->isVisible());
    }

    int PlaceNamed(const std::string& name) const {
        return ThePlaceTable().FindPlaceByName(name + ",");
    }
    QRgb CanvasAt(QPoint pixel) const { return home->MiniMap->canvas.pixel(pixel) & 0xFFFFFF; }
    // A click on the mini map right on a place's dot.
    void ClickMap(int place) {
        QTest::mouseClick(home->MiniMap, Qt::LeftButton, {}, home->PixelOfPlace(place));
    }
    void ShowTab(int tab) { home->HomeTabs->setCurrentIndex(tab); }
};

}  // namespace tourview::test
