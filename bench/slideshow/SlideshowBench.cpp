// The slideshow's steady cost on a 1920 x 1080 screen (offscreen platform): the UI thread's
// work for one title-scroll tick (the move and the repaint it causes), and the time from
// NextPicTimer to the next still on screen when its picture is already read ahead (the
// view shown, enlarged into the picture area and painted). A tick must stay well under its
// 14 ms period and a change of picture under one 60 Hz refresh (16.7 ms); each figure
// carries its budget as an anchor-free label.
#include <benchmark/benchmark.h>

#include <QApplication>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "Datatables.h"
#include "JpegFixtures.h"
#include "KeyStream.h"
#include "Pictures.h"
#include "PlaceTableWriter.h"
#include "Registry.h"
#include "Startup.h"
#include "SystemFacts.h"
#include "TwShow.h"

namespace tourview {
namespace {

constexpr int kScreenW = 1920;
constexpr int kScreenH = 1080;

std::vector<std::uint8_t> PhotoLikeRgb(int w, int h, int seed) {
    std::vector<std::uint8_t> rgb(std::size_t(w) * h * 3);
    std::vector<std::uint8_t> noise = test::NoiseRgb(w, h, seed);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const std::size_t i = (std::size_t(y) * w + x) * 3;
            const double wave = std::sin(x * 0.05 + seed) * std::cos(y * 0.03);
            rgb[i] = std::uint8_t(std::clamp(100 + 50 * wave + (noise[i] >> 4), 0.0, 255.0));
            rgb[i + 1] =
                std::uint8_t(std::clamp(130 + 40 * wave + (noise[i + 1] >> 4), 0.0, 255.0));
            rgb[i + 2] = std::uint8_t(std::clamp(90 - 30 * wave + (noise[i + 2] >> 4), 0.0, 255.0));
        }
    return rgb;
}

// A data folder of two places with one still each, a shell for a 1920 x 1080 machine and
// the laid-out slideshow window shown at that size.
struct World {
    std::string folder;
    HostSystemFacts facts;
    std::unique_ptr<Registry> registry;
    std::unique_ptr<AppShell> shell;
    std::unique_ptr<TTwShowWin> show;

    World() {
        folder = (std::filesystem::temp_directory_path() / "tourview-slideshow-bench").string();
        std::filesystem::remove_all(folder);
        std::filesystem::create_directories(folder + "/data/000");
        std::filesystem::create_directories(folder + "/runtime");
        std::filesystem::permissions(folder + "/runtime", std::filesystem::perms::owner_all);
        ::setenv("XDG_RUNTIME_DIR", (folder + "/runtime").c_str(), 1);
        ::setenv("TOURVIEW_MESSAGE_BOXES", "print", 1);
        std::ofstream(folder + "/data/000/J1.dat") << "MThd";

        PlaceTableWriter writer;
        const char* codes[] = {"AB00", "AB01"};
        for (int i = 0; i < 2; ++i) {
            PlaceDescription p;
            p.name = i == 0 ? "Bath" : "Wells";
            p.region = "England";
            p.x = 1700 + 100 * i;
            p.y = 3900;
            ViewDescription v;
            v.caption = "A long caption under the picture, as most views have one.";
            v.pictureCode = codes[i];
            v.topics1 = 1;
            p.views.push_back(v);
            writer.AddPlace(p);
        }
        std::string error;
        if (!writer.WriteFolder(folder + "/data", &error)) std::abort();

        facts.SetScreen({kScreenW, kScreenH, 32});
        registry = std::make_unique<Registry>(folder + "/machine.ini", folder + "/user.ini");
        ShellServices services;
        services.facts = &facts;
        services.registry = registry.get();
        services.programPath = folder + "/tourview";
        services.dataFolder = folder + "/data";
        shell = std::make_unique<AppShell>(services);
        InstallShell(shell.get());
        shell->RunStartupChecks();
        if (!LoadPlaceTable()) std::abort();
        for (int v = 0; v < 2; ++v) {
            test::JpegOptions options;
            options.quality = 85;
            std::string jpeg =
                test::EncodeJpeg(kLandscapeWidth, kLandscapeHeight,
                                 PhotoLikeRgb(kLandscapeWidth, kLandscapeHeight, v), options);
            const std::string path = DataFilePath(PicturePath(v));
            std::filesystem::create_directories(std::filesystem::path(path).parent_path());
            ScrambleBytes(path, jpeg);
            std::ofstream(path, std::ios::binary) << jpeg;
        }

        show = std::make_unique<TTwShowWin>(nullptr);
        // Shown with a show whose timers never come due: the loops below drive it.
        show->options = [] {
            ShowOptions o;
            o.musicOn = false;
            o.imageTime = 1000 * 1000 * 1000;
            return o;
        };
        show->LayoutShowWindow();
        show->setGeometry(0, 0, kScreenW, kScreenH);
        show->QWidget::show();
        QApplication::processEvents();
        for (QTimer* t : {&show->FirstPicTimer, &show->NextPicTimer, &show->BackToMapTimer,
                          &show->NewMapPlaceTimer, &show->ExplodeTimer})
            t->stop();
    }
    ~World() {
        show.reset();
        FreePictureCache();
        ThePlaceTable().ReleasePlaceTable();
        InstallShell(nullptr);
        std::filesystem::remove_all(folder);
    }
};

std::unique_ptr<World> world;

World& TheWorld() {
    if (!world) world = std::make_unique<World>();
    return *world;
}

void TitleScrollTick(benchmark::State& state) {
    World& w = TheWorld();
    TTwShowWin& show = *w.show;
    show.st.titleMode = TitleMode::Captions;
    show.st.stopping = true;  // no ticker thread: the loop gives the ticks
    show.StartTitleScroll(show.ProductText(0), -1);
    show.st.stopping = false;
    QApplication::processEvents();
    for (auto _ : state) {
        if (show.scroll.range - show.scroll.position <= 4) show.scroll.position = 0;
        show.TitleTick();
        QApplication::processEvents();
    }
    show.TextScrollBox->hide();
    state.SetLabel("budget 2 ms; a tick comes every 14 ms");
}
BENCHMARK(TitleScrollTick)->Unit(benchmark::kMicrosecond);

void NextPictureOnScreen(benchmark::State& state) {
    World& w = TheWorld();
    TTwShowWin& show = *w.show;
    SlideshowState& st = show.st;
    st = SlideshowState{};
    st.titleMode = TitleMode::Captions;
    BuildShowList(kShowEverywhere, true, false);
    // Both pictures read ahead and held.
    for (int v = 0; v < 2; ++v) {
        PrefetchPicture(v);
        while (LoadingPictureIndex() != -1)
            QApplication::processEvents();
        GetPicture(v);
    }
    int view = 0;
    for (auto _ : state) {
        st.currentPlace = view;
        st.nextView = view;
        show.NextPicTimerTimer();
        QApplication::processEvents();
        show.BackToMapTimer.stop();
        view = 1 - view;
    }
    state.SetLabel("budget 16.7 ms, one refresh");
}
BENCHMARK(NextPictureOnScreen)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace tourview

int main(int argc, char** argv) {
    ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    tourview::world.reset();  // joins the picture workers while the application lives
    return 0;
}
