// The viewer's raster path: frames of the spin loop (turn, render at the spin level the
// quality test chose, present) at 768 x 512, full screen 1920 x 1080 and 4K 3840 x 2160, the
// same at full quality (the best level at the window's size) on every core and on one, and
// the cost of presenting each render size. Runs on the offscreen platform; presents are not
// paced to the refresh here, so the figures are the work per frame. Anchors: memset of the
// frame, and the one-thread frame for the pool's gain.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QWidget>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <thread>
#include <vector>

#include "Ddrawdisplay.h"
#include "PanoProgram.h"
#include "PanoQuality.h"
#include "Panorama.h"
#include "Registry.h"
#include "State.h"
#include "TestPanorama.h"

namespace tourview::bench {
namespace {

constexpr int kViewerSizes = 3;
const int kSizes[kViewerSizes][2] = {{768, 512}, {1920, 1080}, {3840, 2160}};

class BenchSource : public PanoRowSource {
  public:
    BenchSource() : rgb_(MakeTestPanoramaRgb(3880, 1125)) {}
    bool Open(const std::string&) override {
        row_ = 0;
        return true;
    }
    bool Begin() override { return true; }
    int ImageWidth() const override { return 3880; }
    int ImageHeight() const override { return 1125; }
    bool ReadRow(std::uint8_t* out) override {
        std::memcpy(out, &rgb_[static_cast<std::size_t>(row_++) * 3880 * 3], 3880 * 3);
        return true;
    }
    bool End(bool all) override { return all; }
    void Close() override {}

  private:
    std::vector<std::uint8_t> rgb_;
    int row_ = 0;
};

class BenchServices : public InlinePanoServices {
  public:
    BenchSource source;
    BenchServices() { memory = 1ull << 32; }
    PanoRowSource& Source() override { return source; }
    void EndProgram() override {}
};

// The quality test on the real clock, with the settings in a scratch hive.
class BenchQuality : public PanoQualityServices {
  public:
    int screenWidth = 1920;
    int screenHeight = 1080;
    Registry registry{"/tmp/tourview-bench-m.ini", "/tmp/tourview-bench-u.ini"};
    SettingsStore settings{registry, "bench"};
    std::string caption;
    std::uint32_t NowMs() override {
        return static_cast<std::uint32_t>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                              std::chrono::steady_clock::now().time_since_epoch())
                                              .count());
    }
    void SleepMs(int ms) override { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }
    void ProcessMessages() override { QCoreApplication::processEvents(); }
    int ScreenDepth(PanoWindow) override { return 32; }
    bool HasVectorUnit() override { return true; }
    void ScreenSize(int& w, int& h) override {
        w = screenWidth;
        h = screenHeight;
    }
    SettingsStore& Settings() override { return settings; }
    void ShowWarning(const std::string&) override {}
    void SetCaption(PanoWindow, const std::string& text) override { caption = text; }
};

struct Viewer {
    QWidget window;
    BenchServices services;
    BenchQuality quality;
    PanoEngine engine;
    DDrawDisplay* display = nullptr;

    Viewer(int w, int h) {
        // The window fills a screen of its own size from 1920 x 1080 up.
        quality.screenWidth = std::max(w, 1920);
        quality.screenHeight = std::max(h, 1080);
        window.resize(w, h);
        window.show();
        QCoreApplication::processEvents();
        engine.SetServices(&services);
        engine.SetQualityServices(&quality);
        engine.screenDepth = 32;
        engine.SetDisplayFactory([this] {
            auto d = std::make_unique<DDrawDisplay>(32, quality.screenHeight);
            display = d.get();
            return d;
        });
        engine.PanoInit(&window, w, h);
        engine.PanoSetStartFile("bench.jpg");
        engine.PanoStart(&window, w, h);
        // Frames cost what they cost: no waiting for the refresh.
        display->beam.verticalBlank = [] { return static_cast<int>(kDisplayOk); };
    }
};

// Made on first use; released before the application object goes (ReleaseViewers).
std::unique_ptr<Viewer> viewers[kViewerSizes];

Viewer& ViewerAt(int s) {
    if (!viewers[s]) viewers[s] = std::make_unique<Viewer>(kSizes[s][0], kSizes[s][1]);
    return *viewers[s];
}

void ReleaseViewers() {
    for (std::unique_ptr<Viewer>& v : viewers) {
        if (v) v->engine.PanoShutdown();
        v.reset();
    }
}

std::string Name(int s) {
    return std::to_string(kSizes[s][0]) + "x" + std::to_string(kSizes[s][1]);
}

void SpinFrame(benchmark::State& state, int s) {
    Viewer& v = ViewerAt(s);
    for (auto _ : state) {
        v.engine.PanoTurn(14, false);  // one 60 Hz frame at 8.5 degrees a second
        v.engine.PanoRender(SpinSize, true);
        v.engine.PanoPresent(SpinSize);
    }
    state.SetItemsProcessed(state.iterations());
    state.SetLabel("spin " + std::to_string(v.engine.SpinQuality) + " tilt " +
                   std::to_string(v.engine.TiltQuality) + " " + v.quality.caption.substr(0, 5) +
                   " vs=Anchor/Memset/" + Name(s));
}

// Spinning at the best level, whatever the quality test chose: the whole window drawn
// bilinear every frame, on every core (threads 0) or on one.
void SpinFrameFull(benchmark::State& state, int s, int threads) {
    Viewer& v = ViewerAt(s);
    const int chosen = v.engine.SpinQuality;
    v.engine.SpinQuality = 7;
    v.engine.SetRenderThreads(threads);
    v.engine.PanoSetupDisplay(&v.window, kSizes[s][0], kSizes[s][1], false);
    for (auto _ : state) {
        v.engine.PanoTurn(14, false);
        v.engine.PanoRender(SpinSize, true);
        v.engine.PanoPresent(SpinSize);
    }
    state.SetItemsProcessed(state.iterations());
    std::string label = std::to_string(v.engine.sizes[SpinSize].width) + "x" +
                        std::to_string(v.engine.sizes[SpinSize].height) + " vs=Anchor/Memset/" +
                        Name(s);
    // Timed on the wall clock: the workers' time is not the calling thread's.
    if (threads == 0) label += " vs=SpinFrameFull/" + Name(s) + "/one-thread/real_time";
    state.SetLabel(label);
    v.engine.SpinQuality = chosen;
    v.engine.SetRenderThreads(0);
    v.engine.PanoSetupDisplay(&v.window, kSizes[s][0], kSizes[s][1], false);
}

void Present(benchmark::State& state, int s, int size) {
    Viewer& v = ViewerAt(s);
    v.engine.PanoRender(size, true);
    for (auto _ : state)
        v.engine.PanoPresent(size);
    state.SetLabel("size " + std::to_string(size) + " " +
                   std::to_string(v.display->SurfaceWidth(size)) + "x" +
                   std::to_string(v.display->SurfaceHeight(size)) + " vs=Anchor/Memset/" + Name(s));
}

void Memset(benchmark::State& state, int s) {
    std::vector<std::uint8_t> frame(static_cast<std::size_t>(kSizes[s][0]) * kSizes[s][1] * 4);
    for (auto _ : state) {
        std::memset(frame.data(), static_cast<int>(state.iterations() & 0xFF), frame.size());
        benchmark::DoNotOptimize(frame.data());
    }
}

// Sizes are bound into the functions rather than passed as arguments, so the names carry
// no argument suffix and the labels' "vs=" words name the anchors exactly.
void Register() {
    for (int s = 0; s < kViewerSizes; ++s) {
        // Frames of a megapixel and more are drawn on several threads: wall time.
        benchmark::RegisterBenchmark(("SpinFrame/" + Name(s)).c_str(), SpinFrame, s)
            ->Unit(benchmark::kMillisecond)
            ->UseRealTime();
        benchmark::RegisterBenchmark(("SpinFrameFull/" + Name(s)).c_str(), SpinFrameFull, s, 0)
            ->Unit(benchmark::kMillisecond)
            ->UseRealTime();
        benchmark::RegisterBenchmark(("SpinFrameFull/" + Name(s) + "/one-thread").c_str(),
                                     SpinFrameFull, s, 1)
            ->Unit(benchmark::kMillisecond)
            ->UseRealTime();
        for (int size = 0; size < 3; ++size) {
            benchmark::RegisterBenchmark(
                ("Present/" + Name(s) + "/size" + std::to_string(size)).c_str(), Present, s, size)
                ->Unit(benchmark::kMillisecond);
        }
        benchmark::RegisterBenchmark(("Anchor/Memset/" + Name(s)).c_str(), Memset, s)
            ->Unit(benchmark::kMillisecond);
    }
}

}  // namespace
}  // namespace tourview::bench

int main(int argc, char** argv) {
    ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QApplication app(argc, argv);
    tourview::bench::Register();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    tourview::bench::ReleaseViewers();  // widgets go before the application object
    return 0;
}
