// Full-sphere panorama benchmarks. A sphere frame at full quality (bilinear over the level
// the view picks) of an 8192 x 4096 sphere, and of one as dense as the strip scene, against
// the strip engine's full-quality frame of the same size and against cv::remap with
// fixed-point maps equal to the sphere's table; table rebuilds for a new tilt.
// bench/compare.sh prints the ratios.
#include <benchmark/benchmark.h>

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <memory>
#include <string>
#include <vector>

#include "PanoProgram.h"
#include "Panorama.h"
#include "RenderPool.h"
#include "SphereRenderers.h"
#include "TestPanorama.h"

namespace tourview::bench {
namespace {

constexpr int kStripW = 3880;
constexpr int kStripH = 1125;
constexpr int kSphereW = 8192;
constexpr int kSphereH = 4096;

// The strip engine's scene, as its own benchmarks draw it.
class StripSource : public PanoRowSource {
  public:
    StripSource() : rgb_(MakeTestPanoramaRgb(kStripW, kStripH)) {}
    bool Open(const std::string&) override {
        row_ = 0;
        return true;
    }
    bool Begin() override { return true; }
    int ImageWidth() const override { return kStripW; }
    int ImageHeight() const override { return kStripH; }
    bool ReadRow(std::uint8_t* out) override {
        std::memcpy(out, &rgb_[static_cast<std::size_t>(row_++) * kStripW * 3], kStripW * 3);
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
    PanoRowSource* source = nullptr;
    PanoRowSource& Source() override { return *source; }
    void EndProgram() override { std::abort(); }
};

struct StripScene {
    StripSource source;
    BenchServices services;
    PanoEngine engine;
    MemoryDisplay* display = nullptr;

    StripScene(int w, int h) {
        services.source = &source;
        engine.SetServices(&services);
        engine.screenDepth = 32;
        auto d = std::make_unique<MemoryDisplay>(32, w, h);
        display = d.get();
        engine.display = std::move(d);
        engine.PanoInit(nullptr, w, h);
        engine.ChooseQualityLadder(32, true);
        if (!engine.PanoLoad("scene")) std::abort();
        display->SetClient(w, h);
        engine.PanoSetupDisplay(nullptr, w, h, false);
        engine.PanoResetLimits(false);
        engine.PanoSetZoom(6000);
        engine.BuildColumns(FullSize);
    }
};

// The test scene stretched over a whole sphere, packed for a 32-bit screen: 8192 wide, or
// 4096 wide, about the strip scene's own density (3880 columns to a turn).
SpherePanorama* MakeSphere(int width) {
    auto* p = new SpherePanorama;
    if (p->picture.Allocate(width, width / 2, 32) != SphereError::None) std::abort();
    const std::vector<std::uint8_t> rgb = MakeTestPanoramaRgb(width, width / 2);
    for (int y = 0; y < width / 2; ++y)
        PackRow(&rgb[static_cast<std::size_t>(y) * width * 3], p->picture.Row(y), width, 32,
                nullptr);
    p->picture.BuildPyramid();
    return p;
}

SpherePanorama& Sphere(int width = kSphereW) {
    static SpherePanorama* large = MakeSphere(kSphereW);
    static SpherePanorama* strip = MakeSphere(4096);
    return width == kSphereW ? *large : *strip;
}

struct Frame {
    std::vector<std::uint8_t> pixels;
    std::vector<std::uint8_t*> rows;
    Frame(int w, int h, int bytes) : pixels(static_cast<std::size_t>(w) * h * bytes) {
        for (int y = 0; y < h; ++y)
            rows.push_back(pixels.data() + static_cast<std::size_t>(y) * w * bytes);
    }
};

std::string SizeName(int w, int h) {
    return std::to_string(w) + "x" + std::to_string(h);
}

// The strip engine's full-quality frame at the same size, its best renderer, a turn
// further each frame.
class StripFrame {
  public:
    StripFrame(int w, int h) : scene_(w, h), frame_(w, h, 4) {
        PanoEngine& e = scene_.engine;
        for (int i = 0; i < e.panoHeight; ++i)
            src_.push_back(e.buffers[e.currentBuffer].Row(i));
        src_.push_back(src_.back());
        job_.width = w;
        job_.height = h;
        job_.turn = 16u * e.panoWidth;
        job_.viewTable = e.sizes[FullSize].table.entries.data();
        job_.dstRows = frame_.rows.data();
        job_.srcRows = src_.data();
        job_.srcHeight = e.panoHeight;
        job_.srcPitch = PanoBuffer::kPitch;
    }
    void Draw() {
        job_.heading = heading_;
        render_(job_);
        benchmark::DoNotOptimize(frame_.pixels.data());
        heading_ = (heading_ + 8 * 37) % job_.turn;
    }

  private:
    StripScene scene_;
    Frame frame_;
    std::vector<const std::uint32_t*> src_;
    SpanJob job_;
    SpanRenderer render_ = FindSpanRenderer(4, SpanFilter::Bilinear, BestVectorIsa());
    std::uint32_t heading_ = 0;
};

void BM_StripFrame(benchmark::State& state, int w, int h) {
    StripFrame strip(w, h);
    for (auto _ : state)
        strip.Draw();
}

// This thread's processor time, as the benchmarks' own times count it.
double ThreadSeconds() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + 1e-9 * static_cast<double>(t.tv_nsec);
}

void BM_SphereFrame(benchmark::State& state, int w, int h, double tilt, VectorIsa isa,
                    int sphereWidth, bool interleaved) {
    SpherePanorama& pano = Sphere(sphereWidth);
    pano.tilt = tilt;
    pano.fov = 60;
    pano.heading = 0;
    Frame frame(w, h, 4);
    const QualityLevel full = MakeQualityLevel(SpanFilter::Bilinear, 4, 4, true);
    // The strip frame drawn untimed before each sphere frame: anchor_ms, its mean time,
    // gives a ratio that holds where the machine's speed wanders between benchmarks.
    std::unique_ptr<StripFrame> strip;
    if (interleaved) strip = std::make_unique<StripFrame>(w, h);
    double anchorSeconds = 0;
    for (auto _ : state) {
        if (strip) {
            state.PauseTiming();
            const double t0 = ThreadSeconds();
            strip->Draw();
            anchorSeconds += ThreadSeconds() - t0;
            state.ResumeTiming();
        }
        // Spinning: a new heading every frame, the seam crossed now and then.
        pano.heading += 1.7;
        if (pano.heading >= 180) pano.heading -= 360;
        if (!RenderSphere(pano, 0, w, h, frame.rows.data(), full, isa)) std::abort();
        benchmark::DoNotOptimize(frame.pixels.data());
    }
    if (strip)
        state.counters["anchor_ms"] = benchmark::Counter(
            1000 * anchorSeconds /
            static_cast<double>(std::max<benchmark::IterationCount>(1, state.iterations())));
    // cv::remap is timed on the 8192-wide sphere only.
    std::string label =
        "level " + std::to_string(pano.tables[0].level) + " vs=Anchor/Strip/" + SizeName(w, h);
    if (sphereWidth == kSphereW) label += " vs=Anchor/RemapLinear/" + SizeName(w, h);
    state.SetLabel(label);
}

// The same spinning view drawn in row bands on the render pool, as the viewer draws
// frames of a megapixel or more.
void BM_SpherePoolFrame(benchmark::State& state, int w, int h, VectorIsa isa) {
    SpherePanorama& pano = Sphere(kSphereW);
    pano.tilt = 0;
    pano.fov = 60;
    pano.heading = 0;
    Frame frame(w, h, 4);
    RenderPool pool;
    const SphereRenderer render = FindSphereRenderer(4, SpanFilter::Bilinear, isa);
    for (auto _ : state) {
        pano.heading += 1.7;
        if (pano.heading >= 180) pano.heading -= 360;
        SphereJob job;
        if (render == nullptr || !PrepareSphereJob(pano, 0, w, h, frame.rows.data(), &job))
            std::abort();
        pool.Render(render, job);
        benchmark::DoNotOptimize(frame.pixels.data());
    }
    state.SetLabel("threads " + std::to_string(pool.Threads()) + " vs=Anchor/Strip/" +
                   SizeName(w, h));
}

// cv::remap of the sphere's level with the sphere table's positions as fixed-point maps.
void BM_Remap(benchmark::State& state, int w, int h) {
    cv::setNumThreads(1);
    SpherePanorama& pano = Sphere();
    pano.tilt = 0;
    pano.fov = 60;
    pano.heading = 0;
    Frame frame(w, h, 4);
    SphereJob job;
    if (!PrepareSphereJob(pano, 0, w, h, frame.rows.data(), &job)) std::abort();
    const SphereLevel& level = pano.picture.Level(pano.tables[0].level);
    const cv::Mat src(level.height + 1, level.width + 1, CV_8UC4, level.words, level.pitch * 4);
    const int hw = w / 2;
    cv::Mat mapX(h, w, CV_32FC1), mapY(h, w, CV_32FC1);
    const int b = job.heading[0], c = job.turn[0];
    for (int i = 0; i < h; ++i) {
        for (int j = 0; j < hw; ++j) {
            const std::size_t k = static_cast<std::size_t>(i) * hw + j;
            const int o = job.offsets[k];
            // The level bits are 0 everywhere in this view, at the horizon.
            const float r = static_cast<float>(job.rows[k] & kSphereRowMask) / 16.0f;
            mapX.at<float>(i, hw + j) = static_cast<float>((b + o) % c) / 16.0f;
            mapX.at<float>(i, hw - 1 - j) = static_cast<float>((b - o + c) % c) / 16.0f;
            mapY.at<float>(i, hw + j) = r;
            mapY.at<float>(i, hw - 1 - j) = r;
        }
    }
    cv::Mat map1, map2;
    cv::convertMaps(mapX, mapY, map1, map2, CV_16SC2, false);
    cv::Mat dst(h, w, CV_8UC4);
    for (auto _ : state) {
        cv::remap(src, dst, map1, map2, cv::INTER_LINEAR, cv::BORDER_CONSTANT);
        benchmark::DoNotOptimize(dst.data);
    }
}

// A new tilt every iteration: the rebuild a tilt drag asks for, levels per pixel included;
// tilts past straight up fold back below it.
void BM_SphereTables(benchmark::State& state, int w, int h, double tilt) {
    SphereTable table;
    int k = 0;
    for (auto _ : state) {
        const double t = tilt + 0.01 * (++k & 15);
        if (!table.Build(w, h, t > 90 ? 90 - (t - 90) : t, 60, 0, kSphereW, kSphereH,
                         kSphereViewLevels - 1))
            std::abort();
        benchmark::DoNotOptimize(table.offsets.data());
    }
}

void Register() {
    VectorIsa isas[4];
    const int n = AvailableVectorIsas(isas, 4);
    const int sizes[2][2] = {{1920, 1080}, {3840, 2160}};
    for (const auto& s : sizes) {
        const std::string size = SizeName(s[0], s[1]);
        for (int k = 0; k < n; ++k) {
            // The scalar form beside the vector ones; a set without its own form is skipped.
            if (k > 0 && FindSphereRenderer(4, SpanFilter::Bilinear, isas[k]) ==
                             FindSphereRenderer(4, SpanFilter::Bilinear, isas[k - 1]))
                continue;
            benchmark::RegisterBenchmark(
                ("Sphere/" + size + "/tilt0/" + VectorIsaName(isas[k])).c_str(), BM_SphereFrame,
                s[0], s[1], 0.0, isas[k], kSphereW, k == n - 1)
                ->Unit(benchmark::kMillisecond);
        }
        benchmark::RegisterBenchmark(
            ("Sphere/" + size + "/tilt70/" + VectorIsaName(isas[n - 1])).c_str(), BM_SphereFrame,
            s[0], s[1], 70.0, isas[n - 1], kSphereW, true)
            ->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark(
            ("Sphere/" + size + "/tilt0/pool/" + VectorIsaName(isas[n - 1])).c_str(),
            BM_SpherePoolFrame, s[0], s[1], isas[n - 1])
            ->Unit(benchmark::kMillisecond)
            ->UseRealTime();
        // A sphere as dense as the strip scene: the renderers' own cost, the picture's
        // memory traffic alike.
        benchmark::RegisterBenchmark(
            ("Sphere4096/" + size + "/tilt0/" + VectorIsaName(isas[n - 1])).c_str(), BM_SphereFrame,
            s[0], s[1], 0.0, isas[n - 1], 4096, true)
            ->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark(("Anchor/Strip/" + size).c_str(), BM_StripFrame, s[0], s[1])
            ->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark(("Anchor/RemapLinear/" + size).c_str(), BM_Remap, s[0], s[1])
            ->Unit(benchmark::kMillisecond);
    }
    for (double tilt : {0.0, 45.0, 89.0, 90.0})
        benchmark::RegisterBenchmark(
            ("SphereTables/1920x1080/tilt" + std::to_string(static_cast<int>(tilt))).c_str(),
            BM_SphereTables, 1920, 1080, tilt)
            ->Unit(benchmark::kMillisecond);
}

}  // namespace
}  // namespace tourview::bench

int main(int argc, char** argv) {
    tourview::bench::Register();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
