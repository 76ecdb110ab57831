// The slideshow window on the offscreen platform: a shell for a fake machine, a
// writer-built data folder with a JPEG for every still view and the standard music, the
// picture cache, a windowed stage with the window on it, a recording map with a canvas for
// the zoom, a recording viewer, and stand-ins for the screens the show hands over to.
// Timers are not waited for: tests read their intervals and run the handlers themselves.
#pragma once

#include <QApplication>
#include <QEvent>
#include <QImage>
#include <QTest>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "Clock.h"
#include "Datatables.h"
#include "ExploreLinks.h"
#include "JpegFixtures.h"
#include "MusicPlayer.h"
#include "PanoMotion.h"
#include "Panoviewer.h"
#include "Pictures.h"
#include "PlaceTableWriter.h"
#include "Registry.h"
#include "SlideshowState.h"
#include "Stage.h"
#include "Startup.h"
#include "TestShell.h"
#include "TestSupport.h"
#include "Ticker.h"
#include "TwExplor.h"
#include "TwOpenThread.h"
#include "TwShow.h"

namespace tourview::test {

// The map as the show drives it, with a canvas the zoom draws on.
struct RecordingMap : MapLink {
    QImage canvas;
    std::vector<int> placesShown;
    bool visible = false;
    bool inputEnabled = true;
    int keyShows = 0;
    int scrollX = 0;
    int scrollY = 0;

    RecordingMap() : canvas(800, 600, QImage::Format_RGB32) { canvas.fill(Qt::black); }
    void ShowPlaceOnMap(int place) override { placesShown.push_back(place); }
    void ShowMapWindow() override { visible = true; }
    void HideMapWindow() override { visible = false; }
    bool MapWindowVisible() const override { return visible; }
    void ShowMapKey() override { ++keyShows; }
    void EnableMapInput(bool enabled) override { inputEnabled = enabled; }
    int MapScrollX() const override { return scrollX; }
    int MapScrollY() const override { return scrollY; }
    QImage* OverlayCanvas() override { return &canvas; }
};

struct RecordingViewer : ShowViewer {
    std::vector<int> turned;  // views, in order
    std::vector<int> keys;
    bool visible = false;
    int hides = 0;

    // Turns are numbered from 1 in the order they start.
    int TurnPanoramaOnce(const std::string&, int view, int, QObject*) override {
        turned.push_back(view);
        visible = true;
        return static_cast<int>(turned.size());
    }
    void HideViewer() override {
        ++hides;
        visible = false;
    }
    bool ViewerVisible() const override { return visible; }
    void ViewerKey(int key) override { keys.push_back(key); }
    void ToggleFullScreen() override {}
    void EnableViewer(bool) override {}
};

// A screen the show hands over to, and the exit dialog with its answer.
struct StubWindow : AppWindow {
    int shows = 0;
    int modals = 0;
    bool visible = false;
    MsgResult answer = MsgResult::Ok;
    void ShowWindow() override {
        ++shows;
        visible = true;
    }
    void HideWindow() override { visible = false; }
    void SetWindowEnabled(bool) override {}
    bool IsWindowVisible() const override { return visible; }
    void BringToFront() override {}
    MsgResult ShowModal() override {
        ++modals;
        return answer;
    }
};

// Views on the coast belong to the round-coast show.
inline constexpr std::uint32_t kCoast = 1u << 6;

struct ShowFixture : ::testing::Test {
    TempDir dir;
    FakeSystemFacts facts;
    MessageBoxRecorder boxes;
    Registry registry{dir.File("machine.ini"), dir.File("user.ini")};
    PlaceTableWriter writer;
    std::unique_ptr<AppShell> shell;
    std::unique_ptr<PictureCache> cache;
    std::unique_ptr<Stage> stage;
    std::unique_ptr<TTwShowWin> show;
    RecordingMap map;
    RecordingViewer viewer;
    StubWindow explore, home, help, exitDialog;
    ShowOptions options;
    std::vector<bool> musicBox;  // what the show set the control screen's box to
    std::uint32_t now = 1000;    // the show's clock
    SlideshowState& st = TheSlideshowState();
    UiPoster previousPoster;
    int codes = 0;
    bool standardMusic = true;  // "000/J1.dat" is written

    void SetUp() override {
        ::setenv("HOME", dir.Path().c_str(), 1);
        ::setenv("XDG_RUNTIME_DIR", dir.Path().c_str(), 1);
        ::unsetenv("TOURVIEW_MESSAGE_BOXES");  // the recorder answers the boxes
        ::unsetenv("TOURVIEW_EXPLODE_FRAME_MS");
        st = SlideshowState{};
        TheExploreState() = ExploreState{};
        ThePlaceTable().ReleasePlaceTable();
        SetMusicOutput({"none", ""});  // timed like real music, but silent
        previousPoster = SetUiPoster([](UiTask task) {
            QMetaObject::invokeMethod(qApp, std::move(task), Qt::QueuedConnection);
        });
        SetPendingUiWorkProcessor([] { QCoreApplication::processEvents(); });
        options.musicOn = false;
    }

    void TearDown() override {
        if (show) {
            show->hide();
            show.reset();
        }
        if (TheTicker().Running()) StopTicker();
        stage.reset();
        if (cache) WaitIdle();
        InstallPictureCache(nullptr);
        cache.reset();
        ThePlaceTable().ReleasePlaceTable();
        InstallShell(nullptr);
        shell.reset();
        SetPendingUiWorkProcessor(nullptr);
        SetUiPoster(std::move(previousPoster));
        SetMusicOutput({});
        st = SlideshowState{};
        TheExploreState() = ExploreState{};
    }

    // ---- data ----

    ViewDescription Still(std::string caption, std::uint32_t topics1 = 0) {
        ViewDescription v;
        v.caption = std::move(caption);
        v.topics1 = topics1;
        char code[16];
        std::snprintf(code, sizeof code, "S%c%02d", 'A' + codes / 100, codes % 100);
        ++codes;
        v.pictureCode = code;
        return v;
    }
    ViewDescription Panorama(std::string caption, std::uint32_t topics1 = 0) {
        ViewDescription v = Still(std::move(caption), topics1);
        v.panorama = true;
        return v;
    }
    int AddPlace(std::string name, int x, int y, std::vector<ViewDescription> views,
                 std::string region = "Devon, England") {
        PlaceDescription p;
        p.name = std::move(name);
        p.region = std::move(region);
        p.x = x;
        p.y = y;
        p.views = std::move(views);
        return writer.AddPlace(std::move(p));
    }

    void WriteData() {
        std::string error;
        ASSERT_TRUE(writer.WriteFolder(dir.File("data"), &error)) << error;
        int n = 0;
        for (const PlaceDescription& p : writer.places)
            for (const ViewDescription& v : p.views) {
                if (v.panorama) continue;
                const std::string relative = PicturePathFromCode(v.pictureCode);
                const std::string name = relative.substr(relative.rfind('/') + 1);
                const int w = v.portrait ? kPortraitWidth : kLandscapeWidth;
                const int h = v.portrait ? kPortraitHeight : kLandscapeHeight;
                ++n;
                dir.Write(
                    "data/" + relative,
                    ScrambledSolidJpeg(name, w, h, static_cast<std::uint8_t>(n * 37), 90, 128));
            }
        if (standardMusic) dir.Write("data/000/J1.dat", SilentTune(60));
    }

    // Shell, table, cache, stage and the laid-out window (not shown yet).
    void Open(QSize screen = {800, 600}) {
        ASSERT_NO_FATAL_FAILURE(WriteData());
        facts.screen = {screen.width(), screen.height(), 32};
        shell = test::InstallTestShell(facts, registry, dir.File("tourview"), dir.File("data"));
        shell->RunStartupChecks();
        ASSERT_FALSE(shell->Quitting) << ::testing::PrintToString(boxes.Lines());
        ASSERT_TRUE(LoadPlaceTable());
        cache = std::make_unique<PictureCache>(ThePlaceTable());
        InstallPictureCache(cache.get());
        stage = std::make_unique<Stage>(screen, true);
        show = std::make_unique<TTwShowWin>(stage.get());
        show->SetMapLink(&map);
        show->SetViewerLink(&viewer);
        show->options = [this] { return options; };
        show->setMusicBox = [this](bool on) { musicBox.push_back(on); };
        show->clock = [this] { return now; };
        shell->Windows.Set(WindowId::ShowWin, show.get());
        shell->Windows.Set(WindowId::Explore, &explore);
        shell->Windows.Set(WindowId::HomeWin, &home);
        shell->Windows.Set(WindowId::HelpWin, &help);
        show->LayoutShowWindow();
        if (standardMusic) {
            ASSERT_TRUE(show->layoutDone) << ::testing::PrintToString(boxes.Lines());
        }
    }

    // Builds the show's list and shows the window at `place`, as the control screen does.
    void Start(int showType, int place) {
        ASSERT_GT(BuildShowList(showType, options.showImages, options.showPanoramas), 0);
        st.currentPlace = place;
        show->ShowWindow();
        ASSERT_TRUE(show->isVisible());
    }

    int Place(const std::string& name) const { return ThePlaceTable().FindPlaceByName(name + ","); }
    int FirstView(int place) const { return ThePlaceTable().Place(place).firstView; }

    // No still picture is being read ahead.
    bool WaitIdle() {
        return QTest::qWaitFor([] { return LoadingPictureIndex() == -1; }, 5000);
    }

    // The first-picture timer fires and the zoom runs to its end.
    void RunZoom() {
        show->FirstPicTimer.stop();
        ASSERT_TRUE(WaitIdle());
        show->FirstPicTimerTimer();
        for (int guard = 0; show->ExplodeTimer.isActive() && guard < 100; ++guard)
            show->ExplodeTimerTimer();
        ASSERT_FALSE(show->ExplodeTimer.isActive());
    }
    void NextPic() {
        show->NextPicTimer.stop();
        ASSERT_TRUE(WaitIdle());
        show->NextPicTimerTimer();
    }
    // The viewer's message at the end of a panorama's turn: the last one started, unless
    // another is named.
    void TurnDone(int turn = -1) {
        TurnDoneEvent done(PM_TURNDONE, turn == -1 ? static_cast<int>(viewer.turned.size()) : turn);
        QCoreApplication::sendEvent(show.get(), &done);
    }
};

}  // namespace tourview::test
