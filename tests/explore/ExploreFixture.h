// The explore screen on the offscreen platform: a shell for a fake machine, a writer-built
// data folder with a JPEG for every still view, the picture cache, a windowed stage and the
// screen on it with a recording map. No panorama viewer: panorama tabs then show their
// caption and their panel only.
#pragma once

#include <QApplication>
#include <QTest>

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "Clock.h"
#include "Datatables.h"
#include "ExploreLinks.h"
#include "JpegFixtures.h"
#include "Pictures.h"
#include "PlaceTableWriter.h"
#include "Registry.h"
#include "Stage.h"
#include "Startup.h"
#include "TestShell.h"
#include "TestSupport.h"
#include "TwExplor.h"
#include "TwOpenThread.h"

namespace tourview::test {

// What the screen asks of the maps, in order.
struct RecordingMap : MapLink {
    std::vector<int> placesShown;
    int shows = 0;
    int hides = 0;
    int londonHides = 0;
    int repaints = 0;
    bool visible = false;
    std::vector<bool> londonMarks;

    void ShowPlaceOnMap(int place) override { placesShown.push_back(place); }
    void ShowMapWindow() override {
        ++shows;
        visible = true;
    }
    void HideMapWindow() override {
        ++hides;
        visible = false;
    }
    bool MapWindowVisible() const override { return visible; }
    void HideLondonInset() override { ++londonHides; }
    void MarkLondonInset(bool withinSet) override { londonMarks.push_back(withinSet); }
    void RepaintMap() override { ++repaints; }
};

// Still pictures are decoded at exactly these sizes (the cache's bitmaps).
inline QSize PictureSize(bool portrait) {
    return portrait ? QSize(kPortraitWidth, kPortraitHeight)
                    : QSize(kLandscapeWidth, kLandscapeHeight);
}

struct ExploreFixture : ::testing::Test {
    TempDir dir;
    FakeSystemFacts facts;
    MessageBoxRecorder boxes;
    Registry registry{dir.File("machine.ini"), dir.File("user.ini")};
    PlaceTableWriter writer;
    std::unique_ptr<AppShell> shell;
    std::unique_ptr<PictureCache> cache;
    std::unique_ptr<Stage> stage;
    std::unique_ptr<TTwExplore> explore;
    RecordingMap map;
    ExploreState& st = TheExploreState();
    UiPoster previousPoster;
    bool written = false;
    int codes = 0;

    void SetUp() override {
        ::setenv("XDG_RUNTIME_DIR", dir.Path().c_str(), 1);
        st = ExploreState{};  // the one instance outlives every test
        ThePlaceTable().ReleasePlaceTable();
        // Worker completions go through the Qt queue, as in the program.
        previousPoster = SetUiPoster([](UiTask task) {
            QMetaObject::invokeMethod(qApp, std::move(task), Qt::QueuedConnection);
        });
        SetPendingUiWorkProcessor([] { QCoreApplication::processEvents(); });
    }

    void TearDown() override {
        Close();
        SetPendingUiWorkProcessor(nullptr);
        SetUiPoster(std::move(previousPoster));
        st = ExploreState{};
    }

    // A still view with its own picture file; a panorama view (no file: no viewer).
    ViewDescription Picture(std::string caption, bool portrait = false) {
        ViewDescription v;
        v.caption = std::move(caption);
        v.portrait = portrait;
        v.pictureCode = NextCode();
        return v;
    }
    ViewDescription Panorama(std::string caption) {
        ViewDescription v = Picture(std::move(caption));
        v.panorama = true;
        return v;
    }
    std::string NextCode() {
        const int i = codes++;
        char code[16];
        std::snprintf(code, sizeof code, "A%c%02d", 'A' + i / 100, i % 100);
        return code;
    }
    int AddPlace(std::string name, int x, int y, std::vector<ViewDescription> views,
                 std::string region = "Somerset, England") {
        PlaceDescription p;
        p.name = std::move(name);
        p.region = std::move(region);
        p.x = x;
        p.y = y;
        p.views = std::move(views);
        return writer.AddPlace(std::move(p));
    }
    // A place of `count` landscape pictures.
    std::vector<ViewDescription> Pictures(int count) {
        std::vector<ViewDescription> views;
        for (int i = 0; i < count; ++i)
            views.push_back(Picture("View " + std::to_string(i + 1) + "."));
        return views;
    }

    void WriteData() {
        if (written) return;
        ASSERT_TRUE(writer.WriteFolder(dir.File("data")));
        int n = 0;
        for (const PlaceDescription& p : writer.places) {
            for (const ViewDescription& v : p.views) {
                if (v.panorama) continue;
                const std::string relative = PicturePathFromCode(v.pictureCode);
                const std::string name = relative.substr(relative.rfind('/') + 1);
                const QSize size = PictureSize(v.portrait);
                ++n;
                dir.Write("data/" + relative,
                          ScrambledSolidJpeg(name, size.width(), size.height(),
                                             static_cast<std::uint8_t>(n * 37),
                                             static_cast<std::uint8_t>(n * 91), 128));
            }
        }
        written = true;
    }

    // Shell, table, cache, stage and the laid-out screen (not shown yet).
    void Open(QSize screen = {800, 600}) {
        WriteData();
        facts.screen = {screen.width(), screen.height(), 32};
        shell = test::InstallTestShell(facts, registry, dir.File("tourview"), dir.File("data"));
        shell->RunStartupChecks();
        ASSERT_FALSE(shell->Quitting);
        ASSERT_TRUE(LoadPlaceTable());
        cache = std::make_unique<PictureCache>(ThePlaceTable());
        InstallPictureCache(cache.get());
        stage = std::make_unique<Stage>(screen, true);
        explore = std::make_unique<TTwExplore>(stage.get());
        explore->SetMapLink(&map);
        explore->LayoutExploreScreen();
        ASSERT_TRUE(explore->layoutDone);
    }

    // Shows the screen at a place as the control screen's Go button does.
    void ShowAt(int place) {
        st.currentPlace = place;
        st.arrivalMode = ArrivalMode::Fresh;
        st.withinSet = false;
        explore->ShowWindow();
        ASSERT_TRUE(explore->isVisible());
    }

    void Close() {
        if (explore) {
            explore->ReleaseExploreScreen();
            explore.reset();
        }
        stage.reset();
        InstallPictureCache(nullptr);
        cache.reset();
        ThePlaceTable().ReleasePlaceTable();
        InstallShell(nullptr);
        shell.reset();
        st = ExploreState{};
    }

    int Place(const char* name) const {
        return ThePlaceTable().FindPlaceByName(std::string(name) + ",");
    }
    int FirstView(int place) const { return ThePlaceTable().Place(place).firstView; }
    ViewTab* Tab(int n) const { return explore->ViewTabs[static_cast<std::size_t>(n - 1)]; }

    // No still picture is being read ahead (a show step or an arrival would wait for it).
    bool WaitIdle() {
        return QTest::qWaitFor([] { return LoadingPictureIndex() == -1; }, 5000);
    }
};

}  // namespace tourview::test
